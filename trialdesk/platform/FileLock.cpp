#include "trialdesk/platform/FileLock.h"

#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <map>
#include <mutex>
#include <thread>

#include "trialdesk/platform/Files.h"
#include "trialdesk/platform/Paths.h"
#include "trialdesk/platform/detail/FileLockInternal.h"

namespace td {

namespace {

// A lock this process holds. A lock on disk keeps processes apart, not the threads of one process (a
// second lock of the same file from this process would wait for ever or pass); nested locks of one
// thread only count.
struct THeldLock {
  std::thread::id Owner;
  int Depth = 1;
  TDiskLockPtr OnDisk;
};

std::mutex gHeldMutex;
std::condition_variable gReleased;
std::map<std::string, THeldLock> gHeld;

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

void AdoptDiskLock(const std::string& key, TDiskLockPtr taken) {
  const std::lock_guard guard(gHeldMutex);
  gHeld.at(key).OnDisk = std::move(taken);
}

// Drops the entry, letting go of the lock on disk, and wakes the waiting threads.
void ForgetInProcess(const std::string& key) {
  const std::lock_guard guard(gHeldMutex);
  gHeld.erase(key);
  gReleased.notify_all();
}

}  // namespace

std::string CompanionFile(const std::string& target, std::string_view suffix) {
  const std::filesystem::path path = PathFromUtf8(target);
  // FNV-1a over the file's name: a fixed length, and distinct names in one folder do not meet.
  uint64_t hash = 14695981039346656037ull;
  for (const char c : Utf8FromPath(path.filename())) {
    hash ^= static_cast<unsigned char>(c);
    hash *= 1099511628211ull;
  }
  char name[24];
  std::snprintf(name, sizeof name, ".~%016llx", static_cast<unsigned long long>(hash));
  return Utf8FromPath(path.parent_path() / (name + std::string(suffix)));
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
  {
    const std::lock_guard guard(gHeldMutex);
    if (--gHeld.at(FKey).Depth > 0) return;
  }
  ForgetInProcess(FKey);
}

}  // namespace td
