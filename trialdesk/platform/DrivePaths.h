// Drive-letter file names on a POSIX host.
//
// "X:\rest" (either delimiter, any letter case, also "X:" alone) names rest below the root of drive X.
// Drive roots come from a per-user drive table, a folder of symbolic links named "c:", "z:", ...:
// $TRIALDESK_DRIVES, else $XDG_CONFIG_HOME/trialdesk/drives, else ~/.config/trialdesk/drives. Without a
// link, Z: is "/" and C: the user's home folder; any other drive lies in the drive table folder itself
// (so its files are missing until the link is made). Other names pass unchanged.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace td {

// The path an environment variable holds; nullopt when it is unset or empty.
std::optional<std::filesystem::path> EnvironmentPath(const char* name);

// The user's home folder: $HOME, else the password database's entry, else "/".
std::filesystem::path HomeFolder();

// The user's configuration folder: $XDG_CONFIG_HOME, else ~/.config.
std::filesystem::path UserConfigFolder();

std::filesystem::path DriveTableFolder();

// The host path a file name names, as UTF-8.
std::string MapDrivePath(std::u16string_view fileName);

}  // namespace td
