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

// Gives back room from AllocatePooled, with the same size; any thread may free any room.
void FreePooled(void* slot, size_t size) noexcept;

// While one is open on a thread, the room the thread frees is counted per page and given back to the
// page in one step when the frees move on to another page or the batch closes. Freeing a subtree frees
// many objects of the same pages in turn, and giving back room costs an atomic operation each time.
class TPoolReleaseBatch {
 public:
  TPoolReleaseBatch() noexcept;
  TPoolReleaseBatch(const TPoolReleaseBatch&) = delete;
  TPoolReleaseBatch& operator=(const TPoolReleaseBatch&) = delete;
  ~TPoolReleaseBatch();

  void Add(TPoolPageHeader* page) noexcept {
    if (page != FPage) {
      Flush();
      FPage = page;
    }
    ++FCount;
  }

 private:
  void Flush() noexcept;

  TPoolPageHeader* FPage = nullptr;
  size_t FCount = 0;
  // The batch this one is opened within, if any.
  TPoolReleaseBatch* FOuter;
};

}  // namespace td
