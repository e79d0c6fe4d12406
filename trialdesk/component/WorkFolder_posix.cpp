/*
 * Makes conversion folders on POSIX systems and tells whether the process named in a folder's name
 * still runs, which decides if a left folder may be removed.
 */
#include "trialdesk/component/WorkFolder.h"

#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <limits>

#include "trialdesk/component/OfficeConverter.h"
#include "trialdesk/component/OfficeFolders.h"

namespace td::workfolder {

namespace fs = std::filesystem;

fs::path WorkRoot() {
  const fs::path work = PrivateRuntimeFolder() / "work";
  // EEXIST counts as success, because an earlier call or another process may have made the folder
  // first.
  if (::mkdir(work.c_str(), 0700) != 0 && errno != EEXIST)
    throw EConversionError("Cannot create a temporary folder for the conversion");
  return work;
}

fs::path MakeUniqueFolder(const fs::path& work) {
  // Process 4321 gets a name such as "4321-a1B2c3"; the clean-up reads the id before the dash. The
  // second mkdtemp starts again from name, as a failed call may have altered pattern.
  const std::string name = (work / (std::to_string(::getpid()) + "-XXXXXX")).string();
  std::string pattern = name;
  // The service's clean-up removes an empty work root when it ends; it is made again then.
  if (!::mkdtemp(pattern.data()) &&
      !(errno == ENOENT && WorkRoot() == work && ::mkdtemp((pattern = name).data())))
    throw EConversionError("Cannot create a temporary folder for the conversion");
  return pattern;
}

bool ProcessRuns(unsigned long pid) {
  // Without this check 4294967295 would become -1 in a 32-bit pid_t, which kill takes as every
  // process.
  if (pid > static_cast<unsigned long>(std::numeric_limits<pid_t>::max())) return false;
  // Signal 0 tests without sending anything. Only ESRCH means the process is gone; EPERM means it
  // runs under another user.
  return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH;
}

unsigned long CurrentProcessId() {
  return static_cast<unsigned long>(::getpid());
}

}  // namespace td::workfolder
