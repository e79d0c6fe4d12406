// Runs a piece of a test in a forked child process, for what must not touch the test process itself
// (resource limits, dropped privileges, being killed).
#pragma once

#include <sys/wait.h>
#include <unistd.h>

namespace td::test {

// Runs body in a child process and yields its exit status (-1 when it did not exit normally).
template <typename Body>
int RunInChild(Body&& body) {
  const pid_t pid = ::fork();
  if (pid == 0) ::_exit(body());
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace td::test
