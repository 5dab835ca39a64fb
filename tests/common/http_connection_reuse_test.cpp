// Kept connections of the HTTP client against a TLS server of the test's own
// that answers each request on each connection as the test scripts it:
// replying, replying and then closing the connection, or closing it without
// a reply; and against an HTTP/2 server, where parallel requests share one
// connection.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "common/http_client.h"
#include "support/http2_tls_server.h"
#include "support/https_server.h"

namespace orvex {
namespace {

enum class Answer { reply, reply_then_close, close_unanswered };

class ScriptedTlsServer {
 public:
  // Called with the connection's number and the request's number on it
  // (both from 1).
  using Script = std::function<Answer(int connection, int request)>;

  explicit ScriptedTlsServer(Script script) : script_(std::move(script)) {
    ctx_ = SSL_CTX_new(TLS_server_method());
    EXPECT_EQ(SSL_CTX_use_certificate_chain_file(ctx_, certificate_.ca_bundle().c_str()), 1);
    EXPECT_EQ(SSL_CTX_use_PrivateKey_file(ctx_, certificate_.key_file().c_str(), SSL_FILETYPE_PEM), 1);
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    EXPECT_EQ(::bind(listener_, reinterpret_cast<sockaddr*>(&address), length), 0);
    EXPECT_EQ(::listen(listener_, 64), 0);
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
    origin_ = "https://127.0.0.1:" + std::to_string(ntohs(address.sin_port));
    EXPECT_EQ(::pipe2(stop_, O_CLOEXEC), 0);
    acceptor_ = std::thread([this] { accept_loop(); });
  }

  ~ScriptedTlsServer() {
    http::close_kept_connections();
    char byte = 0;
    EXPECT_EQ(::write(stop_[1], &byte, 1), 1);
    acceptor_.join();
    {
      std::lock_guard lock(mutex_);
      for (int fd : open_) ::shutdown(fd, SHUT_RDWR);
    }
    for (auto& worker : workers_) worker.join();
    ::close(listener_);
    ::close(stop_[0]);
    ::close(stop_[1]);
    SSL_CTX_free(ctx_);
  }

  http::Request get(const std::string& path) const {
    http::Request request;
    request.url = origin_ + path;
    request.ca_bundle = certificate_.ca_bundle().string();
    request.reuse_connection = true;
    return request;
  }
  int connections() const { return accepted_; }
  // "{connection}/{request} {method} {path}" for every request read, answered or not.
  std::vector<std::string> seen() const {
    std::lock_guard lock(mutex_);
    return seen_;
  }

 private:
  void accept_loop() {
    for (;;) {
      pollfd fds[2] = {{listener_, POLLIN, 0}, {stop_[0], POLLIN, 0}};
      if (::poll(fds, 2, -1) < 0 || fds[1].revents) return;
      int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) continue;
      int number = ++accepted_;
      std::lock_guard lock(mutex_);
      open_.insert(fd);
      workers_.emplace_back([this, fd, number] { serve(fd, number); });
    }
  }

  void serve(int fd, int connection) {
    SSL* ssl = SSL_new(ctx_);
    SSL_set_fd(ssl, fd);
    bool clean_close = false;
    if (SSL_accept(ssl) == 1) {
      std::string buffer;
      for (int request = 1;; ++request) {
        std::size_t end;
        while ((end = buffer.find("\r\n\r\n")) == std::string::npos) {
          char chunk[4096];
          int n = SSL_read(ssl, chunk, sizeof chunk);
          if (n <= 0) goto done;
          buffer.append(chunk, static_cast<std::size_t>(n));
        }
        std::string head = buffer.substr(0, end);
        std::size_t body_length = 0;
        if (auto at = head.find("Content-Length: "); at != std::string::npos) body_length = std::stoul(head.substr(at + 16));
        while (buffer.size() < end + 4 + body_length) {
          char chunk[4096];
          int n = SSL_read(ssl, chunk, sizeof chunk);
          if (n <= 0) goto done;
          buffer.append(chunk, static_cast<std::size_t>(n));
        }
        buffer.erase(0, end + 4 + body_length);
        std::string line = head.substr(0, head.find(' ', head.find(' ') + 1));
        {
          std::lock_guard lock(mutex_);
          seen_.push_back(std::to_string(connection) + "/" + std::to_string(request) + " " + line);
        }
        Answer answer = script_(connection, request);
        if (answer == Answer::close_unanswered) break;
        std::string body = "connection " + std::to_string(connection) + " request " + std::to_string(request);
        std::string reply = "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: " + std::to_string(body.size()) +
                            "\r\n\r\n" + body;
        if (SSL_write(ssl, reply.data(), static_cast<int>(reply.size())) <= 0) break;
        if (answer == Answer::reply_then_close) {
          clean_close = true;
          break;
        }
      }
    }
  done:
    if (clean_close) SSL_shutdown(ssl);
    SSL_free(ssl);
    {
      std::lock_guard lock(mutex_);
      open_.erase(fd);
    }
    ::close(fd);
  }

  Script script_;
  test::HttpsServer certificate_;  // only its certificate and key are used
  SSL_CTX* ctx_ = nullptr;
  int listener_ = -1;
  int stop_[2] = {-1, -1};
  std::string origin_;
  std::atomic<int> accepted_{0};
  mutable std::mutex mutex_;
  std::set<int> open_;
  std::vector<std::string> seen_;
  std::vector<std::thread> workers_;
  std::thread acceptor_;
};

std::string body_of(const Result<http::Response>& response) {
  return response.ok() ? response->body : "error: " + response.error();
}

TEST(HttpConnectionReuse, AKeptConnectionCarriesTheOriginsLaterGetsUntilClosed) {
  ScriptedTlsServer server([](int, int) { return Answer::reply; });
  for (int request = 1; request <= 3; ++request)
    EXPECT_EQ(body_of(http::send(server.get("/a"))), "connection 1 request " + std::to_string(request));

  // A POST opens a connection of its own and leaves it kept: later GETs go
  // on the kept ones.
  http::Request posted = server.get("/p");
  posted.method = "POST";
  posted.body = "{\"x\":1}";
  EXPECT_EQ(body_of(http::send(posted)), "connection 2 request 1");
  for (const char* path : {"/b1", "/b2", "/b3"}) EXPECT_EQ(body_of(http::send(server.get(path))).rfind("connection ", 0), 0u);
  EXPECT_EQ(server.connections(), 2);

  // A request that does not ask for reuse neither takes a kept connection
  // nor leaves its own.
  http::Request single = server.get("/c");
  single.reuse_connection = false;
  EXPECT_EQ(body_of(http::send(single)), "connection 3 request 1");
  const std::string kept = body_of(http::send(server.get("/d")));
  EXPECT_TRUE(kept.rfind("connection 1 ", 0) == 0 || kept.rfind("connection 2 ", 0) == 0) << kept;

  // Other connection settings (here not trusting the test's certificate)
  // never share one: that request fails on its own connection.
  http::Request untrusted = server.get("/e");
  untrusted.ca_bundle.reset();
  EXPECT_FALSE(http::send(untrusted).ok());
  EXPECT_EQ(server.connections(), 4);

  http::close_kept_connections();
  EXPECT_EQ(body_of(http::send(server.get("/f"))), "connection 5 request 1");
}

TEST(HttpConnectionReuse, ConcurrentRequestsEachUseTheirOwnConnectionAndKeepThem) {
  ScriptedTlsServer server([](int, int) { return Answer::reply; });
  constexpr int kThreads = static_cast<int>(http::kKeptPerOrigin);
  constexpr int kEach = 6;
  std::vector<std::string> failures[kThreads];
  {
    std::vector<std::jthread> threads;
    for (int t = 0; t < kThreads; ++t)
      threads.emplace_back([&, t] {
        for (int i = 0; i < kEach; ++i) {
          auto reply = http::send(server.get("/t" + std::to_string(t)));
          if (!reply.ok() || reply->body.rfind("connection ", 0) != 0) failures[t].push_back(body_of(reply));
        }
      });
  }
  for (int t = 0; t < kThreads; ++t) EXPECT_TRUE(failures[t].empty()) << failures[t].front();
  EXPECT_EQ(server.seen().size(), static_cast<std::size_t>(kThreads * kEach));
  // Never more connections than requests in flight at once, all kept after.
  EXPECT_LE(server.connections(), kThreads);
  int before = server.connections();
  for (int i = 0; i < kThreads; ++i) ASSERT_TRUE(http::send(server.get("/again")).ok());
  EXPECT_EQ(server.connections(), before);
}

TEST(HttpConnectionReuse, AConnectionTheServerClosedOrBrokeIsReplacedWithoutLosingTheRequest) {
  struct Case {
    const char* name;
    Answer first, second;  // the server's answers to connection 1's first and second requests
    const char* method;
    std::vector<std::string> seen;
    std::string second_body;
  };
  const std::vector<Case> cases = {
      // Closed after its reply, as a server does on its idle time-out.
      {"closed while kept", Answer::reply_then_close, Answer::reply, "GET",
       {"1/1 GET /one", "2/1 GET /two"}, "connection 2 request 1"},
      // Read the next request and went away without a reply: a GET is sent again.
      {"broken under a GET", Answer::reply, Answer::close_unanswered, "GET",
       {"1/1 GET /one", "1/2 GET /two", "2/1 GET /two"}, "connection 2 request 1"},
      // A POST never goes on a kept connection, so it is never sent twice.
      {"kept under a POST", Answer::reply, Answer::close_unanswered, "POST",
       {"1/1 GET /one", "2/1 POST /two"}, "connection 2 request 1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedTlsServer server([&](int connection, int request) {
      if (connection == 1) return request == 1 ? c.first : c.second;
      return Answer::reply;
    });
    EXPECT_EQ(body_of(http::send(server.get("/one"))), "connection 1 request 1");
    http::Request second = server.get("/two");
    second.method = c.method;
    EXPECT_EQ(body_of(http::send(second)), c.second_body);
    EXPECT_EQ(server.seen(), c.seen);
    // The new connection is the kept one now.
    EXPECT_EQ(body_of(http::send(server.get("/three"))), "connection 2 request 2");
  }
}

TEST(HttpConnectionReuse, AFailedRequestsConnectionIsClosedNotKept) {
  // Connection 1 goes away unanswered on its first request: that request
  // fails (a fresh connection is never tried again), and the next one opens
  // its own connection.
  ScriptedTlsServer server([](int connection, int) { return connection == 1 ? Answer::close_unanswered : Answer::reply; });
  EXPECT_FALSE(http::send(server.get("/one")).ok());
  EXPECT_EQ(body_of(http::send(server.get("/two"))), "connection 2 request 1");
  EXPECT_EQ(server.seen(), (std::vector<std::string>{"1/1 GET /one", "2/1 GET /two"}));
}

// An HTTP/2 loopback server whose replies name the request and carry a
// body of `size` bytes when the path asks for one ("/big").
class Http2Origin {
 public:
  Http2Origin()
      : server_(certificate_.ca_bundle(), certificate_.key_file(), [this](const test::Http2Request& request) {
          {
            std::lock_guard lock(mutex_);
            seen_.push_back(std::to_string(request.connection) + " " + request.method + " " + request.target);
          }
          std::string body = request.method + " " + request.target + " on " + std::to_string(request.connection);
          if (request.target.rfind("/big", 0) == 0) body.resize(300'000, 'x');
          return test::Http2Reply{200, {{"Content-Type", "text/plain"}}, body};
        }) {}

  http::Request get(const std::string& path) const {
    http::Request request;
    request.url = server_.origin() + path;
    request.ca_bundle = certificate_.ca_bundle().string();
    request.reuse_connection = true;
    return request;
  }
  int connections() const { return server_.connections(); }
  std::vector<std::string> seen() const {
    std::lock_guard lock(mutex_);
    return seen_;
  }

 private:
  test::HttpsServer certificate_;  // only its certificate and key are used
  mutable std::mutex mutex_;
  std::vector<std::string> seen_;
  test::Http2TlsServer server_;
};

TEST(HttpConnectionReuse, ParallelRequestsToAnHttp2OriginShareOneConnectionFromTheFirst) {
  Http2Origin origin;
  // All threads start before any connection exists: the later requests wait
  // for the first one's connection instead of each opening (and shaking
  // hands on) one of their own.
  constexpr int kThreads = 12, kEach = 5;
  std::vector<std::string> failures[kThreads];
  {
    std::vector<std::jthread> threads;
    for (int t = 0; t < kThreads; ++t)
      threads.emplace_back([&, t] {
        for (int i = 0; i < kEach; ++i) {
          // Large replies too: several streams at once stay within the
          // connection's flow-control window.
          const std::string path = (i % 2 ? "/big/" : "/small/") + std::to_string(t) + "/" + std::to_string(i);
          auto reply = http::send(origin.get(path));
          const std::string expected = "GET " + path + " on 1";
          if (!reply.ok() || reply->status != 200 || reply->body.substr(0, expected.size()) != expected ||
              reply->body.size() != (i % 2 ? 300'000u : expected.size()))
            failures[t].push_back(path + ": " + body_of(reply).substr(0, 80));
        }
      });
  }
  for (int t = 0; t < kThreads; ++t) EXPECT_TRUE(failures[t].empty()) << failures[t].front();
  EXPECT_EQ(origin.connections(), 1);
  EXPECT_EQ(origin.seen().size(), static_cast<std::size_t>(kThreads * kEach));

  // A POST never shares a connection, so it is never sent twice: it opens
  // its own and is seen once; closing the kept connections makes the next
  // GET open a new one.
  http::Request posted = origin.get("/post");
  posted.method = "POST";
  posted.body = "{}";
  EXPECT_EQ(body_of(http::send(posted)), "POST /post on 2");
  const std::vector<std::string> seen = origin.seen();
  EXPECT_EQ(std::count(seen.begin(), seen.end(), "2 POST /post"), 1);
  http::close_kept_connections();
  EXPECT_EQ(body_of(http::send(origin.get("/after"))), "GET /after on 3");
}

TEST(HttpConnectionReuse, MoreRequestsThanAnHttp1OriginMayHaveConnectionsWaitForAFreeOne) {
  ScriptedTlsServer server([](int, int) { return Answer::reply; });
  constexpr int kThreads = static_cast<int>(http::kKeptPerOrigin) + 6;
  std::atomic<int> failed{0};
  {
    std::vector<std::jthread> threads;
    for (int t = 0; t < kThreads; ++t)
      threads.emplace_back([&, t] {
        for (int i = 0; i < 3; ++i)
          if (!http::send(server.get("/w" + std::to_string(t))).ok()) ++failed;
      });
  }
  EXPECT_EQ(failed, 0);
  EXPECT_EQ(server.seen().size(), static_cast<std::size_t>(kThreads * 3));
  EXPECT_LE(server.connections(), static_cast<int>(http::kKeptPerOrigin));
}

}  // namespace
}  // namespace orvex
