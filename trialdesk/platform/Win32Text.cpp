#include "trialdesk/platform/detail/Win32Text.h"

#include <windows.h>

#include <memory>

namespace td {

namespace {
struct TLocalFree {
  void operator()(wchar_t* memory) const { LocalFree(memory); }
};
}  // namespace

std::wstring ToWide(std::u16string_view text) {
  return std::wstring(text.begin(), text.end());
}

UnicodeString FromWide(std::wstring_view text) {
  return UnicodeString(text.begin(), text.end());
}

std::wstring WideFromUtf8(std::string_view text) {
  // The host paths of our file names carry their escaped bytes (FileNameToUtf8), which come back here.
  return ToWide(FileNameFromUtf8(text));
}

namespace {

// One argument: quoted when it holds blanks or quotes or is empty; backslashes are doubled only where
// a quote follows them.
std::wstring QuotedArgument(const std::wstring& argument) {
  if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring::npos) return argument;
  std::wstring quoted = L"\"";
  size_t backslashes = 0;
  for (const wchar_t c : argument) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    quoted.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
    backslashes = 0;
    quoted += c;
  }
  quoted.append(backslashes * 2, L'\\');
  return quoted + L'"';
}

}  // namespace

std::wstring CommandLineOf(const std::vector<std::string>& arguments) {
  std::wstring line;
  for (const std::string& argument : arguments) {
    if (!line.empty()) line += L' ';
    line += QuotedArgument(WideFromUtf8(argument));
  }
  return line;
}

std::string SystemErrorText(unsigned long code) {
  wchar_t* buffer = nullptr;
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
      code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  const std::unique_ptr<wchar_t, TLocalFree> owner(buffer);
  if (length == 0 || !buffer) return {};
  std::wstring_view text(buffer, length);
  while (!text.empty() && (text.back() <= L' ' || text.back() == L'.')) text.remove_suffix(1);
  return ToUtf8(FromWide(text));
}

}  // namespace td
