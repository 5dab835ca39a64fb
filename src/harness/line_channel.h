// An unbounded first-in first-out channel between two threads, and a
// one-time completion signal.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <vector>

namespace orvex::harness {

template <class T>
class Channel {
 public:
  // False when the receiver has gone away.
  bool send(T item) {
    {
      std::lock_guard lock(mutex_);
      if (receiver_closed_) return false;
      items_.push_back(std::move(item));
    }
    cv_.notify_one();
    return true;
  }
  bool send_many(std::vector<T>& items) {
    if (items.empty()) return !receiver_gone();
    {
      std::lock_guard lock(mutex_);
      if (receiver_closed_) return false;
      for (auto& item : items) items_.push_back(std::move(item));
    }
    items.clear();
    cv_.notify_one();
    return true;
  }
  // No more items will come.
  void close_sender() {
    {
      std::lock_guard lock(mutex_);
      sender_closed_ = true;
    }
    cv_.notify_all();
  }
  void close_receiver() {
    std::lock_guard lock(mutex_);
    receiver_closed_ = true;
    items_.clear();
  }
  bool receiver_gone() const {
    std::lock_guard lock(mutex_);
    return receiver_closed_;
  }

  // Waits as long as needed; nothing once the sender closed and all is taken.
  std::optional<T> recv() {
    std::unique_lock lock(mutex_);
    cv_.wait(lock, [this] { return !items_.empty() || sender_closed_; });
    return pop_locked();
  }
  // Waits until the deadline; nothing on time-out or a closed, empty channel.
  std::optional<T> recv_until(std::chrono::steady_clock::time_point deadline) {
    std::unique_lock lock(mutex_);
    cv_.wait_until(lock, deadline, [this] { return !items_.empty() || sender_closed_; });
    return pop_locked();
  }
  std::optional<T> try_recv() {
    std::lock_guard lock(mutex_);
    return pop_locked();
  }
  // Moves waiting items to `out`, without waiting, while `size` (the sum of
  // `size_of` over the batch) is at most `limit`.
  template <class SizeOf>
  void drain(std::vector<T>& out, std::size_t& size, std::size_t limit, SizeOf size_of) {
    std::lock_guard lock(mutex_);
    while (size <= limit && !items_.empty()) {
      size += size_of(items_.front());
      out.push_back(std::move(items_.front()));
      items_.pop_front();
    }
  }
  bool closed_and_empty() const {
    std::lock_guard lock(mutex_);
    return sender_closed_ && items_.empty();
  }

 private:
  std::optional<T> pop_locked() {
    if (items_.empty()) return std::nullopt;
    T item = std::move(items_.front());
    items_.pop_front();
    return item;
  }

  mutable std::mutex mutex_;
  std::condition_variable cv_;
  std::deque<T> items_;
  bool sender_closed_ = false;
  bool receiver_closed_ = false;
};

class DoneSignal {
 public:
  void signal() {
    {
      std::lock_guard lock(mutex_);
      done_ = true;
    }
    cv_.notify_all();
  }
  // True when signalled within the time.
  bool wait_for(std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    return cv_.wait_for(lock, timeout, [this] { return done_; });
  }
  void wait() {
    std::unique_lock lock(mutex_);
    cv_.wait(lock, [this] { return done_; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  bool done_ = false;
};

}  // namespace orvex::harness
