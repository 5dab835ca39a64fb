/*
 * Runs QUIC over one UDP socket with ngtcp2 and GnuTLS and offers it as Asio coroutines. Datagrams
 * enter through receive_loop() and are routed by destination connection id to a ConnState, to a
 * waiting PendingAttempt or to address validation. ngtcp2 reports what a packet did through
 * callbacks that update StreamState and note that something changed; the flush() after a burst
 * writes the replies and then wakes the waiting coroutines. The public handles share this state
 * and check it again after a wake. It has no locks, so apart from Endpoint::close() and closed(),
 * which go through an atomic flag, calls belong on the endpoint's strand.
 */
#include "mobile-link/quic.h"

#include <gnutls/crypto.h>
#include <ngtcp2/ngtcp2.h>
#include <ngtcp2/ngtcp2_crypto.h>
#include <ngtcp2/ngtcp2_crypto_gnutls.h>
#include <netinet/in.h>
#include <netinet/udp.h>
#include <sys/socket.h>

#include <asio/post.hpp>
#include <asio/redirect_error.hpp>
#include <asio/steady_timer.hpp>
#include <asio/use_awaitable.hpp>
#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/this_coro.hpp>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <atomic>
#include <cstring>
#include <deque>
#include <map>
#include <unordered_map>

namespace orvex::mobile_link::quic {

namespace {

// Short-header packets do not carry the length of their connection id, so on_packet() has to
// assume one. The ids chosen here for this side therefore share this length; an id of another
// length would be cut wrongly and its packets would match no connection.
constexpr std::size_t kCidLength = 18;
// Upper bound of one packet. A full batch is 1452 * 32 = 46464 bytes, which still fits the single
// datagram-sized buffer that one segmentation call takes.
constexpr std::size_t kPacketSize = 1452;
// Bounds one flush(): at this count it posts itself again, so a connection with much to send lets
// other work on the strand run in between.
constexpr int kPacketsPerTurn = 1024;
constexpr int kSegmentsPerBatch = 32;
// How long a peer's stream waits for a lower one of its kind before it is
// handed out anyway.
constexpr std::chrono::milliseconds kStreamGapWait{250};
// How long a Retry token stays good for the Initial that echoes it.
constexpr ngtcp2_duration kRetryTokenLife = 10 * NGTCP2_SECONDS;

// The timestamps handed to ngtcp2, the expiries it returns and the Retry token times are all
// compared with this one monotonic clock; mixing in another clock would break timeouts.
ngtcp2_tstamp now_ns() {
  return static_cast<ngtcp2_tstamp>(
      std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
          .count());
}

void random_bytes(std::uint8_t* out, std::size_t n) { gnutls_rnd(GNUTLS_RND_RANDOM, out, n); }

std::string cid_key(const std::uint8_t* data, std::size_t length) {
  return std::string(reinterpret_cast<const char*>(data), length);
}

// Wakes every coroutine waiting on it; waiters re-check their condition.
// Used on one strand only.
class Signal {
 public:
  // The timer is set so far ahead that it does not run out; cancelling it is what wakes the
  // waiters.
  explicit Signal(const Executor& ex) : timer_(ex) { timer_.expires_at(asio::steady_timer::time_point::max()); }
  void notify() {
    // A notification with nobody waiting is not remembered. Callers therefore test their condition
    // first and call wait() with no suspension in between, or they would sleep through the change.
    if (waiting_ == 0) return;
    timer_.cancel();
  }
  // False when the awaiting coroutine was cancelled.
  asio::awaitable<bool> wait() {
    asio::error_code ec;
    ++waiting_;
    co_await timer_.async_wait(asio::redirect_error(asio::use_awaitable, ec));
    --waiting_;
    // notify() ends the wait with the same error as a cancelled coroutine does, so the error code
    // cannot tell them apart; the coroutine's own cancellation state can.
    auto cs = co_await asio::this_coro::cancellation_state;
    co_return cs.cancelled() == asio::cancellation_type::none;
  }

 private:
  asio::steady_timer timer_;
  int waiting_ = 0;
};

}  // namespace

// Shared by the connection's stream map and the Stream handle, so received bytes stay readable
// after the connection ended. The send offsets keep tx_base <= tx_sent <= tx_end. With chunks of
// 100 and 50 bytes, 120 handed over and 100 acknowledged, tx_base is 100, tx_sent 120 and tx_end
// 150.
struct StreamState {
  std::int64_t id = 0;
  // Receiving side: bytes not yet read, from rx_pos.
  std::string rx;
  std::size_t rx_pos = 0;
  bool rx_fin = false;
  std::optional<std::string> rx_error;
  // Sending side: chunks from stream offset tx_base; tx_sent bytes handed to
  // ngtcp2, which keeps referring to them until they are acknowledged.
  std::deque<std::string> tx_chunks;
  std::uint64_t tx_base = 0;
  std::uint64_t tx_end = 0;
  std::uint64_t tx_sent = 0;
  std::uint64_t tx_acked = 0;
  // Set by finish() or by dropping the handle; from then on write() refuses more bytes.
  bool fin_wanted = false;
  bool fin_sent = false;
  std::optional<std::string> tx_error;
  bool closed = false;     // ngtcp2 is done with it
  bool abandoned = false;  // its handle is gone
};

// A client whose address is validated but whom the application has not accepted yet. The attempts
// queue owns it, then the Incoming handle; the pending map refers to it weakly, so dropping the
// handle drops the attempt. Packets that arrive meanwhile are kept for replay.
struct PendingAttempt {
  std::weak_ptr<EndpointState> endpoint;
  std::string key;  // the destination connection id of the client's Initial: the one our Retry gave
  ngtcp2_pkt_hd header{};  // its token is held in `token`
  std::string token;       // the Retry token it carried
  ngtcp2_cid original_dcid{};  // the client's first choice, before the Retry
  std::vector<std::pair<asio::ip::udp::endpoint, std::string>> packets;
  bool accepted = false;
};

// State of one socket, for a server with many connections or a client with one. Connections hold
// the endpoint and the endpoint's map holds the connections; this cycle lasts until
// ConnState::end() takes the ids out of the map.
struct EndpointState : std::enable_shared_from_this<EndpointState> {
  EndpointState(Executor ex, asio::ip::udp::socket s)
      : executor(ex), socket(std::move(s)), attempt_signal(ex) {}
  Executor executor;
  asio::ip::udp::socket socket;
  SessionFactory sessions;
  TransportSettings settings;
  bool server = true;
  asio::ip::udp::endpoint local;
  // Keyed by connection id. One connection appears under several ids at a time, so the size is not
  // the number of connections.
  std::unordered_map<std::string, std::shared_ptr<ConnState>> conns;
  std::unordered_map<std::string, std::weak_ptr<PendingAttempt>> pending;
  std::deque<std::shared_ptr<PendingAttempt>> attempts;
  Signal attempt_signal;
  // Filled with fresh random bytes by serve(), so a Retry token verifies only at the endpoint
  // object that issued it.
  std::array<std::uint8_t, 32> retry_secret{};
  // Set on the strand by shut(), while `closing` below is set at once by Endpoint::close() on
  // whatever thread calls it.
  bool closed = false;
  std::atomic<bool> closing{false};

  void send(const asio::ip::udp::endpoint& to, const std::uint8_t* data, std::size_t n) {
    asio::error_code ec;
    socket.send_to(asio::buffer(data, n), to, 0, ec);  // a dropped packet is resent by QUIC
  }
  // Sends `n` bytes of packets of `segment` bytes each (the last may be
  // shorter): with UDP segmentation offload in one call, else one by one.
  void send_segments(const asio::ip::udp::endpoint& to, const std::uint8_t* data, std::size_t n,
                     std::size_t segment) {
    // Cuts the buffer at multiples of `segment`: 3000 bytes with a segment of 1452 go out as 1452,
    // 1452 and 96. A single packet takes this way too, as there is nothing to split.
    if (n <= segment || !segmentation) {
      for (std::size_t at = 0; at < n; at += segment) send(to, data + at, std::min(segment, n - at));
      return;
    }
    // The kernel gets the whole buffer with the segment size as control data and cuts it itself.
    // That works only if all packets but the last have exactly this size, which flush() ensures
    // when it builds a batch.
    iovec iov{const_cast<std::uint8_t*>(data), n};
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(std::uint16_t))] = {};
    msghdr msg{};
    msg.msg_name = const_cast<sockaddr*>(to.data());
    msg.msg_namelen = static_cast<socklen_t>(to.size());
    msg.msg_iov = &iov;
    msg.msg_iovlen = 1;
    msg.msg_control = control;
    msg.msg_controllen = sizeof control;
    cmsghdr* cm = CMSG_FIRSTHDR(&msg);
    cm->cmsg_level = SOL_UDP;
    cm->cmsg_type = UDP_SEGMENT;
    cm->cmsg_len = CMSG_LEN(sizeof(std::uint16_t));
    auto size = static_cast<std::uint16_t>(segment);
    std::memcpy(CMSG_DATA(cm), &size, sizeof size);
    if (::sendmsg(socket.native_handle(), &msg, 0) >= 0) return;
    if (errno == EAGAIN || errno == EWOULDBLOCK) return;  // dropped; QUIC resends
    // Any other error turns offloading off for the rest of this endpoint's life. The call below
    // then takes the loop above, so it recurses just once and the packets still go out.
    segmentation = false;                                 // not offered here: one by one
    send_segments(to, data, n, segment);
  }
  // Shared by the connections of this endpoint. flush() fills and sends it without suspending, so
  // on one strand two connections cannot mix their packets in it.
  std::vector<std::uint8_t> batch = std::vector<std::uint8_t>(kPacketSize * kSegmentsPerBatch);
  bool segmentation = true;
  // Connections that read packets in the current burst, possibly listed more than once;
  // flush_dirty() sorts that out by their flag.
  std::vector<std::shared_ptr<ConnState>> dirty;
  asio::awaitable<void> receive_loop();
  void flush_dirty();
  void on_packet(const asio::ip::udp::endpoint& from, const std::uint8_t* data, std::size_t n);
  bool address_validated(const asio::ip::udp::endpoint& from, const ngtcp2_pkt_hd& header, ngtcp2_cid& original);
  void shut(std::uint64_t code, const std::string& reason);
};

// One QUIC connection. It must be owned by a shared_ptr and stay at its address: ngtcp2 gets a raw
// pointer to it as user data, and the TLS session points at its conn_ref.
struct ConnState : std::enable_shared_from_this<ConnState> {
  ConnState(std::shared_ptr<EndpointState> ep)
      : endpoint(std::move(ep)), timer(endpoint->executor), gap_timer(endpoint->executor), changed(endpoint->executor) {}
  // The ngtcp2 connection goes first because it was given the TLS session as its native handle.
  ~ConnState() {
    if (conn) ngtcp2_conn_del(conn);
    if (tls.session) gnutls_deinit(tls.session);
  }

  std::shared_ptr<EndpointState> endpoint;
  ngtcp2_conn* conn = nullptr;
  TlsSession tls;
  ngtcp2_crypto_conn_ref conn_ref{};
  sockaddr_storage local_addr{};
  socklen_t local_len = 0;
  sockaddr_storage remote_addr{};
  socklen_t remote_len = 0;
  asio::ip::udp::endpoint remote;
  std::map<std::int64_t, std::shared_ptr<StreamState>> streams;
  // Bidirectional streams the peer opened and nobody has taken yet, with when
  // each was reported. ngtcp2 reports a stream when its first frame arrives,
  // so a higher stream whose packet is read first is reported first; streams
  // are handed out in id order all the same (take_incoming).
  std::map<std::int64_t, std::chrono::steady_clock::time_point> incoming;
  std::int64_t next_incoming = -1;  // the id expected next; -1 until the first is taken
  std::vector<std::string> cids;
  bool handshake_done = false;
  // Set once by end() and not taken back. Most methods test it first, and it stops further
  // packets, timers and flushes from reaching ngtcp2.
  bool ended = false;
  std::string handshake_error;
  CloseInfo info;
  bool flush_posted = false;
  bool dirty = false;        // read packets since the last flush
  bool pending_wake = false;  // something changed that waiters look at
  bool timer_armed = false;
  // The expiry the current wait was armed for. The timer handler compares it with its own copy to
  // recognise a wait that has been replaced.
  ngtcp2_tstamp armed_expiry = 0;
  asio::steady_timer timer;
  asio::steady_timer gap_timer;  // wakes accept_bidi when a waiting stream's gap wait ends
  Signal changed;

  // The result points into this object's address storage, so it must not outlive the connection
  // and shows later changes made by set_remote().
  ngtcp2_path path() {
    ngtcp2_path p{};
    p.local.addr = reinterpret_cast<ngtcp2_sockaddr*>(&local_addr);
    p.local.addrlen = local_len;
    p.remote.addr = reinterpret_cast<ngtcp2_sockaddr*>(&remote_addr);
    p.remote.addrlen = remote_len;
    return p;
  }
  void set_remote(const asio::ip::udp::endpoint& from) {
    remote = from;
    std::memcpy(&remote_addr, from.data(), from.size());
    remote_len = static_cast<socklen_t>(from.size());
  }

  // Puts the id in the endpoint's map, which routes packets, and in `cids`, which lets end() find
  // them again. It needs shared ownership to exist already, so it cannot be called from the
  // constructor.
  void register_cid(std::string key) {
    endpoint->conns[key] = shared_from_this();
    cids.push_back(std::move(key));
  }
  void unregister_cid(const std::string& key) {
    auto it = endpoint->conns.find(key);
    // The entry is erased only if it still belongs to this connection, as another one may have
    // been registered under the same id since.
    if (it != endpoint->conns.end() && it->second.get() == this) endpoint->conns.erase(it);
    cids.erase(std::remove(cids.begin(), cids.end(), key), cids.end());
  }

  // Creates the state on first use, so a callback may name a stream not seen before, such as a
  // peer's unidirectional stream that on_stream_open() passes over. The map holds pointers, so the
  // reference stays good when other streams are added.
  StreamState& stream(std::int64_t id) {
    auto& slot = streams[id];
    if (!slot) {
      slot = std::make_shared<StreamState>();
      slot->id = id;
    }
    return *slot;
  }

  // The single way into the ended state; a second call does nothing. Stream states stay in place,
  // so data already received can still be read. Taking out the ids drops the map's references to
  // this connection, so the caller must hold one of its own.
  void end() {
    if (ended) return;
    ended = true;
    // Iterates over a copy because unregister_cid() removes the key from `cids`.
    for (auto& key : std::vector<std::string>(cids)) unregister_cid(key);
    timer.cancel();
    gap_timer.cancel();
    changed.notify();
  }

  // The next stream to hand out, if one may go now: the lowest waiting one,
  // when it is the one expected next or lower, or once it has waited
  // kStreamGapWait for a lower one (a peer may skip an id and never use it).
  std::optional<std::int64_t> take_incoming() {
    if (incoming.empty()) return std::nullopt;
    // The low two bits of a stream id tell who opened it and its kind. Client-opened bidirectional
    // streams are 0, 4, 8 and so on, which a server expects; server-opened ones are 1, 5, 9, which
    // a client expects.
    if (next_incoming < 0) next_incoming = ngtcp2_conn_is_server(conn) ? 0 : 1;
    auto [id, since] = *incoming.begin();
    // If stream 4 is reported before stream 0 on a server, 4 is held back. When 0 arrives within
    // 250 ms, it goes first and raises the expected id to 4, so 4 follows at once; otherwise 4
    // goes when the time is up.
    if (id > next_incoming && std::chrono::steady_clock::now() < since + kStreamGapWait) {
      gap_timer.expires_at(since + kStreamGapWait);
      // Setting the expiry cancels an earlier wait, whose handler then sees an error and wakes
      // nobody. The weak pointer keeps the timer from holding the connection alive.
      gap_timer.async_wait([weak = weak_from_this()](const asio::error_code& ec) {
        if (auto self = weak.lock(); self && !ec) self->changed.notify();
      });
      return std::nullopt;
    }
    incoming.erase(incoming.begin());
    // The maximum keeps the expected id from going back: once 4 was handed out after its wait, 8
    // is expected, and a late 0 is handed out at once while 8 stays expected.
    next_incoming = std::max(next_incoming, id + 4);
    return id;
  }

  // Has to run before end(), because an ended connection sends nothing. The packet goes out once
  // and directly, not through the batch.
  void send_close(ngtcp2_connection_close_error& ccerr) {
    if (!conn || ended) return;
    std::uint8_t buf[kPacketSize];
    ngtcp2_path_storage ps;
    ngtcp2_path_storage_zero(&ps);
    ngtcp2_pkt_info pi{};
    auto n = ngtcp2_conn_write_connection_close(conn, &ps.path, &pi, buf, sizeof buf, &ccerr, now_ns());
    if (n > 0) endpoint->send(remote, buf, static_cast<std::size_t>(n));
  }

  void close(std::uint64_t code, std::string_view reason) {
    if (ended) return;
    ngtcp2_connection_close_error ccerr;
    ngtcp2_connection_close_error_default(&ccerr);
    ngtcp2_connection_close_error_set_application_error(
        &ccerr, code, reinterpret_cast<const std::uint8_t*>(reason.data()), reason.size());
    send_close(ccerr);
    info = CloseInfo{true, code, std::string(reason), false};
    end();
  }

  // Closes because of a local ngtcp2 error and tells the peer why. For a TLS failure the code is
  // built from the TLS alert, otherwise ngtcp2 maps its own error to a transport error.
  void fail(int rv) {
    ngtcp2_connection_close_error ccerr;
    ngtcp2_connection_close_error_default(&ccerr);
    if (rv == NGTCP2_ERR_CRYPTO)
      ngtcp2_connection_close_error_set_transport_error_tls_alert(&ccerr, ngtcp2_conn_get_tls_alert(conn), nullptr, 0);
    else
      ngtcp2_connection_close_error_set_transport_error_liberr(&ccerr, rv, nullptr, 0);
    send_close(ccerr);
    // An earlier message is kept because it is more exact: on_verify() records why a certificate
    // was refused before ngtcp2 reports a general crypto error here.
    if (handshake_error.empty()) handshake_error = ngtcp2_strerror(rv);
    info = CloseInfo{false, ccerr.error_code, handshake_error, false};
    end();
  }

  // Copies the code and reason out of ngtcp2's record of the peer's close. The message for
  // handshake() is set only if the handshake was still running and nothing better is known.
  void take_peer_close() {
    ngtcp2_connection_close_error ccerr;
    ngtcp2_conn_get_connection_close_error(conn, &ccerr);
    info.application = ccerr.type == NGTCP2_CONNECTION_CLOSE_ERROR_CODE_TYPE_APPLICATION;
    info.code = ccerr.error_code;
    info.reason.assign(reinterpret_cast<const char*>(ccerr.reason), ccerr.reasonlen);
    if (!handshake_done && handshake_error.empty()) handshake_error = "Connection closed by the peer";
  }

  // Feeds one datagram to ngtcp2, which runs the callbacks below before it returns. A close from
  // the peer or a request to drop the connection ends it without a reply; other errors send a
  // close first.
  void on_packet(const asio::ip::udp::endpoint& from, const std::uint8_t* data, std::size_t n) {
    if (ended) return;
    set_remote(from);
    ngtcp2_path p = path();
    ngtcp2_pkt_info pi{};
    int rv = ngtcp2_conn_read_pkt(conn, &p, &pi, data, n, now_ns());
    if (rv != 0) {
      if (rv == NGTCP2_ERR_DRAINING) {
        take_peer_close();
        end();
      } else if (rv == NGTCP2_ERR_DROP_CONN) {
        end();
      } else {
        fail(rv);
      }
      return;
    }
    // Nothing is answered here. The receive loop flushes after the burst, so many packets can
    // share one acknowledgement and the waiters are woken once.
    dirty = true;
  }

  void on_timer() {
    if (ended) return;
    if (ngtcp2_conn_get_expiry(conn) > now_ns()) return;  // armed for an earlier expiry that moved
    int rv = ngtcp2_conn_handle_expiry(conn, now_ns());
    if (rv != 0) {
      if (rv == NGTCP2_ERR_IDLE_CLOSE) {
        // An idle timeout ends the connection silently; no close packet is sent.
        info.idle = true;
        if (!handshake_done && handshake_error.empty()) handshake_error = "Handshake timed out";
        end();
      } else {
        // Set before fail(), which keeps a message that is already there.
        if (rv == NGTCP2_ERR_HANDSHAKE_TIMEOUT) handshake_error = "Handshake timed out";
        fail(rv);
      }
      return;
    }
    flush();
  }

  // Keeps one wait armed for the earliest expiry ngtcp2 asked for. A later
  // expiry leaves the armed wait alone: when it fires early, ngtcp2 finds
  // nothing due and the wait is armed again.
  void arm_timer() {
    if (ended) return;
    auto expiry = ngtcp2_conn_get_expiry(conn);
    if (expiry == UINT64_MAX) return;
    // With a wait armed for time 100, a new expiry of 140 changes nothing, while one of 60
    // replaces the wait. This avoids resetting the timer for most packets, whose expiry just moves
    // further out.
    if (timer_armed && armed_expiry <= expiry) return;
    auto now = now_ns();
    auto wait = expiry > now ? expiry - now : 0;
    armed_expiry = expiry;
    timer_armed = true;
    timer.expires_after(std::chrono::nanoseconds(wait));
    timer.async_wait([weak = weak_from_this(), expiry](const asio::error_code& ec) {
      auto self = weak.lock();
      // A replaced wait may already have completed successfully and be queued, so the error alone
      // is not enough; the expiry comparison filters it out.
      if (!self || ec || self->armed_expiry != expiry) return;
      // Cleared before on_timer(), so that the flush inside it can arm the next wait. The
      // arm_timer() after it covers the early return when nothing was due, and does nothing if a
      // suitable wait is already armed.
      self->timer_armed = false;
      self->on_timer();
      self->arm_timer();
    });
  }

  // Merges any number of requests into one posted flush, which also keeps the connection alive
  // until it runs. Posting matters because consumed() is reached from inside an ngtcp2 callback,
  // where writing packets would re-enter the library.
  void schedule_flush() {
    if (flush_posted || ended) return;
    flush_posted = true;
    asio::post(endpoint->executor, [self = shared_from_this()] {
      self->flush_posted = false;
      self->flush();
    });
  }

  // Writes what ngtcp2 has to send: stream data of the streams that have
  // some, then acknowledgements and control frames.
  void flush() {
    if (ended || !conn) return;
    std::vector<StreamState*> ready;
    // Streams with unsent bytes or an unsent end marker are served in id order. A stream whose
    // sending failed is left out.
    for (auto& [id, s] : streams)
      if (!s->closed && !s->tx_error && (s->tx_sent < s->tx_end || (s->fin_wanted && !s->fin_sent)))
        ready.push_back(s.get());
    std::size_t next = 0;
    // Packets go out in batches of equal-sized segments (one system call
    // each where the system segments UDP itself); a shorter packet ends its
    // batch.
    std::uint8_t* base = endpoint->batch.data();
    std::size_t used = 0, segment = 0;
    int in_batch = 0;
    auto send_batch = [&] {
      if (in_batch > 0) endpoint->send_segments(remote, base, used, segment);
      used = 0;
      segment = 0;
      in_batch = 0;
    };
    ngtcp2_path_storage ps;
    ngtcp2_path_storage_zero(&ps);
    ngtcp2_pkt_info pi{};
    auto ts = now_ns();
    int packets = 0;
    while (packets < kPacketsPerTurn) {
      if (in_batch == kSegmentsPerBatch) send_batch();
      StreamState* s = next < ready.size() ? ready[next] : nullptr;
      std::int64_t sid = -1;
      ngtcp2_vec vecs[16];
      std::size_t nvec = 0;
      // Lets ngtcp2 leave a packet open when there is room, so that data of the next stream can
      // share it. Once the streams are through, the call with stream id -1 completes the packet
      // and adds pending control frames.
      std::uint32_t flags = NGTCP2_WRITE_STREAM_FLAG_MORE;
      if (s) {
        sid = s->id;
        std::uint64_t offset = s->tx_base;
        for (auto& chunk : s->tx_chunks) {
          std::uint64_t chunk_end = offset + chunk.size();
          // Skips what was already handed over. With chunks of 100 and 50 bytes from offset 0 and
          // tx_sent at 120, the first ends at 100 and is passed over; the second starts at 100, so
          // 20 bytes are skipped and 30 offered.
          if (chunk_end > s->tx_sent && nvec < 16) {
            std::size_t skip = s->tx_sent > offset ? static_cast<std::size_t>(s->tx_sent - offset) : 0;
            vecs[nvec].base = reinterpret_cast<std::uint8_t*>(chunk.data()) + skip;
            vecs[nvec].len = chunk.size() - skip;
            ++nvec;
          }
          offset = chunk_end;
        }
        if (s->fin_wanted) flags |= NGTCP2_WRITE_STREAM_FLAG_FIN;
      }
      ngtcp2_ssize accepted = -1;
      auto n = ngtcp2_conn_writev_stream(conn, &ps.path, &pi, base + used, kPacketSize, &accepted, flags, sid,
                                         nvec ? vecs : nullptr, nvec, ts);
      // Must come before the error checks: ngtcp2 can accept stream bytes and still return the
      // code for an unfinished packet. Missing that would offer the same bytes twice.
      if (s && accepted >= 0) {
        s->tx_sent += static_cast<std::uint64_t>(accepted);
        if (s->fin_wanted && s->tx_sent == s->tx_end) s->fin_sent = true;
        if (s->tx_sent == s->tx_end && (!s->fin_wanted || s->fin_sent)) ++next;
        // write() waits for tx_sent to grow, so its waiters have to look again.
        pending_wake = true;
      }
      if (n < 0) {
        // The packet is still open. `used` is left alone, so the next call continues in the same
        // buffer, as ngtcp2 requires.
        if (n == NGTCP2_ERR_WRITE_MORE) continue;
        // This stream cannot send now, because its window is full, its sending side was shut or it
        // is gone. The others still get their turn, and a blocked one is picked up again by a
        // later flush().
        if (s && (n == NGTCP2_ERR_STREAM_DATA_BLOCKED || n == NGTCP2_ERR_STREAM_SHUT_WR ||
                  n == NGTCP2_ERR_STREAM_NOT_FOUND)) {
          ++next;
          continue;
        }
        // The finished packets in the batch count as sent for ngtcp2, so they leave before the
        // close packet that fail() writes.
        send_batch();
        fail(static_cast<int>(n));
        return;
      }
      // Nothing more to send, or congestion control or pacing does not allow it now; the timer or
      // the next acknowledgement leads back here.
      if (n == 0) break;
      auto size = static_cast<std::size_t>(n);
      // Packets of 1200 bytes followed by one of 1452 cannot share a batch. The 1200s are sent,
      // and the new packet moves to the front and sets a segment size of 1452. The two ranges can
      // overlap, hence memmove.
      if (in_batch > 0 && size > segment) {  // cannot follow shorter segments
        endpoint->send_segments(remote, base, used, segment);
        std::memmove(base, base + used, size);
        used = 0;
        in_batch = 0;
      }
      if (in_batch == 0) segment = size;
      used += size;
      ++in_batch;
      // A shorter packet may only be the last segment, so it closes the batch: 1452, 1452, 600 is
      // sent at once.
      if (size < segment) send_batch();
      ++packets;
    }
    send_batch();
    // Told once for the whole burst, with the timestamp used to write it, so that ngtcp2 can pace
    // the next one.
    ngtcp2_conn_update_pkt_tx_time(conn, ts);
    // The turn was used up, so there may be more to send; the posted flush carries on after other
    // work.
    if (packets == kPacketsPerTurn) schedule_flush();
    arm_timer();
    wake();
  }

  // Wakes the waiting coroutines once for everything the last packets or
  // writes changed.
  void wake() {
    if (!pending_wake) return;
    pending_wake = false;
    changed.notify();
  }

  // Gives the peer new credit for bytes that are done with, on the stream and on the connection.
  // Both windows are needed: a connection window that is not extended would in time stall all
  // streams. The flush sends the new limits.
  void consumed(StreamState& s, std::size_t n) {
    if (ended || n == 0) return;
    ngtcp2_conn_extend_max_stream_offset(conn, s.id, n);
    ngtcp2_conn_extend_max_offset(conn, n);
    schedule_flush();
  }

  // Runs when a Stream handle goes away. The state stays in the map, marked abandoned, until
  // ngtcp2 closes the stream, since unacknowledged chunks are still referred to.
  void release(const std::shared_ptr<StreamState>& s) {
    s->abandoned = true;
    if (ended) return;
    if (s->closed) {
      streams.erase(s->id);
      return;
    }
    // With bytes still unsent, both directions are aborted. If all were handed over, the sending
    // side ends normally and the peer is only asked to stop sending, unless its side has already
    // finished or failed.
    if (s->tx_sent < s->tx_end && !s->tx_error) {
      ngtcp2_conn_shutdown_stream(conn, s->id, 0);
    } else {
      if (!s->fin_wanted) s->fin_wanted = true;
      if (!s->rx_fin && !s->rx_error) ngtcp2_conn_shutdown_stream_read(conn, s->id, 0);
    }
    // Unread bytes still count against the windows; give them back.
    std::size_t unread = s->rx.size() - s->rx_pos;
    s->rx.clear();
    s->rx_pos = 0;
    consumed(*s, unread);
    schedule_flush();
  }

  // --- ngtcp2 callbacks --------------------------------------------------------
  static ConnState& of(void* user_data) { return *static_cast<ConnState*>(user_data); }

  static int on_recv_stream_data(ngtcp2_conn*, std::uint32_t flags, std::int64_t id, std::uint64_t,
                                 const std::uint8_t* data, std::size_t len, void* ud, void*) {
    auto& self = of(ud);
    auto& s = self.stream(id);
    // Nobody will read these bytes, so their credit is returned at once. For a live stream it is
    // returned only as read_some() takes bytes, which makes a slow reader hold the peer back.
    if (s.abandoned) {
      self.consumed(s, len);
    } else {
      if (s.rx_pos > 0 && s.rx_pos == s.rx.size()) {
        s.rx.clear();
        s.rx_pos = 0;
      }
      s.rx.append(reinterpret_cast<const char*>(data), len);
    }
    if (flags & NGTCP2_STREAM_DATA_FLAG_FIN) s.rx_fin = true;
    self.pending_wake = true;
    return 0;
  }
  static int on_stream_open(ngtcp2_conn*, std::int64_t id, void* ud) {
    auto& self = of(ud);
    // Only bidirectional streams are queued for accept_bidi(). The state is created before the id
    // is queued, so a stream handed out is found in the map.
    if (!ngtcp2_is_bidi_stream(id)) return 0;
    self.stream(id);
    self.incoming.emplace(id, std::chrono::steady_clock::now());
    self.pending_wake = true;
    return 0;
  }
  static int on_acked(ngtcp2_conn*, std::int64_t id, std::uint64_t offset, std::uint64_t len, void* ud, void*) {
    auto& self = of(ud);
    auto it = self.streams.find(id);
    if (it == self.streams.end()) return 0;
    auto& s = *it->second;
    s.tx_acked = std::max(s.tx_acked, offset + len);
    // A chunk is freed only when all of it is acknowledged, because ngtcp2 may have to resend from
    // it. With chunks of 100 and 50 bytes and 120 acknowledged, the first goes and tx_base becomes
    // 100; the second stays until 150.
    while (!s.tx_chunks.empty() && s.tx_base + s.tx_chunks.front().size() <= s.tx_acked) {
      s.tx_base += s.tx_chunks.front().size();
      s.tx_chunks.pop_front();
    }
    return 0;
  }
  static int on_stream_close(ngtcp2_conn* conn, std::uint32_t, std::int64_t id, std::uint64_t, void* ud, void*) {
    auto& self = of(ud);
    auto it = self.streams.find(id);
    // The peer may open one more stream for each of its own that closed. Without this it would run
    // out after its initial allowance.
    if (ngtcp2_is_bidi_stream(id) && !ngtcp2_conn_is_local_stream(conn, id))
      ngtcp2_conn_extend_max_streams_bidi(conn, 1);
    if (it != self.streams.end()) {
      it->second->closed = true;
      // A writer still waiting for its bytes to go gets an error instead of waiting on; if all
      // bytes were handed over, the close is no failure.
      if (!it->second->tx_error && it->second->tx_sent < it->second->tx_end) it->second->tx_error = "stream closed";
      if (it->second->abandoned) self.streams.erase(it);
    }
    self.pending_wake = true;
    return 0;
  }
  static int on_stream_reset(ngtcp2_conn*, std::int64_t id, std::uint64_t, std::uint64_t code, void* ud, void*) {
    auto& self = of(ud);
    auto& s = self.stream(id);
    // read_some() looks at this first, so a reset takes precedence over bytes that were received
    // but not yet read.
    s.rx_error = "stream reset by peer: error " + std::to_string(code);
    self.pending_wake = true;
    return 0;
  }
  static int on_stop_sending(ngtcp2_conn*, std::int64_t id, std::uint64_t code, void* ud, void*) {
    auto& self = of(ud);
    auto& s = self.stream(id);
    // From here flush() passes over this stream and write() returns this text.
    s.tx_error = "sending stopped by peer: error " + std::to_string(code);
    self.pending_wake = true;
    return 0;
  }
  static int on_handshake_completed(ngtcp2_conn*, void* ud) {
    auto& self = of(ud);
    self.handshake_done = true;
    self.pending_wake = true;
    return 0;
  }
  // The peer raised the number of streams that may be opened, so coroutines in open_bidi() have to
  // try again.
  static int on_extend_streams(ngtcp2_conn*, std::uint64_t, void* ud) {
    of(ud).pending_wake = true;
    return 0;
  }
  static int on_extend_stream_data(ngtcp2_conn*, std::int64_t, std::uint64_t, void* ud, void*) {
    of(ud).pending_wake = true;
    return 0;
  }
  static void on_rand(std::uint8_t* dest, std::size_t len, const ngtcp2_rand_ctx*) { random_bytes(dest, len); }
  // Supplies further ids for the peer to use. They must be registered at once, or packets sent to
  // them would find no connection.
  static int on_new_cid(ngtcp2_conn*, ngtcp2_cid* cid, std::uint8_t* token, std::size_t cidlen, void* ud) {
    auto& self = of(ud);
    random_bytes(cid->data, cidlen);
    cid->datalen = cidlen;
    random_bytes(token, NGTCP2_STATELESS_RESET_TOKENLEN);
    self.register_cid(cid_key(cid->data, cid->datalen));
    return 0;
  }
  static int on_remove_cid(ngtcp2_conn*, const ngtcp2_cid* cid, void* ud) {
    of(ud).unregister_cid(cid_key(cid->data, cid->datalen));
    return 0;
  }
  static ngtcp2_conn* conn_of_ref(ngtcp2_crypto_conn_ref* ref) { return static_cast<ConnState*>(ref->user_data)->conn; }

  // Runs inside the TLS handshake, where a nonzero result aborts it. The reason is stored first,
  // so that handshake() returns it rather than ngtcp2's general text.
  static int on_verify(gnutls_session_t session) {
    auto* ref = static_cast<ngtcp2_crypto_conn_ref*>(gnutls_session_get_ptr(session));
    auto& self = *static_cast<ConnState*>(ref->user_data);
    unsigned count = 0;
    const gnutls_datum_t* list = gnutls_certificate_get_peers(session, &count);
    std::vector<std::string> certs;
    for (unsigned i = 0; i < count; ++i) certs.emplace_back(reinterpret_cast<const char*>(list[i].data), list[i].size);
    if (!self.tls.verify_peer) return 0;
    if (certs.empty()) {
      self.handshake_error = "No certificate";
      return GNUTLS_E_NO_CERTIFICATE_FOUND;
    }
    auto verdict = self.tls.verify_peer(certs);
    if (!verdict) {
      self.handshake_error = verdict.error();
      return GNUTLS_E_CERTIFICATE_ERROR;
    }
    return 0;
  }

  // The two roles differ only in how the handshake starts: a server derives its keys from the
  // client's Initial, while a client sends the first one and must handle a Retry.
  static ngtcp2_callbacks callbacks(bool server) {
    ngtcp2_callbacks cb{};
    if (server) {
      cb.recv_client_initial = ngtcp2_crypto_recv_client_initial_cb;
    } else {
      cb.client_initial = ngtcp2_crypto_client_initial_cb;
      cb.recv_retry = ngtcp2_crypto_recv_retry_cb;
    }
    cb.recv_crypto_data = ngtcp2_crypto_recv_crypto_data_cb;
    cb.encrypt = ngtcp2_crypto_encrypt_cb;
    cb.decrypt = ngtcp2_crypto_decrypt_cb;
    cb.hp_mask = ngtcp2_crypto_hp_mask_cb;
    cb.update_key = ngtcp2_crypto_update_key_cb;
    cb.delete_crypto_aead_ctx = ngtcp2_crypto_delete_crypto_aead_ctx_cb;
    cb.delete_crypto_cipher_ctx = ngtcp2_crypto_delete_crypto_cipher_ctx_cb;
    cb.get_path_challenge_data = ngtcp2_crypto_get_path_challenge_data_cb;
    cb.version_negotiation = ngtcp2_crypto_version_negotiation_cb;
    cb.recv_stream_data = on_recv_stream_data;
    cb.stream_open = on_stream_open;
    cb.acked_stream_data_offset = on_acked;
    cb.stream_close = on_stream_close;
    cb.stream_reset = on_stream_reset;
    cb.stream_stop_sending = on_stop_sending;
    cb.handshake_completed = on_handshake_completed;
    cb.extend_max_local_streams_bidi = on_extend_streams;
    cb.extend_max_stream_data = on_extend_stream_data;
    cb.rand = on_rand;
    cb.get_new_connection_id = on_new_cid;
    cb.remove_connection_id = on_remove_cid;
    return cb;
  }

  // Turns the endpoint's settings into ngtcp2's. Durations change from milliseconds to
  // nanoseconds, so 5 becomes 5,000,000. The stream and data limits are what this side allows the
  // peer, not what it may send itself.
  void fill(ngtcp2_settings& settings, ngtcp2_transport_params& params) const {
    const auto& t = endpoint->settings;
    ngtcp2_settings_default(&settings);
    settings.initial_ts = now_ns();
    settings.handshake_timeout = static_cast<ngtcp2_duration>(t.handshake_timeout.count()) * NGTCP2_MILLISECONDS;
    settings.rand_ctx.native_handle = nullptr;
    ngtcp2_transport_params_default(&params);
    params.initial_max_streams_bidi = t.max_streams_bidi;
    params.initial_max_streams_uni = t.max_streams_uni;
    params.initial_max_stream_data_bidi_local = t.max_stream_data;
    params.initial_max_stream_data_bidi_remote = t.max_stream_data;
    params.initial_max_stream_data_uni = t.max_stream_data;
    params.initial_max_data = t.max_data;
    params.max_idle_timeout = static_cast<ngtcp2_duration>(t.max_idle_timeout.count()) * NGTCP2_MILLISECONDS;
  }

  // Makes the TLS session and ties it to this connection; it must be done before the ngtcp2
  // connection gets the session. The session pointer has to be conn_ref, as both ngtcp2's crypto
  // helpers and on_verify() find the connection through it.
  Status attach_tls(bool server) {
    auto made = endpoint->sessions();
    if (!made) return make_error(made.error());
    tls = std::move(made).value();
    int rv = server ? ngtcp2_crypto_gnutls_configure_server_session(tls.session)
                    : ngtcp2_crypto_gnutls_configure_client_session(tls.session);
    if (rv != 0) return make_error("TLS session could not be set up for QUIC");
    conn_ref.get_conn = conn_of_ref;
    conn_ref.user_data = this;
    gnutls_session_set_ptr(tls.session, &conn_ref);
    gnutls_session_set_verify_function(tls.session, on_verify);
    return ok_status();
  }
};

// --- endpoint ---------------------------------------------------------------------

asio::awaitable<void> EndpointState::receive_loop() {
  // Holds the endpoint while the loop runs. shut() closes the socket, which ends the pending
  // receive and with it the loop.
  auto self = shared_from_this();
  std::vector<std::uint8_t> buf(65536);
  while (!closed) {
    asio::ip::udp::endpoint from;
    asio::error_code ec;
    std::size_t n =
        co_await socket.async_receive_from(asio::buffer(buf), from, asio::redirect_error(asio::use_awaitable, ec));
    if (closed) break;
    if (ec) {
      if (ec == asio::error::operation_aborted || ec == asio::error::bad_descriptor) break;
      continue;  // an ICMP error of an earlier send
    }
    on_packet(from, buf.data(), n);
    // Whatever else has arrived is read at once, then every connection that
    // got packets answers them in one go.
    for (int more = 0; more < 256 && !closed; ++more) {
      n = socket.receive_from(asio::buffer(buf), from, 0, ec);
      if (ec) break;
      on_packet(from, buf.data(), n);
    }
    flush_dirty();
  }
}

void EndpointState::flush_dirty() {
  // The list is taken out first, so entries added during the flushes would go to a fresh list.
  auto list = std::move(dirty);
  dirty.clear();
  for (auto& conn : list) {
    // Three packets for one connection list it three times; the first visit clears the flag and
    // the other two are skipped.
    if (!conn->dirty) continue;
    conn->dirty = false;
    conn->flush();
  }
}

// Routes by destination id in a fixed order: a live connection, then an attempt not accepted yet,
// then, on a server, an Initial that may start an attempt. Whatever fits none of these is dropped
// without an answer.
void EndpointState::on_packet(const asio::ip::udp::endpoint& from, const std::uint8_t* data, std::size_t n) {
  ngtcp2_version_cid vc;
  if (ngtcp2_pkt_decode_version_cid(&vc, data, n, kCidLength) != 0) return;
  auto key = cid_key(vc.dcid, vc.dcidlen);
  if (auto it = conns.find(key); it != conns.end()) {
    auto conn = it->second;  // may end inside
    conn->on_packet(from, data, n);
    if (conn->dirty) dirty.push_back(std::move(conn));
    return;
  }
  if (!server) return;
  if (auto it = pending.find(key); it != pending.end()) {
    if (auto attempt = it->second.lock()) {
      attempt->packets.emplace_back(from, std::string(reinterpret_cast<const char*>(data), n));
      return;
    }
    // The attempt was given up, so its entry is removed and the packet is treated like that of a
    // new client.
    pending.erase(it);
  }
  ngtcp2_pkt_hd header;
  if (ngtcp2_accept(&header, data, n) != 0 || header.type != NGTCP2_PKT_INITIAL) return;
  ngtcp2_cid original{};
  if (!address_validated(from, header, original)) return;
  auto attempt = std::make_shared<PendingAttempt>();
  attempt->endpoint = weak_from_this();
  attempt->key = key;
  attempt->token.assign(reinterpret_cast<const char*>(header.token.base), header.token.len);
  header.token = ngtcp2_vec{nullptr, 0};  // it points into the receive buffer
  attempt->header = header;
  attempt->original_dcid = original;
  attempt->packets.emplace_back(from, std::string(reinterpret_cast<const char*>(data), n));
  pending[key] = attempt;
  attempts.push_back(std::move(attempt));
  attempt_signal.notify();
}

// A client's first Initial gets a Retry carrying a token bound to its
// address, and nothing of it is kept: only an Initial that echoes a valid
// token from the address it was sent to starts an attempt, so a sender that
// does not receive at its source address makes no state. An Initial with a
// token that is not valid (expired, or from another address) is closed
// with INVALID_TOKEN, also without state.
bool EndpointState::address_validated(const asio::ip::udp::endpoint& from, const ngtcp2_pkt_hd& header,
                                      ngtcp2_cid& original) {
  const auto* address = reinterpret_cast<const ngtcp2_sockaddr*>(from.data());
  const auto length = static_cast<ngtcp2_socklen>(from.size());
  std::array<std::uint8_t, kPacketSize> packet;
  // An Initial with no token, or with one that does not begin like a Retry token, goes on to the
  // Retry below.
  if (header.token.len > 0 && header.token.base[0] == NGTCP2_CRYPTO_TOKEN_MAGIC_RETRY) {
    // Checks the token against the address, version and destination id of this packet and its age.
    // On success it also recovers the client's first destination id into `original`, which
    // Incoming::accept() needs.
    if (ngtcp2_crypto_verify_retry_token(&original, header.token.base, header.token.len, retry_secret.data(),
                                         retry_secret.size(), header.version, address, length, &header.dcid,
                                         kRetryTokenLife, now_ns()) == 0)
      return true;
    // The ids change places in a reply: the client's source id becomes the destination.
    auto n = ngtcp2_crypto_write_connection_close(packet.data(), packet.size(), header.version, &header.scid,
                                                  &header.dcid, NGTCP2_INVALID_TOKEN, nullptr, 0);
    if (n > 0) send(from, packet.data(), static_cast<std::size_t>(n));
    return false;
  }
  // The client must use this id as the destination of its next Initial. It is bound into the token
  // and later becomes the key of the attempt, hence the common length.
  ngtcp2_cid retry_scid;
  retry_scid.datalen = kCidLength;
  random_bytes(retry_scid.data, kCidLength);
  std::array<std::uint8_t, NGTCP2_CRYPTO_MAX_RETRY_TOKENLEN> token;
  auto token_length = ngtcp2_crypto_generate_retry_token(token.data(), retry_secret.data(), retry_secret.size(),
                                                         header.version, address, length, &retry_scid,
                                                         &header.dcid, now_ns());
  if (token_length < 0) return false;
  auto n = ngtcp2_crypto_write_retry(packet.data(), packet.size(), header.version, &header.scid, &retry_scid,
                                     &header.dcid, token.data(), static_cast<std::size_t>(token_length));
  if (n > 0) send(from, packet.data(), static_cast<std::size_t>(n));
  return false;
}

// Ends everything on the strand. The connections are closed while the socket is still open, so
// their close packets can go out; the final notify makes accept() return nothing.
void EndpointState::shut(std::uint64_t code, const std::string& reason) {
  if (closed) return;
  closed = true;
  // Collected first because close() takes ids out of `conns`, which must not happen while
  // iterating it. The search keeps a connection with several ids from being listed twice.
  std::vector<std::shared_ptr<ConnState>> all;
  for (auto& [key, conn] : conns)
    if (std::find(all.begin(), all.end(), conn) == all.end()) all.push_back(conn);
  for (auto& conn : all) conn->close(code, reason);
  conns.clear();
  attempts.clear();
  pending.clear();
  asio::error_code ec;
  socket.close(ec);
  attempt_signal.notify();
}

// A strand runs its handlers one after another even if several threads run the io_context, which
// is what lets the state here go without locks.
Executor make_executor(asio::io_context& io) { return asio::make_strand(io); }

void set_buffer_sizes(asio::ip::udp::socket& socket) {
  asio::error_code ec;  // the system may hold them lower
  socket.set_option(asio::socket_base::send_buffer_size(4 << 20), ec);
  socket.set_option(asio::socket_base::receive_buffer_size(4 << 20), ec);
}

// Takes over a socket that is already bound; it should be non-blocking, because the receive loop
// drains it with synchronous reads.
Result<Endpoint> Endpoint::serve(Executor executor, asio::ip::udp::socket socket, SessionFactory sessions,
                                 TransportSettings settings) {
  auto state = std::make_shared<EndpointState>(executor, std::move(socket));
  state->sessions = std::move(sessions);
  state->settings = settings;
  state->server = true;
  random_bytes(state->retry_secret.data(), state->retry_secret.size());
  asio::error_code ec;
  state->local = state->socket.local_endpoint(ec);
  if (ec) return make_error(ec.message());
  asio::co_spawn(executor, state->receive_loop(), asio::detached);
  return Endpoint(state);
}

// Returns as soon as the first packet is written; the caller awaits Connection::handshake() to
// learn the outcome.
Result<std::pair<Endpoint, Connection>> Endpoint::connect(Executor executor, const asio::ip::udp::endpoint& remote,
                                                          SessionFactory sessions, TransportSettings settings) {
  asio::error_code ec;
  asio::ip::udp::socket socket(executor);
  socket.open(remote.protocol(), ec);
  // Connecting a UDP socket sends nothing. It makes the system choose the local address that is
  // read back below and deliver only datagrams from this remote.
  if (!ec) socket.connect(remote, ec);
  if (!ec) socket.non_blocking(true, ec);
  if (ec) return make_error(ec.message());
  set_buffer_sizes(socket);
  auto state = std::make_shared<EndpointState>(executor, std::move(socket));
  state->sessions = std::move(sessions);
  state->settings = settings;
  state->server = false;
  state->local = state->socket.local_endpoint(ec);
  if (ec) return make_error(ec.message());

  auto conn = std::make_shared<ConnState>(state);
  std::memcpy(&conn->local_addr, state->local.data(), state->local.size());
  conn->local_len = static_cast<socklen_t>(state->local.size());
  conn->set_remote(remote);
  TRY_STATUS(conn->attach_tls(false));
  ngtcp2_cid dcid, scid;
  dcid.datalen = kCidLength;
  scid.datalen = kCidLength;
  // The client picks the first destination id at random; the server replaces it later. The source
  // id is the one the server will address its packets to, so that one is registered below.
  random_bytes(dcid.data, kCidLength);
  random_bytes(scid.data, kCidLength);
  ngtcp2_settings s;
  ngtcp2_transport_params params;
  conn->fill(s, params);
  auto cb = ConnState::callbacks(false);
  ngtcp2_path p = conn->path();
  int rv = ngtcp2_conn_client_new(&conn->conn, &dcid, &scid, &p, NGTCP2_PROTO_VER_V1, &cb, &s, &params, nullptr,
                                  conn.get());
  if (rv != 0) return make_error(ngtcp2_strerror(rv));
  ngtcp2_conn_set_tls_native_handle(conn->conn, conn->tls.session);
  conn->register_cid(cid_key(scid.data, scid.datalen));
  asio::co_spawn(executor, state->receive_loop(), asio::detached);
  // Writes the client's first Initial; without it neither side would begin.
  conn->flush();
  return std::make_pair(Endpoint(state), Connection(conn));
}

const Executor& Endpoint::executor() const { return state_->executor; }
std::uint16_t Endpoint::local_port() const { return state_->local.port(); }
// Reads the atomic flag, so it is true right after close(), even before shut() has run on the
// strand.
bool Endpoint::closed() const { return state_->closing.load(); }

asio::awaitable<std::optional<Incoming>> Endpoint::accept() {
  // The coroutine keeps its own reference, as the Endpoint handle may go away while it waits.
  auto state = state_;
  while (!state->closed) {
    if (!state->attempts.empty()) {
      auto attempt = std::move(state->attempts.front());
      state->attempts.pop_front();
      co_return Incoming(std::move(attempt));
    }
    if (!co_await state->attempt_signal.wait()) break;
  }
  co_return std::nullopt;
}

void Endpoint::close(std::uint64_t code, std::string_view reason) {
  // Only the first call posts the shutdown; later ones return and their code and reason are
  // ignored. The reason is copied because the view may be gone when the posted work runs.
  if (state_->closing.exchange(true)) return;
  asio::post(state_->executor, [state = state_, code, reason = std::string(reason)] { state->shut(code, reason); });
}

// Dropping an attempt without accepting it sends nothing. The entry is removed only if it still
// refers to this attempt, and a later Initial with a valid token can start a new one.
Incoming::~Incoming() {
  if (!pending_ || pending_->accepted) return;
  if (auto ep = pending_->endpoint.lock()) {
    auto it = ep->pending.find(pending_->key);
    if (it != ep->pending.end() && it->second.lock() == pending_) ep->pending.erase(it);
  }
}

// To be called before accept(), which moves the packets away.
asio::ip::address Incoming::remote_address() const { return pending_->packets.front().first.address(); }

// Builds the server side of the connection from the stored Initial. The order matters: TLS first,
// then the ngtcp2 connection, then its ids, and only then the packets, which need all of these.
Result<Connection> Incoming::accept() {
  auto ep = pending_ ? pending_->endpoint.lock() : nullptr;
  if (!ep || ep->closed) return make_error("Endpoint closed");
  pending_->accepted = true;
  ep->pending.erase(pending_->key);
  const auto& hd = pending_->header;
  auto conn = std::make_shared<ConnState>(ep);
  std::memcpy(&conn->local_addr, ep->local.data(), ep->local.size());
  conn->local_len = static_cast<socklen_t>(ep->local.size());
  conn->set_remote(pending_->packets.front().first);
  TRY_STATUS(conn->attach_tls(true));
  ngtcp2_cid scid;
  scid.datalen = kCidLength;
  random_bytes(scid.data, kCidLength);
  ngtcp2_settings s;
  ngtcp2_transport_params params;
  conn->fill(s, params);
  // After a Retry the server must name both the client's first destination id and the id the Retry
  // gave. The client compares them with what it saw and fails the handshake if they differ.
  params.original_dcid = pending_->original_dcid;
  params.retry_scid = hd.dcid;
  params.retry_scid_present = 1;
  s.token = ngtcp2_vec{reinterpret_cast<std::uint8_t*>(pending_->token.data()), pending_->token.size()};
  auto cb = ConnState::callbacks(true);
  ngtcp2_path p = conn->path();
  int rv = ngtcp2_conn_server_new(&conn->conn, &hd.scid, &scid, &p, hd.version, &cb, &s, &params, nullptr,
                                  conn.get());
  if (rv != 0) return make_error(ngtcp2_strerror(rv));
  ngtcp2_conn_set_tls_native_handle(conn->conn, conn->tls.session);
  conn->register_cid(cid_key(scid.data, scid.datalen));
  // The client goes on using the id from the Retry until it learns the new one, so both lead to
  // this connection.
  conn->register_cid(pending_->key);
  auto packets = std::move(pending_->packets);
  // Replays what arrived before acceptance, in order. If one of them ends the connection, the rest
  // are ignored and the handle is still returned; handshake() then reports the error.
  for (auto& [from, bytes] : packets)
    conn->on_packet(from, reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
  // The flush follows right here, so the connection needs no visit from flush_dirty().
  conn->dirty = false;
  conn->flush();
  return Connection(conn);
}

// --- connection -------------------------------------------------------------------

asio::awaitable<Status> Connection::handshake() {
  auto state = state_;
  // Completion is tested before the end, so a connection that finished its handshake and closed at
  // once still counts as successful.
  while (!state->handshake_done) {
    if (state->ended) co_return make_error(state->handshake_error.empty() ? "Handshake failed" : state->handshake_error);
    if (!co_await state->changed.wait()) co_return make_error("Handshake cancelled");
  }
  co_return ok_status();
}

asio::awaitable<std::optional<Stream>> Connection::accept_bidi() {
  auto state = state_;
  for (;;) {
    // Tried before `ended`, so streams whose turn has come are still handed out after the
    // connection ended and their data can be read. One still waiting for a lower id is not.
    while (auto id = state->take_incoming()) {
      auto it = state->streams.find(*id);
      if (it != state->streams.end()) co_return Stream(state, it->second);
    }
    if (state->ended) co_return std::nullopt;
    if (!co_await state->changed.wait()) co_return std::nullopt;
  }
}

// Returns nothing before the handshake is done, after the end, or when the peer's stream limit is
// reached. Opening sends nothing by itself; the peer learns of the stream with its first frame.
std::optional<Stream> Connection::try_open_bidi() {
  if (state_->ended || !state_->handshake_done) return std::nullopt;
  std::int64_t id = -1;
  if (ngtcp2_conn_open_bidi_stream(state_->conn, &id, nullptr) != 0) return std::nullopt;
  state_->stream(id);
  return Stream(state_, state_->streams[id]);
}

// Tries again after each wake, which comes when the handshake completes or the peer allows more
// streams.
asio::awaitable<std::optional<Stream>> Connection::open_bidi() {
  auto state = state_;
  for (;;) {
    if (state->ended) co_return std::nullopt;
    if (state->handshake_done)
      if (auto s = try_open_bidi()) co_return s;
    if (!co_await state->changed.wait()) co_return std::nullopt;
  }
}

bool Connection::can_open_uni() const {
  return !state_->ended && ngtcp2_conn_get_streams_uni_left(state_->conn) > 0;
}

asio::awaitable<void> Connection::wait_closed() {
  auto state = state_;
  while (!state->ended)
    if (!co_await state->changed.wait()) break;
}

// Acts at once on the connection's state, unlike Endpoint::close(), which posts, so it has to be
// called on the strand.
void Connection::close(std::uint64_t code, std::string_view reason) { state_->close(code, reason); }
bool Connection::closed() const { return state_->ended; }
CloseInfo Connection::close_info() const { return state_->info; }

std::vector<std::string> Connection::peer_certificates() const {
  std::vector<std::string> out;
  unsigned count = 0;
  const gnutls_datum_t* list = gnutls_certificate_get_peers(state_->tls.session, &count);
  for (unsigned i = 0; i < count; ++i) out.emplace_back(reinterpret_cast<const char*>(list[i].data), list[i].size);
  return out;
}

// Empty when no protocol was negotiated.
std::string Connection::alpn() const {
  gnutls_datum_t proto{nullptr, 0};
  if (gnutls_alpn_get_selected_protocol(state_->tls.session, &proto) != 0) return {};
  return std::string(reinterpret_cast<const char*>(proto.data), proto.size);
}

PeerParams Connection::peer_params() const {
  PeerParams out;
  // Until the peer's parameters have arrived there are none, and the defaults of PeerParams are
  // returned. The idle timeout is turned from nanoseconds into milliseconds.
  if (const auto* p = ngtcp2_conn_get_remote_transport_params(state_->conn)) {
    out.max_idle_timeout_ms = p->max_idle_timeout / NGTCP2_MILLISECONDS;
    out.max_streams_bidi = p->initial_max_streams_bidi;
    out.max_streams_uni = p->initial_max_streams_uni;
  }
  return out;
}

gnutls_session_t Connection::tls_session() const { return state_->tls.session; }

// --- stream -----------------------------------------------------------------------

Stream::Stream(std::shared_ptr<ConnState> conn, std::shared_ptr<StreamState> state)
    : conn_(std::move(conn)), state_(std::move(state)) {}

Stream& Stream::operator=(Stream&& other) noexcept {
  if (this != &other) {
    // Lets go of the stream held so far as a destroyed handle would, before taking over the other.
    release();
    conn_ = std::move(other.conn_);
    state_ = std::move(other.state_);
  }
  return *this;
}

Stream::~Stream() { release(); }

void Stream::release() {
  // A handle that was moved from has no state left, so nothing is released twice.
  if (state_ && conn_) conn_->release(state_);
  state_.reset();
  conn_.reset();
}

std::int64_t Stream::id() const { return state_->id; }

// The order of the checks sets what the caller sees: a reset first, then buffered bytes, then the
// end of the stream as 0, and a lost connection last. Data received before the connection ended is
// thus delivered before the error.
asio::awaitable<Result<std::size_t>> Stream::read_some(char* out, std::size_t max) {
  auto conn = conn_;
  auto s = state_;
  for (;;) {
    if (s->rx_error) co_return make_error(*s->rx_error);
    std::size_t available = s->rx.size() - s->rx_pos;
    if (available > 0 && max > 0) {
      std::size_t n = std::min(available, max);
      std::memcpy(out, s->rx.data() + s->rx_pos, n);
      s->rx_pos += n;
      if (s->rx_pos == s->rx.size()) {
        s->rx.clear();
        s->rx_pos = 0;
      } else if (s->rx_pos > (1u << 20) && s->rx_pos * 2 > s->rx.size()) {
        // Erasing moves the unread rest to the front, so it is put off until over 1 MiB is read
        // and that is more than half the buffer. With 3 of 4 MiB read, 1 MiB is moved and 3 are
        // freed.
        s->rx.erase(0, s->rx_pos);
        s->rx_pos = 0;
      }
      conn->consumed(*s, n);
      co_return n;
    }
    if (s->rx_fin) co_return std::size_t{0};
    if (conn->ended) co_return make_error("connection lost");
    if (!co_await conn->changed.wait()) co_return make_error("read cancelled");
  }
}

// Completes when ngtcp2 has taken all the bytes into packets, not when the peer has acknowledged
// them, so callers are held to the pace of the connection. A cancelled wait does not take the
// bytes back; they stay queued.
asio::awaitable<Status> Stream::write(std::string bytes) {
  auto conn = conn_;
  auto s = state_;
  if (s->tx_error) co_return make_error(*s->tx_error);
  if (s->fin_wanted) co_return make_error("stream finished");
  if (conn->ended) co_return make_error("connection lost");
  if (bytes.empty()) co_return ok_status();
  s->tx_end += bytes.size();
  // Each write waits for its own end offset: on a new stream, writes of 100 and 50 bytes wait for
  // 100 and 150, so the first can return while the second still waits.
  std::uint64_t target = s->tx_end;
  // Adding to a deque leaves the existing strings where they are, so the pointers ngtcp2 holds
  // into earlier chunks stay valid. A container that moves its elements would break this, above
  // all for short strings stored inside the object.
  s->tx_chunks.push_back(std::move(bytes));
  conn->schedule_flush();
  while (s->tx_sent < target) {
    if (s->tx_error) co_return make_error(*s->tx_error);
    if (conn->ended) co_return make_error("connection lost");
    if (!co_await conn->changed.wait()) co_return make_error("write cancelled");
  }
  co_return ok_status();
}

// Only marks the stream as finished and returns; the posted flush sends the marker. Reading from
// the stream goes on as before.
Status Stream::finish() {
  if (state_->tx_error) return make_error(*state_->tx_error);
  if (conn_->ended) return make_error("connection lost");
  state_->fin_wanted = true;
  conn_->schedule_flush();
  return ok_status();
}

// Gives up the sending side alone and passes the code to the peer; receiving is not affected. It
// does nothing once the stream or the connection is closed.
void Stream::reset(std::uint64_t code) {
  if (conn_->ended || state_->closed) return;
  ngtcp2_conn_shutdown_stream_write(conn_->conn, state_->id, code);
  state_->tx_error = "stream reset";
  conn_->schedule_flush();
}

}  // namespace orvex::mobile_link::quic
