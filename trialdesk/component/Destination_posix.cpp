#include "trialdesk/component/Destination.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "trialdesk/platform/Files.h"

namespace td {

namespace {

// Why a new file cannot be made in folder; 0 when it can.
int FolderError(const std::filesystem::path& folder) {
  struct stat info {};
  if (::stat(folder.c_str(), &info) != 0) return errno;
  if (!S_ISDIR(info.st_mode)) return ENOTDIR;
  return ::access(folder.c_str(), W_OK | X_OK) != 0 ? errno : 0;
}

// Why the destination itself cannot be replaced by a file; 0 when it can.
int FileError(const std::filesystem::path& file) {
  struct stat info {};
  if (::stat(file.c_str(), &info) != 0) return errno == ENOENT ? 0 : errno;
  if (S_ISDIR(info.st_mode)) return EISDIR;
  // A FIFO would block the save, a device would take the result as data.
  return S_ISREG(info.st_mode) ? 0 : EINVAL;
}

}  // namespace

void CheckDestination(std::u16string_view destination) {
  const std::filesystem::path file = ExpandFileName(destination);
  int error = FolderError(file.parent_path());
  if (error == 0) error = FileError(file);
  if (error == EINVAL) throw EFCreateError(file.string(), "Not a regular file");
  if (error != 0) throw EFCreateError(file.string(), std::strerror(error));
}

}  // namespace td
