// Moving blocking work off the asynchronous workers.
//
// A piece of work is a one-shot callable with no arguments that owns what it
// uses (move the decoded arguments in, never borrow from the awaiting task)
// and returns a Result<T> (a plain T is taken as a success). Await one of the
// two runners from a coroutine running on the runtime:
//
//   asio::awaitable<Result<std::string>> read_head(std::string cwd) {
//     co_return co_await background_work::run_blocking_work(
//         [cwd = std::move(cwd)]() -> Result<std::string> { return git_head(cwd); });
//   }
//
//   // At most 4 of these run at once in the whole process, first come first
//   // served; waiting for a permit holds no thread.
//   co_await background_work::run_git_read_work([cwd]() { return git_history(cwd); });
//
// The work's own error comes back unchanged. When the work throws, the result
// is the error "task {n} panicked with message \"{what}\"" (or "task {n}
// panicked" for a non-text exception); when the runtime shuts down before the
// work starts, "task {n} was cancelled". The pool stays usable either way.
#pragma once

#include <asio/associated_executor.hpp>
#include <asio/async_result.hpp>
#include <asio/awaitable.hpp>
#include <asio/post.hpp>
#include <asio/use_awaitable.hpp>

#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "background_work/blocking_pool.h"
#include "background_work/git_read_gate.h"
#include "background_work/runtime.h"
#include "common/result.h"

namespace orvex::background_work {

// "task {n} panicked with message \"...\"" / "task {n} panicked" for the
// exception being handled (call inside a catch block or with its pointer).
std::string panic_text(std::uint64_t id, std::exception_ptr error);
// The message in double quotes with quotes, backslashes and control
// characters escaped.
std::string quote_panic_message(std::string_view message);

namespace detail {

template <class T>
struct IsResult : std::false_type {};
template <class T>
struct IsResult<Result<T>> : std::true_type {};

template <class F>
using RawResult = std::invoke_result_t<std::decay_t<F>&>;

template <class F>
using WorkResult = std::conditional_t<IsResult<RawResult<F>>::value, RawResult<F>,
                                      std::conditional_t<std::is_void_v<RawResult<F>>, Status,
                                                         Result<RawResult<F>>>>;

template <class R, class F>
R invoke_work(F& work) {
  if constexpr (std::is_void_v<RawResult<F>>) {
    work();
    return R{};
  } else {
    return R(work());
  }
}

template <class R, class F, class Handler>
void submit(BlockingPool& pool, F work, Handler handler) {
  struct State {
    std::optional<F> work;
    std::optional<Handler> handler;
    void complete(R result) {
      Handler h = std::move(*handler);
      handler.reset();
      auto executor = asio::get_associated_executor(h);
      asio::post(executor, [h = std::move(h), r = std::move(result)]() mutable {
        std::move(h)(std::move(r));
      });
    }
  };
  auto state = std::make_shared<State>();
  state->work.emplace(std::move(work));
  state->handler.emplace(std::move(handler));
  pool.submit(
      [state](std::uint64_t id) {
        std::optional<R> result;
        {
          // The work and what it owns (a permit, the arguments) are dropped
          // here, before the result travels back.
          F local = std::move(*state->work);
          state->work.reset();
          try {
            result.emplace(invoke_work<R>(local));
          } catch (...) {
            result.emplace(Error{panic_text(id, std::current_exception())});
          }
        }
        state->complete(std::move(*result));
      },
      [state](std::uint64_t, std::string text) {
        state->work.reset();
        state->complete(R(Error{std::move(text)}));
      });
}

}  // namespace detail

// Runs the work on the blocking pool of `runtime` and awaits its result.
template <class F>
asio::awaitable<detail::WorkResult<F>> run_blocking_work_on(Runtime& runtime, F work) {
  using R = detail::WorkResult<F>;
  return asio::async_initiate<const asio::use_awaitable_t<>&, void(R)>(
      [&runtime](auto handler, F w) {
        detail::submit<R>(runtime.blocking_pool(), std::move(w), std::move(handler));
      },
      asio::use_awaitable, std::move(work));
}

// The plain runner: the blocking pool of the runtime whose worker awaits
// (the shared runtime when awaited elsewhere).
template <class F>
asio::awaitable<detail::WorkResult<F>> run_blocking_work(F work) {
  return run_blocking_work_on(Runtime::current_or_shared(), std::move(work));
}

// The same behind `gate`: the work starts only once it holds a permit, which
// it gives back as soon as it ends (value, error or exception).
template <class F>
asio::awaitable<detail::WorkResult<F>> run_gated_work(std::shared_ptr<FairSemaphore> gate, F work) {
  using R = detail::WorkResult<F>;
  Runtime& runtime = Runtime::current_or_shared();
  std::optional<Permit> permit = co_await gate->acquire();
  if (!permit) co_return R(Error{"semaphore closed"});
  // Built as its own statement: the permit must leave this frame for the work.
  auto gated = [p = std::move(*permit), w = std::move(work)]() mutable -> R {
    Permit held = std::move(p);
    return detail::invoke_work<R>(w);
  };
  permit.reset();
  co_return co_await run_blocking_work_on(runtime, std::move(gated));
}

// The git-read runner: behind the process-wide `git_read_gate` of 4 permits.
template <class F>
asio::awaitable<detail::WorkResult<F>> run_git_read_work(F work) {
  return run_gated_work(git_read_gate(), std::move(work));
}

}  // namespace orvex::background_work
