// The control request line, the legacy orvo index and its carry-over, the
// tracker settings files and the file results.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <thread>

#include "common/atomic_file.h"
#include "records/control_line.h"
#include "records/file_records.h"
#include "records/orvo_index.h"
#include "records/orvo_session_result.h"
#include "records/tracker_settings.h"
#include "record_rows.h"
#include "support/temp_dir.h"

namespace orvex::records {
namespace {

using testing::expect_rows;
using testing::written;

TEST(ControlRecords, RequestLineAndIndex) {
  const std::string request =
      R"(ok {"token":"t","namespace":"control","action":"list","input":{},"requestId":"r"})";
  // Keys may come in any order, unknown ones are skipped and a final newline is allowed, but the
  // record is written in one fixed order. A null input passes at this level;
  // accept_control_request is what refuses it.
  expect_rows<control::Request>({
      {"text", R"({"action":"list","input":{},"namespace":"control","requestId":"r","token":"t","x":[1]})" "\n",
       request},
      {"text", R"({"token":"t","namespace":"control","action":"list","requestId":"r","input":{}})", request},
      {"text", R"({"token":"t","namespace":"control","action":"list","requestId":"r"})",
       "err missing field `input` at line 1 column 67"},
      {"text", R"({"token":"t","namespace":"app","action":"a","input":null,"requestId":"r"})",
       R"(ok {"token":"t","namespace":"app","action":"a","input":null,"requestId":"r"})"},
      {"text", R"(["t","control","list",{}])", "err invalid length 4, expected struct Request with 5 elements at line 1 column 25"},
      {"text", R"(["t","control","list",{},"r"])", request},
  });
  // Two stages show in the messages: text that does not read as a request gets the first one,
  // whatever the cause, and a request that reads but has a null input or an unfit ID gets the
  // second. An ID of 128 bytes is accepted, while an empty one or one of 129 is not.
  struct Case {
    std::string line;
    std::string error;  // empty: accepted
  };
  std::vector<Case> cases = {
      {R"({"token":"t","namespace":"control","action":"list","input":{},"requestId":"r"})" "\n", ""},
      {R"({"token":"t","namespace":"control","action":"list","requestId":"r"})", "Invalid control request"},
      {R"({"token":1,"namespace":"control","action":"list","input":{},"requestId":"r"})", "Invalid control request"},
      {R"({"token":"t","namespace":"control","action":"list","input":{},"requestId":"r"} x)", "Invalid control request"},
      {R"(["t","control","list",{}])", "Invalid control request"},
      {R"({"token":"t","namespace":"control","action":"list","input":null,"requestId":"r"})",
       "Invalid input or request ID"},
      {R"({"token":"t","namespace":"control","action":"list","input":{},"requestId":""})",
       "Invalid input or request ID"},
      {R"({"token":"t","namespace":"control","action":"list","input":{},"requestId":")" + std::string(128, 'a') +
           "\"}",
       ""},
      {R"({"token":"t","namespace":"control","action":"list","input":{},"requestId":")" + std::string(129, 'a') +
           "\"}",
       "Invalid input or request ID"},
  };
  std::string three_byte_id;
  // The euro sign takes three bytes in UTF-8, so this ID has 43 characters but 129 bytes. Its
  // refusal shows that the limit counts bytes.
  for (int i = 0; i < 43; ++i) three_byte_id += "€";
  cases.push_back({R"({"token":"t","namespace":"control","action":"a","input":{},"requestId":")" + three_byte_id +
                       "\"}",
                   "Invalid input or request ID"});
  for (const Case& c : cases) {
    auto r = accept_control_request(c.line);
    EXPECT_EQ(r.ok() ? "" : r.error(), c.error) << c.line;
  }

  // An absent agent list reads as empty, but null is an error, and an entry must carry its
  // projects. The pretty form, indented by two spaces, is also the form in which the carry-over
  // leaves index.json.
  expect_rows<AgentIndex>({
      {"text", "{}", R"(ok {"agents":[]})"},
      {"text", "[]", R"(ok {"agents":[]})"},
      {"text", R"({"agents":null})", "err invalid type: null, expected a sequence at line 1 column 14"},
      {"text", R"({"agents":[{"id":"a"}]})", "err missing field `projects` at line 1 column 21"},
      {"pretty", "{}", "ok {\n  \"agents\": []\n}"},
      {"pretty", R"({"agents":[["a",["/p"]]]})",
       "ok {\n  \"agents\": [\n    {\n      \"id\": \"a\",\n      \"projects\": [\n        \"/p\"\n      ]\n    }\n  ]\n}"},
  });
  EXPECT_EQ(written(OrvoTranscriptPage{}), R"({"before":null,"firstBlockId":null})");
  OrvoSessionResult orvo;
  orvo.session.id = "o1";
  orvo.orvo_transcript = {40, "b7"};
  auto orvo_text = orvo_session_result_json(orvo);
  ASSERT_TRUE(orvo_text.ok());
  std::string session_text = written(orvo.session);
  // The transcript is added as a last key inside the session's own object. The expected text is
  // therefore the session's JSON without its closing brace, followed by the new key and both
  // closing braces.
  EXPECT_EQ(*orvo_text, session_text.substr(0, session_text.size() - 1) +
                            R"(,"orvoTranscript":{"before":40,"firstBlockId":"b7"}})");
  EXPECT_NE(orvo_text->find(R"("automationId":null)"), std::string::npos);
  // A step leaves out its unset fields, while a run writes its unset agentType and model as null.
  // A reader of this JSON has to cope with both habits.
  EXPECT_EQ(written(CursorSubagentStep{"1", "message", "hi", {}, {}, {}, {}}), R"({"id":"1","kind":"message","text":"hi"})");
  EXPECT_EQ(written(CursorSubagentRun{"c", "a", "1", {}, {}, "p", {}}),
            R"({"toolCallId":"c","agentId":"a","revision":"1","agentType":null,"model":null,"prompt":"p","steps":[]})");
  // Object and array forms may be mixed in one list and are written back as objects. The status is
  // kept as plain text, so "x" is accepted as well.
  auto edges = json::from_json<std::vector<AgentEdge>>(R"([{"parent":"p","child":"c","status":"open"},["p","d","x"]])");
  ASSERT_TRUE(edges.ok());
  EXPECT_EQ(written(*edges), R"([{"parent":"p","child":"c","status":"open"},{"parent":"p","child":"d","status":"x"}])");
}

TEST(ControlLine, ReadsOneBoundedLineFromTheConnection) {
  struct Case {
    std::string sent;
    std::string got;  // "err ..." or the line
  };
  // Exactly as long as the limit, and the line end counts towards it: one byte less plus a newline
  // is accepted, while the full length plus a newline is one byte too many.
  std::string big(kMaxControlLine, 'x');
  // The result keeps its newline and leaves out what follows it. A connection that ends without a
  // newline still yields the text read so far.
  std::vector<Case> cases = {
      {"{\"a\":1}\nrest", "{\"a\":1}\n"},
      {"no line end", "no line end"},
      {big.substr(0, kMaxControlLine - 1) + "\n", big.substr(0, kMaxControlLine - 1) + "\n"},
      {big + "\n", "err Request exceeds 256 KiB"},
      {big + big, "err Request exceeds 256 KiB"},
  };
  for (const Case& c : cases) {
    int fds[2];
    // Checked before the thread starts: a failed ASSERT returns from the test, and destroying a
    // thread that has not been joined would end the whole process.
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
    // The long cases may not fit into the socket's buffer, so send can block until the other end
    // reads. Sending on the test's own thread could then wait forever.
    std::thread writer([&] {
      std::size_t off = 0;
      while (off < c.sent.size()) {
        // The reader's end may close before everything is sent. MSG_NOSIGNAL turns that into a
        // failed send, which ends the loop, instead of a SIGPIPE that would kill the test process.
        // A send may also take only part of the data, hence the offset.
        ssize_t n = ::send(fds[1], c.sent.data() + off, c.sent.size() - off, MSG_NOSIGNAL);
        if (n <= 0) break;
        off += static_cast<std::size_t>(n);
      }
      ::shutdown(fds[1], SHUT_WR);
    });
    // The order from here on matters. Closing the reading end first releases a writer still
    // blocked in send, so the join can finish; the writer's own end is closed after the join
    // because the thread uses it until then.
    auto line = read_control_line(fds[0]);
    ::close(fds[0]);
    writer.join();
    ::close(fds[1]);
    EXPECT_EQ(line.ok() ? *line : "err " + line.error(), c.got) << c.sent.size();
  }
}

// GoogleTest builds a new fixture for each test, so each one starts with its own temporary folder
// and no index left by another.
class OrvoIndexTest : public ::testing::Test {
 protected:
  test::TempDir dir;
  std::filesystem::path orvos() const { return dir / "orvos"; }
  void write_index(const std::string& text) { test::write_file(orvos() / "index.json", text); }
};

TEST_F(OrvoIndexTest, CarryOverTakesTheFirstExactEntryAndRemovesIt) {
  // All three entries list "/p". The one with the id "bad id" is passed over and stays in the
  // index through both moves, so the first call takes "one", even though "/p" comes second in its
  // list.
  write_index(R"({"agents":[{"id":"bad id","projects":["/p"]},{"id":"one","projects":["/q","/p"]},)"
              R"({"id":"two","projects":["/p"]}]})");
  test::write_file(orvos() / "one" / "soul.md", "soul");
  test::write_file(orvos() / "two" / "soul.md", "other");

  // Another letter case, a trailing slash or a blank path matches nothing. That counts as success,
  // makes no folder and leaves all three entries in place.
  for (std::string miss : {"/P", "/p/", "  "}) ASSERT_TRUE(carry_over_legacy_agent(orvos(), "orvo-1", miss).ok());
  EXPECT_FALSE(std::filesystem::exists(orvos() / "orvo-1"));
  EXPECT_EQ(read_agent_index_or_empty(orvos() / "index.json").agents.size(), 3u);

  // The folder "one" becomes "orvo-1" with its contents. The entry is removed whole, so its other
  // project "/q" leaves the index with it.
  ASSERT_TRUE(carry_over_legacy_agent(orvos(), "orvo-1", "/p").ok());
  EXPECT_EQ(test::read_file(orvos() / "orvo-1" / "soul.md"), "soul");
  EXPECT_FALSE(std::filesystem::exists(orvos() / "one"));
  EXPECT_EQ(test::read_file(orvos() / "index.json"),
            "{\n  \"agents\": [\n    {\n      \"id\": \"bad id\",\n      \"projects\": [\n        \"/p\"\n      ]\n"
            "    },\n    {\n      \"id\": \"two\",\n      \"projects\": [\n        \"/p\"\n      ]\n    }\n  ]\n}");
  EXPECT_FALSE(std::filesystem::exists(orvos() / "index.json.tmp"));

  // The orvo's folder exists now: the entry goes, its folder stays.
  ASSERT_TRUE(carry_over_legacy_agent(orvos(), "orvo-1", "/p").ok());
  // Folder "two" holds "other", so this would differ if the second call had replaced or merged
  // into the existing folder.
  EXPECT_EQ(test::read_file(orvos() / "orvo-1" / "soul.md"), "soul");
  EXPECT_TRUE(std::filesystem::exists(orvos() / "two"));
  EXPECT_EQ(test::read_file(orvos() / "index.json"),
            "{\n  \"agents\": [\n    {\n      \"id\": \"bad id\",\n      \"projects\": [\n        \"/p\"\n      ]\n"
            "    }\n  ]\n}");
}

// A damaged index reads as empty and the carry-over still succeeds, but the file must keep its
// exact text. Writing the empty index back would destroy entries that could still be repaired by
// hand.
TEST_F(OrvoIndexTest, UnreadableIndexIsEmpty) {
  for (std::string text : {R"({"agents":null})", R"({"agents":[{"id":"a"}]})", "{"}) {
    write_index(text);
    EXPECT_TRUE(read_agent_index_or_empty(orvos() / "index.json").agents.empty());
    ASSERT_TRUE(carry_over_legacy_agent(orvos(), "o", "/p").ok());
    EXPECT_EQ(test::read_file(orvos() / "index.json"), text);
  }
  EXPECT_TRUE(read_agent_index_or_empty(dir / "missing.json").agents.empty());
}

TEST(TrackerSettings, LoadOutcomes) {
  struct Case {
    std::optional<std::string> text;
    std::string jira;  // "none", "err …" or the loaded record
  };
  // Three outcomes are kept apart. No file or a blank token means not set up; a missing or
  // repeated key is an error with one fixed message; anything else loads with the spaces around
  // its values trimmed and unknown keys skipped.
  std::vector<Case> jira = {
      {std::nullopt, "none"},
      {R"({"site":"https://x.atlassian.net","email":"a@b"})", "err Jira settings are invalid"},
      {R"({"site":"s","email":"a@b","token":"t","token":"u"})", "err Jira settings are invalid"},
      {R"({"site":"s","email":"a@b","token":"   "})", "none"},
      {R"({"site":"s","email":" a@b ","token":" t ","extra":1})", R"({"site":"s","email":"a@b","token":"t"})"},
      {R"(["s","a@b","t"])", R"({"site":"s","email":"a@b","token":"t"})"},
  };
  for (const Case& c : jira) {
    auto r = load_jira_settings(c.text);
    // The first dereference reaches the optional inside the result and the second the record
    // inside the optional, so the error has to be ruled out before either is used.
    std::string got = !r.ok() ? "err " + r.error() : !*r ? "none" : written(**r);
    EXPECT_EQ(got, c.jira) << c.text.value_or("(missing)");
  }
  auto gitlab = load_gitlab_settings(std::string(R"(["https://gitlab.example.com","glpat"])"));
  ASSERT_TRUE(gitlab.ok() && *gitlab);
  EXPECT_EQ(written(**gitlab), R"({"url":"https://gitlab.example.com","token":"glpat"})");
  EXPECT_EQ(load_gitlab_settings(std::string("[\"u\"]")).error(), "GitLab settings are invalid");
  expect_rows<AzureDevOpsConfig>({
      {"text", R"({"url":"https://dev.azure.com/org"})", "err missing field `token` at line 1 column 35"},
  });

  test::TempDir dir;
  // A missing file is a success without a value, so it can be told from a read that failed. A
  // folder in place of the file is such a failure.
  auto missing = read_file_if_exists(dir / "jira-config.json");
  ASSERT_TRUE(missing.ok());
  EXPECT_FALSE(*missing);
  test::write_file(dir / "jira-config.json", "{}");
  EXPECT_EQ(read_file_if_exists(dir / "jira-config.json")->value(), "{}");
  EXPECT_FALSE(read_file_if_exists(dir.path()).ok());
}

TEST(FileRecords, WrittenShapes) {
  EXPECT_EQ(written(DirEntry{"build", "/p/build", true, true}),
            R"({"name":"build","path":"/p/build","isDir":true,"ignored":true})");
  // An unset modification time is written as null and the key stays.
  EXPECT_EQ(written(PathStat{"/nope", {}}), R"({"path":"/nope","mtimeMs":null})");
  EXPECT_EQ(written(AttachmentFile{"/a/x.png", "x.png", 3, 4, AttachmentStore::interactive, {}}),
            R"({"path":"/a/x.png","name":"x.png","size":3,"modifiedMs":4,"store":"interactive","sessionIds":[]})");
  // One line end is cut, either "\n" or "\r\n". A carriage return inside the text is kept.
  EXPECT_EQ(search_preview("text\r\n"), "text");
  EXPECT_EQ(search_preview("text\n"), "text");
  EXPECT_EQ(search_preview("a\rb"), "a\rb");
  EXPECT_EQ(written(SearchHit{"/p/a", "a", 2, 1, std::string(search_preview("x\r\n"))}),
            R"({"path":"/p/a","relative":"a","line":2,"column":1,"preview":"x"})");
  EXPECT_EQ(written(McpServerEntry{"claude", "fs", "user", "/c", "stdio", false}),
            R"({"provider":"claude","name":"fs","scope":"user","configPath":"/c","transport":"stdio","enabled":false})");
}

}  // namespace
}  // namespace orvex::records
