// Memory in whole pages from the system, for TPageBytes.
#pragma once

#include <cstddef>

namespace td::pages {

// The system's page size.
size_t PageSize() noexcept;
// Fresh zero-filled read-write pages of `bytes` (a multiple of the page size); raises std::bad_alloc.
char* Map(size_t bytes);
void Unmap(char* pages, size_t bytes) noexcept;
// Gives pages inside a mapping back to the system while the mapping stays.
void Release(char* pages, size_t bytes) noexcept;
// The unit a mapping of `bytes` is best given back in: a multiple of the page size, and the mapping's
// start is aligned to it.
size_t ReleaseUnit(size_t bytes) noexcept;

}  // namespace td::pages
