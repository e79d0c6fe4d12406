// Runs a program without a shell and waits for it with a time limit: the one place where the project
// starts other programs.
#pragma once

#include <chrono>
#include <string>
#include <utility>
#include <vector>

namespace td {

struct TChildResult {
  bool TimedOut = false;
  // The exit code, or (POSIX) 128 plus the signal number that ended the program.
  int ExitCode = -1;
  // The program crashed: a signal ended it (POSIX) or it ended with an exception code (Windows).
  bool Crashed = false;
};

// Whether the child's output file is emptied first or written after what it holds.
enum class TOutputMode { Replace, Append };

// Runs program (a path, not looked up on PATH) with the argument vector args (args[0] included),
// passed as they are (on Windows quoted into a command line that reads back as args; no shell). The
// child gets this process's environment with the variables of `environment` replaced or added, reads
// the null device and writes its output and errors into outputFile. It runs in a process group (POSIX)
// or job object (Windows) of its own; after timeout the whole group is killed, and so is whatever the
// program left behind in it when it ends. Raises Exception when the program cannot be started.
TChildResult RunChildProcess(const std::string& program, const std::vector<std::string>& args,
                             const std::vector<std::pair<std::string, std::string>>& environment,
                             const std::string& outputFile, std::chrono::milliseconds timeout,
                             TOutputMode outputMode = TOutputMode::Replace);

}  // namespace td
