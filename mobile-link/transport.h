// The phone link's framing and connection service. Every stream is opened
// by the phone and begins with one request frame (4-byte big-endian length,
// then JSON). An ordinary request gets one reply frame and the stream is
// finished; a request whose top-level "watch" is true turns the stream into
// a watching one, on which pushes and heartbeats follow until either side
// ends it.
#pragma once

#include <asio/awaitable.hpp>
#include <asio/ip/address.hpp>
#include <asio/steady_timer.hpp>

#include <chrono>
#include <cstddef>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "common/result.h"
#include "json/value.h"
#include "mobile-link/lib.h"
#include "mobile-link/quic.h"

namespace orvex::mobile_link {

inline constexpr std::size_t kRequestFrameLimit = 33554432;  // phone to desktop
inline constexpr std::size_t kReplyFrameLimit = 8388608;     // desktop to phone
inline constexpr std::size_t kConnectionPermits = 32;
inline constexpr std::size_t kPushQueueCapacity = 64;

// Framing. Reading checks the length before it allocates anything.
asio::awaitable<Result<json::Value>> mobile_link_read_frame(quic::Stream& stream, std::size_t limit);
// Writes one compact frame (keys in ascending order); does not end the stream.
asio::awaitable<Status> mobile_link_write_frame(quic::Stream& stream, const json::Value& value, std::size_t limit);
// `mobile_link_write_frame`, then a clean end of the sending side.
asio::awaitable<Status> mobile_link_write_reply(quic::Stream& stream, const json::Value& value, std::size_t limit);
// Throws away what the phone sends until it ends its side or the stream fails.
asio::awaitable<void> mobile_link_drain_stream(quic::Stream& stream);
// {"ok":true,"result":R} or {"ok":false,"error":E}.
json::Value mobile_reply_envelope(const Result<json::Value>& outcome);

// The queue of values pushed to one watching stream: room for 64, senders
// never wait. It closes for the watch task when every sender is gone, and
// for the senders when the watch task has ended.
enum class PushOutcome { Sent, Full, Closed };
class PushSender {
 public:
  PushOutcome try_push(json::Value value) const;
  // True once the watching stream has ended (nothing more can be pushed).
  bool closed() const;
  explicit operator bool() const { return bool(token_); }

 private:
  friend struct PushQueue;
  std::shared_ptr<struct PushSenderToken> token_;
};

// Time limits of the service; the phone-access host uses the defaults.
struct LinkTimings {
  std::chrono::milliseconds handshake{10000};
  std::chrono::milliseconds request_read{120000};
  std::chrono::milliseconds handler{30000};
  std::chrono::milliseconds reply_write{10000};
  std::chrono::milliseconds heartbeat_second{1000};  // length of one heartbeat second
};

struct ServiceContext;
using RequestRouter = std::function<asio::awaitable<Result<json::Value>>(
    std::shared_ptr<const ServiceContext>, std::string fingerprint, json::Value request)>;
using WatchHandler = std::function<asio::awaitable<Status>(
    std::shared_ptr<const ServiceContext>, std::string fingerprint, json::Value request, PushSender sender)>;

// The request router and the watch handler of the phone's requests: the
// service's two ways into the rest of the program. The router answers the
// request attributed to the phone whose certificate the connection proved;
// the watch handler keeps the sender on success and pushes through it.
asio::awaitable<Result<json::Value>> mobile_route_request(std::shared_ptr<const ServiceContext> context,
                                                          std::string fingerprint, json::Value request);
asio::awaitable<Status> mobile_handle_watch(std::shared_ptr<const ServiceContext> context, std::string fingerprint,
                                            json::Value request, PushSender sender);

// What the tasks share with the rest of the program, filled by the
// phone-access host when it starts the accept loop.
struct ServiceContext {
  Gate gate;
  LinkTimings timings;
  RequestRouter route = mobile_route_request;
  WatchHandler watch = mobile_handle_watch;
};

// The connection limits of one endpoint, touched on its strand only: at
// most 64 handshakes in progress, 4 of them from one address, and at most 32
// finished connections of phones the handshake trusted. A slot or a permit
// goes back when its holder drops it.
inline constexpr std::size_t kHandshakeSlots = 64;
inline constexpr std::size_t kHandshakesPerAddress = 4;

class ConnectionLimits;

// A place among the handshakes in progress.
class HandshakeSlot {
 public:
  HandshakeSlot() = default;
  HandshakeSlot(std::shared_ptr<ConnectionLimits> limits, asio::ip::address from);
  HandshakeSlot(HandshakeSlot&&) noexcept = default;
  HandshakeSlot& operator=(HandshakeSlot&&) noexcept;
  ~HandshakeSlot();

 private:
  std::shared_ptr<ConnectionLimits> limits_;
  asio::ip::address from_;
};

// One of the 32 permits of finished connections.
class ConnectionPermit {
 public:
  ConnectionPermit() = default;
  explicit ConnectionPermit(std::shared_ptr<ConnectionLimits> limits);
  ConnectionPermit(ConnectionPermit&&) noexcept = default;
  ConnectionPermit& operator=(ConnectionPermit&&) noexcept;
  ~ConnectionPermit();

 private:
  std::shared_ptr<ConnectionLimits> limits_;
};

class ConnectionLimits : public std::enable_shared_from_this<ConnectionLimits> {
 public:
  explicit ConnectionLimits(const quic::Executor& executor);
  // A handshake slot for an attempt from `from`, or nothing when all 64 or
  // the address's 4 are taken.
  std::optional<HandshakeSlot> try_handshake(const asio::ip::address& from);
  // A permit for the finished connection, waiting while all 32 are held;
  // nothing once the connection has ended.
  asio::awaitable<std::optional<ConnectionPermit>> permit_for(quic::Connection& conn);

 private:
  friend class HandshakeSlot;
  friend class ConnectionPermit;
  std::size_t handshakes_ = 0;
  std::map<asio::ip::address, std::size_t> per_address_;
  std::size_t free_permits_ = kConnectionPermits;
  asio::steady_timer permit_freed_;  // its waits end when a permit comes back
};

// Serves the endpoint until it is closed. An attempt beyond the handshake
// limits is dropped without a reply; a finished connection waits, holding
// its handshake slot, until one of the 32 permits is free.
asio::awaitable<void> mobile_accept_loop(quic::Endpoint endpoint, std::shared_ptr<const ServiceContext> context);
// One phone connection: handshake, a permit, then its streams one after
// another.
asio::awaitable<void> mobile_connection_task(quic::Endpoint endpoint, quic::Incoming attempt, HandshakeSlot slot,
                                             std::shared_ptr<ConnectionLimits> limits,
                                             std::shared_ptr<const ServiceContext> context);
// Starts the accept loop on the endpoint's strand.
void mobile_start_service(quic::Endpoint endpoint, std::shared_ptr<const ServiceContext> context);

}  // namespace orvex::mobile_link
