// The scan of other tools' stores and the OpenCode export, on real files and
// real SQLite databases under a temporary HOME, through the dispatcher.
#include <gtest/gtest.h>

#include "common/sqlite.h"
#include "framework/state.h"
#include "json/reader.h"
#include "session_import/session_import.h"
#include "support/command_invoke.h"
#include "support/env_guard.h"
#include "support/temp_dir.h"

namespace orvex::session_import {
namespace {

namespace fs = std::filesystem;
using test::write_file;

constexpr std::int64_t kNov14Noon = 1699963200000;  // 2023-11-14T12:00:00Z in ms

// Creates the tables without `IF NOT EXISTS`, so the file must not hold them yet. Callers that
// fill the database keep the connection in a block, so it is gone before a command reads the file.
// Without `with_parts` the export's query has no part table to read.
sqlite::Connection opencode_db(const fs::path& file, bool with_parts = true) {
  fs::create_directories(file.parent_path());
  auto db = sqlite::Connection::open(file.string()).value();
  EXPECT_TRUE(db.exec("CREATE TABLE session (id TEXT, directory TEXT, title TEXT, time_created INTEGER, time_updated INTEGER);"
                      "CREATE TABLE message (id TEXT, session_id TEXT, time_created INTEGER, data TEXT)")
                  .ok());
  if (with_parts) EXPECT_TRUE(db.exec("CREATE TABLE part (id TEXT, message_id TEXT, time_created INTEGER, data TEXT)").ok());
  return db;
}

class SessionImport : public ::testing::Test {
 protected:
  // Clears the other home variables, so that a test which unsets `HOME` leaves none of the four
  // set. The home folder itself is not created here.
  void SetUp() override {
    for (const char* name : {"USERPROFILE", "HOMEDRIVE", "HOMEPATH"}) env.unset(name);
    env.set("HOME", home().string());
  }
  fs::path home() const { return dir / "home"; }
  fs::path opencode() const { return home() / ".local/share/opencode/opencode.db"; }
  test::CommandAnswer call(const std::string& name, const std::string& body) {
    return test::invoke_command(states, name, body);
  }
  std::string error(const std::string& name, const std::string& body) { return test::invoke_error(states, name, body); }

  // Members are destroyed in reverse order, so the temporary folder outlives the environment guard
  // and the state.
  test::TempDir dir;
  test::EnvGuard env;
  framework::StateRegistry states;
};

TEST_F(SessionImport, NoHomeOrNoStoresGiveAnEmptyList) {
  env.unset("HOME");
  // A missing home is an empty list for the scan, while the transcript export reports it as an
  // error. Zero for `sinceDays` and `limit` means no window and no cut.
  EXPECT_EQ(call("scan_external_sessions", R"({"sinceDays":0,"limit":0})").json, "[]");
  env.set("HOME", home().string());
  EXPECT_EQ(call("scan_external_sessions", R"({"sinceDays":0,"limit":0})").json, "[]");
  // Zero is the lowest window; a negative one is refused, not read as unlimited.
  EXPECT_FALSE(call("scan_external_sessions", R"({"sinceDays":-1,"limit":0})").ok);
}

TEST_F(SessionImport, EverySourceGroupedByWorkspaceInTheFixedOrder) {
  // Claude: one project transcript, one in a subfolder (not found).
  write_file(home() / ".claude/projects/-work-app/c1.jsonl",
             R"({"type":"user","sessionId":"c1","cwd":"/work/app","timestamp":"2024-03-01T10:00:00Z","message":{"role":"user","content":"Fix the build"}})"
             "\n");
  // Only transcripts directly inside a project folder are listed, so c2 must not appear.
  write_file(home() / ".claude/projects/-work-app/deeper/c2.jsonl",
             R"({"type":"user","sessionId":"c2","cwd":"/work/app","timestamp":"2024-03-01T10:00:00Z","message":{"role":"user","content":"x"}})"
             "\n");
  // Codex: one rollout in the same workspace, one nine folders deep.
  std::string rollout =
      R"({"timestamp":"2024-03-02T10:00:00Z","type":"session_meta","payload":{"id":"x1","cwd":"/work/app"}})"
      "\n"
      R"({"timestamp":"2024-03-02T10:00:01Z","type":"response_item","payload":{"type":"message","role":"user","content":[{"type":"input_text","text":"Add tests"}]}})"
      "\n";
  write_file(home() / ".codex/sessions/2024/03/02/rollout-2024-03-02T10-00-00-x1.jsonl", rollout);
  // The content is the same as above, id x1 included, so only the depth differs. The list of ids
  // checked below has x1 once.
  write_file(home() / ".codex/sessions/1/2/3/4/5/6/7/8/9/rollout-x9.jsonl", rollout);
  // OpenCode: updated time, created only, 1999, none, empty id.
  {
    // The leading space in the folder and the run of blanks in the title are deliberate. Grouping
    // ignores the space, the session's own `cwd` keeps it, and the title is collapsed to "Open
    // title".
    auto db = opencode_db(opencode());
    ASSERT_TRUE(db.execute("INSERT INTO session VALUES ('o1', ' /work/app', 'Open   title', 1, ?1)", kNov14Noon).ok());
    // o2 has no update time, so its creation time, 8 March 2024, counts. o3 is listed with a null
    // time because its year is 1999, and o4 has no time at all. The row with the empty id is
    // skipped. A null or empty folder puts a session under "(unknown workspace)".
    ASSERT_TRUE(db.exec("INSERT INTO session VALUES ('o2', NULL, NULL, 1709900000000, NULL);"
                        "INSERT INTO session VALUES ('o3', '/old', 't', 915148800000, NULL);"
                        "INSERT INTO session VALUES ('o4', '', '', NULL, NULL);"
                        "INSERT INTO session VALUES ('', '/x', 't', 1, 1);"
                        "INSERT INTO message VALUES ('m1', 'o1', 1, '{}'), ('m2', 'o1', 2, '{}')")
                    .ok());
  }
  // zcode: a database without a session table adds nothing.
  {
    fs::create_directories(home() / ".zcode/cli/db");
    auto db = sqlite::Connection::open((home() / ".zcode/cli/db/db.sqlite").string()).value();
    ASSERT_TRUE(db.exec("CREATE TABLE other (x)").ok());
  }
  // Cline: a listed session, a blank id, and one file of 262,145 bytes.
  fs::path cline = home() / ".cline/data/sessions";
  // No title is given, so the model name "claude" becomes the title. The message count of 3 comes
  // from the separate messages file.
  write_file(cline / "k1/k1.json",
             R"({"session_id":"k1","cwd":"C:/work/app","model":"claude","started_at":"2024-03-03T10:00:00Z"})");
  write_file(cline / "k1/k1.messages.json", R"([{"role":"user"},{"role":"assistant"},{"role":"user"}])");
  // The blank id is replaced by the name k2, and with neither title nor model the title becomes
  // "Cline session". Having no folder, it joins the unknown workspace.
  write_file(cline / "k2/k2.json", R"({"session_id":"  ","ended_at":"2024-03-04T10:00:00Z"})");
  std::string big = R"({"session_id":"k3","pad":")";
  // Fills up to exactly 262,145 bytes, one more than 256 KiB; the 2 stands for the closing quote
  // and brace. The JSON stays valid, so size alone keeps k3 out.
  big += std::string(262145 - big.size() - 2, 'x') + "\"}";
  ASSERT_EQ(big.size(), 262145u);
  write_file(cline / "k3/k3.json", big);
  // Antigravity: a conversation, an internal one.
  write_file(home() / ".gemini/antigravity-cli/cache/conversation_metadata.json",
             R"({"conversations":{"g1":{"is_internal":false,"last_modified_time":"2024-03-05T10:00:00Z",)"
             R"("summary":{"Title":" ","Preview":"A preview","WorkspaceURIs":["file:///C:/src/app"]}},)"
             R"("g2":{"is_internal":true,"summary":{"Title":"hidden"}}}})");

  auto answer = call("scan_external_sessions", R"({"sinceDays":0,"limit":0})");
  ASSERT_TRUE(answer.ok) << answer.json;
  json::Value groups = json::parse(answer.json).value();
  std::vector<std::string> keys;
  for (const json::Value& g : groups.as_array()) keys.push_back(g["workspacePath"].as_string());
  EXPECT_EQ(keys, (std::vector<std::string>{"(unknown workspace)", "C:\\src\\app", "C:\\work\\app", "\\work\\app",
                                            "\\old"}));
  const json::Value& work = groups[3];
  // The sources do not follow the sessions: the newest session is from codex, yet claude comes
  // first.
  EXPECT_EQ(json::to_text(work["sources"]), R"(["claude","codex","opencode"])");
  EXPECT_EQ(work["sessionCount"].as_uint(), 3u);
  std::vector<std::string> ids;
  for (const json::Value& s : work["sessions"].as_array()) ids.push_back(s["id"].as_string());
  // Newest first: 2 March, 1 March, then 14 November of the year before.
  EXPECT_EQ(ids, (std::vector<std::string>{"x1", "c1", "o1"}));
  // Keys in their fixed order; each session keeps its own folder.
  EXPECT_NE(answer.json.find(R"({"id":"o1","title":"Open title","updatedAt":"2023-11-14","messageCount":2,)"
                             R"("source":"opencode","cwd":" /work/app","file":""})"),
            std::string::npos)
      << answer.json;
  EXPECT_NE(answer.json.find(R"("workspacePath":"C:\\src\\app","sessionCount":1,"sources":["antigravity"])"),
            std::string::npos);
  // The conversation's title is a single blank, so its preview is used instead.
  EXPECT_NE(answer.json.find(R"({"id":"g1","title":"A preview","updatedAt":"2024-03-05T10:00:00Z")"), std::string::npos);
  EXPECT_NE(answer.json.find(R"({"id":"o3","title":"t","updatedAt":null)"), std::string::npos);
  EXPECT_NE(answer.json.find(R"({"id":"k1","title":"claude","updatedAt":"2024-03-03T10:00:00Z","messageCount":3,)"),
            std::string::npos);
  EXPECT_NE(answer.json.find(R"({"id":"k2","title":"Cline session")"), std::string::npos);
  for (const char* absent : {"\"k3\"", "\"g2\"", "\"x9\"", "\"c2\"", "\"id\":\"\""})
    EXPECT_EQ(answer.json.find(absent), std::string::npos) << absent;

  // A window drops sessions without a usable time (and o3 of 1999); the
  // limit cuts after the order.
  auto count = [](const json::Value& list) {
    // Adds up the counts that the groups report, so it also checks that `sessionCount` agrees with
    // the window and the limit.
    std::size_t total = 0;
    for (const json::Value& g : list.as_array()) total += g["sessionCount"].as_uint();
    return total;
  };
  // The full scan lists nine sessions; o3 and o4 fall away, leaving seven.
  EXPECT_EQ(count(json::parse(call("scan_external_sessions", R"({"sinceDays":9000,"limit":0})").json).value()), 7u);
  // The limit counts sessions over all groups, not per group. The two newest are o2 and g1, so the
  // unknown workspace reports one session although k2 is also inside the window.
  auto recent = json::parse(call("scan_external_sessions", R"({"sinceDays":9000,"limit":2})").json).value();
  EXPECT_EQ(count(recent), 2u);
  EXPECT_EQ(recent[0]["sessions"][0]["id"].as_string(), "o2");
  EXPECT_EQ(recent[1]["sessions"][0]["id"].as_string(), "g1");
}

TEST_F(SessionImport, OpenCodeExportIsCompactSortedAndBounded) {
  {
    auto db = opencode_db(opencode());
    // Message a has no time and is exported with 0, so it precedes b at 5. The system message c
    // and the unreadable d are left out. Of the message data only the role survives; "z" is
    // dropped. Part p2 is not JSON, so its raw text is wrapped as a text part.
    ASSERT_TRUE(db.exec("INSERT INTO message VALUES ('a', 's1', NULL, '{\"role\":\"user\",\"z\":1}');"
                        "INSERT INTO message VALUES ('b', 's1', 5, '{\"role\":\"assistant\"}');"
                        "INSERT INTO message VALUES ('c', 's1', 3, '{\"role\":\"system\"}');"
                        "INSERT INTO message VALUES ('d', 's1', 6, 'not json');"
                        "INSERT INTO part VALUES ('p1', 'a', 1, '{\"type\":\"text\",\"text\":\"hi\",\"a\":[1]}');"
                        "INSERT INTO part VALUES ('p2', 'b', 1, 'hello')")
                    .ok());
  }
  auto answer = call("read_external_transcript", R"({"source":"opencode","sessionId":"s1"})");
  ASSERT_TRUE(answer.ok) << answer.json;
  // The answer is a JSON string that itself holds JSON text, so one parse gives the text and a
  // second one the document.
  std::string text = json::parse(answer.json)->as_string();
  EXPECT_EQ(text, R"({"messages":[{"parts":[{"a":[1],"text":"hi","type":"text"}],"role":"user","time":0},)"
                  R"({"parts":[{"text":"hello","type":"text"}],"role":"assistant","time":5}]})");
  // An unknown session id is not an error; it exports an empty message list.
  EXPECT_EQ(json::parse(call("read_external_transcript", R"({"source":"opencode","sessionId":"none"})").json)->as_string(),
            R"({"messages":[]})");

  // 3 x 3000 parts: the first message whole, 2000 of the second, no third.
  {
    auto db = sqlite::Connection::open(opencode().string()).value();
    // The join gives each of the three messages 3,000 parts, 9,000 in all. The bound is 5,000
    // parts over the whole export: 3,000 + 2,000, after which m3 is omitted entirely instead of
    // appearing without parts.
    ASSERT_TRUE(db.exec("DELETE FROM message; DELETE FROM part;"
                        "INSERT INTO message VALUES ('m1','big',1,'{\"role\":\"user\"}'),('m2','big',2,'{\"role\":\"assistant\"}'),"
                        "('m3','big',3,'{\"role\":\"user\"}');"
                        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i < 3000) "
                        "INSERT INTO part SELECT 'p'||i||m.id, m.id, i, '{\"n\":'||i||'}' FROM n, message m")
                    .ok());
  }
  auto big = call("read_external_transcript", R"({"source":"opencode","sessionId":"big"})");
  ASSERT_TRUE(big.ok);
  json::Value doc = json::parse(json::parse(big.json)->as_string()).value();
  ASSERT_EQ(doc["messages"].as_array().size(), 2u);
  EXPECT_EQ(doc["messages"][0]["parts"].as_array().size(), 3000u);
  EXPECT_EQ(doc["messages"][1]["parts"].as_array().size(), 2000u);

  EXPECT_EQ(error("read_external_transcript", R"({"source":"claude","sessionId":"s1"})"),
            "Transcript export for source \"claude\" goes through the transcript file");
  // Source names are matched with their case, so "OpenCode" is treated like any other source
  // without a database export, and the message repeats it as sent.
  EXPECT_EQ(error("read_external_transcript", R"({"source":"OpenCode","sessionId":"s1"})"),
            "Transcript export for source \"OpenCode\" goes through the transcript file");
  // zcode is an accepted source, but this test never creates its database, which gives a different
  // message.
  EXPECT_EQ(error("read_external_transcript", R"({"source":"zcode","sessionId":"s1"})"), "Session store not found");
  fs::remove(opencode());
  // The old file must go first, because creating the tables again would fail.
  opencode_db(opencode(), false);
  // Session s1 has no messages either, yet the missing table is reported with SQLite's own text
  // and not hidden behind an empty export.
  EXPECT_EQ(error("read_external_transcript", R"({"source":"opencode","sessionId":"s1"})"),
            "Transcript query failed: no such table: part");
  env.unset("HOME");
  EXPECT_EQ(error("read_external_transcript", R"({"source":"opencode","sessionId":"s1"})"), "Home directory not found");
}

TEST(SessionImportRules, DaysAndGrouping) {
  EXPECT_EQ(format_millis_as_day(kNov14Noon), "2023-11-14");
  EXPECT_FALSE(format_millis_as_day(915148800000).has_value());  // 1999
  // Zero gives no day, so an unset time never shows up as 1970.
  EXPECT_FALSE(format_millis_as_day(0).has_value());
  // The last accepted day. One day more, 86,400,000 ms, is 1 January 2101 and gives nothing.
  EXPECT_EQ(format_millis_as_day(4133894400000), "2100-12-31");
  EXPECT_FALSE(format_millis_as_day(4133980800000).has_value());  // 2101

  test::TempDir dir;
  fs::path cline = dir / "sessions";
  // a and b name the same folder once blanks are trimmed and slashes turned. c differs only in the
  // case of its drive letter and stays a separate workspace, so case is significant.
  write_file(cline / "a/a.json", R"({"cwd":"C:/work/app","started_at":"2024-01-01T00:00:00Z"})");
  write_file(cline / "b/b.json", R"({"cwd":" C:\\work\\app","started_at":"2024-01-02T00:00:00Z"})");
  write_file(cline / "c/c.json", R"({"cwd":"c:\\work\\app","started_at":"2024-01-03T00:00:00Z"})");
  // Every store points below a folder that does not exist; only the Cline path is then replaced,
  // so nothing else can add sessions.
  ExternalStores stores = ExternalStores::under(dir / "none");
  stores.cline_sessions = cline;
  auto groups = scan_external_stores(stores, 0, 0);
  ASSERT_EQ(groups.size(), 2u);
  // The group of c comes first because its session, of 3 January, is the newest.
  EXPECT_EQ(groups[0].workspace_path, "c:\\work\\app");
  EXPECT_EQ(groups[1].workspace_path, "C:\\work\\app");
  ASSERT_EQ(groups[1].sessions.size(), 2u);
  // Inside the shared group b, of 2 January, precedes a, and each session keeps its folder as it
  // was written, blank and slashes included.
  EXPECT_EQ(groups[1].sessions[0].cwd, " C:\\work\\app");
  EXPECT_EQ(groups[1].sessions[1].cwd, "C:/work/app");
}

}  // namespace
}  // namespace orvex::session_import
