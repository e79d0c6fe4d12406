// Whole-file reads and durable, atomic whole-file writes, with the platform's error texts.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "trialdesk/platform/PageBytes.h"
#include "trialdesk/platform/SysUtils.h"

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

// The whole content of a file, read into text of its size; raises EFOpenError, also when it cannot be
// held in memory.
std::string ReadWholeFile(std::u16string_view fileName);

// The whole content of a file, or nullopt when there is no such file; raises EFOpenError for anything
// else that stops the read (a folder, a loop of symbolic links, no permission).
std::optional<std::string> ReadFileIfExists(std::u16string_view fileName);
// The same in pages of its own, which a reader that goes through the content once may give back as it
// goes (TPageBytes::ReleaseBefore).
std::optional<TPageBytes> ReadFilePagesIfExists(std::u16string_view fileName);

// Creates every missing folder of a path; raises for an empty path or a folder that cannot be made.
void ForceDirectories(std::u16string_view folder);

// The host path of the real file that a save of fileName writes: symbolic links, dangling ones too,
// are followed. Raises EFCreateError for a loop of links.
std::string RealSaveTarget(std::u16string_view fileName);

// Replaces a file's content durably and atomically, holding the file's lock (FileLock.h): a short
// sibling temporary file with the old file's permissions is written, flushed and renamed over the
// target (a symbolic link is followed to its real file), then the folder is flushed. A temporary file
// left by a save that died is removed first. A file that the caller may not write is refused, as a
// plain write would be (on Windows also one that another program holds open against its replacement); where
// the folder takes no new file but the file may be written, it is rewritten in place instead (truncated,
// written, flushed). A file-size limit fails the write rather than killing the process. On any failure before
// the rename the old file is left as it was; every failure raises EFCreateError.
void ReplaceFileAtomically(std::u16string_view fileName, std::string_view content);

// Saves the content of a file as copyName the way ReplaceFileAtomically saves, with the file's
// permissions (on Windows its read-only attribute); does nothing when the file does not exist. Raises
// EFOpenError or EFCreateError.
void CopyFileAtomically(std::u16string_view fileName, std::u16string_view copyName);

}  // namespace td
