// Narrowing (UTF-16 to 8-bit) and widening (8-bit to UTF-16) through the system code page.
#pragma once

#include <array>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/SysUtils.h"

namespace td {

// The code page's replacement for a character it cannot hold.
inline constexpr char kReplacementChar = '?';

// A single-byte code page as two lookup tables.
class TCodePage {
 public:
  // Builds the tables from ICU; raises Exception for an unknown or multi-byte code page.
  explicit TCodePage(const std::string& name);

  const std::string& Name() const { return FName; }
  char16_t ToUnicode(unsigned char byte) const { return FToUnicode[byte]; }
  // The byte for a BMP code unit, or kReplacementChar when the code page has none.
  char FromUnicode(char16_t unit) const { return static_cast<char>(FFromUnicode[unit]); }
  // True when every byte survives widening then narrowing unchanged.
  bool BytesRoundTrip() const { return FBytesRoundTrip; }

  AnsiString Narrow(std::u16string_view s) const;
  UnicodeString Widen(std::string_view s) const;

 private:
  std::string FName;
  std::array<char16_t, 256> FToUnicode{};
  std::vector<unsigned char> FFromUnicode;
  bool FBytesRoundTrip = true;
};

// The system code page of the settings in force.
const TCodePage& SystemCodePage();

// UTF-16 to 8-bit text through the system code page; unmappable characters become '?'.
AnsiString Narrow(std::u16string_view s);
// 8-bit text to UTF-16 through the system code page.
UnicodeString Widen(std::string_view s);

}  // namespace td
