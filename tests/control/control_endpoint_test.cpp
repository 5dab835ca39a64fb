// The local control endpoint end to end: raw loopback clients, the real
// ControlHost, pages of real windows that receive "orvex-control-request"
// and answer through the real `control_reply` command.
#include <sys/socket.h>
#include <unistd.h>

#include <future>
#include <thread>

#include "json/reader.h"
#include "json/writer.h"
#include "support/child_process.h"
#include "support/control_fixture.h"
#include "support/main_loop.h"

namespace orvex::control {
namespace {

using test::ControlFixture;

// The keys stand in sorted order, error before ok, as the endpoint writes them. The text goes in
// unescaped, so it must hold no quote or backslash.
std::string error_line(const std::string& text) { return R"({"error":")" + text + R"(","ok":false})" "\n"; }

// Adds only the lead set-up to the shared fixture. Its limits stay the fixture's own, unlike
// ShortWait below.
class ControlEndpoint : public ControlFixture {
 protected:
  // Makes lead1 the lead of the work folder from "main"; its control token.
  std::string enable_lead1() {
    // The folder path is pasted into the JSON as it stands, so the body only parses while that
    // path needs no escaping.
    auto enabled = call("main", "control_enable", R"({"sessionId":"lead1","cwd":")" + work.string() + R"("})");
    EXPECT_TRUE(enabled.ok) << enabled.json;
    return token_of("lead1", kControlTokenVar);
  }
};

TEST_F(ControlEndpoint, ARequestReachesOnlyItsWindowAndGetsThatWindowsReply) {
  // rfind with position 0 can match only at the start, so this is a prefix test; the port after
  // the colon is left open.
  EXPECT_EQ(host->endpoint().rfind("127.0.0.1:", 0), 0u) << host->endpoint();
  auto enabled = call("main", "control_enable", R"({"sessionId":"lead1","cwd":")" + work.string() + R"("})");
  ASSERT_TRUE(enabled.ok) << enabled.json;
  // The reply of control_enable is the path of the running program as a JSON string, not the
  // token, which is why the token is fetched on its own.
  EXPECT_EQ(enabled.json, "\"" + current_exe_path_text().value() + "\"");
  std::string token = token_of("lead1", kControlTokenVar);
  ASSERT_EQ(token.size(), 64u);
  EXPECT_EQ(token.find_first_not_of("0123456789abcdef"), std::string::npos);

  // The keys are out of order on purpose: the client must get them back as ok, then result.
  answer_with("main", R"({"result":1,"ok":true})");
  // The session id comes from the table, never from the line.
  std::string sent = line(token, "control", "list", R"({"b":1,"a":[2]})", "req-1");
  // Position 1 is just behind the opening brace, so the forged key becomes the first member of an
  // otherwise valid line. The event checked below must still name lead1.
  sent.insert(1, R"("sessionId":"forged",)");
  EXPECT_EQ(exchange(sent), "{\"ok\":true,\"result\":1}\n");
  auto seen = json::parse(requests("main")).value();
  ASSERT_EQ(seen.as_array().size(), 1u);
  const json::Value& event = seen[0];
  // This id is the endpoint's own and is what control_reply must quote. The client's "req-1"
  // travels beside it as requestId and does not select the waiting request.
  EXPECT_EQ(event["id"].as_string().size(), 36u);
  EXPECT_EQ(event["namespace"].as_string(), "control");
  EXPECT_EQ(event["sessionId"].as_string(), "lead1");
  EXPECT_EQ(event["requestId"].as_string(), "req-1");
  EXPECT_EQ(event["action"].as_string(), "list");
  EXPECT_EQ(json::to_text(event["input"]), R"({"a":[2],"b":1})");
  EXPECT_EQ(requests(second), "[]");

  // Another window's answer is dropped; the owner's reaches the client, its
  // objects rewritten with sorted keys at every depth.
  answer_with("main", "");
  // With an empty answer set, the page records the request but does not reply, so the exchange
  // stays open until the test answers by hand.
  auto waiting = start_exchange(line(token, "control", "get"));
  // The page's list keeps the earlier request, so the new one is number 2 and is read at index 1.
  ASSERT_TRUE(wait_for_requests("main", 2));
  std::string id = json::parse(requests("main")).value()[1]["id"].as_string();
  // A dropped answer returns null just like a delivered one. Only the text the client gets,
  // without "w2", tells which of the two counted.
  EXPECT_EQ(call(second, "control_reply", R"({"id":")" + id + R"(","response":{"ok":true,"result":"w2"}})").json,
            "null");
  EXPECT_EQ(call("main", "control_reply", R"({"id":")" + id + R"(","response":{"z":{"y":1,"x":2},"ok":true}})").json,
            "null");
  EXPECT_EQ(finish(waiting), "{\"ok\":true,\"z\":{\"x\":2,\"y\":1}}\n");
  // An answer for a request that no longer waits is null too.
  EXPECT_EQ(call("main", "control_reply", R"({"id":")" + id + R"(","response":1})").json, "null");
}

TEST_F(ControlEndpoint, LineRules) {
  std::string token = enable_lead1();
  answer_with("main", R"({"ok":true,"result":"seen"})");
  const std::string seen = "{\"ok\":true,\"result\":\"seen\"}\n";
  // The line feed counts towards the limit. The spaces go in just before it, where JSON ignores
  // them, and bring the line to 262144 bytes, which is 256 * 1024.
  std::string exact = line(token, "control");
  exact.insert(exact.size() - 1, std::string(262144 - exact.size(), ' '));
  std::string over = exact;
  over.insert(over.size() - 1, " ");
  struct Case {
    std::string name;
    std::string bytes;
    // The complete text expected back, line feed included, so a second reply or a stray byte would
    // fail the case too.
    std::string reply;
  } cases[] = {
      {"exactly 256 KiB with its line feed", exact, seen},
      {"one byte more", over, error_line("Request exceeds 256 KiB")},
      {"endless line", std::string(300000, 'x'), error_line("Request exceeds 256 KiB")},
      {"no line feed, sending side shut", line(token, "control").substr(0, line(token, "control").size() - 1), seen},
      {"not JSON", "hello\n", error_line("Invalid control request")},
      {"not an object", "[1]\n", error_line("Invalid control request")},
      {"missing requestId", R"({"token":"t","namespace":"control","action":"list","input":{}})" "\n",
       error_line("Invalid control request")},
      {"wrong type", R"({"token":1,"namespace":"control","action":"list","input":{},"requestId":"r"})" "\n",
       error_line("Invalid control request")},
      {"input an array", line(token, "control", "list", "[]"), error_line("Invalid input or request ID")},
      {"input a string", line(token, "control", "list", "\"x\""), error_line("Invalid input or request ID")},
      {"empty request id", line(token, "control", "list", "{}", ""), error_line("Invalid input or request ID")},
      {"129-byte request id", line(token, "control", "list", "{}", std::string(129, 'r')),
       error_line("Invalid input or request ID")},
      {"128-byte request id", line(token, "control", "list", "{}", std::string(128, 'r')), seen},
      {"extra key", "{\"extra\":true," + line(token, "control").substr(1), seen},
      {"unknown namespace", line(token, "x"), error_line("Unknown control namespace")},
      {"control token as app", line(token, "app"), error_line("Connection revoked or unauthorized")},
      {"unknown token", line(std::string(64, 'a'), "control"), error_line("Connection revoked or unauthorized")},
  };
  // The cases share one lead, and accepted lines follow refused ones: a bad request does not cost
  // the lead its token.
  for (const Case& c : cases) EXPECT_EQ(exchange(c.bytes), c.reply) << c.name;
}

TEST_F(ControlEndpoint, ASilentOrDrippingClientGetsTheReadTimeOutsText) {
  // The true keeps the sending side open. Without it the end of the input would finish the
  // unfinished line, and the endpoint would have no reason to time out.
  EXPECT_EQ(exchange(R"({"token":)", true), error_line("Resource temporarily unavailable (os error 11)"));
  // A whole valid line, a few bytes at a time, each gap shorter than the
  // time-out but all of it longer: the time-out bounds the whole read.
  std::string token = enable_lead1();
  // An answer is ready, so a line that wrongly got through would show as an ok reply instead of
  // hanging.
  answer_with("main", R"({"ok":true})");
  std::string whole = line(token, "control");
  int fd = connect_silent();
  ASSERT_GE(fd, 0);
  // The task takes over the descriptor and closes it. It has its own copy of the line and runs on
  // its own thread, because its sleeps and blocking reads would hold up the test thread.
  auto drip = std::async(std::launch::async, [fd, whole] {
    for (std::size_t at = 0; at < whole.size(); at += 8) {
      // The endpoint may hang up halfway through. MSG_NOSIGNAL turns the SIGPIPE that would end
      // the test program into a failed send, and the break moves on to reading the reply.
      if (::send(fd, whole.data() + at, std::min<std::size_t>(8, whole.size() - at), MSG_NOSIGNAL) <= 0) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    std::string out;
    char buf[512];
    for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) > 0;) out.append(buf, static_cast<std::size_t>(n));
    ::close(fd);
    return out;
  });
  // The drip must outlast 400 ms at least twice over. A 72-byte line is just enough, with 9 sends
  // of 100 ms making 900 against 800, and the 64-character token with the keys around it is longer
  // than that.
  ASSERT_GT(whole.size() / 8 * 100, 2 * 400u);  // the drip lasts longer than the time-out
  EXPECT_EQ(finish(drip), error_line("Resource temporarily unavailable (os error 11)"));
  // The timed-out line was never handed to the page, not even in part.
  EXPECT_EQ(requests("main"), "[]");
}

TEST_F(ControlEndpoint, AWindowThatDoesNotExistCannotRunTheRequest) {
  // Enabling succeeds although no window has this label; the lack of one shows only when a request
  // has to be delivered.
  auto enabled = call("ghost", "control_enable", R"({"sessionId":"lead9","cwd":")" + work.string() + R"("})");
  ASSERT_TRUE(enabled.ok) << enabled.json;
  EXPECT_EQ(exchange(line(token_of("lead9", kControlTokenVar), "control")),
            error_line("Orvex executor is unavailable"));
  // Nothing of it waits: a second request is refused the same way at once.
  EXPECT_EQ(exchange(line(token_of("lead9", kControlTokenVar), "control")),
            error_line("Orvex executor is unavailable"));
}

TEST_F(ControlEndpoint, EightRunThirtyTwoWaitAndTheNextIsClosedUnanswered) {
  std::string token = enable_lead1();
  std::vector<std::future<std::string>> running;
  // No answer has been set for the page, so each of these stays open and keeps its place among the
  // running requests.
  for (int i = 0; i < 8; ++i) running.push_back(start_exchange(line(token, "control", "wait", "{}", "r" + std::to_string(i))));
  // All eight must have reached the page before the silent clients connect, or one of those could
  // take a running place instead of a queued one.
  ASSERT_TRUE(wait_for_requests("main", 8));
  std::vector<int> queued;
  for (int i = 0; i < 32; ++i) queued.push_back(connect_silent());
  for (int fd : queued) ASSERT_GE(fd, 0);
  // This is connection 41, after 8 running and 32 queued. It is closed without a byte, so the
  // client reads an empty string and not an error line.
  EXPECT_EQ(exchange(line(token, "control")), "");
  EXPECT_EQ(requests(second), "[]");

  // The window's end answers the eight; the queued ones are served after.
  host->close_window_sessions(*app, "main");
  for (auto& client : running) EXPECT_EQ(finish(client), error_line("Orvex window closed"));
  // Closing these lets the endpoint see the end of each at once, so the last request need not sit
  // behind 32 silent reads.
  for (int fd : queued) ::close(fd);
  // An error line instead of an empty string shows that there is room again. The lead's token went
  // with its window's sessions.
  EXPECT_EQ(exchange(line(token, "control")), error_line("Connection revoked or unauthorized"));
}

TEST_F(ControlEndpoint, TheClientProgramTalksToTheEndpoint) {
  ASSERT_EQ(call("main", "control_authorize_turn",
                 R"({"sessionId":"s1","cwd":")" + work.string() + R"(","appAccess":true})").json,
            "null");
  answer_with("main", R"({"ok":true,"result":{"b":1,"a":2}})");
  // Runs the real program as a client, with endpoint and token passed in its environment. The
  // token is looked up again for each run.
  auto run = [&](const std::string& request_id) {
    test::ChildOptions options;
    options.env["DISPLAY"] = std::nullopt;
    options.env["ORVEX_APP_ENDPOINT"] = host->endpoint();
    options.env["ORVEX_APP_TOKEN"] = token_of("s1", kAppTokenVar);
    // The child is awaited on another thread because the test thread has to keep the main loop
    // turning; the page could not answer the child's request otherwise.
    auto child = std::async(std::launch::async, [options, request_id] {
      return test::run_child({ORVEX_BINARY, "app", "models.list", "--request-id", request_id}, options);
    });
    // A wait of zero seconds only polls the future, so the loop is never blocked between two
    // looks.
    test::pump_until([&] { return child.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }, 60);
    return child.get();
  };
  auto served = run("r-1");
  EXPECT_EQ(served.out, "{\"ok\":true,\"result\":{\"a\":2,\"b\":1}}\n");
  // The exit code follows the reply's ok field: 0 here, and 1 for the refusal below, which is
  // printed on standard output as well.
  EXPECT_EQ(served.exit_code, 0);
  EXPECT_EQ(json::parse(requests("main")).value()[0]["requestId"].as_string(), "r-1");
  call("main", "control_turn_finished", R"({"sessionId":"s1"})");
  // The finished turn leaves the token known but without access, so the refusal is the inactive
  // text and not the unauthorized one.
  auto refused = run("r-2");
  EXPECT_EQ(refused.out, R"({"error":")" + std::string(kAppAccessInactive) + R"(","ok":false,"retryable":false})" "\n");
  EXPECT_EQ(refused.exit_code, 1);
}

class ShortWait : public ControlFixture {
 protected:
  EndpointLimits limits() const override {
    // Starts from the fixture's limits, so the reply wait is the one thing that differs.
    EndpointLimits l = ControlFixture::limits();
    // Short, but long enough for the hop through a busy main loop, which the
    // same wait bounds: past it the request would read as undeliverable.
    l.reply_wait = std::chrono::milliseconds(1500);
    return l;
  }
};

TEST_F(ShortWait, AnUnansweredRequestTimesOutAndALateAnswerIsDropped) {
  auto enabled = call("main", "control_enable", R"({"sessionId":"lead1","cwd":")" + work.string() + R"("})");
  ASSERT_TRUE(enabled.ok);
  EXPECT_EQ(exchange(line(token_of("lead1", kControlTokenVar), "control")),
            error_line("Control request timed out. Retry with the same request ID."));
  // The page did receive the request, so the time-out came from the missing answer and not from a
  // failed delivery.
  std::string id = json::parse(requests("main")).value()[0]["id"].as_string();
  EXPECT_EQ(call("main", "control_reply", R"({"id":")" + id + R"(","response":{"ok":true}})").json, "null");
}

}  // namespace
}  // namespace orvex::control
