// Replaces malloc, calloc, realloc, free and the aligned allocators by thin wrappers over the C
// library's own implementation (its __libc_* entry points) that keep a running total of the bytes in
// use and its peak. The benchmark program is single-threaded, so plain counters suffice.
#include "bench/AllocationCounter.h"

#include <malloc.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>

extern "C" {
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* block, size_t size);
void* __libc_memalign(size_t alignment, size_t size);
void* __libc_valloc(size_t size);
void* __libc_pvalloc(size_t size);
void __libc_free(void* block);
}

namespace {

// glibc keeps one size word in front of every block.
constexpr int64_t kBlockHeader = sizeof(size_t);

int64_t gInUse = 0;
int64_t gPeak = 0;

int64_t Footprint(void* block) {
  return block ? static_cast<int64_t>(malloc_usable_size(block)) + kBlockHeader : 0;
}

void* Taken(void* block) {
  gInUse += Footprint(block);
  gPeak = std::max(gPeak, gInUse);
  return block;
}

void Released(void* block) {
  gInUse -= Footprint(block);
}

}  // namespace

extern "C" {

void* malloc(size_t size) {
  return Taken(__libc_malloc(size));
}

void* calloc(size_t count, size_t size) {
  return Taken(__libc_calloc(count, size));
}

void* realloc(void* block, size_t size) {
  const int64_t before = Footprint(block);
  void* moved = __libc_realloc(block, size);
  if (!moved && size != 0) return nullptr;  // the old block is untouched
  gInUse -= before;
  return Taken(moved);
}

void free(void* block) {
  Released(block);
  __libc_free(block);
}

void* memalign(size_t alignment, size_t size) {
  return Taken(__libc_memalign(alignment, size));
}

void* aligned_alloc(size_t alignment, size_t size) {
  return Taken(__libc_memalign(alignment, size));
}

int posix_memalign(void** result, size_t alignment, size_t size) {
  if (alignment % sizeof(void*) != 0 || (alignment & (alignment - 1)) != 0) return EINVAL;
  void* block = __libc_memalign(alignment, size);
  if (!block) return ENOMEM;
  *result = Taken(block);
  return 0;
}

void* valloc(size_t size) {
  return Taken(__libc_valloc(size));
}

void* pvalloc(size_t size) {
  return Taken(__libc_pvalloc(size));
}

}  // extern "C"

namespace bench {

int64_t HeapBytesInUse() {
  return gInUse;
}

HeapPeak::HeapPeak() : FBaseline(gInUse) {
  gPeak = gInUse;
}

int64_t HeapPeak::Bytes() const {
  return gPeak - FBaseline;
}

}  // namespace bench
