// A loopback HTTPS server that speaks HTTP/2 only, as a service behind a
// current front end does: TLS that selects "h2" by ALPN (a client that does
// not offer it is refused), each connection served by a thread of its own
// through nghttp2, many requests at once as streams of one connection. The
// handler answers each request (from any connection thread, so it must be
// safe to call concurrently). It uses no test framework, so benchmarks run
// it too.
#pragma once

#include <atomic>
#include <filesystem>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

using SSL_CTX = struct ssl_ctx_st;

namespace orvex::test {

struct Http2Request {
  int connection = 0;  // from 1, in accepting order
  std::string method;
  std::string target;  // path and query as sent
  std::vector<std::pair<std::string, std::string>> headers;  // names in lower case, as HTTP/2 sends them
  std::string body;
};

struct Http2Reply {
  int status = 200;
  std::vector<std::pair<std::string, std::string>> headers;  // sent with their names in lower case
  std::string body;
};

class Http2TlsServer {
 public:
  using Handler = std::function<Http2Reply(const Http2Request&)>;

  // Listens on 127.0.0.1 at once with that certificate chain and key (PEM).
  Http2TlsServer(const std::filesystem::path& certificate, const std::filesystem::path& key, Handler handler);
  // Closes the HTTP client's kept connections, then every connection still
  // open, and joins the threads.
  ~Http2TlsServer();
  Http2TlsServer(const Http2TlsServer&) = delete;
  Http2TlsServer& operator=(const Http2TlsServer&) = delete;

  // "https://127.0.0.1:{port}", or empty when the server could not be set up.
  const std::string& origin() const { return origin_; }
  // Connections accepted so far.
  int connections() const { return accepted_; }

  // Used by the connection threads.
  Http2Reply answer(const Http2Request& request) const { return handler_(request); }

 private:
  void accept_loop();
  void serve(int fd, int connection);

  Handler handler_;
  SSL_CTX* ctx_ = nullptr;
  int listener_ = -1;
  int stop_[2] = {-1, -1};
  std::string origin_;
  std::atomic<int> accepted_{0};
  std::mutex mutex_;
  std::set<int> open_;
  std::vector<std::thread> workers_;
  std::thread acceptor_;
};

}  // namespace orvex::test
