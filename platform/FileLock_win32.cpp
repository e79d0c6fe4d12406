#include "platform/FileLock.h"

#include <windows.h>

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/Files.h"
#include "platform/Win32Text.h"

namespace td {

namespace {

struct THandleCloser {
  void operator()(HANDLE handle) const { CloseHandle(handle); }
};
using THandle = std::unique_ptr<void, THandleCloser>;

THandle Adopt(HANDLE handle) {
  return THandle(handle == INVALID_HANDLE_VALUE ? nullptr : handle);
}

// A lock this process holds; nested locks of one thread only count.
struct THeldLock {
  std::thread::id Owner;
  int Depth = 1;
  THandle Handle;
};

std::mutex gHeldMutex;
std::condition_variable gReleased;
std::map<std::string, THeldLock> gHeld;

// The file itself is locked on a byte range far past any real end: Windows locks are mandatory, and a
// lock over the content would stop the save's own reads and writes through other handles.
constexpr DWORD kFarRangeHigh = 0xFFFFFFF0u;

// The folder refuses a new file: the file itself carries the lock.
THandle LockTheFileItself(const std::wstring& target, DWORD lockFileError, const std::string& shownName) {
  THandle file =
      Adopt(CreateFileW(target.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                        nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) throw EFCreateError(shownName, SystemErrorText(lockFileError));
  OVERLAPPED range{};
  range.OffsetHigh = kFarRangeHigh;
  if (!LockFileEx(file.get(), LOCKFILE_EXCLUSIVE_LOCK, 0, 1, 0, &range))
    throw EFCreateError(shownName, SystemErrorText(GetLastError()));
  return file;
}

// The lock file is opened without sharing and deleted when closed, by the system even when the process
// dies, so the holder is whoever has it open; others poll until the name is free again.
THandle LockOnDisk(const std::wstring& lockFile, const std::wstring& target, const std::string& shownName) {
  DWORD pause = 1;
  int deniedTries = 0;
  for (;;) {
    THandle held =
        Adopt(CreateFileW(lockFile.c_str(), GENERIC_READ | GENERIC_WRITE | DELETE, 0, nullptr, OPEN_ALWAYS,
                          FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_DELETE_ON_CLOSE, nullptr));
    if (held) return held;
    const DWORD error = GetLastError();
    // A lock file being deleted refuses access to its name until its last handle closes; that lasts
    // moments, so a name refused for longer is a folder or a file that will not let us in.
    const bool busy = error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION ||
                      (error == ERROR_ACCESS_DENIED && ++deniedTries <= 100 &&
                       (GetFileAttributesW(lockFile.c_str()) != INVALID_FILE_ATTRIBUTES ||
                        GetLastError() == ERROR_ACCESS_DENIED));
    if (!busy) {
      if (error == ERROR_ACCESS_DENIED || error == ERROR_WRITE_PROTECT)
        return LockTheFileItself(target, error, shownName);
      throw EFCreateError(shownName, SystemErrorText(error));
    }
    Sleep(pause);
    pause = std::min<DWORD>(pause * 2, 50);
  }
}

// Waits until no other thread of the process holds the lock; true when the calling thread must now
// take it on disk, false when it holds it already (the hold is counted).
bool ClaimInProcess(const std::string& key) {
  const std::thread::id self = std::this_thread::get_id();
  std::unique_lock guard(gHeldMutex);
  gReleased.wait(guard, [&] {
    const auto held = gHeld.find(key);
    return held == gHeld.end() || held->second.Owner == self;
  });
  if (const auto held = gHeld.find(key); held != gHeld.end()) {
    ++held->second.Depth;
    return false;
  }
  // Other threads wait for this entry while the lock on disk is taken without the mutex.
  THeldLock entry;
  entry.Owner = self;
  gHeld.emplace(key, std::move(entry));
  return true;
}

void AdoptDiskLock(const std::string& key, THandle taken) {
  const std::lock_guard guard(gHeldMutex);
  gHeld.at(key).Handle = std::move(taken);
}

// Drops the entry, letting go of the lock on disk, and wakes the waiting threads.
void ForgetInProcess(const std::string& key) {
  const std::lock_guard guard(gHeldMutex);
  gHeld.erase(key);
  gReleased.notify_all();
}

std::wstring WidePath(const std::string& path) {
  return ToWide(FromUtf8(path));
}

}  // namespace

std::string CompanionFile(const std::string& target, std::string_view suffix) {
  // The name is UTF-8: split by hand, as a path from narrow text would read it in the ANSI code page.
  const size_t slash = target.find_last_of("/\\:");
  const size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
  // FNV-1a over the file's name: a fixed length, and distinct names in one folder do not meet.
  uint64_t hash = 14695981039346656037ull;
  for (size_t i = nameStart; i < target.size(); ++i) {
    hash ^= static_cast<unsigned char>(target[i]);
    hash *= 1099511628211ull;
  }
  char name[24];
  std::snprintf(name, sizeof name, ".~%016llx", static_cast<unsigned long long>(hash));
  return target.substr(0, nameStart) + name + std::string(suffix);
}

TFileLock::TFileLock(std::u16string_view fileName) {
  const std::string target = RealSaveTarget(fileName);
  FKey = CompanionFile(target, ".lock");
  if (!ClaimInProcess(FKey)) return;
  try {
    AdoptDiskLock(FKey, LockOnDisk(WidePath(FKey), WidePath(target), ExpandFileName(fileName)));
  } catch (...) {
    ForgetInProcess(FKey);
    throw;
  }
}

TFileLock::~TFileLock() {
  {
    const std::lock_guard guard(gHeldMutex);
    if (--gHeld.at(FKey).Depth > 0) return;
  }
  ForgetInProcess(FKey);
}

}  // namespace td
