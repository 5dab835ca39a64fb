// QUIC connections and streams over ngtcp2 and GnuTLS on the asynchronous
// runtime, as awaitable handles: the desktop's server endpoint on one UDP
// socket, and a client connection (the phone's side, used by the test peer).
//
// Everything of one endpoint (its socket, connections, streams and timers)
// runs on one strand; the handles' awaitable operations must be awaited by
// coroutines on that strand (`Endpoint::executor`).
#pragma once

#include <gnutls/gnutls.h>

#include <asio/awaitable.hpp>
#include <asio/io_context.hpp>
#include <asio/ip/udp.hpp>
#include <asio/strand.hpp>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/result.h"

namespace orvex::mobile_link::quic {

using Executor = asio::strand<asio::io_context::executor_type>;

struct ConnState;
struct StreamState;
struct EndpointState;

// Transport settings of one side.
struct TransportSettings {
  std::chrono::milliseconds max_idle_timeout{30000};
  std::chrono::milliseconds handshake_timeout{10000};
  std::uint64_t max_streams_bidi = 16;  // streams the peer may have open at once
  std::uint64_t max_streams_uni = 0;
  std::uint64_t max_stream_data = 4u << 20;  // per-stream receive window
  std::uint64_t max_data = 16u << 20;        // connection receive window
};

// How the connection ended, as the other side or this one gave it.
struct CloseInfo {
  bool application = false;  // an application close (else a transport one)
  std::uint64_t code = 0;
  std::string reason;
  bool idle = false;  // the idle time-out, no packet sent
};

// The peer's transport parameters as received in the handshake.
struct PeerParams {
  std::uint64_t max_idle_timeout_ms = 0;
  std::uint64_t max_streams_bidi = 0;
  std::uint64_t max_streams_uni = 0;
};

// One bidirectional stream. The handle owns it: when it goes, a stream whose
// sending side was finished and fully handed over simply stays finished;
// one with data still unsent is reset; unread incoming data is refused.
class Stream {
 public:
  Stream() = default;
  Stream(std::shared_ptr<ConnState> conn, std::shared_ptr<StreamState> state);
  Stream(Stream&&) noexcept = default;
  Stream& operator=(Stream&&) noexcept;
  ~Stream();

  explicit operator bool() const { return state_ != nullptr; }
  std::int64_t id() const;

  // Up to `max` bytes; 0 at the peer's clean end of its side. Fails with the
  // text of a reset or of the connection's end.
  asio::awaitable<Result<std::size_t>> read_some(char* out, std::size_t max);
  // Hands all of `bytes` to the connection, waiting for flow-control credit;
  // returns once every byte has been sent once.
  asio::awaitable<Status> write(std::string bytes);
  // Ends the sending side cleanly after what was written.
  Status finish();
  // Abandons the sending side with a reset.
  void reset(std::uint64_t code);

 private:
  void release();
  std::shared_ptr<ConnState> conn_;
  std::shared_ptr<StreamState> state_;
};

class Connection {
 public:
  Connection() = default;
  explicit Connection(std::shared_ptr<ConnState> state) : state_(std::move(state)) {}

  explicit operator bool() const { return state_ != nullptr; }

  // Waits until the handshake completes; fails with its error text, also
  // when the settings' handshake time-out ends it.
  asio::awaitable<Status> handshake();
  // The next stream the peer opens; nothing once the connection has ended.
  asio::awaitable<std::optional<Stream>> accept_bidi();
  // Opens a stream, waiting for the peer's stream credit; nothing once the
  // connection has ended.
  asio::awaitable<std::optional<Stream>> open_bidi();
  // Opens a stream now if the peer's credit allows it.
  std::optional<Stream> try_open_bidi();
  // Whether the peer's credit allows a unidirectional stream now.
  bool can_open_uni() const;
  // Waits until the connection has ended.
  asio::awaitable<void> wait_closed();

  // Closes with an application error code and reason.
  void close(std::uint64_t code, std::string_view reason);
  bool closed() const;
  CloseInfo close_info() const;

  // DER bytes of the certificates the peer presented, end entity first.
  std::vector<std::string> peer_certificates() const;
  std::string alpn() const;
  PeerParams peer_params() const;
  gnutls_session_t tls_session() const;

 private:
  std::shared_ptr<ConnState> state_;
};

// The GnuTLS session of one new connection, before its QUIC set-up: `keep`
// holds what the session refers to (credentials, priorities), and
// `verify_peer`, when given, checks the peer's certificates (DER, end entity
// first) during the handshake; its error fails the handshake.
struct TlsSession {
  gnutls_session_t session = nullptr;
  std::shared_ptr<void> keep;
  std::function<Status(const std::vector<std::string>&)> verify_peer;
};
using SessionFactory = std::function<Result<TlsSession>()>;

// A connection attempt the endpoint has seen: a client's Initial that echoed
// the token of the endpoint's Retry, so its address is known to receive
// (a first Initial only gets the Retry and leaves nothing behind). Dropping
// it without `accept` ignores the attempt; a retransmission of that Initial
// comes in as a new attempt.
class Incoming {
 public:
  Incoming() = default;
  explicit Incoming(std::shared_ptr<struct PendingAttempt> pending) : pending_(std::move(pending)) {}
  Incoming(Incoming&&) noexcept = default;
  Incoming& operator=(Incoming&&) noexcept = default;
  ~Incoming();

  // Starts the handshake; fails when the connection cannot be made.
  Result<Connection> accept();
  // The address the attempt came from.
  asio::ip::address remote_address() const;

 private:
  std::shared_ptr<struct PendingAttempt> pending_;
};

class Endpoint {
 public:
  Endpoint() = default;
  explicit Endpoint(std::shared_ptr<EndpointState> state) : state_(std::move(state)) {}

  // A server on an already bound UDP socket.
  static Result<Endpoint> serve(Executor executor, asio::ip::udp::socket socket, SessionFactory sessions,
                                TransportSettings settings);
  // A client endpoint on a fresh socket of the remote's family, connecting.
  static Result<std::pair<Endpoint, Connection>> connect(Executor executor, const asio::ip::udp::endpoint& remote,
                                                         SessionFactory sessions, TransportSettings settings);

  explicit operator bool() const { return state_ != nullptr; }
  const Executor& executor() const;
  std::uint16_t local_port() const;

  // The next connection attempt; nothing once the endpoint is closed.
  asio::awaitable<std::optional<Incoming>> accept();
  // Closes every connection with the application code and reason, then the
  // socket. Safe from any thread; idempotent.
  void close(std::uint64_t code, std::string_view reason);
  bool closed() const;

 private:
  std::shared_ptr<EndpointState> state_;
};

// A strand for a new endpoint on the io_context.
Executor make_executor(asio::io_context& io);
// Socket buffers of 4 MiB (or the system's ceiling) for bursts of a fast link.
void set_buffer_sizes(asio::ip::udp::socket& socket);

}  // namespace orvex::mobile_link::quic
