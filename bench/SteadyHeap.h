// The same allocator behaviour for every library a benchmark compares.
#pragma once

namespace bench {

// Makes the C library keep freed memory and serve large blocks from its heap as well, so that no
// library's timing depends on whether the benchmark before it left pages mapped: by default the
// threshold for mapping a block of its own moves with the frees the process has seen.
void KeepFreedMemory();

}  // namespace bench
