#include "trialdesk/platform/Paths.h"

#include <system_error>

namespace td {

namespace {

constexpr bool IsAsciiLetter(char16_t c) {
  return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z');
}

}  // namespace

UnicodeString ExtractFilePath(std::u16string_view fileName) {
  for (size_t i = fileName.size(); i > 0; --i) {
    const char16_t c = fileName[i - 1];
    // A colon ends a drive prefix only ("C:name"); elsewhere it is an ordinary character of a POSIX
    // path.
    const bool driveColon = c == u':' && i == 2 && IsAsciiLetter(fileName[0]);
    if (IsPathDelimiter(c) || driveColon) return UnicodeString(fileName.substr(0, i));
  }
  return {};
}

UnicodeString AddTrailingDelimiter(std::u16string_view path) {
  UnicodeString result(path);
  if (path.empty() || IsPathDelimiter(path.back())) return result;
  if (path.size() == 1 && IsAsciiLetter(path[0])) return result + u":\\";
  result += path.find(u'/') != std::u16string_view::npos ? u'/' : u'\\';
  return result;
}

UnicodeString AbsoluteFileName(std::u16string_view fileName) {
  const bool rooted = !fileName.empty() && IsPathDelimiter(fileName.front());
  const bool drive = fileName.size() >= 2 && fileName[1] == u':' && IsAsciiLetter(fileName[0]);
  if (fileName.empty() || rooted || drive) return UnicodeString(fileName);
  std::error_code error;
  const std::filesystem::path folder = std::filesystem::current_path(error);
  if (error) return UnicodeString(fileName);
  return AddTrailingDelimiter(FileNameFromUtf8(Utf8FromPath(folder))) + UnicodeString(fileName);
}

UnicodeString RemoveTrailingDelimiter(std::u16string_view path) {
  if (path.size() <= 1 || !IsPathDelimiter(path.back())) return UnicodeString(path);
  if (path.size() == 3 && IsAsciiLetter(path[0]) && path[1] == u':') return UnicodeString(path);
  return UnicodeString(path.substr(0, path.size() - 1));
}

}  // namespace td
