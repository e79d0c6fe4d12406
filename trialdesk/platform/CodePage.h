// Narrowing (UTF-16 to 8-bit) and widening (8-bit to UTF-16) through the system code page.
#pragma once

#include <array>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "trialdesk/platform/SysUtils.h"

namespace td {

// The replacement of a single-byte code page for a character it cannot hold.
inline constexpr char kReplacementChar = '?';
// The name of the UTF-8 code page (the system code page under a UTF-8 locale).
inline constexpr std::string_view kUtf8CodePage = "UTF-8";

// A single-byte code page as two lookup tables, or UTF-8.
//
// UTF-8 holds every character; narrowing writes an unpaired surrogate as U+FFFD, so that narrowed text
// is always well-formed UTF-8. Widening reads each byte of a sequence that is not well-formed UTF-8 as
// windows-1252, so text written under that page before still reads as it was meant.
class TCodePage {
 public:
  // Builds the tables from ICU; raises Exception for an unknown or multi-byte code page other than
  // UTF-8.
  explicit TCodePage(const std::string& name);

  const std::string& Name() const { return FName; }
  bool IsUtf8() const { return FUtf8; }
  // The single-byte tables (windows-1252's for UTF-8, which widens stray bytes with them).
  char16_t ToUnicode(unsigned char byte) const { return FToUnicode[byte]; }
  // The byte for a BMP code unit, or kReplacementChar when the code page has none.
  char FromUnicode(char16_t unit) const { return static_cast<char>(FFromUnicode[unit]); }
  // True when every byte survives widening then narrowing unchanged (never for UTF-8).
  bool BytesRoundTrip() const { return FBytesRoundTrip; }
  // True when the bytes 0 to 127 widen to the characters of the same code and those narrow back to
  // them: ASCII text is then the same bytes in every form.
  bool KeepsAscii() const { return FKeepsAscii; }

  AnsiString Narrow(std::u16string_view s) const;
  UnicodeString Widen(std::string_view s) const;
  // Widen into out (a string of char16_t with any allocator), reusing its storage.
  template <typename WideString>
  void WidenInto(std::string_view s, WideString& out) const {
    if (WidensByteForByte(s)) {
      if constexpr (requires { out.ResizeForOverwrite(s.size()); }) {
        WidenBytes(s, out.ResizeForOverwrite(s.size()));
      } else {
        out.resize(s.size());
        WidenBytes(s, out.data());
      }
    } else {
      out = WidenVarying(s);
    }
  }
  // Replaces s by the bytes the code page writes for it: Narrow(Widen(s)). Under UTF-8 the result is
  // well-formed UTF-8 that widens to the same text, and well-formed text is left as it is.
  void Rewrite(AnsiString& s) const;

 private:
  // True when s widens to one character per byte, which WidenBytes then writes.
  bool WidensByteForByte(std::string_view s) const;
  void WidenBytes(std::string_view s, char16_t* to) const;
  // Widen for the text WidensByteForByte refuses.
  UnicodeString WidenVarying(std::string_view s) const;
  AnsiString NarrowSingleByte(std::u16string_view s) const;
  // Sets the round-trip flags from the finished tables.
  void CheckRoundTrips();

  std::string FName;
  bool FUtf8;
  std::array<char16_t, 256> FToUnicode{};
  std::vector<unsigned char> FFromUnicode;
  bool FBytesRoundTrip = true;
  bool FKeepsAscii = true;
};

// The system code page of the settings in force.
const TCodePage& SystemCodePage();

// UTF-16 to 8-bit text through the system code page; unmappable characters become '?'.
AnsiString Narrow(std::u16string_view s);
// 8-bit text to UTF-16 through the system code page.
UnicodeString Widen(std::string_view s);

}  // namespace td
