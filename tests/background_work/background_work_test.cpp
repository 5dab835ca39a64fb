/*
 * Checks that work handed from a coroutine to the blocking threads brings back its value, error or
 * exception text, leaves the async workers free, and is cancelled when shutdown comes before its
 * start. Each test spawns coroutines through a helper that turns their end into a std::future, and
 * the test thread waits on that with a time limit. Latches hold work in place while the test looks
 * at counters and queues. The git read tests share one gate that outlives each runtime, so every
 * permit has to be back before the next test counts them.
 */
#include "background_work/background_work.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <regex>
#include <stdexcept>
#include <thread>
#include <vector>

namespace orvex::background_work {
namespace {

using namespace std::chrono_literals;

// Runs the coroutine function on the runtime's workers; the future gets its
// result. The function object stays alive until its coroutine has ended.
template <class F>
auto start(Runtime& rt, F make_task) {
  using T = typename std::invoke_result_t<F&>::value_type;
  // Shared by this function and the spawned lambda: a promise cannot be copied, and the coroutine
  // still needs it after start has returned.
  auto promise = std::make_shared<std::promise<T>>();
  std::future<T> f = promise->get_future();
  // `mutable` lets make_task be called as a non-const object, which matches the F& used above to
  // work out the result type.
  rt.spawn([promise, make_task = std::move(make_task)]() mutable -> asio::awaitable<void> {
    promise->set_value(co_await make_task());
  });
  return f;
}

// Blocks the calling thread until the coroutine has ended, so it belongs on the test thread and
// not inside a task.
template <class F>
auto await_on(Runtime& rt, F make_task) {
  auto f = start(rt, std::move(make_task));
  // On a timeout there is no value to return, and the coroutine may still hold references to the
  // caller's locals, so the process is ended instead of unwinding.
  if (f.wait_for(20s) != std::future_status::ready) {
    ADD_FAILURE() << "task did not finish";
    std::abort();
  }
  return f.get();
}

// A gate the test opens by hand.
class Latch {
 public:
  // The gate stays open, so opening it again changes nothing and later waiters pass straight
  // through.
  void open() {
    std::lock_guard l(m_);
    open_ = true;
    cv_.notify_all();
  }
  void wait() {
    std::unique_lock l(m_);
    // The predicate covers both a gate opened before the wait began and a wakeup without cause.
    cv_.wait(l, [&] { return open_; });
  }

 private:
  std::mutex m_;
  std::condition_variable cv_;
  bool open_ = false;
};

// Polls for about ten seconds, 2000 times 5 ms, on the calling thread. The predicate must itself
// lock whatever the workers write.
template <class Pred>
bool eventually(Pred pred) {
  for (int i = 0; i < 2000; ++i) {
    if (pred()) return true;
    std::this_thread::sleep_for(5ms);
  }
  // One last look, for a change that came during the final sleep.
  return pred();
}

TEST(BackgroundWork, ValuesAndErrorsComeBackUnchangedFromABlockingWorker) {
  Runtime rt;
  auto result = await_on(rt, []() -> asio::awaitable<Result<std::string>> {
    // EXPECT and not ASSERT inside coroutines and work that return a value, because ASSERT
    // contains a plain `return;`, which does not compile there.
    EXPECT_TRUE(Runtime::on_async_worker());
    co_return co_await run_blocking_work([]() -> Result<std::string> {
      EXPECT_FALSE(Runtime::on_async_worker());
      EXPECT_TRUE(BlockingPool::on_blocking_worker());
      return std::string("done");
    });
  });
  ASSERT_TRUE(result.ok());
  EXPECT_EQ(result.value(), "done");

  auto failed = await_on(rt, []() -> asio::awaitable<Result<int>> {
    // An error the work returns comes back word for word, without the task number that a thrown
    // one gets.
    co_return co_await run_blocking_work([]() -> Result<int> { return make_error("Invalid task id"); });
  });
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error(), "Invalid task id");

  // A plain value and a void work are successes.
  auto plain = await_on(rt, []() -> asio::awaitable<Result<int>> {
    co_return co_await run_blocking_work([] { return 7; });
  });
  EXPECT_EQ(plain.value(), 7);
  auto nothing = await_on(rt, []() -> asio::awaitable<Status> {
    co_return co_await run_blocking_work([] {});
  });
  EXPECT_TRUE(nothing.ok());
}

TEST(BackgroundWork, AThrowingWorkBecomesThePanicTextAndThePoolGoesOn) {
  Runtime rt;
  auto with_message = await_on(rt, []() -> asio::awaitable<Result<int>> {
    co_return co_await run_blocking_work(
        []() -> Result<int> { throw std::runtime_error("bad \"row\"\n\\x"); });
  });
  ASSERT_FALSE(with_message.ok());
  // The number differs from run to run, so only its digits are matched. The quotes, the newline
  // and the backslash of the message come back escaped, and the pattern doubles each backslash
  // once more.
  EXPECT_TRUE(std::regex_match(with_message.error(),
                               std::regex(R"(task \d+ panicked with message "bad \\"row\\"\\n\\\\x")")))
      << with_message.error();

  auto without_message = await_on(rt, []() -> asio::awaitable<Result<int>> {
    // An int is not a std::exception and has no text to report, so the message ends after
    // "panicked".
    co_return co_await run_blocking_work([]() -> Result<int> { throw 42; });
  });
  ASSERT_FALSE(without_message.ok());
  EXPECT_TRUE(std::regex_match(without_message.error(), std::regex(R"(task \d+ panicked)")))
      << without_message.error();

  // The same runtime as above, so this shows that two exceptions have not stopped the pool from
  // serving work.
  auto next = await_on(rt, []() -> asio::awaitable<Result<int>> {
    co_return co_await run_blocking_work([] { return 1; });
  });
  EXPECT_EQ(next.value(), 1);
}

TEST(BackgroundWork, PanicMessagesAreQuotedAndEscaped) {
  struct Case {
    std::string in, out;
  };
  // Control characters without a short escape are written as their code point in hex, while
  // printable text outside ASCII passes unchanged. The nul case states its length, 4, because a
  // string made from the bare literal would end before the nul.
  const std::vector<Case> cases = {
      {"plain", "\"plain\""},
      {"a\"b", "\"a\\\"b\""},
      {"back\\slash", "\"back\\\\slash\""},
      {"tab\tcr\rnl\n", "\"tab\\tcr\\rnl\\n\""},
      {std::string("nul\0", 4), "\"nul\\0\""},
      {"\x1b[0m", "\"\\u{1b}[0m\""},
      {"\x7f", "\"\\u{7f}\""},
      {"\xc2\x85", "\"\\u{85}\""},
      {"caf\xc3\xa9 \xe2\x80\xa6", "\"caf\xc3\xa9 \xe2\x80\xa6\""},
  };
  for (const Case& c : cases) EXPECT_EQ(quote_panic_message(c.in), c.out) << c.in;
}

TEST(BackgroundWork, BlockingWorkDoesNotHoldTheAsyncWorkers) {
  // One async worker; a blocking work that waits must not stop another task
  // from running on that worker meanwhile.
  Runtime rt(RuntimeOptions{.workers = 1});
  Latch latch;
  auto slow = start(
      rt,
      [&]() -> asio::awaitable<Result<int>> {
        co_return co_await run_blocking_work([&] {
          latch.wait();
          return 1;
        });
      });
  // There is only one async worker, so this can finish only if the waiting work does not occupy
  // it.
  auto quick = start(rt, []() -> asio::awaitable<int> { co_return 2; });
  ASSERT_EQ(quick.wait_for(10s), std::future_status::ready);
  EXPECT_EQ(quick.get(), 2);
  latch.open();
  ASSERT_EQ(slow.wait_for(10s), std::future_status::ready);
  EXPECT_EQ(slow.get().value(), 1);
}

TEST(BackgroundWork, ShutdownCancelsWorkThatHasNotStarted) {
  // With a single blocking thread the first work occupies the pool, and the second has to stay in
  // the queue.
  auto rt = std::make_unique<Runtime>(RuntimeOptions{.workers = 2, .blocking = {.max_threads = 1}});
  Latch release_first;
  std::atomic<bool> first_started{false};
  auto first = start(
      *rt,
      [&]() -> asio::awaitable<Result<int>> {
        co_return co_await run_blocking_work([&] {
          first_started = true;
          release_first.wait();
          return 1;
        });
      });
  // Without this wait the shutdown could come before the first work has started and cancel that
  // one too.
  ASSERT_TRUE(eventually([&] { return first_started.load(); }));
  std::atomic<bool> second_ran{false};
  auto second = start(
      *rt,
      [&]() -> asio::awaitable<Result<int>> {
        co_return co_await run_blocking_work([&] {
          second_ran = true;
          return 2;
        });
      });
  // Runs on its own thread because shutdown lets running work finish, and that work waits for a
  // latch which this thread opens further down.
  std::thread stopper([&] { rt->shutdown(); });
  // The queued work is answered while the first still holds the thread, so cancelling does not
  // wait for running work.
  ASSERT_EQ(second.wait_for(10s), std::future_status::ready);
  auto cancelled = second.get();
  ASSERT_FALSE(cancelled.ok());
  EXPECT_TRUE(std::regex_match(cancelled.error(), std::regex(R"(task \d+ was cancelled)")))
      << cancelled.error();
  release_first.open();
  stopper.join();
  // Checked after the join: the thread that became free must not have picked up the cancelled
  // work.
  EXPECT_FALSE(second_ran.load());
  // The running work was let finish.
  ASSERT_EQ(first.wait_for(1s), std::future_status::ready);
  EXPECT_EQ(first.get().value(), 1);
}

TEST(GitReadGate, FourRunAtOnceAndLaterCallersWaitInOrder) {
  Runtime rt;
  auto gate = git_read_gate();
  // Both calls give the same gate, so the count below holds only when earlier users have returned
  // their permits.
  ASSERT_EQ(gate.get(), git_read_gate().get());
  ASSERT_EQ(gate->available(), kGitReadPermits);

  std::mutex m;
  std::vector<int> started;
  std::atomic<int> running{0};
  std::atomic<int> peak{0};
  std::vector<std::unique_ptr<Latch>> latches;
  // Held by pointer because a latch contains a mutex and cannot be moved when the vector grows.
  for (int i = 0; i < 7; ++i) latches.push_back(std::make_unique<Latch>());
  std::vector<std::future<Result<int>>> done;
  for (int i = 0; i < 7; ++i) {
    done.push_back(start(
        rt,
        [&, i]() -> asio::awaitable<Result<int>> {
          co_return co_await run_git_read_work([&, i] {
            EXPECT_TRUE(BlockingPool::on_blocking_worker());
            {
              std::lock_guard l(m);
              started.push_back(i);
            }
            int now = ++running;
            int p = peak.load();
            // Raises the peak to `now` if it is higher. A failed exchange loads the current peak
            // into `p`, so the loop ends as soon as another thread has stored a value at least as
            // high.
            while (now > p && !peak.compare_exchange_weak(p, now)) {
            }
            latches[i]->wait();
            // Counted down before the permit goes back, so a handover cannot make the peak look
            // like five.
            --running;
            return i;
          });
        }));
    // Ask one after the other so that the order of asking is known.
    ASSERT_TRUE(eventually([&] {
      // Each caller has either started or joined the queue before the next one asks.
      std::lock_guard l(m);
      return static_cast<int>(started.size()) + static_cast<int>(gate->waiting()) == i + 1;
    }));
  }
  ASSERT_TRUE(eventually([&] { return running.load() == 4; }));
  // Time for a fifth read to show itself if the gate let one through.
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(running.load(), 4);
  EXPECT_EQ(gate->waiting(), 3u);
  {
    std::lock_guard l(m);
    EXPECT_EQ(started, (std::vector<int>{0, 1, 2, 3}));
  }
  // Finishing the second lets the fifth (the oldest waiter) start, and no other.
  latches[1]->open();
  ASSERT_TRUE(eventually([&] {
    std::lock_guard l(m);
    return started.size() == 5;
  }));
  {
    std::lock_guard l(m);
    EXPECT_EQ(started.back(), 4);
  }
  // Then the sixth, when the first finishes.
  latches[0]->open();
  ASSERT_TRUE(eventually([&] {
    std::lock_guard l(m);
    return started.size() == 6;
  }));
  {
    std::lock_guard l(m);
    EXPECT_EQ(started.back(), 5);
  }
  for (auto& l : latches) l->open();
  for (int i = 0; i < 7; ++i) EXPECT_EQ(done[i].get().value(), i);
  EXPECT_EQ(peak.load(), 4);
  // Polled, because a permit may come back slightly after the future is ready.
  EXPECT_TRUE(eventually([&] { return gate->available() == kGitReadPermits; }));
}

TEST(GitReadGate, FailedAndThrowingWorkGiveTheirPermitBack) {
  Runtime rt;
  auto gate = git_read_gate();
  // Eight failures are twice the number of permits. If a failure kept its permit, the fifth call
  // would never start and await_on would end the process.
  for (int i = 0; i < 8; ++i) {
    auto r = await_on(rt, [i]() -> asio::awaitable<Result<int>> {
      co_return co_await run_git_read_work([i]() -> Result<int> {
        if (i % 2) throw std::runtime_error("git exploded");
        return make_error("not a git repository");
      });
    });
    ASSERT_FALSE(r.ok());
  }
  EXPECT_TRUE(eventually([&] { return gate->available() == kGitReadPermits; }));
  // Four further reads can still run at the same time.
  Latch all_in;
  std::atomic<int> inside{0};
  std::vector<std::future<Result<int>>> reads;
  for (int i = 0; i < 4; ++i) {
    reads.push_back(start(
        rt,
        [&]() -> asio::awaitable<Result<int>> {
          co_return co_await run_git_read_work([&] {
            ++inside;
            all_in.wait();
            return 0;
          });
        }));
  }
  EXPECT_TRUE(eventually([&] { return inside.load() == 4; }));
  all_in.open();
  for (auto& f : reads) EXPECT_TRUE(f.get().ok());
}

TEST(GitReadGate, AClosedGateRunsNothing) {
  Runtime rt;
  // A gate of its own, since closing the shared one would affect the other tests. Its one permit
  // is free, so only the closing can stop the work.
  auto gate = FairSemaphore::create(1);
  gate->close();
  std::atomic<bool> ran{false};
  auto r = await_on(rt, [&] {
    return run_gated_work(gate, [&] {
      ran = true;
      return 1;
    });
  });
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "semaphore closed");
  EXPECT_FALSE(ran.load());
}

}  // namespace
}  // namespace orvex::background_work
