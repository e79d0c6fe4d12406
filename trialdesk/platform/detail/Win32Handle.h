// Win32 only: an owned kernel handle, closed when it goes.
#pragma once

#include <windows.h>

#include <memory>

namespace td {

class TWin32Handle {
 public:
  TWin32Handle() = default;
  // Takes handle over; INVALID_HANDLE_VALUE and null both mean none.
  explicit TWin32Handle(HANDLE handle) : FHandle(handle == INVALID_HANDLE_VALUE ? nullptr : handle) {}

  HANDLE Get() const { return FHandle.get(); }
  explicit operator bool() const { return FHandle != nullptr; }
  // Closes now; false (last error set) when closing reports an error.
  bool Close() { return CloseHandle(FHandle.release()) != 0; }

 private:
  struct TCloser {
    void operator()(HANDLE handle) const { CloseHandle(handle); }
  };
  std::unique_ptr<void, TCloser> FHandle;
};

}  // namespace td
