#include "trialdesk/xml/detail/WriteBuffer.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <new>
#include <stdexcept>

#include "trialdesk/platform/CodePage.h"
#include "trialdesk/platform/detail/SingleByteNarrowing.h"
#include "trialdesk/platform/detail/Utf8Codec.h"
#include "trialdesk/xml/detail/EntityEncoding.h"

namespace td {

namespace {

using entities::EncodeBytes;
using entities::kLongestReference;
using entities::Put;
using entities::PutEncoded;
using TEncoded = entities::TEncoded<char>;

// Long values are encoded a piece at a time, so that the room made for them stays small.
constexpr size_t kChunk = 4096;
// How much room is made ready at a time.
constexpr size_t kWindow = 64 * 1024;

#if defined(__SSE2__)
using byte_classes::EncodedBytes;

// Writes the low bytes of the 8 or 4 units at p to out; yields a bit for each unit that is not a plain
// ASCII character (at or above 0x80, code 0, or taking a reference). Saturation turns units from 0x80
// up into bytes with the top bit set, or into 0 (0x8000 and up read as negative): flagged either way.
inline unsigned NarrowBlock8(const char16_t* p, char* out) {
  const __m128i units = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  const __m128i bytes = _mm_packus_epi16(units, units);
  _mm_storel_epi64(reinterpret_cast<__m128i*>(out), bytes);
  return static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(EncodedBytes(bytes), bytes))) & 0xFF;
}
inline unsigned NarrowBlock4(const char16_t* p, char* out) {
  const __m128i units = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
  const __m128i bytes = _mm_packus_epi16(units, units);
  const auto low = static_cast<uint32_t>(_mm_cvtsi128_si32(bytes));
  std::memcpy(out, &low, sizeof low);
  return static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(EncodedBytes(bytes), bytes))) & 0xF;
}
#endif

// The UTF-8 narrowing of the unit at p (a pair of surrogates at once; a lone one as U+FFFD), encoded.
// Advances p; yields the new end, or null at code 0.
char* PutUtf8Encoded(char* out, const char16_t*& p, const char16_t* end) {
  const char16_t unit = *p++;
  if (unit < 0x80) return PutEncoded(out, static_cast<char>(unit));
  if (IsHighSurrogate(unit) && p != end && IsLowSurrogate(*p))
    return PutUtf8(out, CombineSurrogates(unit, *p++));
  return PutUtf8(out, IsSurrogate(unit) ? kUnicodeReplacement : unit);
}

// The single-byte narrowing of the unit at p (a pair of surrogates at once, as one replacement
// character), encoded; highBits collects the byte's top bit. Advances p; yields the new end, or null
// at code 0.
char* PutSingleByteEncoded(char* out, const char16_t*& p, const char16_t* end, const TCodePage& page,
                           unsigned& highBits) {
  const char byte = NarrowAt(page, p, end);
  highBits |= static_cast<unsigned char>(byte);
  return PutEncoded(out, byte);
}

// Narrows and encodes units [p, end) into out (room: kLongestReference per unit). With asciiFast, units
// below 0x80 that take no reference are narrowed by truncation, eight at a time where SSE2 is there;
// every other unit goes through narrowOne.
template <typename NarrowOne>
TEncoded NarrowEncodeUnits(char* out, const char16_t* p, const char16_t* end, bool asciiFast,
                           NarrowOne narrowOne) {
  const auto step = [&]() {
    char* next = narrowOne(out, p, end);
    if (next == nullptr) return false;
    out = next;
    return true;
  };
  if (!asciiFast) {
    while (p != end)
      if (!step()) return {out, true};
    return {out, false};
  }
#if defined(__SSE2__)
  // A short value, the most common kind, whole in two blocks that overlap: done when neither holds a
  // unit to look at; otherwise the loop below writes it again from the start.
  if (const auto count = static_cast<size_t>(end - p); count >= 4 && count <= 16) {
    const unsigned stops = count >= 8 ? NarrowBlock8(p, out) | NarrowBlock8(end - 8, out + count - 8)
                                      : NarrowBlock4(p, out) | NarrowBlock4(end - 4, out + count - 4);
    if (stops == 0) return {out + count, false};
  }
  // Blocks of eight or four units. A block that would reach past the end is moved back over units
  // already written one byte each (they narrow to the same bytes again), so that short values and
  // tails take a block too; only when too few such units lie behind is the rest done one by one.
  size_t plainBehind = 0;
  while (p != end) {
    const auto left = static_cast<size_t>(end - p);
    const size_t reach = left + plainBehind;
    const size_t width = reach >= 8 ? 8 : reach >= 4 ? 4 : 0;
    if (width == 0) break;
    if (left < width) {
      p -= width - left;
      out -= width - left;
    }
    const unsigned stops = width == 8 ? NarrowBlock8(p, out) : NarrowBlock4(p, out);
    if (stops == 0) {
      out += width;
      p += width;
      plainBehind += width;
      continue;
    }
    const int plain = std::countr_zero(stops);
    out += plain;
    p += plain;
    if (!step()) return {out, true};
    plainBehind = 0;
  }
#endif
  while (p != end) {
    const char16_t unit = *p;
    if (unit < 0x80 && entities::IsPlain(unit)) {
      *out++ = static_cast<char>(unit);
      ++p;
    } else if (!step()) {
      return {out, true};
    }
  }
  return {out, false};
}

// How many units of value from at form the next piece: kChunk, or one more so that a pair of
// surrogates, which narrows as one character, is not split.
size_t ChunkAt(std::u16string_view value, size_t at) {
  size_t count = std::min(kChunk, value.size() - at);
  const size_t next = at + count;
  if (next < value.size() && IsHighSurrogate(value[next - 1]) && IsLowSurrogate(value[next])) ++count;
  return count;
}

}  // namespace

TWriteBuffer::TWriteBuffer(size_t firstRoom, const TCodePage& page)
    : FPage(page), FUtf8(page.IsUtf8()), FAsciiIdentity(page.KeepsAscii()) {
  try {
    FBytes.reserve(firstRoom);
  } catch (const std::bad_alloc&) {
    // The room asked for is a guess: without it the buffer grows as it is written.
  } catch (const std::length_error&) {
  }
  FCursor = FBytes.data();
  FLimit = FCursor;
}

void TWriteBuffer::Grow(size_t count) {
  const size_t used = Size();
  // The storage grows geometrically (the string doubles its capacity) and copies only what is
  // written; the room handed out is filled a window at a time, while it is about to be written anyway.
  FBytes.resize(used);
  const size_t room = FBytes.capacity() - used >= count
                          ? std::min(FBytes.capacity(), used + std::max(count, kWindow))
                          : used + std::max(count, kWindow);
  FBytes.resize(room);
  FCursor = FBytes.data() + used;
  FLimit = FBytes.data() + FBytes.size();
}

void TWriteBuffer::AppendLongRun(size_t count) {
  char* out = Room(count);
  std::memset(out, ' ', count);
  FCursor = out + count;
}

void TWriteBuffer::AppendEncoded(std::string_view s) {
  for (size_t at = 0; at < s.size(); at += kChunk) {
    const size_t count = std::min(kChunk, s.size() - at);
    const char* p = s.data() + at;
    const TEncoded encoded = EncodeBytes(Room(count * kLongestReference), p, p + count, FHighBits);
    FCursor = encoded.end;
    if (encoded.stopped) return;  // nothing after code 0 is written
  }
}

// Inlined into its two callers: attributes are many and mostly short, a call's cost would show.
[[gnu::always_inline]] inline TEncoded TWriteBuffer::NarrowEncodeChunk(char* out, const char16_t* p,
                                                                       const char16_t* end) {
  return FUtf8 ? NarrowEncodeUnits(out, p, end, true,
                                   [](char* to, const char16_t*& from, const char16_t* last) {
                                     return PutUtf8Encoded(to, from, last);
                                   })
               : NarrowEncodeUnits(out, p, end, FAsciiIdentity,
                                   [this](char* to, const char16_t*& from, const char16_t* last) {
                                     return PutSingleByteEncoded(to, from, last, FPage, FHighBits);
                                   });
}

void TWriteBuffer::AppendNarrowedEncoded(std::u16string_view value) {
  for (size_t at = 0; at < value.size();) {
    const size_t count = ChunkAt(value, at);
    const char16_t* p = value.data() + at;
    const TEncoded encoded = NarrowEncodeChunk(Room(count * kLongestReference), p, p + count);
    FCursor = encoded.end;
    if (encoded.stopped) return;  // nothing after code 0 is written
    at += count;
  }
}

void TWriteBuffer::AppendAttribute(std::string_view name, std::u16string_view value) {
  if (value.size() > kChunk) {
    AppendAscii(" ");
    AppendText(name);
    AppendAscii("=\"");
    AppendNarrowedEncoded(value);
    AppendAscii("\"");
    return;
  }
  // One room for the whole attribute.
  char* out = Room(1 + name.size() + kWord + 2 + value.size() * kLongestReference + 1);
  *out++ = ' ';
  out = CopyTracked(out, name);
  out = Put(out, "=\"");
  out = NarrowEncodeChunk(out, value.data(), value.data() + value.size()).end;
  *out++ = '"';
  FCursor = out;
}

std::string TWriteBuffer::Take() {
  FBytes.resize(Size());
  std::string bytes = std::move(FBytes);
  FBytes.clear();
  FCursor = FBytes.data();
  FLimit = FCursor;
  return bytes;
}

}  // namespace td
