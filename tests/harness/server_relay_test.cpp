#include "harness/server_relay.h"

#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <thread>

#include <gtest/gtest.h>

#include "json/reader.h"
#include "support/http_loopback.h"
#include "support/recording_emitter.h"

namespace orvex::harness {
namespace {

using namespace std::chrono_literals;

using LoopbackServer = test::HttpLoopback;

TEST(LocalUrl, OnlyPlainHttpToTheTwoLoopbackNames) {
  for (const char* ok : {"http://127.0.0.1:4096/session", "HTTP://LOCALHOST:4096/Path?x=1", "http://localhost/x"})
    EXPECT_TRUE(require_local_http_url(ok).ok()) << ok;
  for (const char* bad : {"https://localhost:4096/", "http://localhost", "http://localhost:4096@evil.test/",
                          "http://127.0.0.1.evil.test:4096/", "http://[::1]:4096/", "http://localhost:80\\@evil.test/",
                          "ftp://127.0.0.1:21/", "http://127.0.0.2:80/"}) {
    auto status = require_local_http_url(bad);
    ASSERT_FALSE(status.ok()) << bad;
    EXPECT_EQ(status.error(), kLocalOnly);
  }
}

TEST(HarnessHttp, StatusesBodiesAndFailures) {
  LoopbackServer local;
  local.server.Post("/echo", [](const httplib::Request& req, httplib::Response& res) {
    res.set_content(req.method + " " + req.get_header_value("X-Token") + " " + req.body, "text/plain");
  });
  local.server.Get("/missing", [](const httplib::Request&, httplib::Response& res) {
    res.status = 404;
    res.set_content("{\"error\":\"no\"}", "application/json");
  });
  local.server.Get("/big", [](const httplib::Request&, httplib::Response& res) {
    res.set_content(std::string(kMaxResponseBody + 1, 'a'), "text/plain");
  });
  local.server.Get("/slow", [](const httplib::Request&, httplib::Response& res) {
    std::this_thread::sleep_for(300ms);
    res.set_content("late", "text/plain");
  });
  local.server.Get("/bytes", [](const httplib::Request&, httplib::Response& res) {
    res.set_content("ok \xFF", "text/plain");
  });

  HarnessHttpRequest post{local.url("/echo"), "POST", {{"x-token", "one"}, {"X-Token", "two"}}, "body text", 5000};
  auto echoed = opencode_http_request(post);
  ASSERT_TRUE(echoed.ok()) << echoed.error();
  EXPECT_EQ(echoed->status, 200);
  EXPECT_EQ(echoed->body, "POST two body text");  // a later header replaces an earlier one

  auto missing = opencode_http_request({local.url("/missing"), "GET", {}, std::nullopt, std::nullopt});
  ASSERT_TRUE(missing.ok());
  EXPECT_EQ(missing->status, 404);
  EXPECT_EQ(missing->body, "{\"error\":\"no\"}");

  auto big = opencode_http_request({local.url("/big"), "GET", {}, std::nullopt, std::nullopt});
  ASSERT_FALSE(big.ok());
  EXPECT_EQ(big.error().rfind("Failed to read OpenCode response: ", 0), 0u) << big.error();

  auto slow = opencode_http_request({local.url("/slow"), "GET", {}, std::nullopt, 0});  // 0 counts as 1 ms
  ASSERT_FALSE(slow.ok());
  EXPECT_EQ(slow.error().rfind("OpenCode HTTP failed: ", 0), 0u) << slow.error();

  EXPECT_EQ(opencode_http_request({local.url("/bytes"), "GET", {}, std::nullopt, std::nullopt})->body, "ok \xEF\xBF\xBD");

  auto port = find_free_local_port();
  ASSERT_TRUE(port.ok());
  auto refused = opencode_http_request({"http://127.0.0.1:" + std::to_string(*port) + "/", "GET", {}, std::nullopt, 2000});
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().rfind("OpenCode HTTP failed: ", 0), 0u);
  EXPECT_EQ(opencode_http_request({"http://localhost:1@evil.test/", "GET", {}, std::nullopt, 10}).error(), kLocalOnly);
}

TEST(HarnessHttp, AMethodThatIsNotATokenNeverConnects) {
  // A bare listener: any connection the relay makes waits in its queue.
  int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  ASSERT_GE(listener, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(::listen(listener, 8), 0);
  ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length), 0);
  std::string url = "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/a";
  for (std::string method : {std::string("GET /a HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Injected: yes\r\n\r\nPOST"),
                             std::string(""), std::string("GET /x"), std::string("POST\n"), std::string("G\0T", 3),
                             std::string("DELETE\t"), std::string(33, 'A'), std::string("M\xC3\xA9THODE")}) {
    auto refused = opencode_http_request({url, method, {}, std::nullopt, 2000});
    ASSERT_FALSE(refused.ok()) << method;
    EXPECT_EQ(refused.error(), kMethodInvalid);
  }
  EXPECT_LT(::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC), 0);  // nothing ever connected
  EXPECT_EQ(errno, EAGAIN);
  ::close(listener);

  LoopbackServer local;
  auto answer = [](const httplib::Request& req, httplib::Response& res) { res.set_content(req.method, "text/plain"); };
  local.server.Get("/m", answer).Put("/m", answer).Patch("/m", answer).Delete("/m", answer).Options("/m", answer);
  for (const char* method : {"GET", "PUT", "PATCH", "DELETE", "OPTIONS"}) {
    auto done = opencode_http_request({local.url("/m"), method, {}, "x", 5000});
    ASSERT_TRUE(done.ok()) << method << ": " << done.error();
    EXPECT_EQ(done->body, method);
  }
  EXPECT_TRUE(is_http_method_token(std::string(32, 'A')));
  EXPECT_TRUE(is_http_method_token("M-SEARCH!#$%&'*+.^_`|~09"));
}

TEST(HarnessHttp, TimeOutsAreClampedNeverWrapped) {
  const std::uint64_t huge = std::numeric_limits<std::uint64_t>::max();
  const std::pair<std::optional<std::uint64_t>, long> cases[] = {
      {std::nullopt, 30000}, {0, 1}, {1, 1}, {45000, 45000}, {kMaxTimeoutMs, 0x7FFFFFFF},
      {kMaxTimeoutMs + 1, 0x7FFFFFFF}, {std::uint64_t(1) << 63, 0x7FFFFFFF}, {huge, 0x7FFFFFFF}};
  for (const auto& [given, expected] : cases) EXPECT_EQ(request_timeout_ms(given), expected) << given.value_or(42);
}

TEST(SseParser, DataLinesMakeEvents) {
  SseParser parser;
  std::vector<std::string> events;
  for (std::string_view line : {"event: message", "data: a", "data:b", "", ": comment", "", "data:", "",
                                "data: x", "data:", "", "id: 7", "retry: 5", "data: tail"})
    if (auto event = parser.line(line)) events.push_back(*event);
  EXPECT_EQ(events, (std::vector<std::string>{"a\nb", "x\n"}));
}

class EventStream : public ::testing::Test {
 protected:
  std::vector<std::string> sse_events() {
    std::vector<std::string> out;
    for (auto& e : events.named("harness-sse")) {
      json::Value payload = json::parse(e.payload).value();
      for (auto& item : payload["events"].as_array()) out.push_back(item.as_string());
    }
    return out;
  }
  test::RecordingEmitter events;
  std::shared_ptr<HarnessHost> host = std::make_shared<HarnessHost>();
};

TEST_F(EventStream, EventsThenExactlyOneEnd) {
  LoopbackServer local;
  local.server.Get("/event", [](const httplib::Request& req, httplib::Response& res) {
    std::string accept = req.get_header_value("Accept");
    res.set_chunked_content_provider("text/event-stream", [accept](std::size_t, httplib::DataSink& sink) {
      std::string body = "data: " + accept + "\r\n\r\n: ping\n\nevent: x\ndata: one\ndata: two\n\ndata: unfinished";
      sink.write(body.data(), body.size());
      sink.done();
      return true;
    });
  });
  ASSERT_TRUE(open_sse_stream(events, host, "s1", local.url("/event"), {}).ok());
  ASSERT_TRUE(events.wait_for_event("harness-sse-end"));
  EXPECT_EQ(sse_events(), (std::vector<std::string>{"text/event-stream", "one\ntwo"}));
  auto all = events.events();
  ASSERT_FALSE(all.empty());
  EXPECT_EQ(all.back().name, "harness-sse-end");
  EXPECT_EQ(all.back().payload, "{\"sessionId\":\"s1\",\"error\":null}");
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(events.named("harness-sse-end").size(), 1u);
}

TEST_F(EventStream, AnErrorStatusEndsTheStreamWithItsError) {
  LoopbackServer local;
  local.server.Get("/event", [](const httplib::Request&, httplib::Response& res) { res.status = 401; });
  ASSERT_TRUE(open_sse_stream(events, host, "s1", local.url("/event"), {{"Authorization", "Basic x"}}).ok());
  ASSERT_TRUE(events.wait_for_event("harness-sse-end"));
  json::Value end = json::parse(events.named("harness-sse-end").front().payload).value();
  ASSERT_TRUE(end["error"].is_string());
  EXPECT_EQ(end["error"].as_string().rfind("OpenCode event stream failed: ", 0), 0u) << end["error"].as_string();
  EXPECT_NE(end["error"].as_string().find("401"), std::string::npos);
  EXPECT_TRUE(events.named("harness-sse").empty());
}

TEST_F(EventStream, ALineThatNeverEndsEndsTheStreamWithAnError) {
  LoopbackServer local;
  std::atomic<bool> finish{false};
  local.server.Get("/event", [&finish](const httplib::Request&, httplib::Response& res) {
    res.set_chunked_content_provider("text/event-stream", [&finish](std::size_t offset, httplib::DataSink& sink) {
      std::string chunk = offset == 0 ? std::string("data: first\n\ndata: ") : std::string(1 << 20, 'y');
      if (finish || offset > 4 * kMaxEventLine) return sink.done(), true;  // the reader should stop long before
      return sink.write(chunk.data(), chunk.size());
    });
  });
  ASSERT_TRUE(open_sse_stream(events, host, "s1", local.url("/event"), {}).ok());
  ASSERT_TRUE(events.wait_for_event("harness-sse-end", 30000ms));
  finish = true;
  EXPECT_EQ(sse_events(), (std::vector<std::string>{"first"}));
  json::Value end = json::parse(events.named("harness-sse-end").front().payload).value();
  ASSERT_TRUE(end["error"].is_string());
  EXPECT_EQ(end["error"].as_string(), "OpenCode event stream failed: an event is longer than 16777216 bytes");
}

TEST_F(EventStream, ClosingStopsAQuietStreamPromptly) {
  LoopbackServer local;
  std::atomic<bool> finish{false};
  local.server.Get("/event", [&finish](const httplib::Request&, httplib::Response& res) {
    res.set_chunked_content_provider("text/event-stream", [&finish](std::size_t offset, httplib::DataSink& sink) {
      if (offset == 0) {
        std::string first = "data: hello\n\n";
        sink.write(first.data(), first.size());
        return true;
      }
      for (int i = 0; i < 200 && !finish; ++i) std::this_thread::sleep_for(10ms);
      sink.done();
      return true;
    });
  });
  ASSERT_TRUE(open_sse_stream(events, host, "s1", local.url("/event"), {}).ok());
  ASSERT_TRUE(events.wait_for_event("harness-sse"));
  auto closed_at = std::chrono::steady_clock::now();
  host->close_sse_stream("s1");
  ASSERT_TRUE(events.wait_for_event("harness-sse-end", 3000ms));
  EXPECT_LT(events.named("harness-sse-end").front().at - closed_at, 1000ms);
  EXPECT_EQ(events.named("harness-sse-end").front().payload, "{\"sessionId\":\"s1\",\"error\":null}");
  finish = true;
  // A refused URL leaves the stream table alone and emits nothing.
  EXPECT_EQ(open_sse_stream(events, host, "s2", "https://localhost:1/event", {}).error(), kLocalOnly);
}

}  // namespace
}  // namespace orvex::harness
