// Several processes setting values in one settings file at once, through the inspector as users run it.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "tests/settings/IniTestSupport.h"
#include "tests/support/TempDir.h"

namespace td::test {
namespace {

// Runs xmltool with arguments; its exit code, or -1.
int RunXmltool(std::vector<std::string> arguments) {
  arguments.insert(arguments.begin(), TD_XMLTOOL_PATH);
  std::vector<char*> argv;
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  pid_t child = 0;
  if (::posix_spawn(&child, TD_XMLTOOL_PATH, nullptr, nullptr, argv.data(), environ) != 0) return -1;
  int status = 0;
  ::waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Waits for the processes; those still running at the deadline are killed with their children.
// Yields how many ended with exit code 0.
int AwaitAll(const std::vector<pid_t>& processes, std::chrono::seconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  int succeeded = 0;
  for (const pid_t process : processes) {
    int status = 0;
    while (::waitpid(process, &status, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() > deadline) {
        ::kill(-process, SIGKILL);
        ::waitpid(process, &status, 0);
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) ++succeeded;
  }
  return succeeded;
}

TEST(ConcurrentSets, FourWritersOfOneFileKeepEveryValue) {
  constexpr int kWriters = 4, kSets = 100;
  TempDir dir;
  const std::string file = dir.File("shared.xml").string();
  std::vector<pid_t> writers;
  for (int writer = 0; writer < kWriters; ++writer) {
    const pid_t pid = ::fork();
    if (pid == 0) {
      ::setpgid(0, 0);  // killed with its xmltool when the time is up
      for (int set = 0; set < kSets; ++set) {
        const std::string number = std::to_string(set);
        if (RunXmltool({"set", file, "Writer" + std::to_string(writer), "V" + number, number}) != 0)
          ::_exit(1);
      }
      ::_exit(0);
    }
    writers.push_back(pid);
  }
  ASSERT_EQ(AwaitAll(writers, std::chrono::seconds(600)), kWriters) << "a writer failed or ran out of time";

  Ini ini = OnFile(FromUtf8(file));
  for (int writer = 0; writer < kWriters; ++writer) {
    ASSERT_TRUE(ini.Open(FromUtf8("Writer" + std::to_string(writer)), false)) << writer;
    int32_t kept = 0;
    ASSERT_EQ(S_OK, ini->SectionCount(&kept));
    EXPECT_EQ(kept, kSets) << "values lost by writer " << writer;
  }
}

}  // namespace
}  // namespace td::test
