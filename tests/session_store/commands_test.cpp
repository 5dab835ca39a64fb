/*
 * Sends commands through commands::handle_invoke as a page would, with a command name and a JSON
 * body going in and one JSON text coming back. SetUp opens a store inside states_, which is passed
 * along with each request, and call() turns the callback answer into a plain return value by
 * waiting on a future. Expected texts are compared exactly, so error messages appear as quoted
 * JSON strings. Tests that need a stored session first send session_upsert with the body built by
 * session_body().
 */
#include <chrono>
#include <future>

#include "commands/registry.h"
#include "framework/state.h"
#include "session_store/store_fixture.h"

namespace orvex::session_store::testing {
namespace {

using namespace std::chrono_literals;

// The json member carries the result or the error text, and ok tells which. A default Answer
// counts as failed, which is what call() returns when no answer arrives.
struct Answer {
  bool ok = false;
  std::string json;
};

// The store is reached in two ways: commands find it through states_, while store_ lets a test act
// on it directly, for example to break the writer lock.
class CommandsTest : public StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    // A fatal failure here keeps the test body from running, so no test goes on with an empty
    // store_.
    auto opened = SessionStore::open(states_);
    ASSERT_TRUE(opened.ok()) << opened.error();
    store_ = states_.get<SessionStore>();
  }
  Answer call(const std::string& name, const std::string& body = "{}") {
    // The promise is shared with the callback because a late answer may arrive after call() has
    // timed out and returned. A promise on the stack would be gone by then.
    auto promise = std::make_shared<std::promise<Answer>>();
    auto future = promise->get_future();
    framework::Responder responder([promise](bool ok, std::string json) { promise->set_value({ok, std::move(json)}); });
    framework::InvokeRequest request;
    request.command = name;
    request.window_label = "main";
    request.body = body;
    commands::handle_invoke(nullptr, &states_, std::move(request), responder);
    // The time limit turns a lost answer into a named test failure instead of a hang.
    if (future.wait_for(10s) != std::future_status::ready) {
      ADD_FAILURE() << "no answer from " << name;
      return {};
    }
    return future.get();
  }
  // The extra members are spliced in right after the blocks array, so the argument must be empty
  // or start with a comma. The closing braces end the session and then the outer object.
  static std::string session_body(const std::string& members) {
    return R"({"session":{"id":"s1","cwd":"/p","harness":"claude","model":"m","modelSettings":{},)"
           R"("runtimeMode":"default","title":"T","blocks":[{"id":"b1","role":"user","text":"hi"}])" +
           members + "}}";
  }
  framework::StateRegistry states_;
};

TEST_F(CommandsTest, SaveLoadAndArgumentErrors) {
  // The side chat goes in as a positional array of source id, title and context, and comes back as
  // an object with named fields.
  auto saved = call("session_upsert", session_body(R"(,"sidechat":["src","From",null])"));
  ASSERT_TRUE(saved.ok) << saved.json;
  auto summary = NJ::parse(saved.json);
  EXPECT_EQ(summary["id"], "s1");
  EXPECT_EQ(summary["sidechat"], (NJ{{"sourceSessionId", "src"}, {"sourceTitle", "From"}, {"sourceContext", nullptr}}));
  // A search limited to position 0 matches only a prefix, so this pins the order of the leading
  // members in the raw text.
  EXPECT_EQ(saved.json.rfind("{\"sidebarHidden\":false,\"id\":\"s1\",\"cwd\":\"/p\"", 0), 0u) << saved.json;

  // Field names are case-sensitive: "Id" does not count as "id".
  auto missing = call("session_upsert", R"({"session":{"Id":"x"}})");
  EXPECT_FALSE(missing.ok);
  EXPECT_EQ(missing.json, "\"invalid args `session` for command `session_upsert`: missing field `id`\"");
  // An explicit null is refused although the member may be left out, as the other bodies here do.
  auto refused = call("session_upsert", session_body(R"(,"sidebarHidden":null)"));
  EXPECT_FALSE(refused.ok);
  EXPECT_NE(refused.json.find("invalid type: null, expected a boolean"), std::string::npos) << refused.json;
  // A whole number written with a fraction part is refused too.
  auto fraction = call("session_upsert", session_body(R"(,"contextUsed":12.0)"));
  EXPECT_FALSE(fraction.ok) << fraction.json;

  auto got = call("session_get", R"({"sessionId":"s1"})");
  ASSERT_TRUE(got.ok) << got.json;
  auto record = NJ::parse(got.json);
  EXPECT_TRUE(record["automationId"].is_null());
  EXPECT_EQ(record["sidechat"]["sourceTitle"], "From");
  // A well-formed id without a row answers null, while the malformed id below is an error.
  EXPECT_EQ(call("session_get", R"({"sessionId":"nobody"})").json, "null");
  auto bad = call("session_get", R"({"sessionId":"a b"})");
  EXPECT_FALSE(bad.ok);
  EXPECT_EQ(bad.json, "\"Invalid session id\"");
}

TEST_F(CommandsTest, CommandsThatAnswerNull) {
  ASSERT_TRUE(call("session_upsert", session_body("")).ok);
  // The rows run in order against one database, and the checks after the loop read back what the
  // in-flight and snapshot rows stored. The second linked work item row leaves the argument out,
  // which is accepted, and deleting an id without a session succeeds as well.
  struct Case {
    const char* name;
    const char* body;
  } cases[] = {
      {"perf_ping_db", "{}"},
      {"session_set_pinned", R"({"sessionId":"s1","pinned":true})"},
      {"session_set_archived", R"({"sessionId":"s1","archived":false})"},
      {"session_set_linked_work_item", R"({"sessionId":"s1","linkedWorkItem":{"kind":"issue"}})"},
      {"session_set_linked_work_item", R"({"sessionId":"s1"})"},
      {"session_rebase_project", R"({"fromCwd":"/q","toCwd":"/r"})"},
      {"session_set_in_flight", R"({"sessions":[{"sessionId":"s1","cwd":"/p"}]})"},
      {"workspace_set_snapshot", R"({"snapshot":{"tabs":[],"activeTabId":null}})"},
      {"cancel_session_search", R"({"searchOwner":"box"})"},
      {"session_delete", R"({"sessionId":"gone","imagePaths":[]})"},
  };
  for (const auto& c : cases) {
    auto answer = call(c.name, c.body);
    EXPECT_TRUE(answer.ok) << c.name << ": " << answer.json;
    EXPECT_EQ(answer.json, "null") << c.name;
  }
  EXPECT_EQ(call("session_list_in_flight").json, R"([{"sessionId":"s1","cwd":"/p"}])");
  // The snapshot was sent with tabs first and comes back with its keys sorted.
  EXPECT_EQ(call("workspace_get_snapshot").json, R"({"activeTabId":null,"tabs":[]})");
  EXPECT_EQ(call("workspace_set_snapshot", R"({"snapshot":[1]})").json, "\"workspace snapshot must be an object\"");
}

TEST_F(CommandsTest, ListsAndSearch) {
  ASSERT_TRUE(call("session_upsert", session_body(R"(,"linkedWorkItem":{"number":3})")).ok);
  auto listed = NJ::parse(call("session_list_by_project", R"({"cwd":"/p"})").json);
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0]["linkedWorkItem"], (NJ{{"number", 3}}));
  EXPECT_EQ(NJ::parse(call("session_list_linked").json).size(), 1u);
  EXPECT_EQ(call("session_list_scratch").json, "[]");
  EXPECT_EQ(call("session_list_sidechats").json, "[]");
  // The query matches the text "hi" of block b1 from session_body(), hence one hit of kind
  // message.
  auto found = call("session_search", R"({"options":{"query":"hi","searchOwner":""}})");
  ASSERT_TRUE(found.ok) << found.json;
  auto result = NJ::parse(found.json);
  ASSERT_EQ(result["hits"].size(), 1u);
  EXPECT_EQ(result["hits"][0]["kind"], "message");
  auto no_query = call("session_search", R"({"options":{}})");
  EXPECT_EQ(no_query.json, "\"invalid args `options` for command `session_search`: missing field `query`\"");
  // Block b1 is a plain user message without a tool, so there is no detail to return.
  EXPECT_EQ(call("session_tool_detail", R"({"sessionId":"s1","blockId":"b1","stepId":null})").json, "null");
}

TEST_F(CommandsTest, PanelAndMetadataCommands) {
  auto missing = call("session_panel_save", R"({"panel":{"data":"x"}})");
  EXPECT_EQ(missing.json, "\"invalid args `panel` for command `session_panel_save`: missing field `sessionId`\"");
  // No session s1 is saved in this test, so panel and metadata rows do not depend on a session
  // row.
  auto saved = call("session_panel_save", R"({"panel":{"sessionId":"s1","data":"{\"v\":1}"}})");
  ASSERT_TRUE(saved.ok) << saved.json;
  EXPECT_EQ(NJ::parse(saved.json)["data"], "{\"v\":1}");
  // Leaving out the data removes the panel, as the following get confirms.
  EXPECT_EQ(call("session_panel_save", R"({"panel":{"sessionId":"s1"}})").json, "null");
  EXPECT_EQ(call("session_panel_get", R"({"sessionId":"s1"})").json, "null");
  // Outer spaces are trimmed and inner runs collapse to one, so " x  y " becomes "x y". The
  // omitted notes read back as an empty string.
  auto meta = call("session_metadata_upsert", R"({"metadata":{"sessionId":"s1","label":" x  y "}})");
  ASSERT_TRUE(meta.ok) << meta.json;
  EXPECT_EQ(NJ::parse(meta.json)["label"], "x y");
  auto listed = NJ::parse(call("session_metadata_list").json);
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0]["notes"], "");
}

TEST_F(CommandsTest, BrokenWriterReachesThePageUnchanged) {
  try {
    // The guard is destroyed while the exception unwinds, and that leaves the writer lock broken
    // for later callers. Listing still works because it reads through the other connection.
    auto guard = store_->lock_writer();
    throw std::runtime_error("holder failed");
  } catch (const std::runtime_error&) {
  }
  EXPECT_EQ(call("perf_ping_db").json, "\"Session store is locked\"");
  EXPECT_EQ(call("session_upsert", session_body("")).json, "\"Session store is locked\"");
  EXPECT_TRUE(call("session_list_linked").ok);
}

TEST_F(CommandsTest, RunHistoryThroughTheBridge) {
  auto none = call("control_load", R"({"leadId":"lead"})");
  ASSERT_TRUE(none.ok) << none.json;
  EXPECT_EQ(none.json, "null");
  auto saved = call("control_save", R"({"leadId":"lead","state":"{\"version\": 2, \"tasks\": []}"})");
  ASSERT_TRUE(saved.ok) << saved.json;
  EXPECT_EQ(saved.json, "null");
  auto loaded = call("control_load", R"({"leadId":"lead"})");
  ASSERT_TRUE(loaded.ok) << loaded.json;
  // The answer is a JSON string that itself holds JSON, so it is parsed twice. Comparing parsed
  // values ignores the spacing of the saved text.
  EXPECT_EQ(NJ::parse(NJ::parse(loaded.json).get<std::string>()), (NJ{{"version", 2}, {"tasks", NJ::array()}}));
  auto refused = call("control_save", R"({"leadId":"lead","state":"x{"})");
  EXPECT_FALSE(refused.ok);
  EXPECT_EQ(refused.json, "\"Invalid run state\"");
}

}  // namespace
}  // namespace orvex::session_store::testing
