// A fair counting semaphore for coroutines: waiting for a permit holds no
// thread, and waiters are served in the order in which they asked. The
// process-wide `git_read_gate` (4 permits) is one of them.
#pragma once

#include <asio/associated_executor.hpp>
#include <asio/async_result.hpp>
#include <asio/awaitable.hpp>
#include <asio/post.hpp>
#include <asio/use_awaitable.hpp>

#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

#include "common/unique_function.h"

namespace orvex::background_work {

class FairSemaphore;

// One permit; given back when destroyed. Move it into the work it guards.
class Permit {
 public:
  Permit() = default;
  explicit Permit(std::shared_ptr<FairSemaphore> gate) : gate_(std::move(gate)) {}
  Permit(Permit&& other) noexcept = default;
  Permit& operator=(Permit&& other) noexcept {
    if (this != &other) {
      release();
      gate_ = std::move(other.gate_);
    }
    return *this;
  }
  ~Permit() { release(); }
  void release();
  explicit operator bool() const { return gate_ != nullptr; }

 private:
  std::shared_ptr<FairSemaphore> gate_;
};

class FairSemaphore : public std::enable_shared_from_this<FairSemaphore> {
 public:
  static std::shared_ptr<FairSemaphore> create(std::size_t permits) {
    return std::shared_ptr<FairSemaphore>(new FairSemaphore(permits));
  }

  // Waits for a permit; nothing when the semaphore is closed.
  asio::awaitable<std::optional<Permit>> acquire() {
    return asio::async_initiate<const asio::use_awaitable_t<>&, void(std::optional<Permit>)>(
        [self = shared_from_this()](auto handler) {
          auto executor = asio::get_associated_executor(handler);
          self->enqueue([h = std::move(handler), executor](std::optional<Permit> p) mutable {
            asio::post(executor, [h = std::move(h), p = std::move(p)]() mutable {
              std::move(h)(std::move(p));
            });
          });
        },
        asio::use_awaitable);
  }

  // Fails every waiter and every later acquire.
  void close();

  std::size_t available() const;
  std::size_t waiting() const;

 private:
  friend class Permit;
  using Waiter = UniqueFunction<void(std::optional<Permit>)>;
  explicit FairSemaphore(std::size_t permits) : permits_(permits) {}
  void enqueue(Waiter waiter);
  void release_one();

  mutable std::mutex mutex_;
  std::size_t permits_;
  bool closed_ = false;
  std::deque<Waiter> waiters_;
};

// The process-wide gate of the git-read commands: 4 permits, created on first
// use, never closed.
std::shared_ptr<FairSemaphore> git_read_gate();

inline constexpr std::size_t kGitReadPermits = 4;

}  // namespace orvex::background_work
