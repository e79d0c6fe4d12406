// Counts the heap bytes in use by replacing malloc and its relatives for the whole process, so that
// operator new (which calls malloc) and C libraries that call malloc directly are measured alike.
#pragma once

#include <cstdint>

namespace bench {

// Bytes in use right now: each live block's usable size plus malloc's per-block header.
int64_t HeapBytesInUse();

// The peak of heap use over a stretch of code, relative to the use when the stretch began.
class HeapPeak {
 public:
  HeapPeak();
  HeapPeak(const HeapPeak&) = delete;
  HeapPeak& operator=(const HeapPeak&) = delete;
  // The highest heap use since construction minus the use at construction.
  int64_t Bytes() const;

 private:
  int64_t FBaseline;
};

}  // namespace bench
