#include "trialdesk/platform/detail/SystemPages.h"

#include <windows.h>

#include <new>

namespace td::pages {

size_t PageSize() noexcept {
  static const size_t size = [] {
    SYSTEM_INFO info{};
    GetSystemInfo(&info);
    return static_cast<size_t>(info.dwPageSize);
  }();
  return size;
}

char* Map(size_t bytes) {
  void* const pages = VirtualAlloc(nullptr, bytes, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
  if (!pages) throw std::bad_alloc();
  return static_cast<char*>(pages);
}

void Unmap(char* pages, size_t /*bytes*/) noexcept {
  VirtualFree(pages, 0, MEM_RELEASE);
}

size_t ReleaseUnit(size_t /*bytes*/) noexcept {
  return PageSize();
}

// Decommitted pages cannot be read at all; the address range stays reserved until the mapping goes.
void Release(char* pages, size_t bytes) noexcept {
  VirtualFree(pages, bytes, MEM_DECOMMIT);
}

}  // namespace td::pages
