/*
 * Holds the basic text helpers: trimming, reading an integer from the start of a text, and
 * converting between UTF-8 and UTF-16, besides raising the list index error. Trimming and integer
 * reading are written once as templates for 8-bit and 16-bit texts. The conversions go one code
 * point at a time through the append and decode helpers. Ill-formed input does not fail there but
 * turns into U+FFFD.
 */
#include "platform/SysUtils.h"

#include <cstdint>
#include <type_traits>
#include <utility>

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
  // The bounds close in from both ends over blanks and control codes alike; a text of nothing else
  // makes them meet and yields an empty result.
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

// Returns how many units were used, counting leading spaces, sign and hex prefix: "  12ab" returns
// 4 with value 12. Without a digit, as in "" or "$", it returns 0 and value is 0.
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
      // Eight significant hex digits fill 32 bits, so a ninth ends the number. "$FFFFFFFF" reads
      // as -1.
      if (magnitude > 0x0FFFFFFFu) break;
      magnitude = magnitude * 16 + digit;
    } else {
      const uint32_t base = hex ? 16 : 10;
      const uint32_t limit = negative ? 0x80000000u : 0x7FFFFFFFu;
      // Tests for overflow before it can happen and stops ahead of the digit that would cause it.
      // "2147483648" stops after nine digits with 214748364, while "-2147483648" fits, because the
      // negative limit is one higher.
      if (magnitude > (limit - digit) / base) break;
      magnitude = magnitude * base + digit;
    }
  }
  if (i == digitsStart) return 0;
  // Two's complement wrap, spelled out to stay clear of signed overflow.
  const uint32_t bits = negative ? 0u - magnitude : magnitude;
  // For bits 0x80000000 the complement is 0x7FFFFFFF, which gives -2147483647 - 1, the lowest
  // value.
  value = bits <= 0x7FFFFFFFu ? static_cast<int32_t>(bits) : -static_cast<int32_t>(~bits) - 1;
  return i;
}

// The template's body is in this source file, so other sources can link only to these two forms.
template size_t ReadIntegerPrefix<char>(std::string_view, int32_t&, THexRange);
template size_t ReadIntegerPrefix<char16_t>(std::u16string_view, int32_t&, THexRange);

namespace {

constexpr char32_t kReplacementCharacter = 0xFFFD;

void AppendUtf8(std::string& out, char32_t c) {
  const auto put = [&out](char32_t bits) { out.push_back(static_cast<char>(bits)); };
  if (c < 0x80) {
    put(c);
  } else if (c < 0x800) {
    put(0xC0 | c >> 6);
    put(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    // U+20AC, for example, becomes E2 82 AC.
    put(0xE0 | c >> 12);
    put(0x80 | (c >> 6 & 0x3F));
    put(0x80 | (c & 0x3F));
  } else {
    put(0xF0 | c >> 18);
    put(0x80 | (c >> 12 & 0x3F));
    put(0x80 | (c >> 6 & 0x3F));
    put(0x80 | (c & 0x3F));
  }
}

void AppendUtf16(UnicodeString& out, char32_t c) {
  if (c < 0x10000) {
    out.push_back(static_cast<char16_t>(c));
  } else {
    // The 20 bits above 0x10000 are split in halves: U+1F600 leaves 0xF600, giving D83D and DE00.
    out.push_back(static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10)));
    out.push_back(static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF)));
  }
}

// The code point starting at s[at] and the units it takes; an ill-formed sequence yields U+FFFD for
// its longest valid prefix (at least one byte), the way the Unicode standard recommends.
std::pair<char32_t, size_t> DecodeUtf8(std::string_view s, size_t at) {
  const auto lead = static_cast<unsigned char>(s[at]);
  if (lead < 0x80) return {lead, 1};
  size_t length = 0;
  char32_t c = 0;
  // Bounds for the second byte alone. They are narrowed after some leads to bar overlong forms,
  // surrogates and values above U+10FFFF, and widened again once that byte is read.
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    c = lead & 0x1Fu;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    c = lead & 0x0Fu;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;  // no surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    c = lead & 0x07u;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    // A stray continuation byte, or a lead that could only start an overlong or too large value.
    return {kReplacementCharacter, 1};
  }
  for (size_t i = 1; i < length; ++i) {
    if (at + i >= s.size()) return {kReplacementCharacter, i};
    const auto next = static_cast<unsigned char>(s[at + i]);
    // The offending byte is not consumed, so decoding resumes with it: E2 82 41 gives U+FFFD and
    // then "A".
    if (next < low || next > high) return {kReplacementCharacter, i};
    c = c << 6 | (next & 0x3Fu);
    low = 0x80;
    high = 0xBF;
  }
  return {c, length};
}

}  // namespace

std::string ToUtf8(std::u16string_view s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    const char16_t unit = s[i];
    const bool high = unit >= 0xD800 && unit <= 0xDBFF;
    const bool pairs = high && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF;
    if (pairs) {
      AppendUtf8(out, 0x10000 + ((char32_t{unit} - 0xD800) << 10) + (char32_t{s[i + 1]} - 0xDC00));
      ++i;
    } else {
      // Half a surrogate pair has no UTF-8 form, so it is replaced.
      const bool lone = unit >= 0xD800 && unit <= 0xDFFF;
      AppendUtf8(out, lone ? kReplacementCharacter : char32_t{unit});
    }
  }
  return out;
}

UnicodeString FromUtf8(std::string_view s) {
  UnicodeString out;
  // Enough for the whole result, as no sequence yields more UTF-16 units than it has bytes.
  out.reserve(s.size());
  for (size_t at = 0; at < s.size();) {
    const auto [c, length] = DecodeUtf8(s, at);
    AppendUtf16(out, c);
    at += length;
  }
  return out;
}

}  // namespace td
