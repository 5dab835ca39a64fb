// The program's asynchronous runtime: an Asio io_context served by a few
// worker threads that run the command tasks and other long-lived coroutines,
// and, beside it, the blocking pool for work that waits (stores, files, git,
// child processes, HTTP). Blocking work never runs on an asynchronous worker.
//
//   auto& rt = orvex::background_work::Runtime::shared();
//   rt.spawn([]() -> asio::awaitable<void> { ...; co_return; });
#pragma once

#include <asio/awaitable.hpp>
#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>
#include <asio/post.hpp>
#include <asio/use_awaitable.hpp>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

#include "background_work/blocking_pool.h"

namespace orvex::background_work {

struct RuntimeOptions {
  unsigned workers = 0;  // 0: one per processor, at least 2, at most 8
  BlockingPoolOptions blocking{};
};

class Runtime {
 public:
  explicit Runtime(RuntimeOptions options = {});
  ~Runtime();
  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;

  asio::io_context& io_context() { return io_; }
  asio::io_context::executor_type executor() { return io_.get_executor(); }
  BlockingPool& blocking_pool() { return blocking_; }

  // Runs fn on a worker thread.
  void post(std::function<void()> fn) { asio::post(io_, std::move(fn)); }

  // Starts a coroutine on the workers without keeping a handle to it.
  void spawn(asio::awaitable<void> task) {
    asio::co_spawn(io_, std::move(task), asio::detached);
  }
  template <class F>
  void spawn(F&& coroutine_factory) {
    asio::co_spawn(io_, std::forward<F>(coroutine_factory), asio::detached);
  }

  // Cancels the blocking work that has not started (its awaiting tasks get
  // "task {n} was cancelled"), lets the workers deliver those answers, then
  // stops the workers and joins every thread. Idempotent.
  void shutdown();

  // The process-wide runtime, started on first use; the program shuts it
  // down on exit.
  static Runtime& shared();
  // The runtime whose asynchronous worker runs the calling thread, or null.
  static Runtime* current();
  // The runtime of the calling worker, else the shared one.
  static Runtime& current_or_shared();
  // True on an asynchronous worker of any runtime.
  static bool on_async_worker() { return current() != nullptr; }
  // True on one of this runtime's workers.
  bool on_worker() const { return current() == this; }

 private:
  asio::io_context io_;
  asio::executor_work_guard<asio::io_context::executor_type> guard_;
  BlockingPool blocking_;
  std::vector<std::thread> workers_;
  std::atomic<bool> stopped_{false};
};

}  // namespace orvex::background_work
