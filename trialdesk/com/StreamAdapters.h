// Adapters between the platform's streams and COM streams.
#pragma once

#include <memory>

#include "trialdesk/com/ComObject.h"
#include "trialdesk/com/ObjIdl.h"
#include "trialdesk/platform/Classes.h"

namespace td {

// An IStream over a platform stream that it owns: the stream goes with the adapter's last reference.
// Read answers S_OK with the count read (0 at the end); a seek before the start is refused with
// STG_E_INVALIDFUNCTION; Commit and Revert do nothing (nothing is transacted); LockRegion,
// UnlockRegion and Clone answer STG_E_INVALIDFUNCTION; Stat gives no name.
// Make it with MakeComObject<TStreamAdapter>(std::move(stream)).
class TStreamAdapter : public TComObject<IStream> {
 public:
  explicit TStreamAdapter(std::unique_ptr<TStream> stream);

  HRESULT STDMETHODCALLTYPE Read(void* buffer, ULONG count, ULONG* read) override;
  HRESULT STDMETHODCALLTYPE Write(const void* buffer, ULONG count, ULONG* written) override;
  HRESULT STDMETHODCALLTYPE Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* newPosition) override;
  HRESULT STDMETHODCALLTYPE SetSize(ULARGE_INTEGER newSize) override;
  HRESULT STDMETHODCALLTYPE CopyTo(IStream* target, ULARGE_INTEGER count, ULARGE_INTEGER* read,
                                   ULARGE_INTEGER* written) override;
  HRESULT STDMETHODCALLTYPE Commit(DWORD flags) override;
  HRESULT STDMETHODCALLTYPE Revert() override;
  HRESULT STDMETHODCALLTYPE LockRegion(ULARGE_INTEGER offset, ULARGE_INTEGER count, DWORD lockType) override;
  HRESULT STDMETHODCALLTYPE UnlockRegion(ULARGE_INTEGER offset, ULARGE_INTEGER count,
                                         DWORD lockType) override;
  HRESULT STDMETHODCALLTYPE Stat(STATSTG* stat, DWORD flags) override;
  HRESULT STDMETHODCALLTYPE Clone(IStream** clone) override;

 protected:
  ~TStreamAdapter() override = default;

 private:
  std::unique_ptr<TStream> FStream;
};

// A platform stream over a COM stream: holds a reference to it, owns nothing else. Each operation
// raises EOleException (through OleCheck) when the COM stream fails.
class TOleStream : public TStream {
 public:
  explicit TOleStream(TComPtr<IStream> stream);

  int64_t Read(void* buffer, int64_t count) override;
  int64_t Write(const void* buffer, int64_t count) override;
  int64_t Seek(int64_t offset, TSeekOrigin origin) override;

 private:
  TComPtr<IStream> FStream;
};

}  // namespace td
