// A wake-up that one coroutine waits for and any thread gives. A wake-up
// given while nobody waits is kept (one at most), so the next wait returns
// at once; several before a wait count as one. The waiting and the waking
// meet on one strand of the shared runtime, so no wake-up is lost between
// a look and the start of a wait.
#pragma once

#include <asio/awaitable.hpp>
#include <asio/strand.hpp>

#include <chrono>
#include <memory>

#include "background_work/runtime.h"

namespace orvex::background_work {

class WakeSignal {
 public:
  using Executor = asio::strand<asio::io_context::executor_type>;

  // A signal on a new strand of the shared runtime (or of `runtime`).
  static std::shared_ptr<WakeSignal> make(Runtime& runtime = Runtime::shared());

  // Any thread.
  void wake();
  // Waits until woken or until `limit` passes; true when woken (the kept
  // wake-up is used up). Run on `executor()`.
  asio::awaitable<bool> wait_for(std::chrono::milliseconds limit);
  // The strand the waiter runs on.
  Executor executor() const;

  struct State;

 private:
  explicit WakeSignal(std::shared_ptr<State> state) : state_(std::move(state)) {}
  std::shared_ptr<State> state_;
};

}  // namespace orvex::background_work
