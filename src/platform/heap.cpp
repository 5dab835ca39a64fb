#include "platform/heap.h"

#include <malloc.h>

namespace orvex::platform {

void keep_freed_heap() {
  constexpr int kMiB = 1024 * 1024;
  // Setting either value ends the allocator's adaptive rule, so both are set.
  mallopt(M_MMAP_THRESHOLD, 32 * kMiB);
  mallopt(M_TRIM_THRESHOLD, 128 * kMiB);
}

}  // namespace orvex::platform
