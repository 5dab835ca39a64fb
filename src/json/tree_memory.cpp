#include "json/tree_memory.h"

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>

namespace orvex::json {

namespace {

constexpr std::size_t kBlock = 16 * 1024;
// Containers up to this size are carved from blocks; a block's unused tail
// is at most this much.
constexpr std::size_t kLargestCarved = kBlock / 4;
constexpr std::size_t kAlign = 16;  // as the heap's own (__STDCPP_DEFAULT_NEW_ALIGNMENT__)

// The head of a block, at its start (blocks are aligned to their size, so a
// container's block is found from its address). `live` counts the
// containers carved from the block and not yet freed, plus kUnfinished
// while a thread still carves from it: the carving thread counts its
// containers on its own and settles once, when it moves on.
struct alignas(64) BlockHead {
  std::atomic<std::int64_t> live;
};
constexpr std::int64_t kUnfinished = std::int64_t{1} << 40;
constexpr std::size_t kHead = sizeof(BlockHead);

std::atomic<std::size_t> g_blocks_held{0};

BlockHead* block_of(void* p) {
  return reinterpret_cast<BlockHead*>(reinterpret_cast<std::uintptr_t>(p) & ~(std::uintptr_t{kBlock} - 1));
}

void release(BlockHead* block, std::int64_t count) noexcept {
  if (block->live.fetch_sub(count, std::memory_order_acq_rel) == count) {
    block->~BlockHead();
    std::free(block);
    g_blocks_held.fetch_sub(1, std::memory_order_relaxed);
  }
}

// The block a thread carves from. Trivially destructible, so it can still be
// read after the thread's end has settled it (a container made while later
// thread-local objects are destroyed).
struct Carver {
  BlockHead* block = nullptr;
  char* next = nullptr;
  char* end = nullptr;
  std::int64_t carved = 0;
  bool ended = false;

  void settle() noexcept {
    if (block) release(block, kUnfinished - carved);
    block = nullptr;
    next = end = nullptr;
  }
  void start_block() {
    settle();
    void* memory = std::aligned_alloc(kBlock, kBlock);
    if (!memory) throw std::bad_alloc();
    g_blocks_held.fetch_add(1, std::memory_order_relaxed);
    block = new (memory) BlockHead{{kUnfinished}};
    next = static_cast<char*>(memory) + kHead;
    end = static_cast<char*>(memory) + kBlock;
    carved = 0;
  }
};
constinit thread_local Carver t_carver;

// Settles the thread's block when the thread ends; from then on each
// container the thread still makes gets a block of its own.
struct CarverEnd {
  ~CarverEnd() {
    t_carver.settle();
    t_carver.ended = true;
  }
};
void watch_thread_end() { thread_local CarverEnd end; }

}  // namespace

namespace detail {

void* tree_allocate(std::size_t bytes) {
  if (bytes > kLargestCarved) return ::operator new(bytes);
  // Rounded so that every container starts aligned; an empty one still
  // takes room, so that its address lies inside its block.
  bytes = bytes == 0 ? kAlign : (bytes + kAlign - 1) & ~(kAlign - 1);
  Carver& carver = t_carver;
  if (static_cast<std::size_t>(carver.end - carver.next) < bytes) {
    if (!carver.ended) watch_thread_end();  // once per thread; its guard is the flag
    carver.start_block();
  }
  void* p = carver.next;
  carver.next += bytes;
  ++carver.carved;
  if (carver.ended) carver.settle();
  return p;
}

void tree_free(void* p, std::size_t bytes) noexcept {
  if (bytes > kLargestCarved) return ::operator delete(p, bytes);
  release(block_of(p), 1);
}

}  // namespace detail

std::size_t tree_blocks_held() { return g_blocks_held.load(std::memory_order_relaxed); }

}  // namespace orvex::json
