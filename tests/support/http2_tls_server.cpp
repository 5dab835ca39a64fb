/*
 * Serves HTTP/2 over TLS on loopback with one accepting thread and one blocking thread per
 * connection. Each connection thread feeds decrypted bytes to its nghttp2 session, whose callbacks
 * collect a request per stream; when the request ends, the handler's reply is queued and flush()
 * writes it out. Stream state belongs to one connection thread and needs no lock, while `mutex_`
 * guards the open descriptors and the worker list. Shutdown depends on order: stop accepting, wake
 * the connections, join their threads, then release descriptors and the TLS context.
 */
#include "support/http2_tls_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <nghttp2/nghttp2.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <map>

#include "common/http_client.h"

namespace orvex::test {

namespace {

struct Stream {
  Http2Request request;
  // Kept here because nghttp2 fetches the body piece by piece after respond() has returned.
  Http2Reply reply;
  std::size_t sent = 0;
};

// Lives on the stack of serve() and reaches the callbacks as their user pointer.
struct Connection {
  Http2TlsServer* server = nullptr;
  int number = 0;
  std::map<std::int32_t, Stream> streams;
};

std::string lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

// Hands out the next piece of the body, counted by `sent`. If each call offers 16384 bytes, a body
// of 40000 goes out as 16384, 16384 and 7232, and the last call sets the end flag.
ssize_t read_reply_body(nghttp2_session*, std::int32_t stream_id, std::uint8_t* buffer, std::size_t length,
                        std::uint32_t* flags, nghttp2_data_source*, void* user) {
  auto* connection = static_cast<Connection*>(user);
  auto it = connection->streams.find(stream_id);
  // This code resets the one stream and leaves the connection's other streams running.
  if (it == connection->streams.end()) return NGHTTP2_ERR_TEMPORAL_CALLBACK_FAILURE;
  Stream& stream = it->second;
  std::size_t n = std::min(length, stream.reply.body.size() - stream.sent);
  std::memcpy(buffer, stream.reply.body.data() + stream.sent, n);
  stream.sent += n;
  if (stream.sent == stream.reply.body.size()) *flags |= NGHTTP2_DATA_FLAG_EOF;
  return static_cast<ssize_t>(n);
}

// Runs the handler on the connection's own thread, so the connection's other streams wait until it
// returns.
int respond(nghttp2_session* session, Connection& connection, std::int32_t stream_id) {
  auto it = connection.streams.find(stream_id);
  if (it == connection.streams.end()) return 0;
  Stream& stream = it->second;
  stream.reply = connection.server->answer(stream.request);
  // ":status" comes first because HTTP/2 wants pseudo-headers ahead of ordinary ones.
  std::vector<std::pair<std::string, std::string>> fields = {{":status", std::to_string(stream.reply.status)}};
  for (const auto& [name, value] : stream.reply.headers) fields.emplace_back(lower(name), value);
  fields.emplace_back("content-length", std::to_string(stream.reply.body.size()));
  // Built only once `fields` is complete, since its entries point into those strings and growth
  // could move them. nghttp2 copies names and values when submitting, so both may go afterwards.
  std::vector<nghttp2_nv> nv;
  for (auto& [name, value] : fields)
    nv.push_back({reinterpret_cast<std::uint8_t*>(name.data()), reinterpret_cast<std::uint8_t*>(value.data()), name.size(),
                  value.size(), NGHTTP2_NV_FLAG_NONE});
  nghttp2_data_provider body{};
  body.read_callback = read_reply_body;
  // Without a body provider the response headers themselves end the stream.
  return nghttp2_submit_response(session, stream_id, nv.data(), nv.size(), stream.reply.body.empty() ? nullptr : &body);
}

int on_begin_headers(nghttp2_session*, const nghttp2_frame* frame, void* user) {
  auto* connection = static_cast<Connection*>(user);
  // Trailers also come as HEADERS frames but in another category, so they open no new entry.
  if (frame->hd.type != NGHTTP2_HEADERS || frame->headers.cat != NGHTTP2_HCAT_REQUEST) return 0;
  Stream& stream = connection->streams[frame->hd.stream_id];
  stream.request.connection = connection->number;
  return 0;
}

int on_header(nghttp2_session*, const nghttp2_frame* frame, const std::uint8_t* name, std::size_t name_length,
              const std::uint8_t* value, std::size_t value_length, std::uint8_t, void* user) {
  auto* connection = static_cast<Connection*>(user);
  auto it = connection->streams.find(frame->hd.stream_id);
  if (it == connection->streams.end()) return 0;
  std::string key(reinterpret_cast<const char*>(name), name_length);
  std::string text(reinterpret_cast<const char*>(value), value_length);
  Http2Request& request = it->second.request;
  if (key == ":method") request.method = std::move(text);
  else if (key == ":path") request.target = std::move(text);
  else if (key[0] != ':') request.headers.emplace_back(std::move(key), std::move(text));
  return 0;
}

int on_data_chunk(nghttp2_session*, std::uint8_t, std::int32_t stream_id, const std::uint8_t* data, std::size_t length,
                  void* user) {
  auto* connection = static_cast<Connection*>(user);
  auto it = connection->streams.find(stream_id);
  if (it != connection->streams.end()) it->second.request.body.append(reinterpret_cast<const char*>(data), length);
  return 0;
}

int on_frame(nghttp2_session* session, const nghttp2_frame* frame, void* user) {
  // The end flag sits on the HEADERS frame when a request has no body, otherwise on its last DATA
  // frame.
  const bool request_ended = (frame->hd.type == NGHTTP2_HEADERS || frame->hd.type == NGHTTP2_DATA) &&
                             (frame->hd.flags & NGHTTP2_FLAG_END_STREAM);
  if (!request_ended) return 0;
  return respond(session, *static_cast<Connection*>(user), frame->hd.stream_id) == 0 ? 0 : NGHTTP2_ERR_CALLBACK_FAILURE;
}

// Frees the request and reply; the other callbacks therefore look the stream up and accept that it
// is missing.
int on_stream_close(nghttp2_session*, std::int32_t stream_id, std::uint32_t, void* user) {
  static_cast<Connection*>(user)->streams.erase(stream_id);
  return 0;
}

int select_h2(SSL*, const unsigned char** out, unsigned char* out_length, const unsigned char* offered,
              unsigned int offered_length, void*) {
  // A result of 1 means "h2" was chosen. A client offering only "http/1.1" gets a fatal alert; one
  // that sends no ALPN at all never reaches this callback and is turned away in serve().
  if (nghttp2_select_next_protocol(const_cast<unsigned char**>(out), out_length, offered, offered_length) != 1)
    return SSL_TLSEXT_ERR_ALERT_FATAL;
  return SSL_TLSEXT_ERR_OK;
}

// Writes everything nghttp2 has queued; false when the peer is gone.
bool flush(nghttp2_session* session, SSL* ssl) {
  for (;;) {
    const std::uint8_t* data = nullptr;
    // The returned bytes stay valid only until the next call, so they are written at once. Zero
    // means nothing can go out now, which includes a body waiting for a window update.
    ssize_t n = nghttp2_session_mem_send(session, &data);
    if (n < 0) return false;
    if (n == 0) return true;
    // In OpenSSL's default mode a blocking write succeeds only when all n bytes are written, so no
    // remainder needs handling.
    if (SSL_write(ssl, data, static_cast<int>(n)) <= 0) return false;
  }
}

}  // namespace

// Each early return leaves `origin_` empty and no thread running; the destructor releases whatever
// was already set up.
Http2TlsServer::Http2TlsServer(const std::filesystem::path& certificate, const std::filesystem::path& key, Handler handler)
    : handler_(std::move(handler)) {
  ctx_ = SSL_CTX_new(TLS_server_method());
  if (!ctx_ || SSL_CTX_use_certificate_chain_file(ctx_, certificate.c_str()) != 1 ||
      SSL_CTX_use_PrivateKey_file(ctx_, key.c_str(), SSL_FILETYPE_PEM) != 1)
    return;
  SSL_CTX_set_min_proto_version(ctx_, TLS1_2_VERSION);
  SSL_CTX_set_alpn_select_cb(ctx_, select_h2, nullptr);
  listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  // The port is left at zero so that the system picks one, and getsockname reads it back.
  if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), length) != 0 || ::listen(listener_, 64) != 0 ||
      ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0 || ::pipe2(stop_, O_CLOEXEC) != 0)
    return;
  origin_ = "https://127.0.0.1:" + std::to_string(ntohs(address.sin_port));
  acceptor_ = std::thread([this] { accept_loop(); });
}

Http2TlsServer::~Http2TlsServer() {
  http::close_kept_connections();
  if (acceptor_.joinable()) {
    char byte = 0;
    // The byte wakes poll() in accept_loop(). After the join no new worker can be added, so
    // `workers_` can be walked without the lock.
    if (::write(stop_[1], &byte, 1) == 1) acceptor_.join();
    else acceptor_.detach();
  }
  {
    std::lock_guard lock(mutex_);
    // shutdown() wakes threads blocked in SSL_read, while serve() stays the one that closes the
    // descriptor.
    for (int fd : open_) ::shutdown(fd, SHUT_RDWR);
  }
  // Joined with the mutex released, because each worker takes it to remove its descriptor.
  for (auto& worker : workers_) worker.join();
  for (int fd : {listener_, stop_[0], stop_[1]})
    if (fd >= 0) ::close(fd);
  if (ctx_) SSL_CTX_free(ctx_);
}

void Http2TlsServer::accept_loop() {
  for (;;) {
    pollfd fds[2] = {{listener_, POLLIN, 0}, {stop_[0], POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0 || fds[1].revents) return;
    int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    int number = ++accepted_;
    // Held over both steps, so the descriptor is in `open_` before the new thread can erase it.
    std::lock_guard lock(mutex_);
    open_.insert(fd);
    workers_.emplace_back([this, fd, number] { serve(fd, number); });
  }
}

void Http2TlsServer::serve(int fd, int number) {
  SSL* ssl = SSL_new(ctx_);
  SSL_set_fd(ssl, fd);
  Connection connection{this, number, {}};
  nghttp2_session_callbacks* callbacks = nullptr;
  nghttp2_session_callbacks_new(&callbacks);
  nghttp2_session_callbacks_set_on_begin_headers_callback(callbacks, on_begin_headers);
  nghttp2_session_callbacks_set_on_header_callback(callbacks, on_header);
  nghttp2_session_callbacks_set_on_data_chunk_recv_callback(callbacks, on_data_chunk);
  nghttp2_session_callbacks_set_on_frame_recv_callback(callbacks, on_frame);
  nghttp2_session_callbacks_set_on_stream_close_callback(callbacks, on_stream_close);
  nghttp2_session* session = nullptr;
  nghttp2_session_server_new(&session, callbacks, &connection);
  // The session keeps its own copy of the callbacks.
  nghttp2_session_callbacks_del(callbacks);
  const unsigned char* protocol = nullptr;
  unsigned int protocol_length = 0;
  // A failed handshake leaves the length at 0, so the code goes straight to the cleanup.
  if (SSL_accept(ssl) == 1) SSL_get0_alpn_selected(ssl, &protocol, &protocol_length);
  if (protocol_length == 2 && std::memcmp(protocol, "h2", 2) == 0) {
    nghttp2_settings_entry settings[] = {{NGHTTP2_SETTINGS_MAX_CONCURRENT_STREAMS, 100}};
    // Queued before anything is read, since SETTINGS has to be the server's first frame.
    nghttp2_submit_settings(session, NGHTTP2_FLAG_NONE, settings, 1);
    // Blocking: write what is queued, then read what the client sends (its
    // window updates let the rest of a large reply go out).
    while (flush(session, ssl) && (nghttp2_session_want_read(session) || nghttp2_session_want_write(session))) {
      std::uint8_t buffer[16384];
      int n = SSL_read(ssl, buffer, sizeof buffer);
      if (n <= 0 || nghttp2_session_mem_recv(session, buffer, static_cast<std::size_t>(n)) < 0) break;
    }
    SSL_shutdown(ssl);
  }
  nghttp2_session_del(session);
  SSL_free(ssl);
  {
    std::lock_guard lock(mutex_);
    // Removed before the close; otherwise the destructor could shut down a number the system had
    // already given to something else.
    open_.erase(fd);
  }
  ::close(fd);
}

}  // namespace orvex::test
