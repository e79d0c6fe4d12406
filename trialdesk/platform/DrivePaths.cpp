/*
 * Turns a file name with a drive letter into a path of this system. The letter is looked up as an
 * entry such as "c:" in the drive table folder, which an environment variable or the user's
 * configuration folder determines, and the rest of the name is appended with forward slashes. A
 * name without a drive letter only changes encoding and keeps its backslashes.
 */
#include "trialdesk/platform/DrivePaths.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>

#include "trialdesk/platform/SysUtils.h"

namespace td {

namespace fs = std::filesystem;

namespace {

bool IsDelimiter(char16_t c) {
  return c == u'\\' || c == u'/';
}

char16_t LowerDriveLetter(std::u16string_view fileName) {
  if (fileName.size() < 2 || fileName[1] != u':') return 0;
  const char16_t letter = fileName[0];
  if (letter >= u'a' && letter <= u'z') return letter;
  if (letter >= u'A' && letter <= u'Z') return static_cast<char16_t>(letter - u'A' + u'a');
  return 0;
}

fs::path DriveRoot(char letter) {
  const fs::path table = DriveTableFolder();
  const fs::path link = table / (std::string(1, letter) + ":");
  std::error_code error;
  // symlink_status does not follow the link, so a link whose target is absent still decides the
  // root. A relative target is resolved against the table folder.
  if (fs::is_symlink(fs::symlink_status(link, error))) {
    const fs::path target = fs::read_symlink(link, error);
    if (!error) return (target.is_absolute() ? target : table / target).lexically_normal();
  }
  if (fs::exists(link, error)) return link;
  // These defaults apply only when the table has no entry; other letters yield the path of the
  // absent entry.
  if (letter == 'z') return "/";
  if (letter == 'c') return HomeFolder();
  return link;
}

}  // namespace

std::optional<fs::path> EnvironmentPath(const char* name) {
  const char* value = std::getenv(name);
  // A variable that is set but empty counts as not set.
  if (!value || !*value) return std::nullopt;
  return fs::path(value);
}

fs::path HomeFolder() {
  if (auto home = EnvironmentPath("HOME")) return *home;
  if (const passwd* user = ::getpwuid(::getuid()); user && user->pw_dir) return user->pw_dir;
  return "/";
}

fs::path UserConfigFolder() {
  return EnvironmentPath("XDG_CONFIG_HOME").value_or(HomeFolder() / ".config");
}

fs::path DriveTableFolder() {
  if (auto folder = EnvironmentPath("TRIALDESK_DRIVES")) return *folder;
  return UserConfigFolder() / "trialdesk" / "drives";
}

std::string MapDrivePath(std::u16string_view fileName) {
  const char16_t letter = LowerDriveLetter(fileName);
  if (!letter) return FileNameToUtf8(fileName);
  // Leading delimiters must go, because joining an absolute path to root would discard root.
  // "C:\a\b" and "C:a\b" therefore map alike.
  std::u16string_view rest = fileName.substr(2);
  while (!rest.empty() && IsDelimiter(rest.front())) rest.remove_prefix(1);
  std::u16string relative(rest);
  for (char16_t& c : relative)
    if (c == u'\\') c = u'/';
  const fs::path root = DriveRoot(static_cast<char>(letter));
  if (relative.empty()) return root.string();
  return (root / FileNameToUtf8(relative)).string();
}

}  // namespace td
