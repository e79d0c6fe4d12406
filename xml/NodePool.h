// Memory for the small objects of all trees (nodes, attribute tables and their records): room cut from
// pages in turn, a page given back when the last object in it is freed. They are the most numerous
// allocations of a tree; taking them from pages avoids a general allocation each and keeps a tree's
// objects close together.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>

namespace td {

// Objects up to this size come from pages; larger ones are plain allocations.
inline constexpr size_t kMaxPooledSize = 512;

// Room for an object of `size` bytes, aligned as a pointer; raises std::bad_alloc.
void* AllocatePooled(size_t size);
// Gives back room from AllocatePooled, with the same size; any thread may free any room.
void FreePooled(void* slot, size_t size) noexcept;

// A standard allocator over the pages, for the small arrays of a tree.
template <typename T>
struct TPoolAllocator {
  using value_type = T;
  static_assert(alignof(T) <= alignof(void*));

  TPoolAllocator() = default;
  template <typename U>
  TPoolAllocator(const TPoolAllocator<U>&) noexcept {}  // NOLINT: allocators convert implicitly

  T* allocate(size_t count) {
    if (count > SIZE_MAX / sizeof(T)) throw std::bad_array_new_length();
    return static_cast<T*>(AllocatePooled(count * sizeof(T)));
  }
  void deallocate(T* block, size_t count) noexcept { FreePooled(block, count * sizeof(T)); }

  template <typename U>
  bool operator==(const TPoolAllocator<U>&) const noexcept {
    return true;
  }
};

}  // namespace td
