// The queue that carries one relayed chat's answer from the window's
// commands to the thread serving that chat: reply parts, then an end mark.
// Unbounded, so a sender never waits. Dropping the sender closes the queue
// for the receiver; dropping the receiver makes later sends fail.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

namespace orvex::aside_link {

// A reply part, or the end mark (nullopt).
using ReplyMessage = std::optional<std::string>;

namespace detail {
struct ReplyQueue {
  std::mutex mutex;
  std::condition_variable ready;
  std::deque<ReplyMessage> messages;
  bool sender_gone = false;
  bool receiver_gone = false;
};
}  // namespace detail

class ReplySender {
 public:
  explicit ReplySender(std::shared_ptr<detail::ReplyQueue> queue) : queue_(std::move(queue)) {}
  ReplySender(ReplySender&& other) noexcept = default;
  ReplySender& operator=(ReplySender&& other) noexcept {
    if (this != &other) {
      close();
      queue_ = std::move(other.queue_);
    }
    return *this;
  }
  ReplySender(const ReplySender&) = delete;
  ~ReplySender() { close(); }

  // False when the receiver has gone away.
  bool send(ReplyMessage message) {
    if (!queue_) return false;
    {
      std::lock_guard lock(queue_->mutex);
      if (queue_->receiver_gone) return false;
      queue_->messages.push_back(std::move(message));
    }
    queue_->ready.notify_one();
    return true;
  }

 private:
  void close() {
    if (!queue_) return;
    {
      std::lock_guard lock(queue_->mutex);
      queue_->sender_gone = true;
    }
    queue_->ready.notify_all();
    queue_.reset();
  }
  std::shared_ptr<detail::ReplyQueue> queue_;
};

class ReplyReceiver {
 public:
  enum class Outcome { Part, End, Closed, TimedOut };

  explicit ReplyReceiver(std::shared_ptr<detail::ReplyQueue> queue) : queue_(std::move(queue)) {}
  ReplyReceiver(ReplyReceiver&&) noexcept = default;
  ReplyReceiver(const ReplyReceiver&) = delete;
  ~ReplyReceiver() {
    if (!queue_) return;
    std::lock_guard lock(queue_->mutex);
    queue_->receiver_gone = true;
  }

  // Waits up to `wait` for the next message; a part is written to `part`.
  // Messages queued before the sender went away are still delivered.
  Outcome next(std::chrono::milliseconds wait, std::string& part) {
    std::unique_lock lock(queue_->mutex);
    if (!queue_->ready.wait_for(lock, wait, [&] { return !queue_->messages.empty() || queue_->sender_gone; }))
      return Outcome::TimedOut;
    if (queue_->messages.empty()) return Outcome::Closed;
    ReplyMessage message = std::move(queue_->messages.front());
    queue_->messages.pop_front();
    if (!message) return Outcome::End;
    part = std::move(*message);
    return Outcome::Part;
  }

 private:
  std::shared_ptr<detail::ReplyQueue> queue_;
};

inline std::pair<ReplySender, ReplyReceiver> make_reply_channel() {
  auto queue = std::make_shared<detail::ReplyQueue>();
  return {ReplySender(queue), ReplyReceiver(queue)};
}

}  // namespace orvex::aside_link
