#include "trialdesk/platform/detail/SystemPages.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <new>

namespace td::pages {

size_t PageSize() noexcept {
  static const size_t size = static_cast<size_t>(::sysconf(_SC_PAGESIZE));
  return size;
}

namespace {

// The size of the system's transparent huge pages; 0 where it has none.
size_t HugePageSize() noexcept {
  static const size_t size = [] {
    std::ifstream in("/sys/kernel/mm/transparent_hugepage/hpage_pmd_size");
    size_t bytes = 0;
    return in >> bytes && bytes % PageSize() == 0 ? bytes : 0;
  }();
  return size;
}

// Large mappings take huge pages: filling them faults once per huge page instead of once per page, and
// giving back or unmapping a huge page is one step.
bool TakesHugePages(size_t bytes) noexcept {
  const size_t huge = HugePageSize();
  return huge != 0 && bytes >= 2 * huge;
}

char* MapSmallPages(size_t bytes) {
  // Populated at once: the reader fills every page anyway, and one call faults them in faster.
  void* const pages =
      ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0);
  if (pages == MAP_FAILED) throw std::bad_alloc();
  return static_cast<char*>(pages);
}

// A mapping aligned to a huge page, cut from one a huge page larger.
char* MapHugePages(size_t bytes) {
  const size_t huge = HugePageSize();
  void* const reserved =
      ::mmap(nullptr, bytes + huge, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (reserved == MAP_FAILED) throw std::bad_alloc();
  char* const start = static_cast<char*>(reserved);
  const size_t lead = (huge - reinterpret_cast<uintptr_t>(start) % huge) % huge;
  if (lead != 0) ::munmap(start, lead);
  if (lead != huge) ::munmap(start + lead + bytes, huge - lead);
  ::madvise(start + lead, bytes, MADV_HUGEPAGE);  // advice: without it the mapping keeps small pages
  return start + lead;
}

}  // namespace

char* Map(size_t bytes) {
  return TakesHugePages(bytes) ? MapHugePages(bytes) : MapSmallPages(bytes);
}

size_t ReleaseUnit(size_t bytes) noexcept {
  return TakesHugePages(bytes) ? HugePageSize() : PageSize();
}

void Unmap(char* pages, size_t bytes) noexcept {
  ::munmap(pages, bytes);
}

// Private anonymous pages given back read as zero if touched again.
void Release(char* pages, size_t bytes) noexcept {
  ::madvise(pages, bytes, MADV_DONTNEED);
}

}  // namespace td::pages
