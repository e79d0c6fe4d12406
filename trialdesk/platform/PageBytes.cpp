/*
 * Manages a growable byte buffer on pages mapped from the system, whose front can be given back
 * while the rest is still read. Size, mapped length and released length are tracked apart: growth
 * within the mapping only moves the size, and growth beyond it moves the unreleased bytes to a new
 * mapping. Either way offsets stay the same, but a new mapping invalidates pointers into the old
 * one.
 */
#include "trialdesk/platform/PageBytes.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>
#include <utility>

#include "trialdesk/platform/detail/SystemPages.h"

namespace td {

TPageBytes::TPageBytes(TPageBytes&& other) noexcept
    : FData(std::exchange(other.FData, nullptr)),
      FSize(std::exchange(other.FSize, 0)),
      FMapped(std::exchange(other.FMapped, 0)),
      FReleased(std::exchange(other.FReleased, 0)) {}

TPageBytes& TPageBytes::operator=(TPageBytes&& other) noexcept {
  if (this != &other) {
    Unmap();
    FData = std::exchange(other.FData, nullptr);
    FSize = std::exchange(other.FSize, 0);
    FMapped = std::exchange(other.FMapped, 0);
    FReleased = std::exchange(other.FReleased, 0);
  }
  return *this;
}

TPageBytes::~TPageBytes() {
  Unmap();
}

void TPageBytes::Unmap() noexcept {
  if (FData) pages::Unmap(FData, FMapped);
}

void TPageBytes::resize(size_t size) {
  if (size > max_size()) throw std::bad_alloc();
  if (size > FMapped) {
    // A new mapping that the bytes move to: growing is rare (a file that grew while it was read).
    const size_t page = pages::PageSize();
    // Growing by at least half keeps repeated appends from remapping each time: with 4096-byte
    // pages, 8192 mapped bytes asked to hold 9000 become 12288.
    const size_t wanted = std::max(size, FMapped + FMapped / 2);
    const size_t mapped = (wanted + page - 1) / page * page;
    char* const grown = pages::Map(mapped);
    // The released front must not be read, so the copy starts after it, at the same offset.
    if (FSize > FReleased) std::memcpy(grown + FReleased, FData + FReleased, FSize - FReleased);
    Unmap();
    FData = grown;
    FMapped = mapped;
  } else if (size < FSize) {
    std::memset(FData + size, 0, FSize - size);  // what a later growth brings back reads as zero
  }
  FSize = size;
}

void TPageBytes::append(const char* bytes, size_t count) {
  if (count > max_size() - FSize) throw std::bad_alloc();
  const size_t at = FSize;
  resize(FSize + count);
  std::memcpy(FData + at, bytes, count);
}

void TPageBytes::ReleaseBefore(const char* at) noexcept {
  const auto offset = reinterpret_cast<uintptr_t>(at) - reinterpret_cast<uintptr_t>(FData);
  if (!FData || offset > FSize) return;  // not a place in these bytes (before them, offset wraps)
  const size_t unit = pages::ReleaseUnit(FMapped);
  // Rounded down so that the unit holding at stays readable: offset 10000 with a unit of 4096
  // releases up to 8192.
  const size_t end = offset / unit * unit;
  if (end <= FReleased) return;
  pages::Release(FData + FReleased, end - FReleased);
  FReleased = end;
}

}  // namespace td
