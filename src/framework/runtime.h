// The asynchronous runtime: one Asio io_context driven by a fixed set of
// worker threads. Command tasks and long-lived tasks run here as C++20
// coroutines (asio::co_spawn) or plain posted handlers. Blocking work does not
// belong here.
#pragma once

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>
#include <asio/post.hpp>

#include <cstddef>
#include <functional>
#include <optional>
#include <thread>
#include <vector>

namespace orvex::framework {

class AsyncRuntime {
 public:
  // Starts `workers` threads (at least one) named "orvex-rt-{n}".
  explicit AsyncRuntime(std::size_t workers);
  ~AsyncRuntime();
  AsyncRuntime(const AsyncRuntime&) = delete;
  AsyncRuntime& operator=(const AsyncRuntime&) = delete;

  asio::io_context& context() { return io_; }
  asio::io_context::executor_type executor() { return io_.get_executor(); }

  // Runs fn on a worker thread.
  void post(std::function<void()> fn) { asio::post(io_, std::move(fn)); }

  // Starts a coroutine on the workers; its result and exceptions are dropped.
  template <class Awaitable>
  void spawn(Awaitable&& task) {
    asio::co_spawn(io_, std::forward<Awaitable>(task), asio::detached);
  }

  std::size_t worker_count() const { return threads_.size(); }

  // True on one of this runtime's worker threads.
  bool on_worker() const;

  // Stops the workers and joins them; idempotent. Pending handlers are dropped.
  void shutdown();

 private:
  asio::io_context io_;
  std::optional<asio::executor_work_guard<asio::io_context::executor_type>> guard_;
  std::vector<std::thread> threads_;
};

}  // namespace orvex::framework
