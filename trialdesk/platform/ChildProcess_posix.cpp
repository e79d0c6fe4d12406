/*
 * Runs a program to its end or to a time limit, with its output sent to a file, and reports how it
 * ended. RunChildProcess starts the child in a process group of its own, waits without reaping it,
 * kills the whole group and only then reaps. That order keeps the group id from being reused
 * before the kill, and it also ends helpers the child left running in its group.
 */
#include "trialdesk/platform/detail/ChildProcess.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <thread>

#include "trialdesk/platform/SysUtils.h"

extern char** environ;

namespace td {

namespace {

std::string ErrorText(int error) {
  return std::generic_category().message(error);
}

// Builds the child's variables from this process's own, leaving out those overridden, so that a
// name does not appear with both an old and a new value. With HOME=/home/u inherited and HOME
// overridden as /tmp/p, only HOME=/tmp/p is passed. Names are compared whole, so overriding PATH
// leaves PATH_INFO alone.
std::vector<std::string> ChildEnvironment(const std::vector<std::pair<std::string, std::string>>& overrides) {
  std::vector<std::string> result;
  for (char** entry = environ; entry && *entry; ++entry) {
    const std::string_view variable(*entry);
    const std::string_view name = variable.substr(0, variable.find('='));
    bool replaced = false;
    for (const auto& [overrideName, value] : overrides) replaced = replaced || name == overrideName;
    if (!replaced) result.emplace_back(variable);
  }
  for (const auto& [name, value] : overrides) result.push_back(name + "=" + value);
  return result;
}

// The pointer array execve expects, over strings that outlive it.
std::vector<char*> PointerArray(std::vector<std::string>& strings) {
  std::vector<char*> result;
  for (std::string& s : strings) result.push_back(s.data());
  result.push_back(nullptr);
  return result;
}

// Owns the spawn settings for one start and destroys them even when Spawn raises. Copying is
// barred because two copies would destroy the same settings.
class SpawnSetup {
 public:
  SpawnSetup() {
    ::posix_spawn_file_actions_init(&FActions);
    ::posix_spawnattr_init(&FAttributes);
  }
  ~SpawnSetup() {
    ::posix_spawn_file_actions_destroy(&FActions);
    ::posix_spawnattr_destroy(&FAttributes);
  }
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;

  // The file actions run in the child in the order added: standard error is duplicated after
  // standard output is opened, so both share one file and one write position.
  void Configure(const std::string& outputFile, TOutputMode outputMode) {
    ::posix_spawn_file_actions_addopen(&FActions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    const int mode = outputMode == TOutputMode::Append ? O_APPEND : O_TRUNC;
    ::posix_spawn_file_actions_addopen(&FActions, STDOUT_FILENO, outputFile.c_str(),
                                       O_WRONLY | O_CREAT | mode, 0600);
    ::posix_spawn_file_actions_adddup2(&FActions, STDOUT_FILENO, STDERR_FILENO);
    // A child inherits blocked and ignored signals. The empty mask and the default handling undo
    // both, so it reacts to signals normally. Process group 0 means a new group whose id is the
    // child's own pid.
    sigset_t noSignals;
    sigemptyset(&noSignals);
    sigset_t defaults;
    sigfillset(&defaults);
    ::posix_spawnattr_setsigmask(&FAttributes, &noSignals);
    ::posix_spawnattr_setsigdefault(&FAttributes, &defaults);
    ::posix_spawnattr_setpgroup(&FAttributes, 0);
    ::posix_spawnattr_setflags(&FAttributes,
                               POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  }
  const posix_spawn_file_actions_t* Actions() const { return &FActions; }
  const posix_spawnattr_t* Attributes() const { return &FAttributes; }

 private:
  posix_spawn_file_actions_t FActions;
  posix_spawnattr_t FAttributes;
};

// Waits until the child has ended, without reaping it, so that its process group id stays reserved
// while the group is killed. False when the time ran out.
bool WaitForExit(pid_t pid, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    siginfo_t info{};
    const int result = ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT);
    // With WNOHANG, waitid also returns 0 when the child is still running; si_pid then stays 0, so
    // the pid must be compared too.
    if (result == 0 && info.si_pid == pid) return true;
    if (result != 0 && errno != EINTR) return true;  // nothing left to wait for
    // The time is checked after the child, so even a timeout of 0 looks once. The pause between
    // looks lets the wait run over the limit by about 20 ms.
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

// Reaps the child and tells how it ended.
void Reap(pid_t pid, TChildResult& result) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0)
    if (errno != EINTR) return;
  if (WIFEXITED(status)) result.ExitCode = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) {
    // Follows the shell's convention: a child ended by SIGKILL, signal 9, gives 137.
    result.ExitCode = 128 + WTERMSIG(status);
    // After a timeout the signal is normally the kill sent by RunChildProcess, so it is not
    // counted as a crash. TimedOut must be set before this runs.
    result.Crashed = !result.TimedOut;
  }
}

pid_t Spawn(const std::string& program, const std::vector<std::string>& args,
            const std::vector<std::pair<std::string, std::string>>& environment,
            const std::string& outputFile, TOutputMode outputMode) {
  // Copied because the argument array needs writable pointers. The copies must stay unchanged
  // until posix_spawn returns. The program is not added, so args must begin with the child's
  // argv[0].
  std::vector<std::string> argStrings = args;
  std::vector<std::string> envStrings = ChildEnvironment(environment);
  const std::vector<char*> argv = PointerArray(argStrings);
  const std::vector<char*> envp = PointerArray(envStrings);

  SpawnSetup setup;
  setup.Configure(outputFile, outputMode);
  pid_t pid = 0;
  const int error =
      ::posix_spawn(&pid, program.c_str(), setup.Actions(), setup.Attributes(), argv.data(), envp.data());
  // posix_spawn returns its error number directly, so errno is not consulted.
  if (error != 0) throw Exception("Cannot start " + program + ": " + ErrorText(error));
  return pid;
}

}  // namespace

TChildResult RunChildProcess(const std::string& program, const std::vector<std::string>& args,
                             const std::vector<std::pair<std::string, std::string>>& environment,
                             const std::string& outputFile, std::chrono::milliseconds timeout,
                             TOutputMode outputMode) {
  const pid_t pid = Spawn(program, args, environment, outputFile, outputMode);
  TChildResult result;
  result.TimedOut = !WaitForExit(pid, timeout);
  ::kill(-pid, SIGKILL);
  // The group has been sent SIGKILL by now, so this wait is short even after a timeout. A child
  // that had already exited keeps its own exit code.
  Reap(pid, result);
  return result;
}

}  // namespace td
