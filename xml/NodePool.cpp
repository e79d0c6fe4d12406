#include "xml/NodePool.h"

#include <atomic>
#include <cstdint>
#include <new>

#if defined(TD_POOL_ALWAYS)
// The pool's own tests keep it on, so that the sanitizer watches its pages.
#elif defined(__SANITIZE_ADDRESS__)
#define TD_POOL_DISABLED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TD_POOL_DISABLED 1
#endif
#endif

namespace td {

#ifndef TD_POOL_DISABLED
namespace {

// Pages are aligned to their size, so that a slot's page is found from the slot's address alone.
constexpr size_t kPageSize = 32 * 1024;
constexpr std::align_val_t kPageAlignment{kPageSize};
constexpr size_t kSlotAlignment = alignof(void*);

// The start of every page. A page is held once by each slot in use and once by the thread that cuts
// slots from it, so it goes when the last of them lets go, whichever thread that is.
struct PageHeader {
  std::atomic<size_t> Holds;
};

// While a page is being cut, it is held kAdvanceHolds times beyond the cutting thread's own hold, more
// than it has slots: a slot taken costs no atomic operation, and the holds not used up by slots go back
// in one step when the thread moves on. A slot freed meanwhile by any thread cannot bring the count to 0.
constexpr size_t kAdvanceHolds = kPageSize;

void Release(PageHeader* page, size_t holds = 1) noexcept {
  if (page->Holds.fetch_sub(holds, std::memory_order_acq_rel) != holds) return;
  page->~PageHeader();
  ::operator delete(static_cast<void*>(page), kPageAlignment);
}

PageHeader* PageOf(void* slot) {
  const auto address = reinterpret_cast<uintptr_t>(slot) & ~static_cast<uintptr_t>(kPageSize - 1);
  return reinterpret_cast<PageHeader*>(address);
}

// The page the calling thread cuts slots from.
class TCurrentPage {
 public:
  TCurrentPage() = default;
  TCurrentPage(const TCurrentPage&) = delete;
  TCurrentPage& operator=(const TCurrentPage&) = delete;
  ~TCurrentPage() { LetGo(); }

  void* Take(size_t size) {
    // Never empty, so that a slot never starts at its page's end, which is the next page's start.
    const size_t slot = size == 0 ? kSlotAlignment : (size + kSlotAlignment - 1) & ~(kSlotAlignment - 1);
    if (static_cast<size_t>(FEnd - FNext) < slot) StartPage();
    ++FSlotsTaken;
    void* taken = FNext;
    FNext += slot;
    return taken;
  }

 private:
  void StartPage() {
    void* memory = ::operator new(kPageSize, kPageAlignment);
    LetGo();
    FPage = new (memory) PageHeader{1 + kAdvanceHolds};
    FSlotsTaken = 0;
    static_assert(sizeof(PageHeader) % kSlotAlignment == 0);
    FNext = static_cast<char*>(memory) + sizeof(PageHeader);
    FEnd = static_cast<char*>(memory) + kPageSize;
  }
  // Gives back the holds no slot took, and the thread's own.
  void LetGo() noexcept {
    if (!FPage) return;
    Release(FPage, kAdvanceHolds - FSlotsTaken + 1);
    FPage = nullptr;
  }

  PageHeader* FPage = nullptr;
  char* FNext = nullptr;
  char* FEnd = nullptr;
  size_t FSlotsTaken = 0;
};

}  // namespace

void* AllocatePooled(size_t size) {
  if (size > kMaxPooledSize) return ::operator new(size);
  thread_local TCurrentPage current;
  return current.Take(size);
}

void FreePooled(void* slot, size_t size) noexcept {
  if (size > kMaxPooledSize)
    ::operator delete(slot);
  else
    Release(PageOf(slot));
}
#else
// Under the address sanitizer every node is an allocation of its own, so that a use after free is seen.
void* AllocatePooled(size_t size) {
  return ::operator new(size);
}

void FreePooled(void* slot, size_t) noexcept {
  ::operator delete(slot);
}
#endif

}  // namespace td
