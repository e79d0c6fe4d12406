// The converter's helper and office processes as tests see them: private runtime and cache folders,
// and waiting for processes to end.
#pragma once

#include <signal.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "tests/support/EnvironmentGuard.h"
#include "tests/support/TempDir.h"

namespace td::test {

// True when the process has ended (a zombie waiting for its parent to reap it counts as ended).
inline bool ProcessEnded(pid_t pid) {
  if (pid <= 0 || ::kill(pid, 0) != 0) return true;
  const std::string stat = ReadBytes("/proc/" + std::to_string(pid) + "/stat");
  const size_t end = stat.rfind(')');
  return end == std::string::npos || (end + 2 < stat.size() && stat[end + 2] == 'Z');
}

// Waits up to five seconds for the process to end (a kill reaches it a moment later).
inline bool ProcessEnds(pid_t pid) {
  for (int i = 0; i < 100; ++i) {
    if (ProcessEnded(pid)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

// The number a file holds; 0 when it holds none.
inline pid_t PidIn(const std::filesystem::path& file) {
  const std::string text = ReadBytes(file);
  return text.empty() ? 0 : static_cast<pid_t>(std::stol(text));
}

// Where the converter keeps its runtime and cache folders while the guard lives: fresh folders of a
// test's own. On its end the helper running there is killed with its office.
class PrivateOfficeFolders {
 public:
  PrivateOfficeFolders() {
    std::filesystem::create_directory(FDir.File("run"));
    std::filesystem::permissions(FDir.File("run"), std::filesystem::perms::owner_all);
    FEnvironment.Set("XDG_RUNTIME_DIR", FDir.File("run").string());
    FEnvironment.Set("XDG_CACHE_HOME", FDir.File("cache").string());
  }
  ~PrivateOfficeFolders() {
    const pid_t helper = HelperPid();
    if (helper <= 0) return;
    ::kill(-helper, SIGKILL);
    ::kill(helper, SIGKILL);
    ProcessEnds(helper);
  }
  PrivateOfficeFolders(const PrivateOfficeFolders&) = delete;
  PrivateOfficeFolders& operator=(const PrivateOfficeFolders&) = delete;

  std::filesystem::path RuntimeFolder() const { return FDir.File("run") / "tabulon"; }
  std::filesystem::path CacheFolder() const { return FDir.File("cache"); }
  // The running helper's process id, from its lock file; 0 before the first start.
  pid_t HelperPid() const { return PidIn(RuntimeFolder() / "office.lock"); }
  const TempDir& Dir() const { return FDir; }

 private:
  TempDir FDir;
  EnvironmentGuard FEnvironment;
};

}  // namespace td::test
