#include "trialdesk/platform/CodePage.h"

#include <windows.h>

#include <climits>
#include <string>

#include "trialdesk/platform/detail/AsciiText.h"
#include "trialdesk/platform/detail/LocaleState_win32.h"

namespace td {

namespace {

// The system's number of a code page named "windows-<number>"; 0 for any other name.
UINT CodePageNumber(const std::string& name) {
  constexpr std::string_view kPrefix = "windows-";
  if (name.size() <= kPrefix.size() || name.compare(0, kPrefix.size(), kPrefix) != 0) return 0;
  UINT number = 0;
  for (size_t i = kPrefix.size(); i < name.size(); ++i) {
    if (name[i] < '0' || name[i] > '9' || number > 100000) return 0;
    number = number * 10 + static_cast<UINT>(name[i] - '0');
  }
  return number;
}

int CheckedLength(size_t size) {
  if (size > static_cast<size_t>(INT_MAX)) throw Exception("Text too long to convert");
  return static_cast<int>(size);
}

}  // namespace

TCodePage::TCodePage(const std::string& name)
    : FName(name), FUtf8(name == kUtf8CodePage), FFromUnicode(0x10000, kReplacementChar) {
  // UTF-8 goes through the shared codec; its tables are windows-1252's, for the stray bytes.
  const UINT page = FUtf8 ? 1252 : CodePageNumber(name);
  CPINFO info{};
  if (page == 0 || !IsValidCodePage(page) || !GetCPInfo(page, &info))
    throw Exception("Unknown code page \"" + name + "\"");
  if (info.MaxCharSize != 1) throw Exception("Code page \"" + name + "\" is not single-byte");
  for (unsigned byte = 0; byte < 256; ++byte) {
    const char in = static_cast<char>(byte);
    wchar_t out = 0;
    // Bytes the code page leaves undefined come back as the C1 control of the same code.
    FToUnicode[byte] = MultiByteToWideChar(page, 0, &in, 1, &out, 1) == 1 ? static_cast<char16_t>(out)
                                                                          : static_cast<char16_t>(byte);
  }
  for (unsigned byte = 256; byte-- > 0;) FFromUnicode[FToUnicode[byte]] = static_cast<unsigned char>(byte);
  CheckRoundTrips();
}

// Characters the page cannot hold become '?', one for each character (a surrogate pair is one): no
// "best fit" look-alikes.
AnsiString TCodePage::NarrowSingleByte(std::u16string_view s) const {
  if (s.empty()) return {};
  std::wstring wide;
  wide.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    const bool pair =
        s[i] >= 0xD800 && s[i] <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF;
    wide.push_back(pair ? L'\xFFFF' : static_cast<wchar_t>(s[i]));  // U+FFFF: in no code page
    if (pair) ++i;
  }
  const UINT page = CodePageNumber(FName);
  const int length = CheckedLength(wide.size());
  const char replacement[] = {kReplacementChar, '\0'};
  const int size =
      WideCharToMultiByte(page, WC_NO_BEST_FIT_CHARS, wide.data(), length, nullptr, 0, replacement, nullptr);
  AnsiString out(static_cast<size_t>(size), '\0');
  WideCharToMultiByte(page, WC_NO_BEST_FIT_CHARS, wide.data(), length, out.data(), size, replacement,
                      nullptr);
  return out;
}

bool TCodePage::WidensByteForByte(std::string_view s) const {
  return !FUtf8 && FKeepsAscii && IsAscii(s);
}

void TCodePage::WidenBytes(std::string_view s, char16_t* to) const {
  WidenAscii(s, to);
}

UnicodeString TCodePage::WidenVarying(std::string_view s) const {
  if (FUtf8) return FromUtf8(s, FToUnicode);
  if (s.empty()) return {};
  const UINT page = CodePageNumber(FName);
  const int length = CheckedLength(s.size());
  const int size = MultiByteToWideChar(page, 0, s.data(), length, nullptr, 0);
  std::wstring wide(static_cast<size_t>(size), L'\0');
  MultiByteToWideChar(page, 0, s.data(), length, wide.data(), size);
  return UnicodeString(wide.begin(), wide.end());
}

const TCodePage& SystemCodePage() {
  return *ActiveLocale().codePage;
}

}  // namespace td
