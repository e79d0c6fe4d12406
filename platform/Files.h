// Whole-file reads and durable, atomic whole-file writes, with the platform's error texts.
#pragma once

#include <string>
#include <string_view>

#include "platform/SysUtils.h"

namespace td {

// "Cannot open file "<full path>". <reason>"
class EFOpenError : public Exception {
 public:
  EFOpenError(const std::string& fullPath, const std::string& reason);
};

// "Cannot create file "<full path>". <reason>"
class EFCreateError : public Exception {
 public:
  EFCreateError(const std::string& fullPath, const std::string& reason);
};

// The host path a file name names: drive-letter names are mapped through the drive table
// (DrivePaths.h), other names pass unchanged.
std::string HostFileName(std::u16string_view fileName);

// The absolute host path of a file name, as error texts show it.
std::string ExpandFileName(std::u16string_view fileName);

// True when the name is an existing file (not a folder).
bool FileExists(std::u16string_view fileName);

// The whole content of a file, read in chunks of at most 1 MiB; raises EFOpenError.
std::string ReadWholeFile(std::u16string_view fileName);

// Replaces a file's content durably and atomically: a sibling temporary file with the old file's
// permissions is written, flushed and renamed over the target (a symbolic link is followed to its
// real file), then the folder is flushed. On any failure the old file is left as it was and
// EFCreateError is raised.
void ReplaceFileAtomically(std::u16string_view fileName, std::string_view content);

}  // namespace td
