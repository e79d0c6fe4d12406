/*
 * Finds the user's folders from the environment, with fallbacks, and writes the office log. The
 * runtime folder is created and checked anew at each call, while the profiles' folder is only
 * named. The log lies under the cache folder, so it can tell of a substitute runtime folder
 * without needing one.
 */
#include "trialdesk/component/OfficeFolders.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>
#include <fstream>
#include <mutex>

#include "trialdesk/component/OfficeEngine.h"
#include "trialdesk/platform/DrivePaths.h"

namespace td {

namespace fs = std::filesystem;

namespace {

// How many other names are tried when the runtime folder's name is taken.
constexpr int kOtherFolderNames = 99;

bool IsPrivateFolder(const fs::path& folder) {
  // lstat does not follow a symbolic link, so a link fails S_ISDIR even when it leads to a folder
  // of the user's. Mode 0700 passes the mask; 0750 leaves 050 and fails.
  struct stat info {};
  return ::lstat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::geteuid() &&
         (info.st_mode & 077) == 0;
}

fs::path PreferredRuntimeFolder() {
  const std::optional<fs::path> runtime = EnvironmentPath("XDG_RUNTIME_DIR");
  return runtime && runtime->is_absolute()
             ? *runtime / "tabulon"
             : fs::temp_directory_path() / ("tabulon-" + std::to_string(::getuid()));
}

// Tells the log, once per process, that the usual folder could not be used.
void NoteOtherFolder(const fs::path& preferred, const fs::path& used) {
  static std::once_flag noted;
  std::call_once(noted, [&] {
    AppendToOfficeLog(preferred.string() + " is not a folder private to this user; using " + used.string());
  });
}

}  // namespace

fs::path PrivateRuntimeFolder() {
  const fs::path preferred = PreferredRuntimeFolder();
  for (int number = 0; number <= kOtherFolderNames; ++number) {
    const fs::path folder =
        number == 0 ? preferred : fs::path(preferred.string() + "." + std::to_string(number));
    // EEXIST goes on to the check below, which accepts the folder of an earlier run. Another
    // error, such as a missing parent folder, concerns more than this name and ends the search.
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
      throw EConversionError("Cannot create the private folder " + folder.string() + ": " +
                             std::strerror(errno));
    if (!IsPrivateFolder(folder)) continue;
    if (number != 0) NoteOtherFolder(preferred, folder);
    return folder;
  }
  throw EConversionError("No private folder could be made: " + preferred.string() +
                         " and the names after it are taken by others");
}

fs::path OfficeProfilesFolder() {
  const std::optional<fs::path> cache = EnvironmentPath("XDG_CACHE_HOME");
  // A relative value is passed over, as its meaning would change with the working directory.
  const fs::path base = cache && cache->is_absolute() ? *cache : HomeFolder() / ".cache";
  return base / "tabulon" / "profiles";
}

void AppendToOfficeLog(std::string_view text) {
  std::error_code ignored;
  // A failure here shows as a stream that does not open, and writing to that does nothing.
  fs::create_directories(OfficeLogFile().parent_path(), ignored);
  std::ofstream log(OfficeLogFile(), std::ios::app | std::ios::binary);
  const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
  std::tm local{};
  char stamp[32] = {};
  // When the local time cannot be had, stamp stays empty and the line is still written.
  if (::localtime_r(&now, &local)) std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &local);
  log << stamp << " tabulon[" << ::getpid() << "]: " << text << '\n';
}

}  // namespace td
