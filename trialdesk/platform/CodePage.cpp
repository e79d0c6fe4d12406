#include "trialdesk/platform/CodePage.h"

#include "trialdesk/platform/SysUtils.h"
#include "trialdesk/platform/detail/AsciiText.h"
#include "trialdesk/platform/detail/CodePageTable.h"
#include "trialdesk/platform/detail/SingleByteNarrowing.h"

// The code pages of both platforms: tables of the system's reading of each byte, and the rules for what
// a page cannot hold. Only the tables come from the platform (CodePage_<platform>.cpp).
namespace td {

namespace {

// "UTF-8", "utf8", "Utf_8": the name of UTF-8 with letter case, hyphens and underscores ignored.
bool IsUtf8Name(const std::string& name) {
  std::string folded;
  for (const char c : name)
    if (c != '-' && c != '_') folded.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
  return folded == "utf8";
}

}  // namespace

TCodePage::TCodePage(const std::string& name)
    : FName(name), FUtf8(IsUtf8Name(name)), FFromUnicode(0x10000, kReplacementChar) {
  // UTF-8 goes through the shared codec; its tables are windows-1252's, for the stray bytes.
  FToUnicode = SingleBytePageTable(FUtf8 ? std::string("windows-1252") : name);
  for (unsigned byte = 256; byte-- > 0;) FFromUnicode[FToUnicode[byte]] = static_cast<unsigned char>(byte);
  CheckRoundTrips();
}

// Characters the page cannot hold become '?', one for each character (a surrogate pair is one): no
// "best fit" look-alikes.
AnsiString TCodePage::NarrowSingleByte(std::u16string_view s) const {
  AnsiString out;
  out.reserve(s.size());
  for (const char16_t *p = s.data(), *end = p + s.size(); p != end;) out.push_back(NarrowAt(*this, p, end));
  return out;
}

bool TCodePage::WidensByteForByte(std::string_view) const {
  return !FUtf8;
}

void TCodePage::WidenBytes(std::string_view s, char16_t* to) const {
  // Long ASCII text is widened by zero extension, which goes many bytes at a time; short text is not
  // worth the look and goes through the table, which gives ASCII the same codes on such a page.
  constexpr size_t kShortText = 16;
  if (s.size() > kShortText && FKeepsAscii && IsAscii(s)) {
    WidenAscii(s, to);
    return;
  }
  for (size_t i = 0; i < s.size(); ++i) to[i] = ToUnicode(static_cast<unsigned char>(s[i]));
}

UnicodeString TCodePage::WidenVarying(std::string_view s) const {
  return FromUtf8(s, FToUnicode);
}

UnicodeString TCodePage::Widen(std::string_view s) const {
  UnicodeString out;
  WidenInto(s, out);
  return out;
}

AnsiString TCodePage::Narrow(std::u16string_view s) const {
  return FUtf8 ? ToUtf8(s) : NarrowSingleByte(s);
}

void TCodePage::CheckRoundTrips() {
  for (unsigned byte = 0; byte < 256; ++byte) {
    const bool same = FFromUnicode[FToUnicode[byte]] == byte;
    if (!same) FBytesRoundTrip = false;
    if (byte < 128 && (!same || FToUnicode[byte] != byte)) FKeepsAscii = false;
  }
  // Stray bytes come back as the UTF-8 of their windows-1252 reading; ASCII is always itself.
  if (FUtf8) {
    FBytesRoundTrip = false;
    FKeepsAscii = true;
  }
}

void TCodePage::Rewrite(AnsiString& s) const {
  if (FBytesRoundTrip || (FUtf8 && IsWellFormedUtf8(s))) return;
  s = Narrow(Widen(s));
}

AnsiString Narrow(std::u16string_view s) {
  return SystemCodePage().Narrow(s);
}

UnicodeString Widen(std::string_view s) {
  return SystemCodePage().Widen(s);
}

}  // namespace td
