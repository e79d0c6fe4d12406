#include "trialdesk/platform/FileLock.h"

#include <windows.h>

#include <algorithm>

#include "trialdesk/platform/Files.h"
#include "trialdesk/platform/detail/FileLockInternal.h"
#include "trialdesk/platform/detail/Win32Handle.h"
#include "trialdesk/platform/detail/Win32Text.h"

namespace td {

struct TDiskLock {
  TWin32Handle Handle;
};

void TDiskLockRelease::operator()(TDiskLock* lock) const {
  delete lock;
}

namespace {

// The file itself is locked on a byte range far past any real end: Windows locks are mandatory, and a
// lock over the content would stop the save's own reads and writes through other handles.
constexpr DWORD kFarRangeHigh = 0xFFFFFFF0u;

// The folder refuses a new file: the file itself carries the lock.
TDiskLockPtr LockTheFileItself(const std::wstring& target, DWORD lockFileError,
                               const std::string& shownName) {
  TDiskLockPtr held(new TDiskLock{TWin32Handle(
      CreateFileW(target.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr))});
  if (!held->Handle) throw EFCreateError(shownName, SystemErrorText(lockFileError));
  OVERLAPPED range{};
  range.OffsetHigh = kFarRangeHigh;
  if (!LockFileEx(held->Handle.Get(), LOCKFILE_EXCLUSIVE_LOCK, 0, 1, 0, &range))
    throw EFCreateError(shownName, SystemErrorText(GetLastError()));
  return held;
}

}  // namespace

// The lock file is opened without sharing and deleted when closed, by the system even when the process
// dies, so the holder is whoever has it open; others poll until the name is free again.
TDiskLockPtr LockOnDisk(const std::string& lockFile, const std::string& target,
                        const std::string& shownName) {
  const std::wstring wideLockFile = WideFromUtf8(lockFile);
  DWORD pause = 1;
  int deniedTries = 0;
  for (;;) {
    TWin32Handle held(CreateFileW(wideLockFile.c_str(), GENERIC_READ | GENERIC_WRITE | DELETE, 0, nullptr,
                                  OPEN_ALWAYS, FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_DELETE_ON_CLOSE, nullptr));
    if (held) return TDiskLockPtr(new TDiskLock{std::move(held)});
    const DWORD error = GetLastError();
    // A lock file being deleted refuses access to its name until its last handle closes; that lasts
    // moments, so a name refused for longer is a folder or a file that will not let us in.
    const bool busy = error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION ||
                      (error == ERROR_ACCESS_DENIED && ++deniedTries <= 100 &&
                       (GetFileAttributesW(wideLockFile.c_str()) != INVALID_FILE_ATTRIBUTES ||
                        GetLastError() == ERROR_ACCESS_DENIED));
    if (!busy) {
      if (error == ERROR_ACCESS_DENIED || error == ERROR_WRITE_PROTECT)
        return LockTheFileItself(WideFromUtf8(target), error, shownName);
      throw EFCreateError(shownName, SystemErrorText(error));
    }
    Sleep(pause);
    pause = std::min<DWORD>(pause * 2, 50);
  }
}

}  // namespace td
