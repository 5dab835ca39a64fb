// Transcript stamps on lines in Claude's transcript format, the project
// search's options, and the agent-state files restored into a real SQLite
// spawn-edge table.
#include <gtest/gtest.h>

#include "provider_sessions/codex_thread_files.h"
#include "records/agent_state_file.h"
#include "records/search_records.h"
#include "records/transcript_stamp.h"
#include "record_rows.h"
#include "support/temp_dir.h"

namespace orvex::records {
namespace {

using testing::expect_rows;
using testing::written;

// Reading and counting are separate steps: a line may yield a stamp that does not count. The rows
// that count have both a non-empty session id and a timestamp.
TEST(TranscriptStamp, LinesOfATranscript) {
  struct Case {
    std::string line;
    std::string stamp;  // "skip" when the poll passes the line over
    bool counts;
  };
  // Unknown keys are ignored and a missing key reads as null, so a summary line still gives a
  // stamp. A field of the wrong type, such as a numeric timestamp, an array that is too short,
  // cut-off JSON or a byte that is not valid UTF-8 makes the line "skip".
  std::vector<Case> cases = {
      {R"({"parentUuid":null,"isSidechain":false,"userType":"external","cwd":"/p","sessionId":"0f3c","version":"2.0.1",)"
       R"("type":"user","message":{"role":"user","content":"hi"},"uuid":"u1","timestamp":"2026-12-21T10:00:00.123Z"})",
       R"({"sessionId":"0f3c","timestamp":"2026-12-21T10:00:00.123Z"})", true},
      {R"({"type":"summary","summary":"Fix","leafUuid":"u9"})", R"({"sessionId":null,"timestamp":null})", false},
      {R"({"sessionId":null,"timestamp":"2026-12-21T10:00:00Z"})", R"({"sessionId":null,"timestamp":"2026-12-21T10:00:00Z"})", false},
      {R"({"sessionId":"","timestamp":"2026-12-21T10:00:00Z"})", R"({"sessionId":"","timestamp":"2026-12-21T10:00:00Z"})", false},
      {R"({"sessionId":"s","timestamp":1766311200000})", "skip", false},
      {R"(["s","2026-12-21T10:00:00Z"])", R"({"sessionId":"s","timestamp":"2026-12-21T10:00:00Z"})", true},
      {R"(["s"])", "skip", false},
      {R"("text")", "skip", false},
      {R"({"sessionId":"s","timestamp":"t")", "skip", false},
      {"\xff{}", "skip", false},
  };
  for (const Case& c : cases) {
    auto stamp = read_stamp(c.line);
    EXPECT_EQ(stamp ? written(*stamp) : "skip", c.stamp) << c.line;
    // The check for a stamp comes first, so stamp_counts is never asked about a skipped line.
    EXPECT_EQ(stamp && stamp_counts(*stamp), c.counts) << c.line;
  }
}

// The length in an array error is the position of the first missing element without a default, not
// the number given. With two elements the three flags at 2, 3 and 4 are filled in, and include at
// 5 is the one reported. The object form is more lenient: there include and exclude may be absent.
// searchId may be left off in both forms, but may not be null.
TEST(SearchOptionsRecord, ObjectAndArrayForms) {
  const std::string bare = R"(ok {"cwd":"/p","query":"q","caseSensitive":false,"wholeWord":false,"regex":false,"include":null,"exclude":null,"searchId":""})";
  expect_rows<SearchOptions>({
      {"tree", R"({"cwd":"/p","query":"q"})", bare},
      {"tree", R"({"cwd":"/p","query":"q","include":null,"exclude":null})", bare},
      {"tree", R"(["/p","q"])", "err invalid length 5, expected struct SearchOptions with 8 elements"},
      {"tree", R"(["/p","q",false,false])", "err invalid length 5, expected struct SearchOptions with 8 elements"},
      {"tree", R"(["/p","q",false,false,false])", "err invalid length 5, expected struct SearchOptions with 8 elements"},
      {"tree", R"(["/p","q",false,false,false,"*.c"])", "err invalid length 6, expected struct SearchOptions with 8 elements"},
      {"tree", R"(["/p","q",false,false,false,null,null])", bare},
      {"tree", R"(["/p","q",true,true,true,"*.c","build/**","id"])",
       R"(ok {"cwd":"/p","query":"q","caseSensitive":true,"wholeWord":true,"regex":true,"include":"*.c","exclude":"build/**","searchId":"id"})"},
      {"tree", R"({"cwd":"/p","query":"q","searchId":null})", "err invalid type: null, expected a string"},
      {"tree", R"({"cwd":"/p","query":"q","regex":null})", "err invalid type: null, expected a boolean"},
      {"tree", R"("/p")", R"(err invalid type: string "/p", expected struct SearchOptions)"},
  });
}

TEST(AgentStateFile, RestoresIntoTheSpawnEdgeTable) {
  test::TempDir dir;
  // Nothing has been written at this path yet. A missing state file is a success with no edges,
  // not an error.
  auto file = dir / ".orvex-agent-state" / "t1.json";
  auto none = read_agent_state(file);
  ASSERT_TRUE(none.ok()) << none.error();
  EXPECT_TRUE(none->empty());

  // One edge as an object and one as an array: both forms may appear in the same list.
  test::write_file(file, R"([{"parent":"t1","child":"t2","status":"closed"},["t2","t3","done"]])");
  auto edges = read_agent_state(file);
  ASSERT_TRUE(edges.ok()) << edges.error();
  ASSERT_EQ(edges->size(), 2u);

  auto db = sqlite::Connection::open((dir / "state.sqlite").string());
  ASSERT_TRUE(db.ok()) << db.error();
  // The child is the primary key, so a thread has at most one parent and an upsert is decided by
  // the child id alone.
  ASSERT_TRUE(db->exec("CREATE TABLE thread_spawn_edges (parent_thread_id TEXT NOT NULL, child_thread_id TEXT NOT NULL "
                       "PRIMARY KEY, status TEXT NOT NULL)")
                  .ok());
  // A row for t2 is already there with another status. The upsert has to turn its "open" into
  // "closed" and insert t3 as new.
  ASSERT_TRUE(db->execute("INSERT INTO thread_spawn_edges VALUES ('t1', 't2', 'open')").ok());
  ASSERT_TRUE(provider_sessions::codex_thread_edge_upsert(dir / "state.sqlite", *edges).ok());
  // Sorted by child, which is also the order of the edges in the file, so the two lists can be
  // compared directly. Equality shows that t2 was updated in place and not added again.
  auto rows = db->prepare("SELECT parent_thread_id, child_thread_id, status FROM thread_spawn_edges ORDER BY child_thread_id");
  ASSERT_TRUE(rows.ok());
  std::vector<AgentEdge> stored;
  while (*rows->step()) stored.push_back({*rows->text(0), *rows->text(1), *rows->text(2)});
  EXPECT_EQ(stored, *edges);

  test::write_file(file, "[]");
  EXPECT_TRUE(read_agent_state(file)->empty());
  // The second edge lacks its status. The whole read fails, and the good first edge is not
  // returned on its own.
  test::write_file(file, R"([{"parent":"t1","child":"t2","status":"closed"},{"parent":"t2","child":"t3"}])");
  EXPECT_EQ(read_agent_state(file).error(), "missing field `status` at line 1 column 76");

  // Writing uses the object form throughout, so the edge that was read from an array comes back
  // with named keys.
  ASSERT_TRUE(write_agent_state(file, *edges).ok());
  EXPECT_EQ(test::read_file(file),
            R"([{"parent":"t1","child":"t2","status":"closed"},{"parent":"t2","child":"t3","status":"done"}])");
}

}  // namespace
}  // namespace orvex::records
