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
#include "platform/FileLock.h"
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
    struct stat locked {
    }, named{};
    if (::fstat(held.Fd.Get(), &locked) == 0 && ::lstat(lockFile.c_str(), &named) == 0 &&
        SameFile(locked, named)) {
      held.RemoveOnRelease = true;
      return held;
    }
  }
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
  const std::thread::id self = std::this_thread::get_id();
  std::unique_lock guard(gHeldMutex);
  gReleased.wait(guard, [&] {
    const auto held = gHeld.find(FKey);
    return held == gHeld.end() || held->second.Owner == self;
  });
  if (const auto held = gHeld.find(FKey); held != gHeld.end()) {
    ++held->second.Depth;
    return;
  }
  // Other threads wait for this entry while the lock on disk is taken without the mutex.
  THeldLock entry;
  entry.Owner = self;
  gHeld.emplace(FKey, std::move(entry));
  guard.unlock();
  try {
    THeldLock taken = LockOnDisk(FKey, target, ExpandFileName(fileName));
    guard.lock();
    THeldLock& held = gHeld.at(FKey);
    held.Fd = std::move(taken.Fd);
    held.RemoveOnRelease = taken.RemoveOnRelease;
  } catch (...) {
    if (!guard.owns_lock()) guard.lock();
    gHeld.erase(FKey);
    gReleased.notify_all();
    throw;
  }
}

TFileLock::~TFileLock() {
  const std::lock_guard guard(gHeldMutex);
  const auto held = gHeld.find(FKey);
  if (held == gHeld.end() || --held->second.Depth > 0) return;
  // Removed while still locked, so that a waiter sees the name gone and locks afresh.
  if (held->second.RemoveOnRelease) ::unlink(FKey.c_str());
  gHeld.erase(held);
  gReleased.notify_all();
}

}  // namespace td
