// The text a tree holds (names, values, element text) in 16 bytes where std::string takes 32 (12 on
// 32-bit targets): a short text inside itself, a longer one in the shared pages (xml/detail/NodePool.h)
// behind a pointer and two 32-bit counts. Nodes and attribute records stay small, most names and short values
// need no memory of their own, and reading a document makes no general allocation per text.
#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

#include "trialdesk/xml/detail/NodePool.h"
#include "trialdesk/xml/detail/WordCopy.h"

namespace td {

template <typename Char>
class TPooledText {
 public:
  using value_type = Char;
  using size_type = size_t;
  using View = std::basic_string_view<Char>;
  static constexpr size_t npos = View::npos;

  TPooledText() noexcept = default;
  explicit TPooledText(View text) { assign(text); }
  TPooledText(const TPooledText& other) : TPooledText(View(other)) {}
  TPooledText(TPooledText&& other) noexcept { StealFrom(other); }
  TPooledText& operator=(const TPooledText& other) { return assign(View(other)); }
  TPooledText& operator=(TPooledText&& other) noexcept {
    if (this != &other) {
      Free();
      StealFrom(other);
    }
    return *this;
  }
  TPooledText& operator=(View text) { return assign(text); }
  ~TPooledText() { Free(); }

  operator View() const noexcept { return View(data(), size()); }  // NOLINT: reads as the text it holds

  size_t size() const noexcept { return IsInline() ? FBytes[kTagByte] : HeapSize(); }
  bool empty() const noexcept { return size() == 0; }
  Char* data() noexcept { return IsInline() ? InlineChars() : HeapData(); }
  const Char* data() const noexcept { return IsInline() ? InlineChars() : HeapData(); }
  Char* begin() noexcept { return data(); }
  Char* end() noexcept { return data() + size(); }
  const Char* begin() const noexcept { return data(); }
  const Char* end() const noexcept { return data() + size(); }
  Char& operator[](size_t index) noexcept { return data()[index]; }
  Char operator[](size_t index) const noexcept { return data()[index]; }
  Char front() const noexcept { return data()[0]; }
  Char back() const noexcept { return data()[size() - 1]; }
  size_t find(Char c, size_t from = 0) const noexcept { return View(*this).find(c, from); }

  // Keeps the memory, which a later text reuses.
  void clear() noexcept { SetSize(0); }
  // text may lie in this text's own memory.
  TPooledText& assign(View text) {
    const size_t newSize = text.size();
    if (IsInline() && newSize <= kInlineRoom) {
      CopyInline(text.data(), newSize);
      FBytes[kTagByte] = static_cast<unsigned char>(newSize);
    } else if (!IsInline() && newSize <= HeapCapacity()) {
      Traits::move(HeapData(), text.data(), newSize);
      Store(kSizeAt, static_cast<uint32_t>(newSize));
    } else {
      MoveToPages(newSize, 0, text);
    }
    return *this;
  }
  // text may lie in this text's own memory.
  TPooledText& append(View text) {
    const size_t oldSize = size();
    const size_t newSize = CheckedSum(oldSize, text.size());
    if (newSize > Capacity()) {
      MoveToPages(newSize, oldSize, text);
      return *this;
    }
    if (!text.empty()) Traits::copy(data() + oldSize, text.data(), text.size());
    SetSize(newSize);
    return *this;
  }
  // Grows with characters of code 0, or cuts the end off.
  void resize(size_t newSize) {
    const size_t oldSize = size();
    Char* const chars = ResizeForOverwrite(newSize);
    if (newSize > oldSize) Traits::assign(chars + oldSize, newSize - oldSize, Char{});
  }
  // resize without filling: what lies beyond the old size is for the caller to write.
  Char* ResizeForOverwrite(size_t newSize) {
    if (newSize > Capacity())
      MoveToPages(newSize, size(), {});
    else
      SetSize(newSize);
    return data();
  }
  // ResizeForOverwrite for a text that is still as the default constructor made it, without its tests:
  // the characters go inside the text when they fit.
  Char* ResizeNewForOverwrite(size_t newSize) {
    if (newSize > kInlineRoom) return HoldInPages(newSize);
    FBytes[kTagByte] = static_cast<unsigned char>(newSize);
    return InlineChars();
  }
  // assign for a text that is still as the default constructor made it, from characters outside it:
  // without the tests of the memory it holds, and a short text copied in words.
  void AssignNew(View text) {
    const size_t size = text.size();
    Char* const chars = ResizeNewForOverwrite(size);
    if (size <= kInlineRoom)
      CopyInWords(reinterpret_cast<char*>(chars), reinterpret_cast<const char*>(text.data()),
                  size * sizeof(Char), [](auto) {});
    else
      Traits::copy(chars, text.data(), size);
  }
  // True when the text is held inside itself, with no memory from the pages to give back.
  bool IsInline() const noexcept { return (FBytes[kTagByte] & 0x80) == 0; }
  // True when the text holds memory of its own that its destructor gives back.
  bool OwnsMemory() const noexcept { return !IsInline() && HeapRoom() != 0; }
  // For a text as the default constructor made it: the text is the `size` characters (more than fit
  // inside) at `memory`, which belongs to whatever holds the text and outlives it (room an attribute
  // table took beside itself for its records). The text may shrink there; it moves to memory of its own
  // when it grows.
  void AssignBorrowed(Char* memory, size_t size) noexcept {
    Store(0, memory);
    Store(kSizeAt, static_cast<uint32_t>(size));
    Store(kRoomAt, kInPages);
  }
  // For a text as the default constructor made it: the text's whole inline room (kInlineBytes bytes) is
  // copied from `room`, and its first `size` characters (at most kInlineRoom) count; what follows them
  // there is never read. Spares the branches of a copy by length.
  void AssignInlineRoom(const void* room, size_t size) noexcept {
    std::memcpy(FBytes, room, kBytes);
    FBytes[kTagByte] = static_cast<unsigned char>(size);
  }
  void erase(size_t from, size_t count) noexcept {
    const size_t oldSize = size();
    if (from >= oldSize) return;
    count = std::min(count, oldSize - from);
    Char* const chars = data();
    Traits::move(chars + from, chars + from + count, oldSize - from - count);
    SetSize(oldSize - count);
  }

  friend bool operator==(const TPooledText& a, View b) noexcept { return View(a) == b; }

  // The bytes of the text, which hold the inline room.
  static constexpr size_t kInlineBytes = sizeof(Char*) + 2 * sizeof(uint32_t);
  // The most characters held inside the text itself, without memory from the pages.
  static constexpr size_t kInlineRoom = (kInlineBytes - 1) / sizeof(Char);

 private:
  using Traits = std::char_traits<Char>;
  // Two forms in the same bytes, told apart by the top bit of the last byte:
  //  - inline (bit clear): up to kInlineRoom characters from the first byte, their count in the last;
  //  - in the pages (bit set): the memory's address, the count, and the room with the top bit set
  //    (the room's top byte is the last byte: the targets are little-endian); a room of 0 marks memory
  //    the text borrows (AssignBorrowed), whose room is the count.
  // All bytes 0 is the empty inline text.
  static_assert(std::endian::native == std::endian::little);
  static constexpr size_t kBytes = kInlineBytes;
  static constexpr size_t kSizeAt = sizeof(Char*);
  static constexpr size_t kRoomAt = kSizeAt + sizeof(uint32_t);
  static constexpr size_t kTagByte = kBytes - 1;
  static constexpr uint32_t kInPages = 0x80000000u;
  // The longest text: the room is 31-bit, and the memory's size in bytes, rounded up, must fit a size_t.
  static constexpr size_t kMaxSize = std::min<size_t>(kInPages - 1, SIZE_MAX / sizeof(Char)) - alignof(void*);

  Char* InlineChars() noexcept { return reinterpret_cast<Char*>(FBytes); }
  const Char* InlineChars() const noexcept { return reinterpret_cast<const Char*>(FBytes); }
  Char* HeapData() const noexcept { return Load<Char*>(0); }
  uint32_t HeapSize() const noexcept { return Load<uint32_t>(kSizeAt); }
  uint32_t HeapRoom() const noexcept { return Load<uint32_t>(kRoomAt) & ~kInPages; }
  size_t HeapCapacity() const noexcept {
    const uint32_t room = HeapRoom();
    return room != 0 ? room : HeapSize();
  }
  size_t Capacity() const noexcept { return IsInline() ? kInlineRoom : HeapCapacity(); }
  void SetSize(size_t newSize) noexcept {
    if (IsInline())
      FBytes[kTagByte] = static_cast<unsigned char>(newSize);
    else
      Store(kSizeAt, static_cast<uint32_t>(newSize));
  }
  template <typename T>
  T Load(size_t at) const noexcept {
    T value;
    std::memcpy(&value, FBytes + at, sizeof value);
    return value;
  }
  template <typename T>
  void Store(size_t at, T value) noexcept {
    std::memcpy(FBytes + at, &value, sizeof value);
  }
  void StealFrom(TPooledText& other) noexcept {
    std::memcpy(FBytes, other.FBytes, kBytes);
    std::memset(other.FBytes, 0, kBytes);
  }

  // Moves the text to new memory from the pages with room for newSize characters (more than it has
  // room for now): the first `kept` characters stay and `tail` follows them; tail may lie in the old
  // memory. What lies beyond is for the caller to write.
  [[gnu::noinline]] void MoveToPages(size_t newSize, size_t kept, View tail) {
    const size_t bytes = PagesBytes(newSize);
    auto* const memory = static_cast<Char*>(AllocatePooled(bytes));
    Traits::copy(memory, data(), kept);
    Traits::copy(memory + kept, tail.data(), tail.size());
    Free();
    HoldPagesMemory(memory, newSize, bytes);
  }
  // Gives a text as the default constructor made it memory from the pages for newSize characters (more
  // than fit inside); yields the memory, for the caller to write.
  Char* HoldInPages(size_t newSize) {
    const size_t bytes = PagesBytes(newSize);
    auto* const memory = static_cast<Char*>(AllocatePooled(bytes));
    HoldPagesMemory(memory, newSize, bytes);
    return memory;
  }
  // The bytes taken from the pages for newSize characters; raises for a text too long.
  static size_t PagesBytes(size_t newSize) {
    if (newSize > kMaxSize) throw std::length_error("text too long");
    // The pages hand out whole units of a pointer's size, so the rounded room is all usable.
    return (newSize * sizeof(Char) + alignof(void*) - 1) & ~(alignof(void*) - 1);
  }
  void HoldPagesMemory(Char* memory, size_t newSize, size_t bytes) noexcept {
    Store(0, memory);
    Store(kSizeAt, static_cast<uint32_t>(newSize));
    Store(kRoomAt, static_cast<uint32_t>(bytes / sizeof(Char)) | kInPages);
  }
  // Copies count characters (at most kInlineRoom) into the inline room from anywhere, this text's own
  // bytes included.
  void CopyInline(const Char* from, size_t count) noexcept {
    const size_t bytes = std::min(count, kInlineRoom) * sizeof(Char);  // a bound the compiler sees
    const auto source = reinterpret_cast<uintptr_t>(from);
    const auto own = reinterpret_cast<uintptr_t>(FBytes);
    const auto copy = [bytes](void* to, const void* in) {
      CopyInWords(static_cast<char*>(to), static_cast<const char*>(in), bytes, [](auto) {});
    };
    if (source >= own + kBytes || source + bytes <= own) {
      copy(FBytes, from);
    } else {
      unsigned char chars[kBytes];  // a part of itself: read out before it is overwritten
      copy(chars, from);
      copy(FBytes, chars);
    }
  }
  static size_t CheckedSum(size_t a, size_t b) {
    if (b > kMaxSize - a) throw std::length_error("text too long");
    return a + b;
  }
  void Free() noexcept {
    if (OwnsMemory()) FreePooled(HeapData(), HeapRoom() * sizeof(Char));
  }

  alignas(Char*) unsigned char FBytes[kBytes] = {};
};

}  // namespace td
