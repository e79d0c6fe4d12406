// Internal: the lock on disk that each platform's unit takes for the shared part (FileLock.cpp), which
// keeps the threads of one process apart and counts nested holds.
#pragma once

#include <memory>
#include <string>

namespace td {

// A lock held on disk; letting go of it (TDiskLockRelease) unlocks and tidies up.
struct TDiskLock;
struct TDiskLockRelease {
  void operator()(TDiskLock* lock) const;
};
using TDiskLockPtr = std::unique_ptr<TDiskLock, TDiskLockRelease>;

// Waits until this process holds the lock of target on disk: on lockFile, or where the folder refuses
// a new file, on target itself. Raises EFCreateError naming shownName when neither can be locked.
TDiskLockPtr LockOnDisk(const std::string& lockFile, const std::string& target, const std::string& shownName);

}  // namespace td
