#include "trialdesk/xml/detail/NodePool.h"

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>

#ifdef _WIN32
#include <malloc.h>
#endif

namespace td {

namespace {

// Under the address sanitizer every object is an allocation of its own, so that a use after free is
// seen; the pool's own tests keep the pool on (TD_POOL_ALWAYS), so that the sanitizer watches its pages.
#if defined(__SANITIZE_ADDRESS__)
#define TD_POOL_UNDER_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TD_POOL_UNDER_SANITIZER 1
#endif
#endif
#if defined(TD_POOL_UNDER_SANITIZER) && !defined(TD_POOL_ALWAYS)
constexpr bool kPoolOn = false;
#else
constexpr bool kPoolOn = true;
#endif

}  // namespace

constinit thread_local TPoolCursor tPoolCursor;

constinit thread_local TPoolReleaseCount tPoolReleaseCount;

namespace {

// The release batches open on the thread; only the outermost gives back what was counted.
constinit thread_local unsigned tOpenBatches = 0;

constexpr size_t kPageSize = kPoolPageSize;
// A page takes a little less than its alignment: the C library keeps a size word in front of every
// block, 16 bytes in all with glibc's alignment, so a page that ends that much before the next boundary
// lets the next page follow right after it. A page of the full size would leave a page-sized gap
// before the next, doubling the address range a tree spans, which shows in walks over large trees.
constexpr size_t kPageBytes = kPageSize - 16;

using PageHeader = TPoolPageHeader;

// While a page is being cut, it is held kAdvanceHolds times beyond the cutting thread's own hold, more
// than it has slots: a slot taken costs no atomic operation, and the holds not used up by slots go back
// in one step when the thread moves on. A slot freed meanwhile by any thread cannot bring the count to 0.
constexpr size_t kAdvanceHolds = kPageSize;

void* AllocatePage() {
#ifdef _WIN32
  void* memory = _aligned_malloc(kPageBytes, kPageSize);
  if (!memory) throw std::bad_alloc();
#else
  void* memory = nullptr;
  if (posix_memalign(&memory, kPageSize, kPageBytes) != 0) throw std::bad_alloc();
#endif
  return memory;
}

void FreePage(void* memory) noexcept {
#ifdef _WIN32
  _aligned_free(memory);
#else
  std::free(memory);
#endif
}

void Release(PageHeader* page, size_t holds = 1) noexcept {
  if (page->Holds.fetch_sub(holds, std::memory_order_acq_rel) != holds) return;
  page->~PageHeader();
  FreePage(page);
}

// Gives back the frees counted toward the current page.
void ReleaseCounted() noexcept {
  TPoolReleaseCount& counted = tPoolReleaseCount;
  if (counted.Page) Release(counted.Page, counted.Count);
  counted = {};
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
    void* memory = AllocatePage();
    LetGo();
    FPage = new (memory) PageHeader{1 + kAdvanceHolds, 0};
    static_assert(sizeof(PageHeader) % alignof(void*) == 0);
    tPoolCursor = {static_cast<char*>(memory) + sizeof(PageHeader), static_cast<char*>(memory) + kPageBytes,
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
  if (!kPoolOn) return ::operator new(size);
  thread_local TCurrentPage current;
  current.StartPage();
  return AllocatePooled(size);  // a fresh page has room for any pooled size
}

void FreePooledOutsideCount(void* slot, size_t size) noexcept {
  if (!kPoolOn || size > kMaxPooledSize) {
    ::operator delete(slot);
    return;
  }
  TPoolPageHeader* const page = PoolPageOf(slot);
  if (tOpenBatches == 0) {
    Release(page);
    return;
  }
  ReleaseCounted();
  tPoolReleaseCount = {page, 1};
}

TPoolReleaseBatch::TPoolReleaseBatch() noexcept {
  ++tOpenBatches;
}

TPoolReleaseBatch::~TPoolReleaseBatch() {
  if (--tOpenBatches == 0) ReleaseCounted();
}

}  // namespace td
