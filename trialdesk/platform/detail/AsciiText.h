// ASCII tests behind the fast paths of widening, preparing and name comparison: ASCII text reads the
// same in every code page that keeps ASCII (TCodePage::KeepsAscii), so it needs no conversion.
#pragma once

#include <cstdint>
#include <cstring>
#include <string_view>
#include <type_traits>

namespace td {

// What one pass over a text found: whether every character has a code below 128, and whether an "&"
// is among them.
struct TAsciiScan {
  bool Ascii;
  bool HasAmpersand;
};

// Scans eight bytes at a time: a character equal to "&" gives a zero character after the exclusive or,
// and some character is flagged exactly when one is zero (a borrow only flags characters above a true
// zero).
template <typename Char>
TAsciiScan ScanAscii(std::basic_string_view<Char> s) {
  constexpr bool kWide = sizeof(Char) == 2;
  constexpr uint64_t kOnes = kWide ? 0x0001000100010001ULL : 0x0101010101010101ULL;
  constexpr uint64_t kTops = kWide ? 0x8000800080008000ULL : 0x8080808080808080ULL;
  constexpr uint64_t kHighBits = kWide ? 0xFF80FF80FF80FF80ULL : 0x8080808080808080ULL;
  constexpr uint64_t kAmpersands = kOnes * '&';
  const char* p = reinterpret_cast<const char*>(s.data());
  const char* const end = p + s.size() * sizeof(Char);
  uint64_t seen = 0;
  uint64_t ampersands = 0;
  for (; end - p >= 8; p += 8) {
    uint64_t word;
    std::memcpy(&word, p, sizeof word);
    seen |= word;
    const uint64_t diff = word ^ kAmpersands;
    ampersands |= (diff - kOnes) & ~diff & kTops;
  }
  TAsciiScan scan{(seen & kHighBits) == 0, ampersands != 0};
  for (const Char* c = reinterpret_cast<const Char*>(p); c != s.data() + s.size(); ++c) {
    if (static_cast<std::make_unsigned_t<Char>>(*c) >= 0x80) scan.Ascii = false;
    if (*c == '&') scan.HasAmpersand = true;
  }
  return scan;
}

// True when every character has a code below 128.
template <typename Char>
bool IsAscii(std::basic_string_view<Char> s) {
  return ScanAscii(s).Ascii;
}

// Widens ASCII bytes to the characters of the same codes: what every code page that keeps ASCII gives.
inline void WidenAscii(std::string_view ascii, char16_t* to) {
  for (size_t i = 0; i < ascii.size(); ++i) to[i] = static_cast<unsigned char>(ascii[i]);
}

// True when every character is printable ASCII (codes 32 to 126).
template <typename Char>
bool IsPrintableAscii(std::basic_string_view<Char> s) {
  for (const Char c : s)
    if (c < 0x20 || c > 0x7E) return false;
  return true;
}

}  // namespace td
