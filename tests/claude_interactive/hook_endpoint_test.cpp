// The hook endpoint over real loopback HTTP: refusals, sizes, phases,
// background tracking, the event log and held approvals.
#include "claude_interactive/hook_endpoint.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>
#include <future>
#include <thread>

#include "claude_interactive/approvals.h"
#include "claude_interactive/interactive_session.h"
#include "json/reader.h"
#include "json/writer.h"
#include "support/child_process.h"
#include "support/temp_dir.h"

namespace orvex::claude_interactive {
namespace {

using namespace std::chrono_literals;

// The conversation id that a report must carry; another one is answered with 409.
constexpr const char* kNative = "0b7c2d9e-4c61-4f0a-9d51-6f1b0c2a7e11";

json::Value parse(const std::string& text) { return json::parse(text).value(); }

// Runs the real endpoint on a loopback port and posts reports to it as the native tool would. The
// server works on other threads, so the helpers read and change the session state only under
// state_lock.
class HookEndpointTest : public ::testing::Test {
 protected:
  void SetUp() override { start(); }
  void TearDown() override {
    // Closing ends requests that are still held and gives up the port. Some tests have closed the
    // session already, so a second close must do no harm.
    if (session) session->close();
  }

  void start() {
    session = std::make_shared<InteractiveSession>(kNative, home.path(), new_interactive_session_state());
    auto opened = HookEndpoint::open();
    ASSERT_TRUE(opened.ok()) << opened.error();
    // Address and port are read now because the endpoint itself is moved into the accept loop
    // below.
    url = (*opened)->url();
    port = (*opened)->port();
    route = url.substr(url.find("/hook/"));
    ASSERT_TRUE(claude_hook_accept_loop(std::move(opened).value(), session).ok());
    ASSERT_TRUE(host.insert_if_unowned("s1", session).ok());
  }

  // Each call has its own client, so several threads can post at once. An empty target stands for
  // the session's own route.
  httplib::Result post(const std::string& body, const std::string& target = {}) {
    httplib::Client client("127.0.0.1", port);
    // A held approval is answered only once it is decided, so the client has to wait far longer
    // than for a plain report.
    client.set_read_timeout(30, 0);
    return client.Post(target.empty() ? route : target, body, "application/json");
  }
  // A report of the main agent (or of `agent` when given).
  std::string report(const std::string& event, json::Object extra = {}) {
    extra.set("session_id", kNative);
    extra.set("hook_event_name", event);
    return json::to_text(json::Value(std::move(extra)));
  }
  std::string phase() {
    std::lock_guard lock(session->state_lock);
    return session->state.phase;
  }
  void set_phase(const std::string& value) {
    std::lock_guard lock(session->state_lock);
    session->state.phase = value;
  }
  std::uint64_t sequence() {
    std::lock_guard lock(session->state_lock);
    return session->state.sequence;
  }
  // A pending decision is an entry without a value. An entry with a value has its reply, and a
  // missing one was never asked or is finished.
  bool has_pending(std::uint64_t id) {
    std::lock_guard lock(session->state_lock);
    auto it = session->state.approval_decisions.find(id);
    return it != session->state.approval_decisions.end() && !it->second;
  }
  // Polls for up to ten seconds, 2000 times 5 ms. A failed ASSERT leaves only this helper, not the
  // test that called it.
  void wait_pending(std::uint64_t id) {
    for (int i = 0; i < 2000 && !has_pending(id); ++i) std::this_thread::sleep_for(5ms);
    ASSERT_TRUE(has_pending(id));
  }
  // Picks the events of one name in the order they were logged and copies their payloads, so they
  // can be checked after the lock is gone.
  std::vector<json::Value> logged(const std::string& event) {
    std::lock_guard lock(session->state_lock);
    std::vector<json::Value> out;
    for (const auto& e : session->state.events)
      if (e.payload["hook_event_name"] == json::Value(event)) out.push_back(e.payload);
    return out;
  }

  test::TempDir home;
  InteractiveHost host;
  std::shared_ptr<InteractiveSession> session;
  std::string url, route;
  std::uint16_t port = 0;
};

TEST(HookSettings, CompactSortedSixteenEventsWithLongWaitsOnlyForDecisions) {
  // The quotes in the address show that it survives being written as a JSON string and read back.
  const std::string url = "http://127.0.0.1:4567/hook/\"x\"";
  const std::string text = json::to_text(claude_hook_settings(url, false));
  // Compared as raw text, since parsing would hide spaces and key order.
  EXPECT_TRUE(text.starts_with(
      R"({"fastMode":false,"hooks":{"Notification":[{"hooks":[{"timeout":10,"type":"http","url":"http://127.0.0.1:)"));
  EXPECT_TRUE(text.ends_with(R"("promptSuggestionEnabled":false})"));
  json::Value doc = parse(text);
  ASSERT_EQ(doc["hooks"].as_object().size(), 16u);
  for (const auto& [event, groups] : doc["hooks"].as_object()) {
    ASSERT_EQ(groups.as_array().size(), 1u);
    EXPECT_EQ(groups[0]["matcher"], json::Value("*"));
    const json::Value& hook = groups[0]["hooks"][0];
    EXPECT_EQ(hook["url"], json::Value(url)) << event;
    // These two events can hold the request while the user decides, so they get 600 seconds and
    // the rest 10.
    const bool long_wait = event == "PreToolUse" || event == "PermissionRequest";
    EXPECT_EQ(hook["timeout"], json::Value(long_wait ? 600 : 10)) << event;
  }
  EXPECT_EQ(parse(json::to_text(claude_hook_settings(url, true)))["fastMode"], json::Value(true));
}

TEST_F(HookEndpointTest, RefusesForeignRequestsAndBadBodies) {
  httplib::Client client("127.0.0.1", port);
  auto get = client.Get(route);
  ASSERT_TRUE(get);
  EXPECT_EQ(get->status, 403);
  EXPECT_EQ(get->body, "");
  // The target has to match exactly: a query, another last part or a trailing slash is refused
  // before the body matters.
  for (const std::string& target : {route + "?x=1", std::string("/hook/other"), route + "/"}) {
    auto r = post(report("Stop"), target);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 403) << target;
  }
  auto not_json = post("{not json");
  ASSERT_TRUE(not_json);
  EXPECT_EQ(not_json->status, 400);
  // Valid JSON at the right route still fails when it names another conversation.
  auto other = post(R"({"session_id":"11111111-2222-4333-8444-555555555555","hook_event_name":"Stop"})");
  ASSERT_TRUE(other);
  EXPECT_EQ(other->status, 409);
  // A session id that is no string counts as a mismatch, 409, and not as a malformed body, 400.
  auto wrong_type = post(R"({"session_id":7,"hook_event_name":"Stop"})");
  ASSERT_TRUE(wrong_type);
  EXPECT_EQ(wrong_type->status, 409);
  // No refused report took a number or moved the phase, though several of them were Stop reports.
  EXPECT_EQ(sequence(), 0u);
  EXPECT_EQ(phase(), "starting");
}

TEST_F(HookEndpointTest, AcceptsOneMebibyteAndNotOneByteMore) {
  std::string body = report("Notification");
  // Spaces before the closing brace bring the report to the exact limit and keep it valid JSON.
  body.insert(body.size() - 1, std::string(kMaxReportBytes - body.size(), ' '));
  ASSERT_EQ(body.size(), kMaxReportBytes);
  auto accepted = post(body);
  ASSERT_TRUE(accepted);
  EXPECT_EQ(accepted->status, 200);
  EXPECT_EQ(accepted->body, "{}");
  EXPECT_EQ(accepted->get_header_value("Content-Type"), "application/json");
  // A space after the closing brace is legal JSON too, so the size alone can cause this refusal.
  auto too_big = post(body + " ");
  ASSERT_TRUE(too_big);
  EXPECT_EQ(too_big->status, 413);
  EXPECT_EQ(too_big->body, "");
  EXPECT_EQ(sequence(), 1u);
}

// The same refusals and edge sizes as a plain HTTP client sends them.
TEST_F(HookEndpointTest, CurlSeesTheRefusalsAndTheSizeLimit) {
  test::TempDir bodies;
  // Sends one request and returns the HTTP status that curl prints. The body goes through a file
  // because a mebibyte may be too long for a command line argument, and --data-binary passes the
  // bytes on unchanged.
  auto curl = [&](const std::string& method, const std::string& target, const std::string& body) {
    const auto file = bodies.path() / "body";
    test::write_file(file, body);
    auto r = test::run_child({"/usr/bin/curl", "-s", "-o", "/dev/null", "-w", "%{http_code}", "-X", method,
                              "-H", "Content-Type: application/json", "--data-binary", "@" + file.string(), "--",
                              "http://127.0.0.1:" + std::to_string(port) + target});
    return r.out;
  };
  std::string full = report("Notification");
  full.insert(full.size() - 1, std::string(kMaxReportBytes - full.size(), ' '));
  EXPECT_EQ(curl("GET", route, ""), "403");
  EXPECT_EQ(curl("POST", route + "?x=1", report("Stop")), "403");
  EXPECT_EQ(curl("POST", route, "not json"), "400");
  EXPECT_EQ(curl("POST", route, full), "200");
  EXPECT_EQ(curl("POST", route, full + " "), "413");
  // Of the five requests, just the one of exactly the limit was logged.
  EXPECT_EQ(sequence(), 1u);
}

TEST_F(HookEndpointTest, UnknownEventsAreLoggedAndAnsweredEmpty) {
  // The report has no event name and brings its own bridgeId. It is logged all the same, but the
  // 99 is replaced by the event's number, 1.
  auto r = post(R"({"session_id":")" + std::string(kNative) + R"(","bridgeId":99})");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 200);
  EXPECT_EQ(r->body, "{}");
  std::lock_guard lock(session->state_lock);
  ASSERT_EQ(session->state.events.size(), 1u);
  EXPECT_EQ(session->state.events.front().payload["bridgeId"], json::Value(1));
}

TEST_F(HookEndpointTest, PhasesFollowTheMainAgentOnly) {
  struct Case {
    std::string before, event;
    json::Object extra;
    std::string after;
  };
  // An agent_id marks a subagent's report, which leaves the phase alone. A null agent_id, as in
  // the last case, counts as the main agent. A Stop during "sending" is ignored too, so it cannot
  // mark the prompt free while a message is on its way.
  const json::Object sub{{"agent_id", "sub-1"}};
  const std::vector<Case> cases = {
      {"sending", "Stop", {}, "sending"},
      {"busy", "Stop", {}, "ready"},
      {"busy", "StopFailure", {}, "ready"},
      {"starting", "SessionStart", {}, "ready"},
      {"ready", "UserPromptSubmit", {}, "busy"},
      {"ready", "PreCompact", {}, "busy"},
      {"ready", "PreToolUse", json::Object{{"tool_name", "Read"}}, "busy"},
      {"busy", "SessionEnd", {}, "ended"},
      {"busy", "Notification", {}, "busy"},
      {"busy", "Stop", sub, "busy"},
      {"ready", "PreToolUse", json::Object{{"agent_id", "sub-1"}, {"tool_name", "Read"}}, "ready"},
      {"busy", "Stop", json::Object{{"agent_id", json::Value(nullptr)}}, "ready"},
  };
  for (const Case& c : cases) {
    // Every case sets its own starting phase, so none depends on the one before.
    set_phase(c.before);
    auto r = post(report(c.event, c.extra));
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 200);
    EXPECT_EQ(phase(), c.after) << c.before << " + " << c.event;
  }
}

TEST_F(HookEndpointTest, BackgroundWorkAndDetachingTools) {
  auto bash = [&](const std::string& command) {
    return report("PreToolUse", json::Object{{"tool_name", "Bash"}, {"tool_input", json::Object{{"command", command}}}});
  };
  // Reads the flag and clears it, because the session keeps it set once any tool has raised it.
  // Without the reset every later command would look detached.
  auto detached = [&] {
    std::lock_guard lock(session->state_lock);
    bool seen = session->state.detached_tool_seen;
    session->state.detached_tool_seen = false;
    return seen;
  };
  // The command is judged by its text, not by what it would do: the ampersands in "make && make
  // test" and the mere word in "echo disown" are enough, and upper and lower case do not matter.
  for (const auto& [command, expected] : std::vector<std::pair<std::string, bool>>{
           {"ls -la", false}, {"make && make test", true}, {"sleep 9 &", true}, {"Start-Process x", true},
           {"NOHUP run", true}, {"echo disown", true}}) {
    ASSERT_EQ(post(bash(command))->status, 200);
    EXPECT_EQ(detached(), expected) << command;
  }
  // An MCP tool counts as detaching by its name alone.
  ASSERT_EQ(post(report("PreToolUse", json::Object{{"tool_name", "mcp__files__read"}}))->status, 200);
  EXPECT_TRUE(detached());

  // Three kinds of report add background work: a started subagent, a created task, and a tool
  // response with a background task id. The prefixes keep agent and task ids apart in the shared
  // set.
  post(report("SubagentStart", json::Object{{"agent_id", "a1"}}));
  post(report("TaskCreated", json::Object{{"task_id", "t1"}}));
  post(report("PostToolUse", json::Object{{"tool_response", json::Object{{"backgroundTaskId", "t2"}}}}));
  {
    std::lock_guard lock(session->state_lock);
    EXPECT_EQ(session->state.background_work,
              (std::unordered_set<std::string>{"agent:a1", "task:t1", "task:t2"}));
    EXPECT_FALSE(session->state.background_uncertain);
  }
  // The list in a Stop report replaces the known tasks: t3 is running and comes in, t1 is
  // completed and t2 is not listed, so both go. Agents are not part of that list, so a1 stays.
  post(report("Stop", json::Object{{"background_tasks", json::Array{json::Object{{"id", "t3"}, {"status", "running"}},
                                                                    json::Object{{"id", "t1"}, {"status", "completed"}}}},
                                   {"session_crons", json::Array{}}}));
  {
    std::lock_guard lock(session->state_lock);
    EXPECT_EQ(session->state.background_work, (std::unordered_set<std::string>{"agent:a1", "task:t3"}));
    EXPECT_FALSE(session->state.background_uncertain);
  }
  post(report("SubagentStop", json::Object{{"agent_id", "a1"}}));
  // A list that is no array says nothing about the tasks, so t3 stays in the set.
  post(report("Stop", json::Object{{"background_tasks", "no"}}));
  post(report("TaskCreated"));
  std::lock_guard lock(session->state_lock);
  EXPECT_EQ(session->state.background_work, (std::unordered_set<std::string>{"task:t3"}));
  // After reports that cannot be read fully, the set may be incomplete, and this flag says so.
  EXPECT_TRUE(session->state.background_uncertain);
}

TEST_F(HookEndpointTest, TranscriptPathsMustBeThisConversationUnderProjects) {
  const auto projects = home.path() / "projects" / "-work-demo";
  test::write_file(projects / (std::string(kNative) + ".jsonl"), "");
  test::write_file(projects / "other.jsonl", "");
  test::write_file(home.path() / "elsewhere" / (std::string(kNative) + ".jsonl"), "");
  // The link lies under projects, but what it leads to does not.
  std::filesystem::create_directory_symlink(home.path() / "elsewhere", home.path() / "projects" / "link");
  auto reported = [&](const std::filesystem::path& p) {
    post(report("Notification", json::Object{{"transcript_path", p.string()}}));
    std::lock_guard lock(session->state_lock);
    return session->state.transcript_path;
  };
  // Right folder, but the file is not named after this conversation.
  EXPECT_EQ(reported(projects / "other.jsonl"), std::nullopt);
  // The name is right and the path reads as if it were under projects; only resolving the link
  // shows that it is outside.
  EXPECT_EQ(reported(home.path() / "projects" / "link" / (std::string(kNative) + ".jsonl")), std::nullopt);
  // A path with ".." in it is accepted when it resolves to the right file, and the resolved form
  // is what gets stored.
  EXPECT_EQ(reported(home.path() / "projects" / "-work-demo" / ".." / "-work-demo" / (std::string(kNative) + ".jsonl")),
            std::filesystem::canonical(projects / (std::string(kNative) + ".jsonl")));
  {
    std::lock_guard lock(session->state_lock);
    // Cleared so that the next check cannot pass on the path stored before.
    session->state.transcript_path.reset();
    session->state.fork_pending = true;
  }
  // While a fork is pending, a different file name is accepted, even for a file that does not
  // exist yet.
  EXPECT_EQ(reported(projects / "fork-not-yet.jsonl"), projects / "fork-not-yet.jsonl");
}

TEST(EventLog, NumbersFromOneKeepsTheNewestAndLeavesDroppedDecisionsPending) {
  test::TempDir home;
  InteractiveSession session(kNative, home.path(), new_interactive_session_state());
  // The event's own bridgeId is overwritten with its number, and that number is also the return
  // value.
  EXPECT_EQ(record_hook_event(session, json::Object{{"hook_event_name", "PermissionRequest"}, {"bridgeId", "x"}}), 1u);
  // Logs one event more than the log keeps, so the first, the permission request, falls out.
  for (std::uint64_t i = 2; i <= kMaxKeptEvents + 1; ++i)
    ASSERT_EQ(record_hook_event(session, json::Object{{"hook_event_name", "Notification"}}), i);
  std::lock_guard lock(session.state_lock);
  ASSERT_EQ(session.state.events.size(), kMaxKeptEvents);
  EXPECT_EQ(session.state.events.front().sequence, 2u);
  EXPECT_EQ(session.state.events.back().payload["bridgeId"], json::Value(kMaxKeptEvents + 1));
  // Dropping the event from the log must not drop the decision: a request may still be waiting for
  // it.
  EXPECT_TRUE(session.state.approval_decisions.contains(1));
  EXPECT_TRUE(session.state.open_approvals.contains(1));
}

TEST_F(HookEndpointTest, PermissionRequestWaitsForTheUsersReply) {
  // The post returns only when the request is decided, so it runs on its own thread while the test
  // plays the user.
  auto answer = std::async(std::launch::async, [&] { return post(report("PermissionRequest", json::Object{{"tool_name", "Bash"}})); });
  wait_pending(1);
  EXPECT_EQ(phase(), "permission");
  // Decisions are matched exactly, so the capital letter makes this one invalid, and the request
  // stays pending.
  EXPECT_EQ(reply_to_approval(host, "s1", 1, "Allow", std::nullopt).error(), "Invalid approval decision");
  EXPECT_EQ(reply_to_approval(host, "nope", 1, "allow", std::nullopt).error(),
            "Claude Interactive is not running");
  EXPECT_EQ(reply_to_approval(host, "s1", 7, "allow", std::nullopt).error(),
            "This approval is no longer pending");
  // A JSON null counts as no updated input, so the answer below has no such member.
  ASSERT_TRUE(reply_to_approval(host, "s1", 1, "allow", json::Value(nullptr)).ok());
  auto second = reply_to_approval(host, "s1", 1, "deny", std::nullopt);
  ASSERT_FALSE(second.ok());
  // The waiting request may or may not have picked up the first reply by now, so either message is
  // right.
  EXPECT_TRUE(second.error() == "This approval already has a reply" ||
              second.error() == "This approval is no longer pending");
  auto r = answer.get();
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 200);
  EXPECT_EQ(r->body, R"({"hookSpecificOutput":{"decision":{"behavior":"allow"},"hookEventName":"PermissionRequest"}})");
  EXPECT_EQ(phase(), "busy");
  auto resolved = logged("BridgePermissionResolved");
  ASSERT_EQ(resolved.size(), 1u);
  EXPECT_EQ(resolved[0]["request_id"], json::Value(1));
  // The request was event 1, and its resolution is logged as an event of its own with number 2.
  EXPECT_EQ(resolved[0]["bridgeId"], json::Value(2));
  EXPECT_EQ(reply_to_approval(host, "s1", 1, "allow", std::nullopt).error(),
            "This approval is no longer pending");
}

TEST_F(HookEndpointTest, QuestionsGetThePreToolUseFormWithTheUpdatedInput) {
  const std::string ask = report("PreToolUse", json::Object{{"tool_name", "AskUserQuestion"}});
  auto answer = std::async(std::launch::async, [&] { return post(ask); });
  wait_pending(1);
  ASSERT_TRUE(reply_to_approval(host, "s1", 1, "allow", json::Value(json::Object{{"answers", json::Object{{"q", "a"}}}})).ok());
  // This event takes its decision as permissionDecision beside the event name, not as the nested
  // behavior of a PermissionRequest.
  EXPECT_EQ(answer.get()->body,
            R"({"hookSpecificOutput":{"hookEventName":"PreToolUse","permissionDecision":"allow","updatedInput":{"answers":{"q":"a"}}}})");
  // "terminal" hands the question back to the native terminal: no decision.
  auto again = std::async(std::launch::async, [&] { return post(ask); });
  // The first question was event 1 and its resolution event 2, so this one is number 3.
  wait_pending(3);
  // The input passed along with "terminal" does not appear in the answer.
  ASSERT_TRUE(reply_to_approval(host, "s1", 3, "terminal", json::Value("ignored")).ok());
  EXPECT_EQ(again.get()->body, "{}");
}

TEST_F(HookEndpointTest, TheMainAgentsStopReleasesItsRequestsButNotASubagents) {
  auto main_request = std::async(std::launch::async, [&] { return post(report("PermissionRequest")); });
  // Waiting here before the second request starts fixes the numbers: main agent 1, subagent 2.
  wait_pending(1);
  auto sub_request = std::async(std::launch::async, [&] {
    return post(report("PermissionRequest", json::Object{{"agent_id", "sub"}}));
  });
  wait_pending(2);
  ASSERT_EQ(post(report("Stop"))->status, 200);
  // The main agent's request is released with an empty answer, which is neither an allow nor a
  // deny.
  EXPECT_EQ(main_request.get()->body, "{}");
  // A timeout is the wanted result here, since it shows that the subagent's request is still held.
  EXPECT_EQ(sub_request.wait_for(300ms), std::future_status::timeout);
  EXPECT_EQ(phase(), "ready");
  // Closing the session denies what still waits, within one wait slice.
  const auto closed_at = std::chrono::steady_clock::now();
  session->close();
  auto denied = sub_request.get();
  EXPECT_LT(std::chrono::steady_clock::now() - closed_at, 1s);
  EXPECT_EQ(denied->body, R"({"hookSpecificOutput":{"decision":{"behavior":"deny"},"hookEventName":"PermissionRequest"}})");
  // Both endings are logged, the release by Stop and the denial on closing.
  EXPECT_EQ(logged("BridgePermissionResolved").size(), 2u);
}

TEST_F(HookEndpointTest, AnUnansweredRequestIsDeniedAtTheDeadline) {
  // Shortened before the request starts, so the post can run on the test's own thread and return
  // without a reply.
  session->approval_wait = 300ms;
  auto r = post(report("PreToolUse", json::Object{{"tool_name", "AskUserQuestion"}}));
  ASSERT_TRUE(r);
  EXPECT_EQ(r->body, R"({"hookSpecificOutput":{"hookEventName":"PreToolUse","permissionDecision":"deny"}})");
  // Running out of time denies the request but does not move the phase on to "busy", as the user's
  // allow does.
  EXPECT_EQ(phase(), "permission");
  EXPECT_EQ(reply_to_approval(host, "s1", 1, "allow", std::nullopt).error(),
            "This approval is no longer pending");
  EXPECT_EQ(logged("BridgePermissionResolved").size(), 1u);
}

TEST_F(HookEndpointTest, ThirtyTwoHeldDecisionsRefuseEveryReport) {
  {
    std::lock_guard lock(session->state_lock);
    // Each entry holds a value, so it is decided and merely not collected yet. Such entries fill
    // the slots as much as open questions do.
    for (std::uint64_t id = 1; id <= kMaxDecisionSlots; ++id) session->state.approval_decisions[id] = json::Value();
  }
  // A notification needs no decision slot, yet it is refused as well and is not logged.
  auto r = post(report("Notification"));
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 503);
  EXPECT_EQ(r->body, "");
  EXPECT_EQ(sequence(), 0u);
}

TEST_F(HookEndpointTest, AClosedSessionClosesItsPort) {
  session->close();
  bool refused = false;
  // The port may outlive close() for a moment, so the test tries again for a while. A failed
  // connection and a 409 from a server still winding down both count as refused.
  for (int i = 0; i < 100 && !refused; ++i) {
    httplib::Client client("127.0.0.1", port);
    client.set_connection_timeout(0, 200'000);
    auto r = client.Post(route, report("Stop"), "application/json");
    refused = !r || r->status == 409;
    if (!refused) std::this_thread::sleep_for(20ms);
  }
  EXPECT_TRUE(refused);
  // None of the attempts was logged, not even one that still reached the port.
  EXPECT_EQ(sequence(), 0u);
}

}  // namespace
}  // namespace orvex::claude_interactive
