// The parts of the application handle that work without a display: command
// routing, managed state, the main-thread queue and the async runtime.
#include "framework/app.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <asio/awaitable.hpp>
#include <asio/steady_timer.hpp>
#include <asio/use_awaitable.hpp>
#include <future>

#include "framework/bridge_script.h"
#include "background_work/runtime.h"

namespace orvex::framework {
namespace {

AppConfig test_config() {
  AppConfig c;
  c.product_name = "Orvex";
  c.version = "0.16.0-local79";
  c.identifier = "com.orvex.desktop";
  c.runtime_workers = 2;
  return c;
}

// count tells a missing answer from a failed one, and shows whether a second one got through.
struct Answer {
  bool ok = false;
  std::string json;
  int count = 0;
};

// The responder writes through a reference, so the Answer must outlive it and its copies.
Responder capture(Answer& a) {
  return Responder([&a](bool ok, std::string json) {
    a.ok = ok;
    a.json = std::move(json);
    ++a.count;
  });
}

InvokeRequest call(std::string name, std::string body = "{}") {
  InvokeRequest r;
  r.command = std::move(name);
  r.window_label = "main";
  r.body = std::move(body);
  return r;
}

TEST(AppDispatch, PluginNamesGoToTheFrameworkTheRestToTheHandler) {
  App app(test_config());
  Answer a;
  // The answer has arrived by the time dispatch returns, so it can be read at once. Answers are
  // JSON, hence the quotes around the version.
  app.dispatch(call("plugin:app|version"), capture(a));
  EXPECT_TRUE(a.ok);
  EXPECT_EQ(a.json, "\"0.16.0-local79\"");

  // No dispatcher yet: the framework's own message.
  Answer b;
  app.dispatch(call("tasks_upsert"), capture(b));
  EXPECT_FALSE(b.ok);
  EXPECT_EQ(b.json, "\"Command tasks_upsert not found\"");

  Answer c;
  // A framework command that is not permitted is reported as not allowed, unlike the not found of
  // an application command without a handler.
  app.dispatch(call("plugin:window|set_size"), capture(c));
  EXPECT_FALSE(c.ok);
  EXPECT_EQ(c.json, "\"Command plugin:window|set_size not allowed\"");

  std::vector<InvokeRequest> seen;
  app.set_invoke_handler([&](App&, InvokeRequest req, Responder r) {
    seen.push_back(req);
    r.resolve("42");
    r.resolve("43");  // later answers are ignored
  });
  Answer d;
  // The explicit length keeps the leading NUL, which would otherwise end the text at zero bytes.
  InvokeRequest bytes = call("upload", std::string("\0\xff", 2));
  bytes.body_kind = BodyKind::Bytes;
  app.dispatch(bytes, capture(d));
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].command, "upload");
  EXPECT_EQ(seen[0].body_kind, BodyKind::Bytes);
  EXPECT_EQ(seen[0].body, std::string("\0\xff", 2));
  EXPECT_EQ(d.json, "42");
  EXPECT_EQ(d.count, 1);

  // "plugin:" names never reach the handler, known or not.
  Answer e;
  app.dispatch(call("plugin:nope|x"), capture(e));
  EXPECT_EQ(seen.size(), 1u);
  EXPECT_FALSE(e.ok);
}

TEST(AppState, OneInstancePerType) {
  struct HarnessHost {
    int n;
  };
  struct PtyHost {};
  App app(test_config());
  EXPECT_EQ(app.state<HarnessHost>(), nullptr);
  // State is looked up by its type. The second manage for HarnessHost returns false and leaves the
  // first instance, with n at 1, in place.
  EXPECT_TRUE(app.manage(std::make_shared<HarnessHost>(HarnessHost{1})));
  EXPECT_FALSE(app.manage(std::make_shared<HarnessHost>(HarnessHost{2})));
  EXPECT_TRUE(app.manage(std::make_shared<PtyHost>()));
  EXPECT_EQ(app.state<HarnessHost>()->n, 1);
  EXPECT_NE(app.state<PtyHost>(), nullptr);
}

TEST(AppThreads, PostedTasksRunOnTheMainThreadInOrder) {
  App app(test_config());
  // Touched on the main thread only, by the posted tasks and the loop that waits for them, so it
  // needs no lock.
  std::vector<int> order;
  std::promise<void> posted;
  app.runtime().post([&] {
    EXPECT_FALSE(app.on_main_thread());
    EXPECT_TRUE(app.runtime().on_worker());
    // i is copied because a task can run after the loop has moved on; the rest is captured by
    // reference, so the test must stay until all three have run.
    for (int i = 0; i < 3; ++i)
      EXPECT_TRUE(app.post_to_main([&, i] {
        EXPECT_TRUE(app.on_main_thread());
        order.push_back(i);
      }));
    posted.set_value();
  });
  posted.get_future().wait();
  while (order.size() < 3) g_main_context_iteration(nullptr, TRUE);
  EXPECT_EQ(order, (std::vector<int>{0, 1, 2}));
}

TEST(AppThreads, RuntimeRunsCoroutines) {
  App app(test_config());
  std::promise<int> result;
  app.runtime().spawn([&]() -> asio::awaitable<void> {
    // The timer uses the coroutine's own executor, so the wait completes on the runtime.
    asio::steady_timer timer(co_await asio::this_coro::executor, std::chrono::milliseconds(5));
    co_await timer.async_wait(asio::use_awaitable);
    result.set_value(7);
  });
  auto f = result.get_future();
  // The time limit turns a coroutine that never finishes into a failure instead of an endless
  // wait.
  ASSERT_EQ(f.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  EXPECT_EQ(f.get(), 7);
}

TEST(AppThreads, ResponderAnswersOnceFromAnyThread) {
  std::atomic<int> answers{0};
  Responder r([&](bool, std::string) { ++answers; });
  std::vector<std::thread> threads;
  // Each thread holds its own copy of r, and the copies share one answered state: eight calls give
  // one answer, and the original reports it too.
  for (int i = 0; i < 8; ++i) threads.emplace_back([r] { r.resolve("null"); });
  for (auto& t : threads) t.join();
  EXPECT_EQ(answers.load(), 1);
  EXPECT_TRUE(r.answered());
}

TEST(BridgeScript, QuotesTextAsJsonAndScript) {
  EXPECT_EQ(json_quote("a\"b\\c\n\x01"), "\"a\\\"b\\\\c\\n\\u0001\"");
  // These bytes are U+2028 and U+2029, legal in JSON text but line ends in older JavaScript string
  // literals, so they are escaped. The accented letter and the script end tag below stay as they
  // are.
  EXPECT_EQ(json_quote("x\xe2\x80\xa8y\xe2\x80\xa9"), "\"x\\u2028y\\u2029\"");
  EXPECT_EQ(json_quote("caf\xc3\xa9 </script>"), "\"caf\xc3\xa9 </script>\"");
  std::string script = bridge_script("abc123", "window-2", false);
  // The token itself stays in the bridge's own script world; the page's half
  // names only its events after it.
  EXPECT_EQ(script.find("\"abc123\""), std::string::npos);
  std::string channel = bridge_channel_script("abc123");
  // The escaped NUL closes the token, as parse_bridge_call expects at the head of a message.
  EXPECT_NE(channel.find("\"abc123\\u0000\""), std::string::npos);
  EXPECT_EQ(channel.find('@'), std::string::npos);
  EXPECT_NE(channel.find("orvex-call-abc123"), std::string::npos);
  EXPECT_NE(script.find("orvex-call-abc123"), std::string::npos);
  EXPECT_NE(script.find(event_function_name("abc123")), std::string::npos);
  EXPECT_NE(script.find("windowLabel: \"window-2\""), std::string::npos);
  EXPECT_EQ(script.find("@TOKEN@"), std::string::npos);
  EXPECT_EQ(script.find("@LABEL@"), std::string::npos);
  EXPECT_NE(script.find("automationRun: false"), std::string::npos);
}

// A message is the token, a NUL, a kind letter joined to the command name, a NUL, and the body.
// The letter a brings JSON and b bytes; A and B report a command name that was missing or not a
// string.
TEST(BridgeScript, ReadsThePostedCallOrSaysWhyNot) {
  using Outcome = BridgeCall::Outcome;
  using namespace std::string_literals;
  const std::string token = "abc123";
  struct Case {
    std::string message;
    Outcome outcome;
    std::string command_or_error;
    BodyKind kind;
    std::string body;
  };
  // The s suffix keeps the NULs inside the literals. A byte body carries one code point per byte:
  // c3 bf gives ff, while e2 82 ac is U+20AC, above ff, and is refused. An empty name after a
  // small letter is still a call. A NUL must directly follow the token, so abc123aping is not
  // ours.
  const Case cases[] = {
      {"abc123\0aping\0{\"x\":1}"s, Outcome::Call, "ping", BodyKind::Json, "{\"x\":1}"},
      // A NUL inside a byte body is a byte like any other; 0x80-0xFF arrive as two UTF-8 bytes each.
      {"abc123\0bplugin:test|echo\0\x01\0\xc3\xbf\xc2\x80"s, Outcome::Call, "plugin:test|echo", BodyKind::Bytes,
       "\x01\0\xff\x80"s},
      {"abc123\0a\0{}"s, Outcome::Call, "", BodyKind::Json, "{}"},
      {"abc123\0A\0{}"s, Outcome::Rejected, "Invalid invoke message: the command name is missing or not a string",
       BodyKind::Json, ""},
      {"abc123\0B\0\x01"s, Outcome::Rejected, "Invalid invoke message: the command name is missing or not a string",
       BodyKind::Json, ""},
      {"abc123\0bx\0\xe2\x82\xac"s, Outcome::Rejected, "Invalid invoke message: the byte body is malformed",
       BodyKind::Json, ""},
      {"abc123\0aping"s, Outcome::Rejected, "Invalid invoke message: the message is malformed", BodyKind::Json, ""},
      {"abc123\0zping\0{}"s, Outcome::Rejected, "Invalid invoke message: the message is malformed", BodyKind::Json,
       ""},
      {"abc123\0"s, Outcome::Rejected, "Invalid invoke message: the message is malformed", BodyKind::Json, ""},
      // Without this webview's token nothing is answered.
      {"abc124\0aping\0{}"s, Outcome::NotOurs, "", BodyKind::Json, ""},
      {"abc12\0aping\0{}"s, Outcome::NotOurs, "", BodyKind::Json, ""},
      {"abc123aping\0{}"s, Outcome::NotOurs, "", BodyKind::Json, ""},
      {"abc123"s, Outcome::NotOurs, "", BodyKind::Json, ""},
      {"", Outcome::NotOurs, "", BodyKind::Json, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    BridgeCall call = parse_bridge_call(c.message, token);
    EXPECT_EQ(call.outcome, c.outcome);
    EXPECT_EQ(c.outcome == Outcome::Rejected ? call.error : call.command, c.command_or_error);
    // The kind and body columns matter for calls alone; in the other rows they are fillers.
    if (c.outcome != Outcome::Call) continue;
    EXPECT_EQ(call.body_kind, c.kind);
    EXPECT_EQ(call.body, c.body);
  }
}

}  // namespace
}  // namespace orvex::framework
