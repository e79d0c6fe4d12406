// The entity encoding of written text, for the writer and EncodeEntities alike: "&", "<", ">" and '"'
// become their references, and a character with code 0 ends the text. One table says what each
// character becomes; one kernel finds those characters in bytes, sixteen or eight at a time, and one in
// UTF-16 units, eight at a time.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace td::entities {

// Room for the longest thing one character can become: "&quot;".
inline constexpr size_t kLongestReference = 6;

// What a character becomes in an encoded text: itself, an entity reference, or the end (code 0).
enum TCharClass : unsigned char { ccPlain, ccStop, ccAmp, ccLt, ccGt, ccQuot };

inline constexpr std::array<TCharClass, 128> kCharClass = [] {
  std::array<TCharClass, 128> classes{};
  classes[0] = ccStop;
  classes['&'] = ccAmp;
  classes['<'] = ccLt;
  classes['>'] = ccGt;
  classes['"'] = ccQuot;
  return classes;
}();

// Every character from 128 up is plain, bytes of any code page and UTF-16 units alike.
template <typename Char>
constexpr TCharClass ClassOf(Char c) {
  const auto code = static_cast<std::make_unsigned_t<Char>>(c);
  return code < 128 ? kCharClass[code] : ccPlain;
}

// Writes the ASCII text to out, one character for each byte; yields the end.
template <typename Char, size_t N>
Char* Put(Char* out, const char (&text)[N]) {
  if constexpr (sizeof(Char) == 1) {
    std::memcpy(out, text, N - 1);
  } else {
    for (size_t i = 0; i + 1 < N; ++i) out[i] = static_cast<Char>(text[i]);
  }
  return out + N - 1;
}

// Writes c, or its reference; null when c is code 0, where the text ends.
template <typename Char>
Char* PutEncoded(Char* out, Char c) {
  switch (ClassOf(c)) {
    case ccPlain:
      *out = c;
      return out + 1;
    case ccAmp:
      return Put(out, "&amp;");
    case ccLt:
      return Put(out, "&lt;");
    case ccGt:
      return Put(out, "&gt;");
    case ccQuot:
      return Put(out, "&quot;");
    case ccStop:
      break;
  }
  return nullptr;
}

// Where an encoding ended: the end of what it wrote, and whether it stopped at code 0.
template <typename Char>
struct TEncoded {
  Char* end;
  bool stopped;
};

inline constexpr uint64_t kByteOnes = 0x0101010101010101ULL;
inline constexpr uint64_t kByteHighs = 0x8080808080808080ULL;

// Bit 7 of every byte set where that byte of `bytes` (each below 0x80) differs from c; no byte carries
// into the next.
constexpr uint64_t BytesDiffering(uint64_t bytes, unsigned char c) {
  return (bytes ^ (kByteOnes * c)) + kByteOnes * 0x7F;
}

// True when some byte of word is code 0 or a character that takes a reference.
constexpr bool HasSpecialByte(uint64_t word) {
  // Bytes at or above 0x80 never take a reference: their top bit marks them as differing.
  const uint64_t low = word & ~kByteHighs;
  const uint64_t differing = BytesDiffering(low, 0) & BytesDiffering(low, '&') & BytesDiffering(low, '<') &
                             BytesDiffering(low, '>') & BytesDiffering(low, '"');
  return ((differing | word) & kByteHighs) != kByteHighs;
}

#if defined(__SSE2__)
// All ones in every lane that is code 0 or a character that takes a reference; equal(c) compares each
// lane with c.
template <typename Equal>
inline __m128i SpecialLanes(Equal equal) {
  return _mm_or_si128(_mm_or_si128(equal('\0'), equal('&')),
                      _mm_or_si128(_mm_or_si128(equal('<'), equal('>')), equal('"')));
}

inline __m128i SpecialBytes(__m128i bytes) {
  return SpecialLanes([bytes](char c) { return _mm_cmpeq_epi8(bytes, _mm_set1_epi8(c)); });
}

inline __m128i SpecialUnits(__m128i units) {
  return SpecialLanes([units](char c) { return _mm_cmpeq_epi16(units, _mm_set1_epi16(c)); });
}
#endif

// Encodes bytes [p, end) into out (room: kLongestReference per byte); highBits collects the top bits
// of the bytes written.
inline TEncoded<char> EncodeBytes(char* out, const char* p, const char* end, unsigned& highBits) {
#if defined(__SSE2__)
  while (end - p >= 16) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i special = SpecialBytes(bytes);
    const auto specials = static_cast<unsigned>(_mm_movemask_epi8(special));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), bytes);
    if (specials == 0) {
      highBits |= static_cast<unsigned>(_mm_movemask_epi8(bytes)) << 7;
      out += 16;
      p += 16;
      continue;
    }
    // The plain bytes before the first special one are written. A lone special byte is encoded and the
    // next block starts after it; where there are more, references come close together, and the rest
    // of the block goes byte by byte.
    const int plain = std::countr_zero(specials);
    highBits |= (static_cast<unsigned>(_mm_movemask_epi8(bytes)) & (specials - 1)) << 7;
    const char* const stop = (specials >> plain) == 1 ? p + plain + 1 : p + 16;
    out += plain;
    for (p += plain; p != stop; ++p) {
      highBits |= static_cast<unsigned char>(*p);
      char* next = PutEncoded(out, *p);
      if (next == nullptr) return {out, true};
      out = next;
    }
  }
#endif
  while (end - p >= 8) {
    uint64_t word;
    std::memcpy(&word, p, sizeof word);
    if (HasSpecialByte(word)) {
      for (const char* stop = p + 8; p != stop; ++p) {
        highBits |= static_cast<unsigned char>(*p);
        char* next = PutEncoded(out, *p);
        if (next == nullptr) return {out, true};
        out = next;
      }
      continue;
    }
    highBits |= static_cast<unsigned>((word & kByteHighs) != 0) << 7;
    std::memcpy(out, &word, sizeof word);
    out += 8;
    p += 8;
  }
  for (; p != end; ++p) {
    highBits |= static_cast<unsigned char>(*p);
    char* next = PutEncoded(out, *p);
    if (next == nullptr) return {out, true};
    out = next;
  }
  return {out, false};
}

// Encodes UTF-16 units [p, end) into out (room: kLongestReference per unit), eight units at a time
// where SSE2 is there.
inline TEncoded<char16_t> EncodeUnits(char16_t* out, const char16_t* p, const char16_t* end) {
#if defined(__SSE2__)
  while (end - p >= 8) {
    const __m128i units = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), units);
    const auto specials = static_cast<unsigned>(_mm_movemask_epi8(SpecialUnits(units)));
    if (specials == 0) {
      out += 8;
      p += 8;
      continue;
    }
    // As for bytes: a lone special unit is encoded and the next block starts after it; where there are
    // more, the rest of the block goes unit by unit.
    const int plain = std::countr_zero(specials) / 2;  // two mask bits for each unit
    const char16_t* const stop = (specials >> (2 * plain)) == 0b11 ? p + plain + 1 : p + 8;
    out += plain;
    for (p += plain; p != stop; ++p) {
      char16_t* next = PutEncoded(out, *p);
      if (next == nullptr) return {out, true};
      out = next;
    }
  }
#endif
  for (; p != end; ++p) {
    char16_t* next = PutEncoded(out, *p);
    if (next == nullptr) return {out, true};
    out = next;
  }
  return {out, false};
}

}  // namespace td::entities
