// Awaiting work that runs on the main thread, where every webview lives,
// without holding a worker while it runs.
#pragma once

#include <asio/associated_executor.hpp>
#include <asio/async_result.hpp>
#include <asio/post.hpp>
#include <asio/steady_timer.hpp>
#include <asio/use_awaitable.hpp>

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include "common/result.h"
#include "framework/app.h"
#include "json/value.h"

namespace orvex::browser_view {

using MainAnswer = Result<json::Value>;

// The answer channel handed to main-thread work: call it once, from any
// thread. Dropping every copy unanswered counts as the page having closed.
using MainReply = std::function<void(MainAnswer)>;

inline constexpr const char* kPageClosed = "The page closed before answering";
inline constexpr const char* kPageTooSlow = "The page took too long to answer";
inline constexpr const char* kLoopGone = "the event loop has ended";

namespace detail {

struct MainCallState {
  std::mutex mutex;
  std::function<void(MainAnswer)> finish;  // empty once answered

  void complete(MainAnswer answer) {
    std::function<void(MainAnswer)> f;
    {
      std::lock_guard lock(mutex);
      f = std::move(finish);
      finish = nullptr;
    }
    if (f) f(std::move(answer));
  }
};

struct ReplyGuard {
  explicit ReplyGuard(std::shared_ptr<MainCallState> s) : state(std::move(s)) {}
  ReplyGuard(const ReplyGuard&) = delete;
  ReplyGuard& operator=(const ReplyGuard&) = delete;
  ~ReplyGuard() { state->complete(make_error(kPageClosed)); }
  std::shared_ptr<MainCallState> state;
};

}  // namespace detail

// Runs `start` on the main thread with a reply channel and awaits the first
// answer; with a bound, kPageTooSlow once it has passed (a later answer is
// dropped). A main loop that has ended answers kLoopGone at once.
inline asio::awaitable<MainAnswer> call_on_main(framework::App& app, std::function<void(MainReply)> start,
                                                std::optional<std::chrono::milliseconds> bound = std::nullopt) {
  return asio::async_initiate<const asio::use_awaitable_t<>&, void(MainAnswer)>(
      [&app, bound](auto handler, std::function<void(MainReply)> work) {
        auto executor = asio::get_associated_executor(handler);
        auto held = std::make_shared<decltype(handler)>(std::move(handler));
        auto state = std::make_shared<detail::MainCallState>();
        state->finish = [executor, held](MainAnswer answer) {
          asio::post(executor, [held, answer = std::move(answer)]() mutable { (*held)(std::move(answer)); });
        };
        if (bound) {
          // The timer is never cancelled from the main thread: it runs out
          // on its own executor and finds the call answered, or answers it.
          auto timer = std::make_shared<asio::steady_timer>(executor, *bound);
          timer->async_wait([timer, weak = std::weak_ptr(state)](const std::error_code& ec) {
            if (ec) return;
            if (auto s = weak.lock()) s->complete(make_error(kPageTooSlow));
          });
        }
        auto guard = std::make_shared<detail::ReplyGuard>(state);
        MainReply reply = [guard](MainAnswer answer) { guard->state->complete(std::move(answer)); };
        if (!app.post_to_main([work = std::move(work), reply]() mutable { work(std::move(reply)); }))
          state->complete(make_error(kLoopGone));
      },
      asio::use_awaitable, std::move(start));
}

// The same for main-thread work that answers at once.
// Not a coroutine itself: the work is moved into the call before anything
// is awaited.
template <class F>
asio::awaitable<MainAnswer> on_main(framework::App& app, F fn) {
  auto shared = std::make_shared<F>(std::move(fn));
  return call_on_main(app, [shared](MainReply reply) { reply((*shared)()); });
}

}  // namespace orvex::browser_view
