// The program's folder and the trailing-delimiter rules for path texts. A delimiter is a backslash or a
// slash. Shared by the settings store and the program, so neither depends on the other.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "trialdesk/platform/SysUtils.h"

namespace td {

// True for a backslash or a slash.
constexpr bool IsPathDelimiter(char16_t c) {
  return c == u'\\' || c == u'/';
}

// The path that UTF-8 text names: on Windows the text is read as UTF-8 rather than in the ANSI code
// page, as a path from narrow text would be; elsewhere its bytes are the path.
std::filesystem::path PathFromUtf8(std::string_view text);

// The text of a path as UTF-8; the reverse of PathFromUtf8.
std::string Utf8FromPath(const std::filesystem::path& path);

// The program's command-line arguments after its own name, as UTF-8 text: on Windows taken from the
// system's wide command line, as argv holds them in the ANSI code page; elsewhere argv's bytes.
std::vector<std::string> ProgramArguments(int argc, char** argv);

// The folder of the running program file, ending with its delimiter; empty when it cannot be found.
UnicodeString ProgramFolder();

// The user's own folder for the program's settings, ending with its delimiter and not created here:
// $XDG_CONFIG_HOME/trialdesk/ (else ~/.config/trialdesk/) on POSIX, %LOCALAPPDATA%\Trialdesk\ on
// Windows.
UnicodeString UserSettingsFolder();

// True when files can be created in folder (an existing folder the process may write into).
bool FolderIsWritable(std::u16string_view folder);

// The part of a file name up to and including its last delimiter or drive colon ("C:"); empty when
// it has neither.
UnicodeString ExtractFilePath(std::u16string_view fileName);

// Path with a delimiter at its end: empty stays empty, a lone drive letter becomes its root ("C" ->
// "C:\"), otherwise a slash is appended when the path holds a slash anywhere, else a backslash.
UnicodeString AddTrailingDelimiter(std::u16string_view path);

// The file name with a relative name (one without a leading delimiter or drive) taken from the working
// folder as it is now; other names, and every name when the working folder is unknown, stay as they are.
UnicodeString AbsoluteFileName(std::u16string_view fileName);

// Path without its last delimiter; paths of at most one character and drive roots ("C:\") stay as
// they are. Only one delimiter is removed.
UnicodeString RemoveTrailingDelimiter(std::u16string_view path);

}  // namespace td
