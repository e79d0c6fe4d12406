#include "platform/Paths.h"

#include <unistd.h>

#include <vector>

namespace td {

namespace {

constexpr bool IsAsciiLetter(char16_t c) {
  return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z');
}

// The full file name of the running program, as the kernel reports it.
std::string ProgramFileName() {
  std::vector<char> buffer(256);
  for (;;) {
    const ssize_t length = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (length < 0) return {};
    if (static_cast<size_t>(length) < buffer.size())
      return std::string(buffer.data(), static_cast<size_t>(length));
    buffer.resize(buffer.size() * 2);
  }
}

}  // namespace

UnicodeString ExtractFilePath(std::u16string_view fileName) {
  // i stands one past the character looked at, so the unsigned index can end the loop at 0;
  // "a/b/c" is cut after its second slash.
  for (size_t i = fileName.size(); i > 0; --i) {
    const char16_t c = fileName[i - 1];
    // A colon ends a drive prefix only ("C:name"); on this platform it is an ordinary character in
    // a host path.
    const bool driveColon = c == u':' && i == 2 && IsAsciiLetter(fileName[0]);
    if (IsPathDelimiter(c) || driveColon) return UnicodeString(fileName.substr(0, i));
  }
  return {};
}

UnicodeString ProgramFolder() {
  return ExtractFilePath(FromUtf8(ProgramFileName()));
}

UnicodeString AddTrailingDelimiter(std::u16string_view path) {
  UnicodeString result(path);
  if (path.empty() || IsPathDelimiter(path.back())) return result;
  // Only the bare letter needs its colon added here; "C:" goes on to the next line and becomes
  // "C:\".
  if (path.size() == 1 && IsAsciiLetter(path[0])) return result + u":\\";
  result += path.find(u'/') != std::u16string_view::npos ? u'/' : u'\\';
  return result;
}

UnicodeString RemoveTrailingDelimiter(std::u16string_view path) {
  if (path.size() <= 1 || !IsPathDelimiter(path.back())) return UnicodeString(path);
  // Without its backslash "C:" would mean the drive's current folder instead of its root.
  if (path.size() == 3 && IsAsciiLetter(path[0]) && path[1] == u':') return UnicodeString(path);
  return UnicodeString(path.substr(0, path.size() - 1));
}

}  // namespace td
