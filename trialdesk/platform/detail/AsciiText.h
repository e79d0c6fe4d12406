// ASCII tests behind the fast paths of widening, preparing and name comparison: ASCII text reads the
// same in every code page that keeps ASCII (TCodePage::KeepsAscii), so it needs no conversion.
#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <type_traits>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace td {

// What one pass over a text found: whether every character has a code below 128, and whether an "&"
// is among them.
struct TAsciiScan {
  bool Ascii;
  bool HasAmpersand;
};

namespace ascii_detail {

// Hands the bytes of [p, end) to look in words: eight bytes at a time, the last word overlapping the ones
// before, or a text of four to seven bytes as two overlapping halves. Yields false, having looked at
// nothing, for a text shorter than four bytes. Answers that only gather are the same over words that
// overlap; the words start at whole characters, as the length is a whole number of them.
template <typename Look>
bool LookInWords(const char* p, const char* end, Look look) {
  const auto load = [](auto word, const char* at) {
    std::memcpy(&word, at, sizeof word);
    return word;
  };
  if (end - p >= 8) {
    for (; end - p > 8; p += 8) look(load(uint64_t{}, p));
    look(load(uint64_t{}, end - 8));
    return true;
  }
  if (end - p < 4) return false;
  look(load(uint32_t{}, p));
  look(load(uint32_t{}, end - 4));
  return true;
}

template <typename Char>
constexpr uint64_t kHighBits = sizeof(Char) == 2 ? 0xFF80FF80FF80FF80ULL : 0x8080808080808080ULL;

}  // namespace ascii_detail

// Scans eight bytes at a time: a character equal to "&" gives a zero character after the exclusive or, and
// some character is flagged exactly when one is zero (a borrow only flags characters above a true zero).
template <typename Char>
TAsciiScan ScanAscii(std::basic_string_view<Char> s) {
  constexpr bool kWide = sizeof(Char) == 2;
  constexpr uint64_t kOnes = kWide ? 0x0001000100010001ULL : 0x0101010101010101ULL;
  constexpr uint64_t kTops = kWide ? 0x8000800080008000ULL : 0x8080808080808080ULL;
  constexpr uint64_t kAmpersands = kOnes * '&';
  const char* p = reinterpret_cast<const char*>(s.data());
  const char* const end = p + s.size() * sizeof(Char);
  uint64_t seen = 0;
  uint64_t ampersands = 0;
#ifdef __SSE2__
  if constexpr (kWide) {  // eight characters at a time
    __m128i seenUnits = _mm_setzero_si128();
    __m128i ampersandUnits = _mm_setzero_si128();
    for (; end - p >= 16; p += 16) {
      const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
      seenUnits = _mm_or_si128(seenUnits, chunk);
      ampersandUnits = _mm_or_si128(ampersandUnits, _mm_cmpeq_epi16(chunk, _mm_set1_epi16('&')));
    }
    const __m128i high = _mm_and_si128(seenUnits, _mm_set1_epi16(static_cast<short>(0xFF80)));
    if (_mm_movemask_epi8(_mm_cmpeq_epi16(high, _mm_setzero_si128())) != 0xFFFF)
      seen = ascii_detail::kHighBits<Char>;
    if (_mm_movemask_epi8(ampersandUnits) != 0) ampersands = kTops;
  }
#endif
  const bool looked = ascii_detail::LookInWords(p, end, [&](auto word) {
    using Word = decltype(word);
    seen |= word;
    const Word diff = word ^ static_cast<Word>(kAmpersands);
    ampersands |= (diff - static_cast<Word>(kOnes)) & ~diff & static_cast<Word>(kTops);
  });
  if (!looked) {
    for (const Char* c = reinterpret_cast<const Char*>(p); c != s.data() + s.size(); ++c) {
      seen |= static_cast<std::make_unsigned_t<Char>>(*c);
      if (*c == '&') ampersands = kTops;
    }
  }
  return {(seen & ascii_detail::kHighBits<Char>) == 0, ampersands != 0};
}

// True when every character has a code below 128: ScanAscii without the look for "&". Inline, as the
// reader asks it for every value it cannot take as settled.
template <typename Char>
[[gnu::always_inline]] inline bool IsAscii(std::basic_string_view<Char> s) {
  static_assert(sizeof(Char) <= 2);
  const char* const p = reinterpret_cast<const char*>(s.data());
  uint64_t seen = 0;
  if (!ascii_detail::LookInWords(p, p + s.size() * sizeof(Char), [&seen](auto word) { seen |= word; }))
    for (const Char c : s) seen |= static_cast<std::make_unsigned_t<Char>>(c);
  return (seen & ascii_detail::kHighBits<Char>) == 0;
}

// Widens ASCII bytes to the characters of the same codes: what every code page that keeps ASCII gives.
// With vector instructions, sixteen, eight or four bytes at a time, the last group overlapping the one before
// (the source and the target never overlap); texts are mostly short.
inline void WidenAscii(std::string_view ascii, char16_t* to) {
  const char* const from = ascii.data();
  const size_t n = ascii.size();
#ifdef __SSE2__
  const __m128i zero = _mm_setzero_si128();
  const auto widen16 = [&](size_t at) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + at));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to + at), _mm_unpacklo_epi8(bytes, zero));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to + at + 8), _mm_unpackhi_epi8(bytes, zero));
  };
  const auto widen8 = [&](size_t at) {
    const __m128i bytes = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(from + at));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to + at), _mm_unpacklo_epi8(bytes, zero));
  };
  if (n >= 16) {
    size_t at = 0;
    for (; at + 16 <= n; at += 16) widen16(at);
    if (at < n) widen16(n - 16);
    return;
  }
  if (n >= 8) {
    widen8(0);
    widen8(n - 8);
    return;
  }
  if (n >= 4) {
    const auto widen4 = [&](size_t at) {
      int32_t word;
      std::memcpy(&word, from + at, sizeof word);
      _mm_storel_epi64(reinterpret_cast<__m128i*>(to + at), _mm_unpacklo_epi8(_mm_cvtsi32_si128(word), zero));
    };
    widen4(0);
    widen4(n - 4);
    return;
  }
#endif
  for (size_t i = 0; i < n; ++i) to[i] = static_cast<unsigned char>(from[i]);
}

// The position of the first c in s at or after from; npos when there is none. Bytes go through the C
// library's search; 16-bit units, with vector compares, eight at a time.
template <typename Char>
size_t FindUnit(std::basic_string_view<Char> s, Char c, size_t from = 0) {
  static_assert(sizeof(Char) <= 2);
  if constexpr (sizeof(Char) == 1) {
    return s.find(c, from);
  } else {
    const Char* const begin = s.data();
    const Char* p = begin + std::min(from, s.size());
    const Char* const end = begin + s.size();
#ifdef __SSE2__
    const __m128i wanted = _mm_set1_epi16(static_cast<short>(c));
    for (; end - p >= 8; p += 8) {
      const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
      if (const auto mask = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi16(chunk, wanted))))
        return static_cast<size_t>(p - begin) + static_cast<size_t>(std::countr_zero(mask)) / 2;
    }
#endif
    for (; p != end; ++p)
      if (*p == c) return static_cast<size_t>(p - begin);
    return std::basic_string_view<Char>::npos;
  }
}

// True when every character is printable ASCII (codes 32 to 126).
template <typename Char>
bool IsPrintableAscii(std::basic_string_view<Char> s) {
  for (const Char c : s)
    if (c < 0x20 || c > 0x7E) return false;
  return true;
}

}  // namespace td
