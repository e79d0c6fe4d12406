// The text a tree holds (names, values, element text): a pointer to the characters, kept in the shared
// pages (xml/NodePool.h), and two 32-bit counts, 16 bytes in all where std::string takes 32. Nodes and
// attribute records stay small, and reading a document makes no general allocation per text.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

#include "xml/NodePool.h"
#include "xml/WordCopy.h"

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
  TPooledText(TPooledText&& other) noexcept
      : FData(std::exchange(other.FData, nullptr)),
        FSize(std::exchange(other.FSize, 0)),
        FCapacity(std::exchange(other.FCapacity, 0)) {}
  TPooledText& operator=(const TPooledText& other) { return assign(View(other)); }
  TPooledText& operator=(TPooledText&& other) noexcept {
    if (this != &other) {
      Free();
      FData = std::exchange(other.FData, nullptr);
      FSize = std::exchange(other.FSize, 0);
      FCapacity = std::exchange(other.FCapacity, 0);
    }
    return *this;
  }
  TPooledText& operator=(View text) { return assign(text); }
  ~TPooledText() { Free(); }

  operator View() const noexcept { return View(FData, FSize); }  // NOLINT: reads as the text it holds

  size_t size() const noexcept { return FSize; }
  bool empty() const noexcept { return FSize == 0; }
  Char* data() noexcept { return FData; }
  const Char* data() const noexcept { return FData; }
  Char* begin() noexcept { return FData; }
  Char* end() noexcept { return FData + FSize; }
  const Char* begin() const noexcept { return FData; }
  const Char* end() const noexcept { return FData + FSize; }
  Char& operator[](size_t index) noexcept { return FData[index]; }
  Char operator[](size_t index) const noexcept { return FData[index]; }
  Char front() const noexcept { return FData[0]; }
  Char back() const noexcept { return FData[FSize - 1]; }
  size_t find(Char c, size_t from = 0) const noexcept { return View(*this).find(c, from); }

  // Keeps the memory, which a later text reuses.
  void clear() noexcept { FSize = 0; }
  // text may lie in this text's own memory.
  TPooledText& assign(View text) {
    if (text.size() > FCapacity) {
      TPooledText fresh = WithRoom(text.size());
      CopyChars(fresh.FData, text.data(), text.size());
      *this = std::move(fresh);
    } else if (!text.empty()) {
      Traits::move(FData, text.data(), text.size());
    }
    FSize = static_cast<uint32_t>(text.size());
    return *this;
  }
  // text may lie in this text's own memory.
  TPooledText& append(View text) {
    const size_t newSize = CheckedSum(FSize, text.size());
    if (newSize > FCapacity) {
      TPooledText fresh = WithRoom(newSize);
      Traits::copy(fresh.FData, FData, FSize);
      Traits::copy(fresh.FData + FSize, text.data(), text.size());
      *this = std::move(fresh);
    } else if (!text.empty()) {
      Traits::copy(FData + FSize, text.data(), text.size());
    }
    FSize = static_cast<uint32_t>(newSize);
    return *this;
  }
  // Grows with characters of code 0, or cuts the end off.
  void resize(size_t newSize) {
    const size_t oldSize = FSize;
    ResizeForOverwrite(newSize);
    if (newSize > oldSize) Traits::assign(FData + oldSize, newSize - oldSize, Char{});
  }
  // resize without filling: what lies beyond the old size is for the caller to write.
  Char* ResizeForOverwrite(size_t newSize) {
    if (newSize > FCapacity) {
      TPooledText fresh = WithRoom(newSize);
      Traits::copy(fresh.FData, FData, std::min<size_t>(FSize, newSize));
      *this = std::move(fresh);
    }
    FSize = static_cast<uint32_t>(newSize);
    return FData;
  }
  void erase(size_t from, size_t count) noexcept {
    if (from >= FSize) return;
    count = std::min<size_t>(count, FSize - from);
    Traits::move(FData + from, FData + from + count, FSize - from - count);
    FSize -= static_cast<uint32_t>(count);
  }

  friend bool operator==(const TPooledText& a, View b) noexcept { return View(a) == b; }

 private:
  using Traits = std::char_traits<Char>;
  // The longest text: counts are 32-bit, and the memory's size in bytes, rounded up, must fit a size_t.
  static constexpr size_t kMaxSize = std::min<size_t>(UINT32_MAX, SIZE_MAX / sizeof(Char)) - alignof(void*);

  // Empty, with memory for `room` characters (more than 0).
  static TPooledText WithRoom(size_t room) {
    if (room > kMaxSize) throw std::length_error("text too long");
    // The pages hand out whole units of a pointer's size, so the rounded room is all usable.
    const size_t bytes = (room * sizeof(Char) + alignof(void*) - 1) & ~(alignof(void*) - 1);
    TPooledText text;
    text.FData = static_cast<Char*>(AllocatePooled(bytes));
    text.FCapacity = static_cast<uint32_t>(bytes / sizeof(Char));
    return text;
  }
  // Copies count characters between memory that does not overlap; the short texts of names and values
  // without a call into the C library.
  static void CopyChars(Char* to, const Char* from, size_t count) noexcept {
    const size_t bytes = count * sizeof(Char);
    if (bytes > 16) {
      Traits::copy(to, from, count);
      return;
    }
    CopyInWords(reinterpret_cast<char*>(to), reinterpret_cast<const char*>(from), bytes, [](auto) {});
  }
  static size_t CheckedSum(size_t a, size_t b) {
    if (b > kMaxSize - a) throw std::length_error("text too long");
    return a + b;
  }
  void Free() noexcept {
    if (FData) FreePooled(FData, FCapacity * sizeof(Char));
  }

  Char* FData = nullptr;
  uint32_t FSize = 0;
  uint32_t FCapacity = 0;  // the characters the memory holds
};

}  // namespace td
