// The byte classes of the reader and the writer, in one table, and the kernels that scan for them: the
// first byte of a class, the first of a few given bytes (sixteen bytes at a time with SSE2, else eight
// as one word), the count of one byte, and whether a text holds a byte above the blanks.
#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace td::byte_classes {

// One bit for each class; a byte may be in several.
enum TByteClass : uint8_t {
  // Bytes that end names and attribute words.
  kDelimiters = 1 << 0,
  // Bytes that need a look of their own while a name or an attribute is read; runs of other bytes are
  // taken in one go.
  kNameStops = 1 << 1,
  kAttributeStops = 1 << 2,
  // Delimiters that neither end a tag nor stand out as bytes of their own.
  kBlanks = 1 << 3,
  // Bytes that end a name read in one pass: the delimiters, and '?', which makes any name "?".
  kPlainNameStops = 1 << 4,
  // Bytes the writer does not copy: code 0, which ends the text, and those that take a reference.
  kEncoded = 1 << 5,
};

namespace detail {

constexpr void AddClass(std::array<uint8_t, 256>& table, std::string_view members, TByteClass cls) {
  for (const char c : members) table[static_cast<unsigned char>(c)] |= cls;
}

}  // namespace detail

inline constexpr std::array<uint8_t, 256> kClassTable = [] {
  using std::string_view;
  std::array<uint8_t, 256> table{};
  detail::AddClass(table, string_view("\0\t\n\r />", 7), kDelimiters);
  detail::AddClass(table, string_view("\0\t\n\r />?-", 9), kNameStops);
  detail::AddClass(table, string_view("\0\t\n\r />\"=", 9), kAttributeStops);
  detail::AddClass(table, "\t\n\r ", kBlanks);
  detail::AddClass(table, string_view("\0\t\n\r />?", 8), kPlainNameStops);
  detail::AddClass(table, string_view("\0&<>\"", 5), kEncoded);
  return table;
}();

constexpr bool In(TByteClass cls, char c) {
  return (kClassTable[static_cast<unsigned char>(c)] & cls) != 0;
}

// For 16-bit units: every unit from 256 up is in no class.
constexpr bool In(TByteClass cls, char16_t c) {
  return c < 256 && (kClassTable[c] & cls) != 0;
}

// The first byte of the class in [p, end); end when there is none. Runs of the classes the reader takes
// are short (names, attribute words), where one table look a byte beats any setup; four bytes go to a
// bounds check.
[[gnu::always_inline]] inline const char* FindClass(TByteClass cls, const char* p, const char* end) {
  for (; end - p >= 4; p += 4) {
    if (In(cls, p[0])) return p;
    if (In(cls, p[1])) return p + 1;
    if (In(cls, p[2])) return p + 2;
    if (In(cls, p[3])) return p + 3;
  }
  while (p != end && !In(cls, *p)) ++p;
  return p;
}

// ---- The kernels for a few given bytes ----

inline constexpr uint64_t kWordOnes = 0x0101010101010101ULL;
inline constexpr uint64_t kWordHighs = 0x8080808080808080ULL;

// The top bit of each byte of word equal to one of Bytes, and maybe of bytes above such a byte: a byte
// equal to one gives a zero byte after the exclusive or, and a borrow only flags bytes above a true zero.
// So the lowest flag is exact, and the result is zero exactly when no byte is one of Bytes.
template <char... Bytes>
constexpr uint64_t WordHits(uint64_t word) {
  const auto zeroBytes = [](uint64_t v) { return (v - kWordOnes) & ~v & kWordHighs; };
  return (zeroBytes(word ^ (kWordOnes * static_cast<unsigned char>(Bytes))) | ...);
}

#if defined(__SSE2__)
// All ones in each byte lane of chunk equal to one of Bytes.
template <char First, char... Rest>
inline __m128i LanesEqual(__m128i chunk) {
  __m128i hits = _mm_cmpeq_epi8(chunk, _mm_set1_epi8(First));
  ((hits = _mm_or_si128(hits, _mm_cmpeq_epi8(chunk, _mm_set1_epi8(Rest)))), ...);
  return hits;
}

// All ones in each 16-bit lane of chunk equal to one of Bytes.
template <char First, char... Rest>
inline __m128i UnitLanesEqual(__m128i units) {
  const auto unit = [](char c) { return _mm_set1_epi16(static_cast<short>(static_cast<unsigned char>(c))); };
  __m128i hits = _mm_cmpeq_epi16(units, unit(First));
  ((hits = _mm_or_si128(hits, _mm_cmpeq_epi16(units, unit(Rest)))), ...);
  return hits;
}

// The byte lanes of chunk equal to one of Bytes, one bit each.
template <char... Bytes>
inline unsigned MaskOf(__m128i chunk) {
  return static_cast<unsigned>(_mm_movemask_epi8(LanesEqual<Bytes...>(chunk)));
}
#endif

// The first byte in [p, end) that is one of Bytes; end when there is none.
template <char... Bytes>
inline const char* FindAnyOf(const char* p, const char* end) {
#if defined(__SSE2__)
  while (end - p >= 16) {
    const unsigned mask = MaskOf<Bytes...>(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
    if (mask != 0) return p + std::countr_zero(mask);
    p += 16;
  }
#endif
  while (end - p >= 8) {
    uint64_t word;
    std::memcpy(&word, p, sizeof word);
    if (const uint64_t found = WordHits<Bytes...>(word)) {
      if constexpr (std::endian::native == std::endian::little) return p + std::countr_zero(found) / 8;
      break;  // find the byte one at a time below
    }
    p += 8;
  }
  while (p != end && ((*p != Bytes) && ...)) ++p;
  return p;
}

// The number of bytes in [p, end) equal to Byte: the reader counts the line ends of input it lets go.
// Sixteen bytes at a time, the hits summed per lane and gathered before a lane could overflow.
template <char Byte>
inline ptrdiff_t CountOf(const char* p, const char* end) {
  ptrdiff_t count = 0;
#if defined(__SSE2__)
  const __m128i wanted = _mm_set1_epi8(Byte);
  while (end - p >= 16) {
    __m128i lanes = _mm_setzero_si128();  // each lane counts down by one per hit
    for (int round = 0; round < 255 && end - p >= 16; ++round, p += 16) {
      const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
      lanes = _mm_add_epi8(lanes, _mm_cmpeq_epi8(chunk, wanted));
    }
    const __m128i sums = _mm_sad_epu8(_mm_sub_epi8(_mm_setzero_si128(), lanes), _mm_setzero_si128());
    count += _mm_cvtsi128_si32(sums) + _mm_extract_epi16(sums, 4);
  }
#endif
  return count + std::count(p, end, Byte);
}

// FindAnyOf, telling also whether every byte before the one found is settled: ASCII other than "&", a
// byte that reads the same in every code page that keeps ASCII and starts no reference. Only vector
// compares look at that; without them the answer is "no".
template <char... Bytes>
[[gnu::always_inline]] inline const char* FindAnyOfSettled(const char* p, const char* end, bool& settled) {
#if defined(__SSE2__)
  unsigned unsettled = 0;
  for (; end - p >= 16; p += 16) {
    const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const unsigned mask = MaskOf<Bytes...>(chunk);
    const auto odd = static_cast<unsigned>(_mm_movemask_epi8(chunk)) | MaskOf<'&'>(chunk);
    if (mask != 0) {
      settled = (unsettled | (odd & ((mask & -mask) - 1))) == 0;  // the bytes before the first hit
      return p + std::countr_zero(mask);
    }
    unsettled |= odd;
  }
  for (; p != end && ((*p != Bytes) && ...); ++p)
    unsettled |= static_cast<unsigned char>(*p) >= 0x80 || *p == '&' ? 1u : 0u;
  settled = unsettled == 0;
  return p;
#else
  settled = false;
  return FindAnyOf<Bytes...>(p, end);
#endif
}

// True when every character in word (eight bytes, or four 16-bit units) has a code of 32 or less. Adding
// 127 - 32 to a byte (0x7FFF - 32 to a 16-bit unit) sets its top bit exactly when its code lies between
// 33 and the top bit; codes from the top bit on show in the word itself. A carry out of a character only
// comes from one whose top bit is set, when the answer is already no. Four-byte words work alike.
template <typename Char, typename Word = uint64_t>
constexpr bool AllBlanks(Word word) {
  constexpr auto kOnes = static_cast<Word>(sizeof(Char) == 1 ? 0x0101010101010101ULL : 0x0001000100010001ULL);
  constexpr Word kTop = sizeof(Char) == 1 ? 0x80 : 0x8000;
  return ((static_cast<Word>(word + kOnes * (kTop - 1 - 32)) | word) & static_cast<Word>(kOnes * kTop)) == 0;
}

// True when text holds a byte other than a blank or a control character: a byte above 32. Looked at in
// words, the last one overlapping the ones before; inline, as the texts between tags (a line end and an
// indentation) are short.
[[gnu::always_inline]] inline bool HasContent(std::string_view text) {
  const char* const p = text.data();
  const size_t n = text.size();
  const auto contentAt = [p]<typename Word>(Word, size_t at) {
    Word word;
    std::memcpy(&word, p + at, sizeof word);
    return !AllBlanks<char>(word);
  };
  if (n >= 8) {
    for (size_t at = 0; at + 8 <= n; at += 8)
      if (contentAt(uint64_t{}, at)) return true;
    return contentAt(uint64_t{}, n - 8);
  }
  if (n >= 4) return contentAt(uint32_t{}, 0) || contentAt(uint32_t{}, n - 4);
  const auto above = [p](size_t at) { return static_cast<unsigned char>(p[at]) > ' '; };
  return n != 0 && (above(0) || above(n / 2) || above(n - 1));
}

// ---- The bytes the writer encodes, for its vector and word kernels ----

// True when c is exactly one of Bytes, for every byte: ties a class to the list its kernels look for.
template <char... Bytes>
constexpr bool ClassIsExactly(TByteClass cls) {
  for (int b = 0; b < 256; ++b) {
    const auto c = static_cast<char>(b);
    if (In(cls, c) != ((c == Bytes) || ...)) return false;
  }
  return true;
}

static_assert(ClassIsExactly<'\0', '&', '<', '>', '"'>(kEncoded));

constexpr bool HasEncodedByte(uint64_t word) {
  return WordHits<'\0', '&', '<', '>', '"'>(word) != 0;
}

#if defined(__SSE2__)
inline __m128i EncodedBytes(__m128i bytes) {
  return LanesEqual<'\0', '&', '<', '>', '"'>(bytes);
}

inline __m128i EncodedUnits(__m128i units) {
  return UnitLanesEqual<'\0', '&', '<', '>', '"'>(units);
}
#endif

}  // namespace td::byte_classes
