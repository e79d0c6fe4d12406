// An owned POSIX file descriptor, closed when it goes.
#pragma once

#include <unistd.h>

#include <utility>

namespace td {

class TFileDescriptor {
 public:
  TFileDescriptor() = default;
  explicit TFileDescriptor(int fd) : FFd(fd) {}
  TFileDescriptor(TFileDescriptor&& other) noexcept : FFd(std::exchange(other.FFd, -1)) {}
  TFileDescriptor& operator=(TFileDescriptor&& other) noexcept {
    if (this != &other) {
      Reset();
      FFd = std::exchange(other.FFd, -1);
    }
    return *this;
  }
  TFileDescriptor(const TFileDescriptor&) = delete;
  TFileDescriptor& operator=(const TFileDescriptor&) = delete;
  ~TFileDescriptor() { Reset(); }

  int Get() const { return FFd; }
  bool IsOpen() const { return FFd >= 0; }
  // Closes now; yields false (errno set) when closing reports an error.
  bool Close() { return ::close(std::exchange(FFd, -1)) == 0; }

 private:
  void Reset() {
    if (FFd >= 0) ::close(std::exchange(FFd, -1));
  }

  int FFd = -1;
};

}  // namespace td
