// Work over a list of items spread across a few threads: each thread takes
// the next index until the list is done or the work says to stop.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <thread>
#include <vector>

namespace orvex {

// Calls work(i) for the indices 0..count-1 on at most `max_workers` threads
// (this one among them, never more than the machine's cores or the items)
// and returns once every thread has ended. work returns false to make its
// thread stop taking indices; the others stop at their next call too.
template <class Work>
void for_each_index_in_parallel(std::size_t count, std::size_t max_workers, Work&& work) {
  std::atomic<std::size_t> next{0};
  std::atomic<bool> stopped{false};
  auto run = [&] {
    while (!stopped.load(std::memory_order_relaxed)) {
      std::size_t index = next.fetch_add(1);
      if (index >= count) return;
      if (!work(index)) stopped.store(true, std::memory_order_relaxed);
    }
  };
  const std::size_t workers =
      std::min<std::size_t>({max_workers, static_cast<std::size_t>(std::max(1u, std::thread::hardware_concurrency())), count});
  std::vector<std::thread> threads;
  for (std::size_t i = 1; i < workers; ++i) threads.emplace_back(run);
  run();
  for (std::thread& thread : threads) thread.join();
}

}  // namespace orvex
