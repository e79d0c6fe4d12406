#include "bench/SteadyHeap.h"

#include <malloc.h>

#include <limits>

namespace bench {

void KeepFreedMemory() {
  mallopt(M_MMAP_MAX, 0);
  mallopt(M_TRIM_THRESHOLD, std::numeric_limits<int>::max());
}

}  // namespace bench
