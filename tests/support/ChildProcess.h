// Starts another program, or the test program itself, as a child process and waits for it: the
// tests that need several processes at once run the same way on POSIX and on Windows.
#pragma once

#ifdef _WIN32
#include <windows.h>
#else
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <cerrno>
#include <string>
#include <utility>
#include <vector>

#include "trialdesk/platform/Paths.h"
#include "trialdesk/platform/SysUtils.h"
#ifdef _WIN32
#include "trialdesk/platform/detail/Win32Text.h"
#endif

namespace td::test {

// A started program; waited for at the latest when it goes.
class TChildProcess {
 public:
  // Starts program (UTF-8 path) with arguments; Started() tells whether it runs.
  TChildProcess(const std::string& program, const std::vector<std::string>& arguments) {
    Start(program, arguments);
  }
  TChildProcess(TChildProcess&& other) noexcept
      : FProcess(std::exchange(other.FProcess, kNone)), FExitCode(other.FExitCode) {}
  TChildProcess(const TChildProcess&) = delete;
  TChildProcess& operator=(const TChildProcess&) = delete;
  TChildProcess& operator=(TChildProcess&&) = delete;
  ~TChildProcess() { Wait(); }

  bool Started() const { return FExitCode != kNotStarted; }

  // Waits until the program ends; its exit code, or -1 when it did not start or end normally.
  int Wait() {
    if (FProcess != kNone) FExitCode = Reap(std::exchange(FProcess, kNone));
    return FExitCode == kNotStarted ? -1 : FExitCode;
  }

 private:
  static constexpr int kNotStarted = -2;
#ifdef _WIN32
  using TProcess = HANDLE;
  static constexpr TProcess kNone = nullptr;

  void Start(const std::string& program, const std::vector<std::string>& arguments) {
    const std::wstring file = WideFromUtf8(program);
    std::vector<std::string> all{program};
    all.insert(all.end(), arguments.begin(), arguments.end());
    std::wstring commandLine = CommandLineOf(all);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION started{};
    if (!CreateProcessW(file.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &started))
      return;
    CloseHandle(started.hThread);
    FProcess = started.hProcess;
    FExitCode = 0;
  }
  static int Reap(TProcess process) {
    DWORD code = 0;
    const bool ended =
        WaitForSingleObject(process, INFINITE) == WAIT_OBJECT_0 && GetExitCodeProcess(process, &code);
    CloseHandle(process);
    return ended ? static_cast<int>(code) : -1;
  }
#else
  using TProcess = pid_t;
  static constexpr TProcess kNone = -1;

  void Start(std::string program, std::vector<std::string> arguments) {
    std::vector<char*> argv{program.data()};
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    pid_t child = 0;
    if (::posix_spawn(&child, program.c_str(), nullptr, nullptr, argv.data(), environ) != 0) return;
    FProcess = child;
    FExitCode = 0;
  }
  static int Reap(TProcess process) {
    int status = 0;
    while (::waitpid(process, &status, 0) < 0)
      if (errno != EINTR) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
#endif

  TProcess FProcess = kNone;
  int FExitCode = kNotStarted;
};

// Runs program with arguments and waits for it; its exit code, or -1.
inline int RunProgram(const std::string& program, const std::vector<std::string>& arguments) {
  return TChildProcess(program, arguments).Wait();
}

// The running test program's file (UTF-8).
inline std::string OwnProgramFile() {
  return ToUtf8(ProgramFolder()) + TD_TEST_PROGRAM_NAME;
}

}  // namespace td::test
