// Where the converter keeps its files: a private runtime folder for sockets, locks and work folders,
// and a cache folder for the offices' profiles and the office log.
#pragma once

#include <filesystem>
#include <string_view>

namespace td {

// The user's private runtime folder: $XDG_RUNTIME_DIR/tabulon, else <temp>/tabulon-<uid>; created with
// mode 0700. When that name is taken by something that is not a folder private to the user, the
// first free or private one of "<name>.1" to "<name>.99" is used instead, which the log tells.
// Raises EConversionError when none can be had. On Windows %LOCALAPPDATA%\Tabulon (else in the
// temporary folder), private through its inherited ACL.
std::filesystem::path PrivateRuntimeFolder();

// The folder of the offices' profiles, kept between runs: $XDG_CACHE_HOME/tabulon/profiles, else under
// ~/.cache; on Windows office-profiles in the private runtime folder.
std::filesystem::path OfficeProfilesFolder();

// The office log, which every start appends to: office.log beside the profiles' folder.
std::filesystem::path OfficeLogFile();

// Appends a dated line to the office log (POSIX); a log that cannot be written is left alone.
void AppendToOfficeLog(std::string_view text);

}  // namespace td
