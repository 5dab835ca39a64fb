// Settings of the process heap for the long-running program.
#pragma once

namespace orvex::platform {

// Keeps memory freed at the top of the heap (up to 128 MiB) for the next
// allocations instead of handing it back to the system after every large
// free: a transcript read whole builds a tree of tens of megabytes and
// frees it soon after, and taking those pages back from the system costs a
// page fault per 4 KiB on the next read. Blocks under 32 MiB come from the
// heap (the largest size the allocator's own adaptive rule would reach).
void keep_freed_heap();

}  // namespace orvex::platform
