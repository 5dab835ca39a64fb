// Storage of the value tree's arrays and objects.
//
// A transcript read whole is a tree of a few hundred thousand small arrays
// and objects, freed whole soon after; taking each from the C library's heap
// and giving each back alone (the heap merges every freed block with its
// free neighbours) costs about a fifth of the read. Small containers are
// instead carved in turn out of 16 KiB blocks that each thread takes from the
// heap as it needs them; a block goes back to the heap when the last
// container carved from it is freed, by whichever thread. Larger containers
// come from the heap directly.
#pragma once

#include <cstddef>

namespace orvex::json {

namespace detail {
// Room for `bytes`, 16-byte aligned; freed with the same `bytes`.
void* tree_allocate(std::size_t bytes);
void tree_free(void* p, std::size_t bytes) noexcept;
}  // namespace detail

// How many blocks are held for small containers now, over all threads
// (each thread keeps the one it carves from).
std::size_t tree_blocks_held();

// The allocator of the tree's containers; all instances are interchangeable.
template <class T>
struct TreeAllocator {
  using value_type = T;
  TreeAllocator() noexcept = default;
  template <class U>
  TreeAllocator(const TreeAllocator<U>&) noexcept {}
  T* allocate(std::size_t n) {
    static_assert(alignof(T) <= 16, "the tree's room is 16-byte aligned");
    return static_cast<T*>(detail::tree_allocate(n * sizeof(T)));
  }
  void deallocate(T* p, std::size_t n) noexcept { detail::tree_free(p, n * sizeof(T)); }
  template <class U>
  friend bool operator==(TreeAllocator, TreeAllocator<U>) noexcept {
    return true;
  }
};

}  // namespace orvex::json
