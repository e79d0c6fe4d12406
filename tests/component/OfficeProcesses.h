// The conversion service and its offices as tests see them: private runtime and cache folders,
// waiting for processes to end, and what the service leaves behind.
#pragma once

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/ChildProcess.h"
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

// Waits up to ten seconds for condition to hold.
template <typename Condition>
bool Eventually(Condition&& condition) {
  for (int i = 0; i < 200; ++i) {
    if (condition()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return condition();
}

// Waits up to ten seconds for the process to end (a kill reaches it a moment later).
inline bool ProcessEnds(pid_t pid) {
  return Eventually([&] { return ProcessEnded(pid); });
}

// The number a file holds; 0 when it holds none.
inline pid_t PidIn(const std::filesystem::path& file) {
  const std::string text = ReadBytes(file);
  return text.empty() ? 0 : static_cast<pid_t>(std::stol(text));
}

// The office pipes in /tmp of the service with this process id.
inline std::vector<std::filesystem::path> OfficePipesOf(pid_t service) {
  std::vector<std::filesystem::path> pipes;
  const std::string prefix =
      "OSL_PIPE_" + std::to_string(::getuid()) + "_tabulon-" + std::to_string(service) + "-";
  for (const auto& entry : std::filesystem::directory_iterator("/tmp"))
    if (entry.path().filename().string().starts_with(prefix)) pipes.push_back(entry.path());
  return pipes;
}

// The path of the pipe by which an office finds a running office of the same profile: named after the
// MD5 of the URL of the profile's real path in UTF-16, its bytes in hex without leading zeros (worked
// out by Python's hashlib, which the service runs on anyway). The tests' folders need no escapes in a URL.
inline std::filesystem::path InstancePipeOf(const std::filesystem::path& profile) {
  const TempDir scratch;
  const std::filesystem::path answer = scratch.File("name");
  RunProgram("/usr/bin/python3",
             {"-c",
              "import hashlib, sys\n"
              "digest = hashlib.md5(sys.argv[1].encode('utf-16-le')).digest()\n"
              "open(sys.argv[2], 'w').write(''.join('%x' % b for b in digest))\n",
              "file://" + std::filesystem::weakly_canonical(profile).string(), answer.string()});
  return "/tmp/OSL_PIPE_" + std::to_string(::getuid()) + "_SingleOfficeIPC_" + ReadBytes(answer);
}

// Where the converter keeps its runtime and cache folders while the guard lives: fresh folders of a
// test's own, with one office unless a test asks for more. On its end the service running there is
// killed, and the guard waits until its clean-up is done.
class PrivateOfficeFolders {
 public:
  PrivateOfficeFolders() {
    std::filesystem::create_directory(FDir.File("run"));
    std::filesystem::permissions(FDir.File("run"), std::filesystem::perms::owner_all);
    FEnvironment.Set("XDG_RUNTIME_DIR", FDir.File("run").string());
    // The cache folder is reached through a link, as a linked home folder is.
    std::filesystem::create_directory(FDir.File("cache-folder"));
    std::filesystem::create_directory_symlink("cache-folder", FDir.File("cache"));
    FEnvironment.Set("XDG_CACHE_HOME", FDir.File("cache").string());
    FEnvironment.Set("TABULON_OFFICES", "1");
    FEnvironment.Set("TABULON_IDLE_SECONDS", std::nullopt);
  }
  ~PrivateOfficeFolders() {
    const pid_t service = ServicePid();
    if (service <= 0) return;
    ::kill(service, SIGKILL);
    Eventually([&] { return !std::filesystem::exists(RuntimeFolder() / "office.lock"); });
  }
  PrivateOfficeFolders(const PrivateOfficeFolders&) = delete;
  PrivateOfficeFolders& operator=(const PrivateOfficeFolders&) = delete;

  void SetOffices(int count) {
    FOffices = count;
    FEnvironment.Set("TABULON_OFFICES", std::to_string(count));
  }
  void SetIdleSeconds(int seconds) { FEnvironment.Set("TABULON_IDLE_SECONDS", std::to_string(seconds)); }

  std::filesystem::path RuntimeFolder() const { return FDir.File("run") / "tabulon"; }
  std::filesystem::path CacheFolder() const { return FDir.File("cache"); }
  std::filesystem::path LogFile() const { return CacheFolder() / "tabulon" / "office.log"; }
  // The profile of the service's office with this number.
  std::filesystem::path ProfileOf(int office) const {
    return CacheFolder() / "tabulon" / "profiles" / std::to_string(office);
  }
  // The running service's process id, from its lock file; 0 when none runs.
  pid_t ServicePid() const { return PidIn(RuntimeFolder() / "office.lock"); }
  const TempDir& Dir() const { return FDir; }

  // What is left of a service that has ended: files in the runtime folder, its offices' pipes.
  std::vector<std::filesystem::path> LeftBy(pid_t service) const {
    std::vector<std::filesystem::path> left = OfficePipesOf(service);
    for (int office = 0; office < FOffices; ++office)
      if (const auto pipe = InstancePipeOf(ProfileOf(office)); std::filesystem::exists(pipe))
        left.push_back(pipe);
    std::error_code error;  // the clean-up may remove entries while they are listed
    for (std::filesystem::recursive_directory_iterator entry(FDir.File("run"), error), end;
         !error && entry != end; entry.increment(error))
      left.push_back(entry->path());
    return left;
  }

 private:
  TempDir FDir;
  EnvironmentGuard FEnvironment;
  int FOffices = 1;
};

}  // namespace td::test
