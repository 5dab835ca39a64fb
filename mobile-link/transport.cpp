/*
 * Serves phone requests over QUIC streams as length-prefixed JSON frames. mobile_start_service
 * spawns the accept loop, which takes a handshake slot per attempt and spawns a connection task;
 * that task completes the handshake, trades the slot for a connection permit and then answers
 * streams one after another. A watch request moves its stream to a task of its own, fed by a
 * PushQueue that other threads may push into. All else runs on the endpoint's strand, so the
 * limits need no lock, while the queue's items and counters are guarded by a mutex. Revocation is
 * checked again at each stage, not just in the handshake.
 */
#include "mobile-link/transport.h"

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/experimental/awaitable_operators.hpp>
#include <asio/post.hpp>
#include <asio/redirect_error.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>

#include <optional>
#include <random>

#include "json/reader.h"
#include "json/writer.h"
#include "mobile-link/tls.h"

namespace orvex::mobile_link {

namespace {

using Clock = std::chrono::steady_clock;

// Runs a cancellable operation of this strand (a stream read or write) with a
// time limit; nothing when the limit passed first (the operation is
// cancelled and has ended by then).
template <class T>
asio::awaitable<std::optional<T>> within(asio::awaitable<T> op, Clock::duration limit) {
  using namespace asio::experimental::awaitable_operators;
  // An empty optional can then only mean the time-out; a failure reported by the operation itself
  // stays inside T.
  auto wrapped = [](asio::awaitable<T> inner) -> asio::awaitable<std::optional<T>> {
    co_return std::optional<T>(co_await std::move(inner));
  };
  asio::steady_timer timer(co_await asio::this_coro::executor, limit);
  // `||` cancels the loser and resumes only when both sides have ended, so the operation no longer
  // touches the caller's stream or buffer once this returns.
  auto first = co_await (wrapped(std::move(op)) || timer.async_wait(asio::use_awaitable));
  if (first.index() == 0) co_return std::move(std::get<0>(first));
  co_return std::nullopt;
}

// Waits for an operation that may not heed cancellation (the router, the
// watch handler) at most `limit`; on the time-out it runs on unheeded and its
// answer is dropped.
template <class T>
asio::awaitable<std::optional<T>> answer_within(asio::awaitable<T> op, Clock::duration limit) {
  // Shared by the waiter and the spawned operation. After a time-out the operation still holds its
  // own reference, so a late answer is written to live memory and dies with the box.
  struct Box {
    explicit Box(const asio::any_io_executor& ex) : timer(ex) {}
    std::optional<T> value;
    asio::steady_timer timer;
  };
  auto ex = co_await asio::this_coro::executor;
  auto box = std::make_shared<Box>(ex);
  box->timer.expires_after(limit);
  asio::co_spawn(
      ex,
      [box, op = std::move(op)]() mutable -> asio::awaitable<void> {
        auto value = co_await std::move(op);
        box->value.emplace(std::move(value));
        box->timer.expires_at(Clock::time_point::min());  // wakes the waiter, also a later one
      },
      asio::detached);
  // The operation may have finished before this point, in which case there is nothing to wait for.
  if (!box->value) {
    asio::error_code ec;
    co_await box->timer.async_wait(asio::redirect_error(asio::use_awaitable, ec));
  }
  // The value decides, not the reason for waking: an answer that lands just as the limit passes is
  // still returned, and an empty optional means time-out.
  co_return std::move(box->value);
}

// read_some may deliver fewer bytes than asked for, so this loops until `n` are in. A clean end
// before that counts as an error, even on the first byte of a frame.
asio::awaitable<Status> read_exact(quic::Stream& stream, char* out, std::size_t n) {
  std::size_t done = 0;
  while (done < n) {
    auto got = co_await stream.read_some(out + done, n - done);
    if (!got) co_return make_error(got.error());
    if (*got == 0) co_return make_error("stream finished early");
    done += *got;
  }
  co_return ok_status();
}

json::Value error_frame(std::string message) {
  return json::Object{{"error", std::move(message)}, {"ok", false}};
}

}  // namespace

// --- framing ------------------------------------------------------------------------

asio::awaitable<Result<json::Value>> mobile_link_read_frame(quic::Stream& stream, std::size_t limit) {
  unsigned char prefix[4];
  auto head = co_await read_exact(stream, reinterpret_cast<char*>(prefix), 4);
  if (!head) co_return make_error(head.error());
  // The length is big-endian and leaves out the prefix itself: bytes 0, 0, 1, 2 mean a body of 258
  // bytes.
  std::uint32_t n = (std::uint32_t{prefix[0]} << 24) | (std::uint32_t{prefix[1]} << 16) |
                    (std::uint32_t{prefix[2]} << 8) | std::uint32_t{prefix[3]};
  // Checked before the body is allocated, so the peer's number cannot make the desktop reserve
  // more than `limit`. An empty body is refused with the same text.
  if (n == 0 || n > limit) co_return make_error("Message exceeds the connection limit");
  std::string body(n, '\0');
  auto read = co_await read_exact(stream, body.data(), n);
  if (!read) co_return make_error(read.error());
  auto value = json::parse(body);
  if (!value) co_return make_error("Invalid connection message");
  co_return std::move(value).value();
}

asio::awaitable<Status> mobile_link_write_frame(quic::Stream& stream, const json::Value& value, std::size_t limit) {
  std::string frame;
  frame.reserve(128);
  // Four placeholder bytes let the JSON be written straight behind them; the prefix is filled in
  // once the size is known, so frame and length leave in a single write.
  frame.append(4, '\0');
  json::Writer writer(frame);
  writer.value(value);
  std::size_t n = frame.size() - 4;
  // Nothing has been sent at this point, so an oversized value leaves the stream untouched.
  if (n > limit) co_return make_error("Message exceeds the connection limit");
  frame[0] = static_cast<char>((n >> 24) & 0xff);
  frame[1] = static_cast<char>((n >> 16) & 0xff);
  frame[2] = static_cast<char>((n >> 8) & 0xff);
  frame[3] = static_cast<char>(n & 0xff);
  co_return co_await stream.write(std::move(frame));
}

asio::awaitable<Status> mobile_link_write_reply(quic::Stream& stream, const json::Value& value, std::size_t limit) {
  auto written = co_await mobile_link_write_frame(stream, value, limit);
  if (!written) co_return written;
  co_return stream.finish();
}

// Returns on the peer's clean end or on any read error and discards what arrives. The watch loop
// uses it to notice that the phone has gone.
asio::awaitable<void> mobile_link_drain_stream(quic::Stream& stream) {
  char piece[1024];
  for (;;) {
    auto got = co_await stream.read_some(piece, sizeof piece);
    if (!got || *got == 0) co_return;
  }
}

json::Value mobile_reply_envelope(const Result<json::Value>& outcome) {
  if (!outcome) return error_frame(outcome.error());
  return json::Object{{"ok", true}, {"result", outcome.value()}};
}

// --- the push queue -----------------------------------------------------------------

struct PushQueue : std::enable_shared_from_this<PushQueue> {
  // The timer serves as a condition variable: parked at the far end of time, it never expires by
  // itself, and only a cancel from notify wakes a waiter.
  explicit PushQueue(quic::Executor ex) : executor(ex), wake(ex) { wake.expires_at(Clock::time_point::max()); }
  quic::Executor executor;
  std::mutex lock;
  std::deque<json::Value> items;
  // Counts live PushSenderToken objects; at 0 with no items left, the watch loop finishes its
  // stream.
  std::size_t senders = 0;
  bool receiver_gone = false;
  asio::steady_timer wake;  // strand only

  // May be called from any thread, since the timer is touched only inside the posted handler. The
  // captured reference keeps the queue alive until that handler has run.
  void notify() {
    asio::post(executor, [self = shared_from_this()] {
      self->wake.cancel();
      self->wake.expires_at(Clock::time_point::max());
    });
  }

  static PushSender make_sender(const std::shared_ptr<PushQueue>& queue);
};

// Stands for one counted sender. The count drops under the lock, and the last token wakes the loop
// afterwards so that it sees the queue has closed.
struct PushSenderToken {
  std::shared_ptr<PushQueue> queue;
  ~PushSenderToken() {
    bool last = false;
    {
      std::lock_guard guard(queue->lock);
      last = --queue->senders == 0;
    }
    if (last) queue->notify();
  }
};

PushSender PushQueue::make_sender(const std::shared_ptr<PushQueue>& queue) {
  {
    std::lock_guard guard(queue->lock);
    // Raised before the token exists, to balance the decrement in the token's destructor.
    ++queue->senders;
  }
  PushSender sender;
  sender.token_ = std::make_shared<PushSenderToken>();
  sender.token_->queue = queue;
  return sender;
}

// Never waits for room: a full queue is reported to the caller and the value is dropped. The
// wake-up is posted after the lock is released.
PushOutcome PushSender::try_push(json::Value value) const {
  if (!token_) return PushOutcome::Closed;
  auto& queue = *token_->queue;
  {
    std::lock_guard guard(queue.lock);
    if (queue.receiver_gone) return PushOutcome::Closed;
    if (queue.items.size() >= kPushQueueCapacity) return PushOutcome::Full;
    queue.items.push_back(std::move(value));
  }
  queue.notify();
  return PushOutcome::Sent;
}

bool PushSender::closed() const {
  if (!token_) return true;
  std::lock_guard guard(token_->queue->lock);
  return token_->queue->receiver_gone;
}

namespace {

// Marks the queue closed for its senders when the watch task ends.
struct PushReceiver {
  std::shared_ptr<PushQueue> queue;
  ~PushReceiver() {
    std::lock_guard guard(queue->lock);
    // Set under the same lock try_push takes, so no item can slip in after the clear; later pushes
    // get Closed.
    queue->receiver_gone = true;
    queue->items.clear();
  }
};

asio::awaitable<void> queue_wait(PushQueue& queue) {
  {
    // A push made before this wait began has already posted its wake-up,
    // which may have run before the wait: look first.
    std::lock_guard guard(queue.lock);
    if (!queue.items.empty() || queue.senders == 0) co_return;
  }
  asio::error_code ec;
  // A cancel is the normal wake-up here. Redirecting its error makes the wait end normally;
  // thrown, it would not count as a success for `||`, which would go on waiting for another
  // operand.
  co_await queue.wake.async_wait(asio::redirect_error(asio::use_awaitable, ec));
}

asio::awaitable<void> sleep_until(Clock::time_point when) {
  asio::steady_timer timer(co_await asio::this_coro::executor, when);
  co_await timer.async_wait(asio::use_awaitable);
}

// A watching stream: the watch handler's answer, then pushes and heartbeats
// until the phone ends its side, the queue closes, a write stalls or the
// phone is revoked.
asio::awaitable<void> mobile_stream_loop(quic::Stream stream, std::string fingerprint, json::Value request,
                                         int heartbeat_secs, std::shared_ptr<PushQueue> queue,
                                         std::shared_ptr<const ServiceContext> context) {
  using namespace asio::experimental::awaitable_operators;
  // Declared first so that every co_return below, including a refused watch, closes the queue for
  // its senders.
  PushReceiver receiver{queue};
  const auto& timings = context->timings;
  {
    // The inner scope ends this function's hold on the sender. Were it kept, the count could never
    // reach 0 and the loop would not see the handler's side close.
    auto sender = PushQueue::make_sender(queue);
    auto handled = co_await answer_within(context->watch(context, fingerprint, std::move(request), std::move(sender)),
                                          timings.handler);
    Status answer = handled ? std::move(*handled) : Status(make_error("Desktop request timed out"));
    if (!answer) {
      co_await within(mobile_link_write_reply(stream, error_frame(answer.error()), kReplyFrameLimit),
                      timings.reply_write);
      co_return;
    }
  }
  json::Value watching = json::Object{{"ok", true}, {"watching", true}};
  if (!co_await mobile_link_write_frame(stream, watching, kReplyFrameLimit)) co_return;

  const auto period = timings.heartbeat_second * heartbeat_secs;
  auto next_beat = Clock::now() + period;
  std::minstd_rand order(std::random_device{}());
  for (;;) {
    enum class Ready { None, Push, Closed, Beat, Ended };
    Ready ready = Ready::None;
    std::optional<json::Value> pushed;
    // Whatever is ready, looked at in a random order so none starves.
    int first = static_cast<int>(order() % 3);
    for (int k = 0; k < 3 && ready == Ready::None; ++k) {
      switch ((first + k) % 3) {
        case 0: {
          std::lock_guard guard(queue->lock);
          if (!queue->items.empty()) {
            pushed = std::move(queue->items.front());
            queue->items.pop_front();
            ready = Ready::Push;
          } else if (queue->senders == 0) {
            ready = Ready::Closed;
          }
          break;
        }
        case 1:
          if (Clock::now() >= next_beat) ready = Ready::Beat;
          break;
        default:
          break;  // the phone's end is seen by the drain below
      }
    }
    if (ready == Ready::None) {
      // Indexes 0 and 1 only mean that something may be ready, so the loop looks again. Cancelling
      // the drain each round loses nothing of use, as its bytes are thrown away anyway.
      auto woke = co_await (queue_wait(*queue) || sleep_until(next_beat) || mobile_link_drain_stream(stream));
      if (woke.index() == 2) ready = Ready::Ended;
      else continue;
    }
    json::Value frame;
    switch (ready) {
      case Ready::Ended:
        co_return;
      case Ready::Closed:
        (void)stream.finish();
        co_return;
      case Ready::Push:
        frame = json::Object{{"ok", true}, {"result", std::move(*pushed)}};
        break;
      case Ready::Beat:
        frame = json::Object{{"heartbeat", true}, {"ok", true}};
        // Stepping from the planned time avoids drift. With a 10 s period, a beat due at 100 and
        // handled at 103 is followed by one at 110; handled at 125, the next is at 135, so missed
        // beats are not sent in a burst.
        next_beat += period;
        if (next_beat <= Clock::now()) next_beat = Clock::now() + period;
        break;
      case Ready::None:
        continue;
    }
    // Asked before every push and heartbeat, so even a quiet watch notices a revocation at its
    // next beat. The frame already built is dropped.
    if (!context->gate.is_allowed(fingerprint)) {
      if (co_await mobile_link_write_frame(stream, error_frame("Device revoked"), kReplyFrameLimit))
        (void)stream.finish();
      co_return;
    }
    auto written = co_await within(mobile_link_write_frame(stream, frame, kReplyFrameLimit), timings.reply_write);
    // The outer optional is empty when the write stalled past its limit; the inner status carries
    // a write error. Either one ends the watch.
    if (!written || !*written) co_return;
  }
}

// Only a JSON true counts; a 1 or the string "true" goes to the router as an ordinary request.
bool is_watch(const json::Value& request) {
  const json::Value* watch = request.find("watch");
  return watch && watch->is_bool() && watch->as_bool();
}

}  // namespace

// --- the tasks ----------------------------------------------------------------------

// --- the limits ---------------------------------------------------------------------

ConnectionLimits::ConnectionLimits(const quic::Executor& executor) : permit_freed_(executor) {
  permit_freed_.expires_at(Clock::time_point::max());
}

std::optional<HandshakeSlot> ConnectionLimits::try_handshake(const asio::ip::address& from) {
  // The total is tested before the map is indexed, because `per_address_[from]` creates an entry
  // for an unknown address.
  if (handshakes_ >= kHandshakeSlots) return std::nullopt;
  auto& of_address = per_address_[from];
  if (of_address >= kHandshakesPerAddress) return std::nullopt;
  ++of_address;
  ++handshakes_;
  return HandshakeSlot(shared_from_this(), from);
}

asio::awaitable<std::optional<ConnectionPermit>> ConnectionLimits::permit_for(quic::Connection& conn) {
  using namespace asio::experimental::awaitable_operators;
  auto self = shared_from_this();
  // Several waiters can wake for one freed permit, hence the loop. No suspension lies between the
  // last test and the decrement, so on the strand two connections cannot take the same permit.
  while (free_permits_ == 0) {
    if (conn.closed()) co_return std::nullopt;
    asio::error_code ec;
    co_await (permit_freed_.async_wait(asio::redirect_error(asio::use_awaitable, ec)) || conn.wait_closed());
  }
  // The connection may have ended during the wait that brought a free permit; it must not use one
  // up.
  if (conn.closed()) co_return std::nullopt;
  --free_permits_;
  co_return ConnectionPermit(self);
}

HandshakeSlot::HandshakeSlot(std::shared_ptr<ConnectionLimits> limits, asio::ip::address from)
    : limits_(std::move(limits)), from_(std::move(from)) {}

HandshakeSlot& HandshakeSlot::operator=(HandshakeSlot&& other) noexcept {
  if (this != &other) {
    // Takes over the slot held so far and gives it back at the end of the block. A plain member
    // move would overwrite `limits_` without lowering the counts.
    HandshakeSlot gone(std::move(*this));
    limits_ = std::move(other.limits_);
    from_ = other.from_;
  }
  return *this;
}

HandshakeSlot::~HandshakeSlot() {
  // A null `limits_` marks a moved-from slot, which has nothing to give back.
  if (!limits_) return;
  --limits_->handshakes_;
  auto it = limits_->per_address_.find(from_);
  // Erasing at 0 keeps the map down to addresses with a handshake slot in use: with two slots, the
  // first release leaves 1 and the second removes the entry.
  if (it != limits_->per_address_.end() && --it->second == 0) limits_->per_address_.erase(it);
}

ConnectionPermit::ConnectionPermit(std::shared_ptr<ConnectionLimits> limits) : limits_(std::move(limits)) {}

ConnectionPermit& ConnectionPermit::operator=(ConnectionPermit&& other) noexcept {
  if (this != &other) {
    ConnectionPermit gone(std::move(*this));
    limits_ = std::move(other.limits_);
  }
  return *this;
}

ConnectionPermit::~ConnectionPermit() {
  if (!limits_) return;
  // Raised before the cancel, so woken waiters find the permit. Cancelling leaves the expiry at
  // its far-off time, and the timer can be waited on again without being reset.
  ++limits_->free_permits_;
  limits_->permit_freed_.cancel();  // every waiter looks again
}

// --- the tasks ----------------------------------------------------------------------

asio::awaitable<void> mobile_connection_task(quic::Endpoint endpoint, quic::Incoming attempt, HandshakeSlot slot,
                                             std::shared_ptr<ConnectionLimits> limits,
                                             std::shared_ptr<const ServiceContext> context) {
  auto accepted = attempt.accept();
  if (!accepted) co_return;
  quic::Connection conn = std::move(accepted).value();
  const auto& timings = context->timings;
  // A handshake that fails or outlasts its limit ends without a word; the
  // connection goes with it, and so does its handshake slot.
  auto handshake = co_await within(conn.handshake(), timings.handshake);
  if (!handshake || !*handshake) {
    conn.close(0, "");
    co_return;
  }
  auto certificates = conn.peer_certificates();
  if (certificates.empty()) {
    conn.close(0, "");
    co_return;
  }
  // Only a connection the handshake trusted holds a permit; until one is
  // free it keeps its handshake slot.
  std::optional<ConnectionPermit> permit = co_await limits->permit_for(conn);
  // No permit means the connection ended while waiting, so there is nothing left to close.
  if (!permit) co_return;
  { HandshakeSlot done = std::move(slot); }
  const std::string fingerprint = mobile_link_fingerprint(certificates.front());
  for (;;) {
    // Ordinary requests are answered in turn: the next stream is taken only after the current
    // reply is written or given up. The permit is held until this loop ends.
    auto stream = co_await conn.accept_bidi();
    if (!stream) co_return;
    if (!context->gate.is_allowed(fingerprint)) {
      conn.close(1, "Device revoked");
      co_return;
    }
    auto read = co_await within(mobile_link_read_frame(*stream, kRequestFrameLimit), timings.request_read);
    Result<json::Value> outcome = read ? std::move(*read) : Result<json::Value>(make_error("Desktop request timed out"));
    // Reading may take up to the request limit, so the gate is asked again before anything is
    // routed. Here the phone gets an error reply on this stream; the check above closes the whole
    // connection.
    if (!context->gate.is_allowed(fingerprint)) outcome = make_error("Device revoked");
    if (outcome && is_watch(*outcome)) {
      // Read in its own statement because the request is moved away in the spawn below.
      int period = mobile_link_heartbeat_secs(*outcome);
      auto queue = std::make_shared<PushQueue>(endpoint.executor());
      asio::co_spawn(endpoint.executor(),
                     mobile_stream_loop(std::move(*stream), fingerprint, std::move(outcome).value(), period,
                                        std::move(queue), context),
                     asio::detached);
      // The watch now owns the stream, so this loop is free to accept further requests on the same
      // connection.
      continue;
    }
    json::Value reply;
    if (!outcome) {
      reply = mobile_reply_envelope(outcome);
    } else {
      auto routed =
          co_await answer_within(context->route(context, fingerprint, std::move(outcome).value()), timings.handler);
      reply = routed ? mobile_reply_envelope(*routed) : error_frame("Desktop request timed out");
    }
    // A reply that fails or stalls is not reported; the stream is dropped.
    co_await within(mobile_link_write_reply(*stream, reply, kReplyFrameLimit), timings.reply_write);
  }
}

asio::awaitable<void> mobile_accept_loop(quic::Endpoint endpoint, std::shared_ptr<const ServiceContext> context) {
  auto limits = std::make_shared<ConnectionLimits>(endpoint.executor());
  for (;;) {
    auto attempt = co_await endpoint.accept();
    if (!attempt) co_return;
    // Taken before the task is spawned, so the next attempt is already measured against it. The
    // slot moves into the task, and every early exit there gives it back.
    auto slot = limits->try_handshake(attempt->remote_address());
    if (!slot) continue;  // dropped: no handshake, no reply
    asio::co_spawn(endpoint.executor(),
                   mobile_connection_task(endpoint, std::move(*attempt), std::move(*slot), limits, context),
                   asio::detached);
  }
}

void mobile_start_service(quic::Endpoint endpoint, std::shared_ptr<const ServiceContext> context) {
  // Copied first: the endpoint is moved into the coroutine's arguments in the same call that needs
  // its executor.
  auto ex = endpoint.executor();
  asio::co_spawn(ex, mobile_accept_loop(std::move(endpoint), std::move(context)), asio::detached);
}

// Until the request router and the watch handler are in place, phones get a
// plain refusal.
asio::awaitable<Result<json::Value>> mobile_route_request(std::shared_ptr<const ServiceContext>, std::string,
                                                          json::Value) {
  // The connection task turns this error into a reply with `ok` false, and the connection stays
  // open for further streams.
  co_return make_error("Phone requests are not available yet");
}

asio::awaitable<Status> mobile_handle_watch(std::shared_ptr<const ServiceContext>, std::string, json::Value,
                                            PushSender) {
  // An error here makes mobile_stream_loop send one error frame and finish the stream, without the
  // "watching" frame.
  co_return make_error("Phone requests are not available yet");
}

}  // namespace orvex::mobile_link
