#include "trialdesk/platform/detail/SystemPages.h"

#include <sys/mman.h>
#include <unistd.h>

#include <new>

namespace td::pages {

size_t PageSize() noexcept {
  static const size_t size = static_cast<size_t>(::sysconf(_SC_PAGESIZE));
  return size;
}

char* Map(size_t bytes) {
  void* const pages =
      ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0);
  if (pages == MAP_FAILED) throw std::bad_alloc();
  return static_cast<char*>(pages);
}

void Unmap(char* pages, size_t bytes) noexcept {
  ::munmap(pages, bytes);
}

// Private anonymous pages given back read as zero if touched again.
void Release(char* pages, size_t bytes) noexcept {
  ::madvise(pages, bytes, MADV_DONTNEED);
}

}  // namespace td::pages
