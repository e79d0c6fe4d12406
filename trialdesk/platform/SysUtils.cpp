#include "trialdesk/platform/SysUtils.h"

#include <cstdint>
#include <type_traits>
#include <utility>

#include "trialdesk/platform/detail/Utf8Codec.h"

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
  const uint32_t base = hex ? 16 : 10;
  const bool wraps = hex && hexRange == THexRange::Wraps;
  const uint64_t limit = negative ? 0x80000000u : 0x7FFFFFFFu;
  for (; i < s.size(); ++i) {
    const auto c = static_cast<uint32_t>(s[i]);
    uint32_t digit = c - '0';
    if (digit > 9) {
      if (!hex || (c | 0x20) < 'a' || (c | 0x20) > 'f') break;
      digit = (c | 0x20) - 'a' + 10;
    }
    if (wraps) {
      if (magnitude > 0x0FFFFFFFu) break;
      magnitude = magnitude * 16 + digit;
    } else {
      const uint64_t next = uint64_t{magnitude} * base + digit;  // no wrap: magnitude < 2^32
      if (next > limit) break;
      magnitude = static_cast<uint32_t>(next);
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

// The length of the well-formed UTF-8 sequence at s[at] and its code point in code; 0 when the bytes
// there form none (a stray continuation byte, an overlong form, a surrogate, a cut-off sequence).
size_t Utf8SequenceAt(std::string_view s, size_t at, char32_t& code) {
  const auto byte = [&](size_t k) { return static_cast<unsigned char>(s[at + k]); };
  const unsigned lead = byte(0);
  if (lead < 0x80) {
    code = lead;
    return 1;
  }
  size_t length = 0;
  unsigned low = 0x80;  // the range of the second byte, narrower after some leads
  unsigned high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  if (s.size() - at < length || byte(1) < low || byte(1) > high) return 0;
  code = lead & (0x7Fu >> length);
  for (size_t k = 1; k < length; ++k) {
    if ((byte(k) & 0xC0) != 0x80) return 0;
    code = (code << 6) | (byte(k) & 0x3Fu);
  }
  return length;
}

void AppendUtf8(std::string& out, char32_t code) {
  if (code < 0x80) {
    out.push_back(static_cast<char>(code));
    return;
  }
  char bytes[4];
  out.append(bytes, PutUtf8(bytes, code));
}

void AppendUtf16(UnicodeString& out, char32_t code) {
  if (code < 0x10000) {
    out.push_back(static_cast<char16_t>(code));
  } else {
    code -= 0x10000;
    out.push_back(static_cast<char16_t>(0xD800 + (code >> 10)));
    out.push_back(static_cast<char16_t>(0xDC00 + (code & 0x3FF)));
  }
}

template <typename StrayByte>
UnicodeString DecodeUtf8(std::string_view s, StrayByte strayByte) {
  UnicodeString out;
  out.reserve(s.size());
  char32_t code;
  for (size_t at = 0; at < s.size();) {
    if (static_cast<unsigned char>(s[at]) < 0x80) {
      // A run of ASCII bytes widens by zero extension.
      size_t end = at + 1;
      while (end < s.size() && static_cast<unsigned char>(s[end]) < 0x80) ++end;
      const size_t start = out.size();
      out.resize(start + (end - at));
      for (size_t i = start; at < end; ++i, ++at) out[i] = static_cast<unsigned char>(s[at]);
      continue;
    }
    const size_t length = Utf8SequenceAt(s, at, code);
    if (length == 0) {
      out.push_back(strayByte(static_cast<unsigned char>(s[at++])));
    } else {
      AppendUtf16(out, code);
      at += length;
    }
  }
  return out;
}

template <typename LoneSurrogate>
std::string EncodeUtf8(std::u16string_view s, LoneSurrogate loneSurrogate) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    const char16_t c = s[i];
    if (IsHighSurrogate(c) && i + 1 < s.size() && IsLowSurrogate(s[i + 1])) {
      AppendUtf8(out, CombineSurrogates(c, s[i + 1]));
      ++i;
    } else if (IsSurrogate(c)) {
      loneSurrogate(out, c);
    } else {
      AppendUtf8(out, c);
    }
  }
  return out;
}

// The lone surrogates that stand for the bytes of a file name that are not well-formed UTF-8.
constexpr char16_t kFirstEscapedByte = 0xDC80;
constexpr char16_t kLastEscapedByte = 0xDCFF;

}  // namespace

std::string ToUtf8(std::u16string_view s) {
  return EncodeUtf8(s, [](std::string& out, char16_t) { AppendUtf8(out, kUnicodeReplacement); });
}

std::string FileNameToUtf8(std::u16string_view s) {
  return EncodeUtf8(s, [](std::string& out, char16_t c) {
    if (c >= kFirstEscapedByte && c <= kLastEscapedByte)
      out.push_back(static_cast<char>(static_cast<unsigned char>(c - 0xDC00)));
    else
      AppendUtf8(out, kUnicodeReplacement);
  });
}

UnicodeString FileNameFromUtf8(std::string_view s) {
  // Bytes that are not well-formed UTF-8 are always 0x80 or above.
  return DecodeUtf8(s, [](unsigned char byte) { return static_cast<char16_t>(0xDC00 + byte); });
}

UnicodeString FromUtf8(std::string_view s) {
  return DecodeUtf8(s, [](unsigned char) { return kUnicodeReplacement; });
}

UnicodeString FromUtf8(std::string_view s, const std::array<char16_t, 256>& strayBytes) {
  return DecodeUtf8(s, [&strayBytes](unsigned char byte) { return strayBytes[byte]; });
}

bool IsWellFormedUtf8(std::string_view s) {
  char32_t code;
  for (size_t at = 0; at < s.size();) {
    const size_t length = Utf8SequenceAt(s, at, code);
    if (length == 0) return false;
    at += length;
  }
  return true;
}

}  // namespace td
