#include "xml/NodePool.h"

#include <atomic>
#include <cstdint>
#include <new>

namespace td {

#ifndef TD_POOL_DISABLED
constinit thread_local TPoolCursor tPoolCursor;

namespace {

// Pages are aligned to their size, so that a slot's page is found from the slot's address alone.
constexpr size_t kPageSize = 32 * 1024;
constexpr std::align_val_t kPageAlignment{kPageSize};

using PageHeader = TPoolPageHeader;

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

// The page the calling thread cuts slots from (its cursor tells how far), held until the thread moves
// on to another page or ends.
class TCurrentPage {
 public:
  TCurrentPage() = default;
  TCurrentPage(const TCurrentPage&) = delete;
  TCurrentPage& operator=(const TCurrentPage&) = delete;
  ~TCurrentPage() { LetGo(); }

  void StartPage() {
    void* memory = ::operator new(kPageSize, kPageAlignment);
    LetGo();
    FPage = new (memory) PageHeader{1 + kAdvanceHolds, 0};
    static_assert(sizeof(PageHeader) % alignof(void*) == 0);
    tPoolCursor = {static_cast<char*>(memory) + sizeof(PageHeader), static_cast<char*>(memory) + kPageSize,
                   FPage};
  }

 private:
  // Gives back the holds no slot took, and the thread's own. Only the page is read: at a thread's end
  // its other thread-local variables may be gone already.
  void LetGo() noexcept {
    if (!FPage) return;
    Release(FPage, kAdvanceHolds - FPage->SlotsTaken + 1);
    FPage = nullptr;
  }

  PageHeader* FPage = nullptr;
};

}  // namespace

void* AllocatePooledFromNewPage(size_t size) {
  thread_local TCurrentPage current;
  current.StartPage();
  return AllocatePooled(size);  // a fresh page has room for any pooled size
}

void FreePooled(void* slot, size_t size) noexcept {
  if (size > kMaxPooledSize)
    ::operator delete(slot);
  else
    Release(PageOf(slot));
}
#else
void FreePooled(void* slot, size_t) noexcept {
  ::operator delete(slot);
}
#endif

}  // namespace td
