#include "trialdesk/component/Destination.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "trialdesk/platform/Files.h"

namespace td {

void CheckDestinationFolder(std::u16string_view destination) {
  const std::filesystem::path file = ExpandFileName(destination);
  const std::filesystem::path folder = file.parent_path();
  struct stat info {};
  int error = 0;
  if (::stat(folder.c_str(), &info) != 0)
    error = errno;
  else if (!S_ISDIR(info.st_mode))
    error = ENOTDIR;
  else if (::access(folder.c_str(), W_OK | X_OK) != 0)
    error = errno;
  if (error != 0) throw EFCreateError(file.string(), std::strerror(error));
}

}  // namespace td
