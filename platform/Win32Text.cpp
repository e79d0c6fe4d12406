/*
 * Converts text between UTF-16 and Win32 wide strings one code unit at a time, and turns a system
 * error code into trimmed UTF-8 text.
 */
#include "platform/Win32Text.h"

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

std::string SystemErrorText(unsigned long code) {
  wchar_t* buffer = nullptr;
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
      code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  // FormatMessageW allocated this buffer itself, so LocalFree must release it. The owner does that
  // on both returns, after the view into the buffer has been converted.
  const std::unique_ptr<wchar_t, TLocalFree> owner(buffer);
  if (length == 0 || !buffer) return {};
  std::wstring_view text(buffer, length);
  while (!text.empty() && (text.back() <= L' ' || text.back() == L'.')) text.remove_suffix(1);
  return ToUtf8(FromWide(text));
}

}  // namespace td
