// The entity encoding of written text, for the writer and EncodeEntities alike: "&", "<", ">" and '"'
// become their references, and a character with code 0 ends the text. The byte classes' table says which
// characters those are; the shared kernels find them in bytes, sixteen or eight at a time, and in UTF-16
// units, eight at a time.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "trialdesk/xml/detail/ByteClasses.h"

namespace td::entities {

// Room for the longest thing one character can become: "&quot;".
inline constexpr size_t kLongestReference = 6;

// True when c is written as it is: anything but code 0 and the four characters that take a reference,
// so every character from 128 up, bytes of any code page and UTF-16 units alike.
template <typename Char>
constexpr bool IsPlain(Char c) {
  return !byte_classes::In(byte_classes::kEncoded, c);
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

// Writes c, or its reference; null when c is code 0, where the text ends. The cases are the bytes of
// the class kEncoded.
template <typename Char>
Char* PutEncoded(Char* out, Char c) {
  switch (c) {
    case '&':
      return Put(out, "&amp;");
    case '<':
      return Put(out, "&lt;");
    case '>':
      return Put(out, "&gt;");
    case '"':
      return Put(out, "&quot;");
    case '\0':
      return nullptr;
    default:
      *out = c;
      return out + 1;
  }
}

// Where an encoding ended: the end of what it wrote, and whether it stopped at code 0.
template <typename Char>
struct TEncoded {
  Char* end;
  bool stopped;
};

// Encodes bytes [p, end) into out (room: kLongestReference per byte); highBits collects the top bits
// of the bytes written.
inline TEncoded<char> EncodeBytes(char* out, const char* p, const char* end, unsigned& highBits) {
#if defined(__SSE2__)
  while (end - p >= 16) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i special = byte_classes::EncodedBytes(bytes);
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
    if (byte_classes::HasEncodedByte(word)) {
      for (const char* stop = p + 8; p != stop; ++p) {
        highBits |= static_cast<unsigned char>(*p);
        char* next = PutEncoded(out, *p);
        if (next == nullptr) return {out, true};
        out = next;
      }
      continue;
    }
    highBits |= static_cast<unsigned>((word & byte_classes::kWordHighs) != 0) << 7;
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
    const auto specials = static_cast<unsigned>(_mm_movemask_epi8(byte_classes::EncodedUnits(units)));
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
