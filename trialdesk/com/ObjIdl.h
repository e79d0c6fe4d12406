// COM streams: ISequentialStream and IStream in their slot order.
#pragma once

#include "trialdesk/com/Unknwn.h"
#include "trialdesk/com/WTypes.h"

#ifdef _WIN32

#include <objidl.h>

namespace td {
using ::ISequentialStream;
using ::IStream;
using ::STATFLAG_DEFAULT;
using ::STATFLAG_NONAME;
using ::STATSTG;
using ::STGTY_STREAM;
using ::STREAM_SEEK_CUR;
using ::STREAM_SEEK_END;
using ::STREAM_SEEK_SET;
TD_SYSTEM_INTERFACE(ISequentialStream, IUnknown);
TD_SYSTEM_INTERFACE(IStream, ISequentialStream);
}  // namespace td

#else

namespace td {

enum STREAM_SEEK : DWORD { STREAM_SEEK_SET = 0, STREAM_SEEK_CUR = 1, STREAM_SEEK_END = 2 };
enum STATFLAG : DWORD { STATFLAG_DEFAULT = 0, STATFLAG_NONAME = 1 };
enum STGTY : DWORD { STGTY_STORAGE = 1, STGTY_STREAM = 2, STGTY_LOCKBYTES = 3, STGTY_PROPERTY = 4 };

// What Stat reports about a stream. pwcsName is null here (adapters have no names).
struct STATSTG {
  LPOLESTR pwcsName = nullptr;
  DWORD type = 0;
  ULARGE_INTEGER cbSize;
  FILETIME mtime;
  FILETIME ctime;
  FILETIME atime;
  DWORD grfMode = 0;
  DWORD grfLocksSupported = 0;
  CLSID clsid;
  DWORD grfStateBits = 0;
  DWORD reserved = 0;
};

struct ISequentialStream : IUnknown {
  using Base = IUnknown;
  static constexpr GUID Iid = MakeGuid("{0C733A30-2A1C-11CE-ADE5-00AA0044773D}");

  // Reads up to count bytes; fewer only at the end of the stream.
  virtual HRESULT STDMETHODCALLTYPE Read(void* buffer, ULONG count, ULONG* read) = 0;
  // Writes count bytes; S_OK, or a failure code when not all were taken.
  virtual HRESULT STDMETHODCALLTYPE Write(const void* buffer, ULONG count, ULONG* written) = 0;

 protected:
  ~ISequentialStream() = default;
};

struct IStream : ISequentialStream {
  using Base = ISequentialStream;
  static constexpr GUID Iid = MakeGuid("{0000000C-0000-0000-C000-000000000046}");

  virtual HRESULT STDMETHODCALLTYPE Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* newPosition) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetSize(ULARGE_INTEGER newSize) = 0;
  virtual HRESULT STDMETHODCALLTYPE CopyTo(IStream* target, ULARGE_INTEGER count, ULARGE_INTEGER* read,
                                           ULARGE_INTEGER* written) = 0;
  virtual HRESULT STDMETHODCALLTYPE Commit(DWORD flags) = 0;
  virtual HRESULT STDMETHODCALLTYPE Revert() = 0;
  virtual HRESULT STDMETHODCALLTYPE LockRegion(ULARGE_INTEGER offset, ULARGE_INTEGER count,
                                               DWORD lockType) = 0;
  virtual HRESULT STDMETHODCALLTYPE UnlockRegion(ULARGE_INTEGER offset, ULARGE_INTEGER count,
                                                 DWORD lockType) = 0;
  virtual HRESULT STDMETHODCALLTYPE Stat(STATSTG* stat, DWORD flags) = 0;
  virtual HRESULT STDMETHODCALLTYPE Clone(IStream** clone) = 0;

 protected:
  ~IStream() = default;
};

}  // namespace td

#endif
