#include "trialdesk/platform/FileLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "trialdesk/platform/Files.h"
#include "trialdesk/platform/detail/FileDescriptor.h"
#include "trialdesk/platform/detail/FileLockInternal.h"

namespace td {

// flock locks belong to an open file description. A lock file that this process made is removed as
// the lock goes, while still locked, so that a waiter sees the name gone and locks afresh.
struct TDiskLock {
  TFileDescriptor Fd;
  std::string RemoveOnRelease;
};

void TDiskLockRelease::operator()(TDiskLock* lock) const {
  if (!lock->RemoveOnRelease.empty()) ::unlink(lock->RemoveOnRelease.c_str());
  delete lock;
}

namespace {

bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

bool LockExclusively(int fd) {
  while (::flock(fd, LOCK_EX) != 0)
    if (errno != EINTR) return false;
  return true;
}

// The folder refuses a new file: the file itself carries the lock.
TDiskLockPtr LockTheFileItself(const std::string& target, int lockFileError, const std::string& shownName) {
  TDiskLockPtr held(new TDiskLock);
  held->Fd = TFileDescriptor(::open(target.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
  if (!held->Fd.IsOpen()) throw EFCreateError(shownName, std::strerror(lockFileError));
  if (!LockExclusively(held->Fd.Get())) throw EFCreateError(shownName, std::strerror(errno));
  return held;
}

}  // namespace

TDiskLockPtr LockOnDisk(const std::string& lockFile, const std::string& target,
                        const std::string& shownName) {
  for (;;) {
    TDiskLockPtr held(new TDiskLock);
    held->Fd = TFileDescriptor(
        ::open(lockFile.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0666));
    if (!held->Fd.IsOpen()) {
      if (errno == EACCES || errno == EPERM || errno == EROFS)
        return LockTheFileItself(target, errno, shownName);
      throw EFCreateError(shownName, std::strerror(errno));
    }
    if (!LockExclusively(held->Fd.Get())) throw EFCreateError(shownName, std::strerror(errno));
    // The holder before us removes the lock file as it lets go: the lock counts only while the file
    // locked is still the one under the name.
    struct stat locked {};
    struct stat named {};
    if (::fstat(held->Fd.Get(), &locked) == 0 && ::lstat(lockFile.c_str(), &named) == 0 &&
        SameFile(locked, named)) {
      held->RemoveOnRelease = lockFile;
      return held;
    }
  }
}

}  // namespace td
