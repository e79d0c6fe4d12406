// The byte buffer the writer fills, with the entity encoding of texts and attribute values into it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "trialdesk/xml/detail/EntityEncoding.h"
#include "trialdesk/xml/detail/WordCopy.h"

namespace td {

class TCodePage;

// Bytes written through a plain pointer: room is made once per piece, never per byte, and the storage
// grows geometrically. Attribute values are narrowed through the code page given.
class TWriteBuffer {
 public:
  // page is UTF-8 or single-byte. firstRoom is reserved when memory allows, untouched until written.
  TWriteBuffer(size_t firstRoom, const TCodePage& page);

  size_t Size() const { return static_cast<size_t>(FCursor - FBytes.data()); }
  // Drops what was written after the first size bytes.
  void Truncate(size_t size) { FCursor = FBytes.data() + size; }
  // What was written from offset on.
  std::string_view Tail(size_t offset) const {
    return std::string_view(FBytes.data() + offset, Size() - offset);
  }

  // Markup of the writer's own, all ASCII.
  void AppendAscii(std::string_view s) {
    char* out = Room(s.size());
    s.copy(out, s.size());
    FCursor = out + s.size();
  }
  void AppendSpaces(size_t count) {
    if (count > kShortRun) return AppendLongRun(count);
    // A fixed run of spaces, the part past count overwritten later: a few stores, where a loop of a
    // varying count would compile to a string instruction slow to start.
    char* out = Room(kShortRun);
    std::memcpy(out, kSpaceRun.data(), kShortRun);
    FCursor = out + count;
  }
  // Names and comments as they stand.
  void AppendText(std::string_view s) { FCursor = CopyTracked(Room(s.size() + kWord), s); }
  // s with &, <, >, " replaced by their entity references, up to its first byte 0.
  void AppendEncoded(std::string_view s);
  // value narrowed through the code page and then encoded as AppendEncoded does: the same bytes as
  // encoding the code page's Narrow(value).
  void AppendNarrowedEncoded(std::u16string_view value);
  // A blank, name, =, and value in double quotes, narrowed and encoded.
  void AppendAttribute(std::string_view name, std::u16string_view value);

  // False when no byte at or above 0x80 was written but by narrowing to UTF-8, which writes only
  // well-formed UTF-8; true may also come from bytes dropped again by Truncate.
  bool MayHoldHighBytes() const { return FHighBits >= 0x80; }
  // The bytes written; the buffer is empty afterwards.
  std::string Take();

 private:
  char* Room(size_t count) {
    if (static_cast<size_t>(FLimit - FCursor) < count) Grow(count);
    return FCursor;
  }
  void Grow(size_t count);
  static constexpr size_t kWord = sizeof(uint64_t);
  static constexpr size_t kShortRun = 64;
  // Built rather than spelt out, so that its length always follows kShortRun.
  static constexpr std::array<char, kShortRun> kSpaceRun = [] {
    std::array<char, kShortRun> spaces{};
    spaces.fill(' ');
    return spaces;
  }();

  void AppendLongRun(size_t count);
  // Copies s to out (room: s.size() + kWord) and notes its top bits; yields the end. Whole words, or
  // two overlapping halves of one for short texts; never a byte beyond s is read.
  char* CopyTracked(char* out, std::string_view s) {
    uint64_t high = 0;
    CopyInWords(out, s.data(), s.size(), [&high](auto word) { high |= word; });
    FHighBits |= (high & byte_classes::kWordHighs) != 0 ? 0x80u : 0u;
    return out + s.size();
  }
  // Narrows and encodes units [p, end) (at most a chunk) into out; yields the end and whether it
  // stopped at code 0.
  entities::TEncoded<char> NarrowEncodeChunk(char* out, const char16_t* p, const char16_t* end);

  std::string FBytes;  // its size is the room made ready; FCursor marks the end of what is written
  char* FCursor;
  char* FLimit;
  unsigned FHighBits = 0;
  const TCodePage& FPage;
  bool FUtf8;
  bool FAsciiIdentity;  // every unit below 0x80 narrows to its own byte (the page keeps ASCII)
};

}  // namespace td
