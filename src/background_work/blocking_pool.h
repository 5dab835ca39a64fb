// The blocking pool: threads that run work which may wait on a disk, a
// process or the network, kept apart from the asynchronous workers. Threads
// are started on demand (an idle one is reused first) up to a limit, and leave
// after a while without work.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "common/unique_function.h"

namespace orvex::background_work {

struct BlockingPoolOptions {
  std::size_t max_threads = 512;
  std::chrono::milliseconds keep_alive{10'000};
};

class BlockingPool {
 public:
  // Called on a blocking worker with the task's number.
  using Run = UniqueFunction<void(std::uint64_t id)>;
  // Called instead of Run when the task never gets to run (the pool shut down
  // first, or no thread could be started), with the task's number and the text
  // that describes why.
  using Abort = UniqueFunction<void(std::uint64_t id, std::string text)>;

  explicit BlockingPool(BlockingPoolOptions options = {});
  ~BlockingPool();
  BlockingPool(const BlockingPool&) = delete;
  BlockingPool& operator=(const BlockingPool&) = delete;

  // Queues one task; exactly one of `run` and `abort` is called, once.
  // Returns the task's number.
  std::uint64_t submit(Run run, Abort abort);

  // Cancels the tasks that have not started ("task {n} was cancelled"), waits
  // for the running ones to end and refuses later submissions the same way.
  void shutdown();

  // True on a thread of any blocking pool.
  static bool on_blocking_worker();

  std::size_t thread_count() const;

 private:
  struct Task {
    std::uint64_t id;
    Run run;
    Abort abort;
  };
  void worker_loop();
  void reap_exited_locked();

  BlockingPoolOptions options_;
  mutable std::mutex mutex_;
  std::condition_variable work_ready_;
  std::deque<Task> queue_;
  std::vector<std::thread> workers_;
  std::vector<std::thread::id> exited_;
  std::size_t threads_ = 0;
  std::size_t idle_ = 0;
  bool stopping_ = false;
};

// The text of a task that never ran because the runtime shut down.
std::string cancelled_text(std::uint64_t id);

}  // namespace orvex::background_work
