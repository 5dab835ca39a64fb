#include "harness/server_relay.h"

#include <httplib.h>

#include <thread>

#include <gtest/gtest.h>

#include "json/reader.h"
#include "support/recording_emitter.h"

namespace orvex::harness {
namespace {

using namespace std::chrono_literals;

// A loopback server on its own thread, stopped at the end of the test.
class LoopbackServer {
 public:
  LoopbackServer() {
    port_ = server.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server.listen_after_bind(); });
    while (!server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ~LoopbackServer() {
    server.stop();
    thread_.join();
  }
  std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }
  int port() const { return port_; }

  httplib::Server server;

 private:
  int port_ = 0;
  std::thread thread_;
};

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
