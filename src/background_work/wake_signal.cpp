/*
 * Lets one coroutine sleep on a timer that a wake-up cuts short. wake posts to the strand and
 * wait_for spawns its wait there, so the flags in State need no mutex. A wake-up sets woken and
 * cancels the timer if a wait is under way; the wait then takes the flag and clears it.
 */
#include "background_work/wake_signal.h"

#include <asio/co_spawn.hpp>
#include <asio/post.hpp>
#include <asio/redirect_error.hpp>
#include <asio/steady_timer.hpp>
#include <asio/use_awaitable.hpp>

#include <utility>

namespace orvex::background_work {

struct WakeSignal::State {
  explicit State(Executor ex) : strand(ex), timer(ex) {}
  Executor strand;
  asio::steady_timer timer;  // strand only
  bool woken = false;        // strand only
  bool waiting = false;      // strand only
};

std::shared_ptr<WakeSignal> WakeSignal::make(Runtime& runtime) {
  auto state = std::make_shared<State>(asio::make_strand(runtime.io_context()));
  return std::shared_ptr<WakeSignal>(new WakeSignal(std::move(state)));
}

void WakeSignal::wake() {
  // The handler holds its own reference to the state, so it may run after the signal is gone.
  asio::post(state_->strand, [state = state_] {
    state->woken = true;
    if (state->waiting) state->timer.cancel();
  });
}

namespace {

// Runs on the signal's strand, where the wake-ups land.
asio::awaitable<bool> wait_on_strand(std::shared_ptr<WakeSignal::State> state, std::chrono::milliseconds limit);

}  // namespace

asio::awaitable<bool> WakeSignal::wait_for(std::chrono::milliseconds limit) {
  co_return co_await asio::co_spawn(state_->strand, wait_on_strand(state_, limit), asio::use_awaitable);
}

namespace {

asio::awaitable<bool> wait_on_strand(std::shared_ptr<WakeSignal::State> state, std::chrono::milliseconds limit) {
  if (!state->woken) {
    state->timer.expires_after(limit);
    state->waiting = true;
    asio::error_code ec;
    co_await state->timer.async_wait(asio::redirect_error(asio::use_awaitable, ec));
    state->waiting = false;
  }
  // The flag decides, not the timer's error: a wake-up that lands just as the limit passes still
  // gives true, and the exchange uses it up.
  co_return std::exchange(state->woken, false);
}

}  // namespace

WakeSignal::Executor WakeSignal::executor() const { return state_->strand; }

}  // namespace orvex::background_work
