#include "platform/FileLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
#include <thread>

#include "platform/FileDescriptor.h"
#include "platform/Files.h"

namespace td {

namespace {

// A lock this process holds: flock locks belong to an open file description, so a second lock of
// the same file from this process would wait for ever; nested locks of one thread only count.
struct THeldLock {
  std::thread::id Owner;
  int Depth = 1;
  TFileDescriptor Fd;
  bool RemoveOnRelease = false;
};

std::mutex gHeldMutex;
std::condition_variable gReleased;
std::map<std::string, THeldLock> gHeld;

bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

bool LockExclusively(int fd) {
  while (::flock(fd, LOCK_EX) != 0)
    if (errno != EINTR) return false;
  return true;
}

// The folder refuses a new file: the file itself carries the lock.
THeldLock LockTheFileItself(const std::string& target, int lockFileError, const std::string& shownName) {
  THeldLock held;
  held.Fd = TFileDescriptor(::open(target.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
  if (!held.Fd.IsOpen()) throw EFCreateError(shownName, std::strerror(lockFileError));
  if (!LockExclusively(held.Fd.Get())) throw EFCreateError(shownName, std::strerror(errno));
  return held;
}

THeldLock LockOnDisk(const std::string& lockFile, const std::string& target, const std::string& shownName) {
  for (;;) {
    THeldLock held;
    held.Fd = TFileDescriptor(
        ::open(lockFile.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0666));
    if (!held.Fd.IsOpen()) {
      if (errno == EACCES || errno == EPERM || errno == EROFS)
        return LockTheFileItself(target, errno, shownName);
      throw EFCreateError(shownName, std::strerror(errno));
    }
    if (!LockExclusively(held.Fd.Get())) throw EFCreateError(shownName, std::strerror(errno));
    // The holder before us removes the lock file as it lets go: the lock counts only while the file
    // locked is still the one under the name.
    struct stat locked {};
    struct stat named {};
    if (::fstat(held.Fd.Get(), &locked) == 0 && ::lstat(lockFile.c_str(), &named) == 0 &&
        SameFile(locked, named)) {
      held.RemoveOnRelease = true;
      return held;
    }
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

void AdoptDiskLock(const std::string& key, THeldLock taken) {
  const std::lock_guard guard(gHeldMutex);
  THeldLock& held = gHeld.at(key);
  held.Fd = std::move(taken.Fd);
  held.RemoveOnRelease = taken.RemoveOnRelease;
}

// Drops the entry, letting go of the lock on disk, and wakes the waiting threads.
void ForgetInProcess(const std::string& key) {
  const std::lock_guard guard(gHeldMutex);
  gHeld.erase(key);
  gReleased.notify_all();
}

}  // namespace

std::string CompanionFile(const std::string& target, std::string_view suffix) {
  const std::filesystem::path path(target);
  // FNV-1a over the file's name: a fixed length, and distinct names in one folder do not meet.
  uint64_t hash = 14695981039346656037ull;
  for (const char c : path.filename().string()) {
    hash ^= static_cast<unsigned char>(c);
    hash *= 1099511628211ull;
  }
  char name[24];
  std::snprintf(name, sizeof name, ".~%016llx", static_cast<unsigned long long>(hash));
  return (path.parent_path() / (name + std::string(suffix))).string();
}

TFileLock::TFileLock(std::u16string_view fileName) {
  const std::string target = RealSaveTarget(fileName);
  FKey = CompanionFile(target, ".lock");
  if (!ClaimInProcess(FKey)) return;
  try {
    AdoptDiskLock(FKey, LockOnDisk(FKey, target, ExpandFileName(fileName)));
  } catch (...) {
    ForgetInProcess(FKey);
    throw;
  }
}

TFileLock::~TFileLock() {
  std::unique_lock guard(gHeldMutex);
  THeldLock& held = gHeld.at(FKey);
  if (--held.Depth > 0) return;
  // Removed while still locked, so that a waiter sees the name gone and locks afresh.
  if (held.RemoveOnRelease) ::unlink(FKey.c_str());
  guard.unlock();
  ForgetInProcess(FKey);
}

}  // namespace td
