#include "trialdesk/platform/CodePage.h"

#include "trialdesk/platform/SysUtils.h"

// What both platforms' code pages share; the tables and the system's choice are per platform.
namespace td {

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
