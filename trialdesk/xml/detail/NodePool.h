// Memory for the small objects of all trees (nodes, attribute tables and their records): room cut from
// pages in turn, a page given back when the last object in it is freed. They are the most numerous
// allocations of a tree; taking them from pages avoids a general allocation each and keeps a tree's
// objects close together.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <new>

namespace td {

// Objects up to this size come from pages; larger ones are plain allocations.
inline constexpr size_t kMaxPooledSize = 1024;

// The start of every page. A page is held once by each slot in use and once by the thread that cuts
// slots from it, so it goes when the last of them lets go, whichever thread that is (xml/NodePool.cpp).
struct TPoolPageHeader {
  std::atomic<size_t> Holds;
  size_t SlotsTaken;  // counted by the thread that cuts the page
};

// The part of the page a thread cuts slots from that is not cut yet. Kept apart from the page's owner,
// without a destructor, so that taking a slot is a few inline instructions on a plain thread-local
// variable.
struct TPoolCursor {
  char* Next = nullptr;
  char* End = nullptr;
  TPoolPageHeader* Page = nullptr;
};
extern constinit thread_local TPoolCursor tPoolCursor;

// AllocatePooled for a slot the current page has no room for (every slot, without the pool).
void* AllocatePooledFromNewPage(size_t size);

// Room for an object of `size` bytes, aligned as a pointer; raises std::bad_alloc. A library built
// without the pool (see xml/NodePool.cpp) never fills the cursor, so every call goes on to
// AllocatePooledFromNewPage: whether objects come from pages is decided where the library is built, and
// a program built with other flags (the address sanitizer, say) allocates as the library frees.
inline void* AllocatePooled(size_t size) {
  if (size > kMaxPooledSize) return ::operator new(size);
  // Never empty, so that a slot never starts at its page's end, which is the next page's start.
  const size_t slot = size == 0 ? alignof(void*) : (size + alignof(void*) - 1) & ~(alignof(void*) - 1);
  TPoolCursor& cursor = tPoolCursor;
  if (static_cast<size_t>(cursor.End - cursor.Next) < slot) return AllocatePooledFromNewPage(size);
  void* taken = cursor.Next;
  cursor.Next += slot;
  ++cursor.Page->SlotsTaken;
  return taken;
}

// Pages are aligned to their size, so that a slot's page is found from the slot's address alone.
inline constexpr size_t kPoolPageSize = 32 * 1024;

inline TPoolPageHeader* PoolPageOf(void* slot) noexcept {
  const auto address = reinterpret_cast<uintptr_t>(slot) & ~static_cast<uintptr_t>(kPoolPageSize - 1);
  return reinterpret_cast<TPoolPageHeader*>(address);
}

// Room for `bytes` (a multiple of a pointer's size) in the page of `slot`, when that is the page the
// thread cuts slots from and it has the room; null otherwise. The room is no slot of its own: it lives
// as long as the page, which the slot holds, so it belongs to whatever owns the slot.
inline void* TakeFromPageOf(const void* slot, size_t bytes) noexcept {
  TPoolCursor& cursor = tPoolCursor;
  if (static_cast<size_t>(cursor.End - cursor.Next) < bytes ||
      cursor.Page != PoolPageOf(const_cast<void*>(slot)))
    return nullptr;
  void* const taken = cursor.Next;
  cursor.Next += bytes;
  return taken;
}

// The frees a thread has counted toward one page and not given back yet, while a release batch is open
// on it (see TPoolReleaseBatch). Page is null outside a batch, and always in a library built without the
// pool, so that FreePooled's inline step only ever counts a slot of a real page.
struct TPoolReleaseCount {
  TPoolPageHeader* Page = nullptr;
  size_t Count = 0;
};
extern constinit thread_local TPoolReleaseCount tPoolReleaseCount;

// FreePooled for a slot that is not counted toward the batch's current page.
void FreePooledOutsideCount(void* slot, size_t size) noexcept;

// Gives back room from AllocatePooled, with the same size; any thread may free any room.
inline void FreePooled(void* slot, size_t size) noexcept {
  TPoolReleaseCount& counted = tPoolReleaseCount;
  if (size <= kMaxPooledSize && PoolPageOf(slot) == counted.Page) {
    ++counted.Count;
    return;
  }
  FreePooledOutsideCount(slot, size);
}

// While one is open on a thread, the room the thread frees is counted per page and given back to the
// page in one step when the frees move on to another page or the outermost batch closes. Freeing a
// subtree frees many objects of the same pages in turn, and giving back room costs an atomic operation
// each time.
class TPoolReleaseBatch {
 public:
  TPoolReleaseBatch() noexcept;
  TPoolReleaseBatch(const TPoolReleaseBatch&) = delete;
  TPoolReleaseBatch& operator=(const TPoolReleaseBatch&) = delete;
  ~TPoolReleaseBatch();
};

}  // namespace td
