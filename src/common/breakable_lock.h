// A mutual-exclusion lock around a value that becomes broken for the rest of
// the run when its holder fails abnormally: a guard released while an
// exception unwinds its holder marks the lock broken, and every later attempt
// to take it answers the lock's message instead.
#pragma once

#include <exception>
#include <mutex>
#include <string>
#include <utility>

#include "common/result.h"

namespace orvex {

template <class T>
class BreakableLock {
 public:
  class Guard {
   public:
    Guard(Guard&& other) noexcept
        : owner_(std::exchange(other.owner_, nullptr)),
          lock_(std::move(other.lock_)),
          uncaught_(other.uncaught_) {}
    Guard& operator=(Guard&&) = delete;
    Guard(const Guard&) = delete;
    ~Guard() {
      if (owner_ && lock_.owns_lock() && std::uncaught_exceptions() > uncaught_) owner_->broken_ = true;
    }

    T& operator*() const { return owner_->value_; }
    T* operator->() const { return &owner_->value_; }

   private:
    friend class BreakableLock;
    Guard(BreakableLock* owner, std::unique_lock<std::mutex> lock)
        : owner_(owner), lock_(std::move(lock)), uncaught_(std::uncaught_exceptions()) {}
    BreakableLock* owner_;
    std::unique_lock<std::mutex> lock_;
    int uncaught_;
  };

  BreakableLock(std::string broken_message, T value)
      : message_(std::move(broken_message)), value_(std::move(value)) {}

  // Waits for the lock; a broken lock is released at once and answers its message.
  Result<Guard> lock() {
    std::unique_lock<std::mutex> lock(mutex_);
    if (broken_) return make_error(message_);
    return Guard(this, std::move(lock));
  }

  // Waits for the lock and takes it broken or not, for the few callers that
  // must go on with the value as it stands.
  Guard lock_anyway() { return Guard(this, std::unique_lock<std::mutex>(mutex_)); }

  bool broken() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return broken_;
  }

 private:
  std::string message_;
  mutable std::mutex mutex_;
  bool broken_ = false;
  T value_;
};

}  // namespace orvex
