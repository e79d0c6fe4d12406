/*
 * Makes a private folder for each conversion under the runtime folder and deletes it with its
 * owner object. The process id at the front of the name marks the owner, which lets the first
 * construction in a process clear away folders whose process has ended.
 */
#include "component/WorkFolder.h"

#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <mutex>

#include "component/OfficeConverter.h"
#include "component/OfficeHelper.h"

namespace td {

namespace fs = std::filesystem;

namespace {

// Signal 0 delivers nothing and only tests for the process. An error other than ESRCH, such as
// EPERM for another user's process, counts as running, so its folder is kept.
bool ProcessRuns(pid_t pid) {
  return ::kill(pid, 0) == 0 || errno != ESRCH;
}

// The process id a work folder's name begins with; 0 when it has none.
pid_t OwnerOf(const std::string& name) {
  pid_t pid = 0;
  const auto [end, error] = std::from_chars(name.data(), name.data() + name.size(), pid);
  // "412-a1B2c3" gives 412; "412" without a dash and "-5-x" with its negative number give 0.
  return error == std::errc() && end != name.data() && *end == '-' && pid > 0 ? pid : 0;
}

}  // namespace

void RemoveLeftWorkFolders(const fs::path& work) {
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(work, error)) {
    const pid_t owner = OwnerOf(entry.path().filename().string());
    if (owner != 0 && owner != ::getpid() && !ProcessRuns(owner)) fs::remove_all(entry.path(), error);
  }
}

TWorkFolder::TWorkFolder() {
  const fs::path work = PrivateRuntimeFolder() / "work";
  if (::mkdir(work.c_str(), 0700) != 0 && errno != EEXIST)
    throw EConversionError("Cannot create a temporary folder for the conversion");
  static std::once_flag cleaned;
  std::call_once(cleaned, [&] { RemoveLeftWorkFolders(work); });

  std::string pattern = (work / (std::to_string(::getpid()) + "-XXXXXX")).string();
  if (!::mkdtemp(pattern.data()))
    throw EConversionError("Cannot create a temporary folder for the conversion");
  FRoot = pattern;
  for (const char* folder : {"in", "step", "out"}) {
    std::error_code error;
    if (!fs::create_directory(FRoot / folder, error) || error) {
      fs::remove_all(FRoot, error);  // the destructor will not run for a half-made folder
      throw EConversionError("Cannot create a temporary folder for the conversion");
    }
  }
}

TWorkFolder::~TWorkFolder() {
  std::error_code ignored;
  fs::remove_all(FRoot, ignored);
}

}  // namespace td
