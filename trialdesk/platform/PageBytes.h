// Bytes in memory taken straight from the system in whole pages. A reader that goes through them once
// can give back the pages it has passed while it goes on, so that a large file's text and what is built
// from it never need the memory of both at once.
#pragma once

#include <cstddef>
#include <limits>
#include <string_view>

namespace td {

class TPageBytes {
 public:
  TPageBytes() noexcept = default;
  TPageBytes(TPageBytes&& other) noexcept;
  TPageBytes& operator=(TPageBytes&& other) noexcept;
  TPageBytes(const TPageBytes&) = delete;
  TPageBytes& operator=(const TPageBytes&) = delete;
  ~TPageBytes();

  char* data() noexcept { return FData; }
  const char* data() const noexcept { return FData; }
  size_t size() const noexcept { return FSize; }
  static constexpr size_t max_size() noexcept {
    return static_cast<size_t>(std::numeric_limits<ptrdiff_t>::max()) / 2;
  }
  // Grows with bytes of code 0 (fresh pages hold them), or cuts the end off. Raises std::bad_alloc when
  // the system has no memory to give.
  void resize(size_t size);
  void append(const char* bytes, size_t count);
  std::string_view View() const noexcept { return {FData, FSize}; }

  // Gives the whole pages that lie before `at` (a place in these bytes) back to the system. Their bytes
  // must not be read again: depending on the system they read as zero or cannot be read at all.
  void ReleaseBefore(const char* at) noexcept;

 private:
  void Unmap() noexcept;

  char* FData = nullptr;
  size_t FSize = 0;
  size_t FMapped = 0;    // the bytes of the system's memory, whole pages
  size_t FReleased = 0;  // the bytes from the start given back already
};

}  // namespace td
