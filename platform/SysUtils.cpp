#include "platform/SysUtils.h"

#include <unicode/unistr.h>

#include <cstdint>
#include <type_traits>

namespace td {

EListError::EListError(long long index)
    : Exception("List index out of bounds (" + std::to_string(index) + ")") {}

void RaiseListIndexError(long long index) {
  throw EListError(index);
}

namespace {
// Codes are compared unsigned so that code-page letters above 127 are kept.
template <typename Char>
std::basic_string<Char> TrimView(std::basic_string_view<Char> s) {
  using Code = std::make_unsigned_t<Char>;
  size_t first = 0;
  size_t last = s.size();
  while (first < last && static_cast<Code>(s[first]) <= 32) ++first;
  while (last > first && static_cast<Code>(s[last - 1]) <= 32) --last;
  return std::basic_string<Char>(s.substr(first, last - first));
}
}  // namespace

AnsiString Trim(std::string_view s) {
  return TrimView(s);
}
UnicodeString Trim(std::u16string_view s) {
  return TrimView(s);
}

template <typename Char>
size_t ReadIntegerPrefix(std::basic_string_view<Char> s, int32_t& value, THexRange hexRange) {
  size_t i = 0;
  value = 0;
  while (i < s.size() && s[i] == ' ') ++i;
  bool negative = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
  bool hex = false;
  if (i < s.size() && (s[i] == '$' || s[i] == 'x' || s[i] == 'X')) {
    hex = true;
    ++i;
  } else if (i + 1 < s.size() && s[i] == '0' && (s[i + 1] == 'x' || s[i + 1] == 'X')) {
    hex = true;
    i += 2;
  }
  const size_t digitsStart = i;
  uint32_t magnitude = 0;
  for (; i < s.size(); ++i) {
    const auto c = static_cast<uint32_t>(s[i]);
    uint32_t digit;
    if (c >= '0' && c <= '9') {
      digit = c - '0';
    } else if (hex && (c | 0x20) >= 'a' && (c | 0x20) <= 'f') {
      digit = (c | 0x20) - 'a' + 10;
    } else {
      break;
    }
    if (hex && hexRange == THexRange::Wraps) {
      if (magnitude > 0x0FFFFFFFu) break;
      magnitude = magnitude * 16 + digit;
    } else {
      const uint32_t base = hex ? 16 : 10;
      const uint32_t limit = negative ? 0x80000000u : 0x7FFFFFFFu;
      if (magnitude > (limit - digit) / base) break;
      magnitude = magnitude * base + digit;
    }
  }
  if (i == digitsStart) return 0;
  // Two's complement wrap, spelled out to stay clear of signed overflow.
  const uint32_t bits = negative ? 0u - magnitude : magnitude;
  value = bits <= 0x7FFFFFFFu ? static_cast<int32_t>(bits) : -static_cast<int32_t>(~bits) - 1;
  return i;
}

template size_t ReadIntegerPrefix<char>(std::string_view, int32_t&, THexRange);
template size_t ReadIntegerPrefix<char16_t>(std::u16string_view, int32_t&, THexRange);

namespace {
// ICU counts in 32-bit signed lengths (and reads -1 as "up to a terminator").
int32_t IcuLength(size_t size) {
  if (size > static_cast<size_t>(INT32_MAX)) throw Exception("Text too long to convert");
  return static_cast<int32_t>(size);
}
}  // namespace

std::string ToUtf8(std::u16string_view s) {
  std::string out;
  icu::UnicodeString(false, s.data(), IcuLength(s.size())).toUTF8String(out);
  return out;
}

UnicodeString FromUtf8(std::string_view s) {
  icu::UnicodeString u = icu::UnicodeString::fromUTF8(icu::StringPiece(s.data(), IcuLength(s.size())));
  return UnicodeString(u.getBuffer(), static_cast<size_t>(u.length()));
}

}  // namespace td
