/*
 * Writes orvo transcripts through the store and reads them back with its page and find functions,
 * the session commands and plain SQL. An upsert cuts the stored blocks at a chosen point, puts the
 * new ones after what is left and keeps the turn starts in step. The block's sequence number ties
 * it all together: blocks are ordered by it, turns are recorded by it and a page's "before" cursor
 * is one. Most tests fill the transcript of session "o1" with put_ok and then query it; the
 * first-get test starts from blocks saved in the session row instead.
 */
#include <string>
#include <vector>

#include "orvo_transcript/orvo_transcript_store.h"
#include "session_store/store_fixture.h"
#include "support/command_invoke.h"

namespace orvex::orvo_transcript {
namespace {

using session_store::testing::N;
using session_store::testing::NJ;
using session_store::testing::V;

class OrvoTranscriptTest : public session_store::testing::StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    // Opening registers the store in states_, and store_ is taken from there, so direct calls and
    // commands work on the same store. The base set-up has to come first.
    auto opened = session_store::SessionStore::open(states_);
    ASSERT_TRUE(opened.ok()) << opened.error();
    store_ = states_.get<session_store::SessionStore>();
  }
  test::CommandAnswer call(const std::string& name, const NJ& body) {
    return test::invoke_command(states_, name, body.dump());
  }
  // An upsert of `blocks` with the cut arguments given.
  Result<records::SessionSummary> put(const NJ& blocks, bool append_only = false,
                                      std::optional<std::string> after = std::nullopt,
                                      std::optional<std::string> from = std::nullopt, bool changed = true) {
    auto r = record("o1", "/tmp");
    r.blocks = V(blocks);
    // The braces follow the field order of the upsert's arguments, not the parameter order of
    // put(): the two ids come first, then changed, then append_only.
    return orvo_transcript_store_upsert(*store_, {r, after, from, changed, append_only});
  }
  // An ASSERT leaves just this helper, not the test that called it, so a test goes on after a
  // failed write and shows it in its later checks.
  void put_ok(const NJ& blocks, bool append_only = false, std::optional<std::string> after = std::nullopt) {
    auto written = put(blocks, append_only, after);
    ASSERT_TRUE(written.ok()) << written.error();
  }
  // "seq:block_id" of every stored block, and the turn starts.
  std::string rows() { return cli("SELECT group_concat(r, ' ') FROM (SELECT seq || ':' || block_id AS r FROM orvo_blocks "
                                 "WHERE session_id='o1' ORDER BY seq);"); }
  // The inner query sorts, so the numbers are joined in order. With no rows group_concat gives
  // NULL, which prints as an empty line; that is why an emptied transcript compares equal to "\n".
  std::string turns() { return cli("SELECT group_concat(seq, ' ') FROM (SELECT seq FROM orvo_turns WHERE session_id='o1' ORDER BY seq);"); }
  records::OrvoBlockPage page(std::optional<int64_t> before = std::nullopt,
                              std::optional<std::string> before_id = std::nullopt,
                              std::optional<std::string> around = std::nullopt) {
    auto p = orvo_transcript_store_page(*store_, "o1", before, before_id, around);
    EXPECT_TRUE(p.ok()) << p.error();
    return p.ok() ? std::move(p).value() : records::OrvoBlockPage{};
  }
  // Relies on a string id in every block; the result of find is used without a check.
  static std::vector<std::string> ids(const records::OrvoBlockPage& p) {
    std::vector<std::string> out;
    for (const auto& b : p.blocks.as_array()) out.push_back(*b.find("id")->if_string());
    return out;
  }
  // `n` turns of a user block and an assistant block: u1 a1 u2 a2 ...
  static NJ turns_of(int n) {
    // Written to an empty transcript, turn i takes sequence numbers 2i-1 and 2i, so u2 is 3 and u3
    // is 5. The paging tests count on this.
    NJ blocks = NJ::array();
    for (int i = 1; i <= n; ++i) {
      blocks.push_back({{"id", "u" + std::to_string(i)}, {"role", "user"}, {"text", "Question " + std::to_string(i)}});
      blocks.push_back({{"id", "a" + std::to_string(i)}, {"role", "assistant"}, {"text", "answer"}});
    }
    return blocks;
  }
  framework::StateRegistry states_;
};

TEST_F(OrvoTranscriptTest, SchemaIsExactlyTheThreeTablesAndTheIndex) {
  open_store();
  EXPECT_EQ(cli(".schema orvo_transcripts"),
            "CREATE TABLE orvo_transcripts (session_id TEXT PRIMARY KEY REFERENCES sessions(id) ON DELETE CASCADE);\n");
  std::string turns_schema = cli(".schema orvo_turns");
  // Deletion cascades from sessions to orvo_transcripts and from there to the turns, so removing a
  // session row needs no clean-up of its own.
  EXPECT_NE(turns_schema.find("session_id TEXT NOT NULL REFERENCES orvo_transcripts(session_id) ON DELETE CASCADE"),
            std::string::npos);
  EXPECT_NE(turns_schema.find("PRIMARY KEY (session_id, seq)"), std::string::npos) << turns_schema;
  std::string blocks_schema = cli(".schema orvo_blocks");
  for (const char* part : {"block_id TEXT NOT NULL", "block_json TEXT NOT NULL", "search_text TEXT NOT NULL",
                           "is_user INTEGER NOT NULL", "is_draft INTEGER NOT NULL", "UNIQUE (session_id, block_id)",
                           "CREATE INDEX orvo_blocks_user ON orvo_blocks(session_id, is_user, is_draft);"}) {
    EXPECT_NE(blocks_schema.find(part), std::string::npos) << part << "\n" << blocks_schema;
  }
}

TEST_F(OrvoTranscriptTest, CutsFollowAppendOnlyThenAfterThenFrom) {
  put_ok(turns_of(2));
  EXPECT_EQ(rows(), "1:u1 2:a1 3:u2 4:a2\n");
  // The session row keeps an empty block list while the blocks live in their own table, but its
  // two flags are still derived from them.
  EXPECT_EQ(cli("SELECT blocks_json, has_user_message, is_draft FROM sessions WHERE id='o1';"), "[]|1|0\n");
  // appendOnly wins over both ids.
  put_ok(NJ::array({{{"id", "a3"}, {"role", "assistant"}}}), true, "u1");
  // Had "u1" decided the cut, the result would be 1:u1 2:a3.
  EXPECT_EQ(rows(), "1:u1 2:a1 3:u2 4:a2 5:a3\n");
  // afterBlockId keeps that block; it wins over fromBlockId.
  ASSERT_TRUE(put(NJ::array({{{"id", "x"}, {"role", "assistant"}}}), false, "a1", "u1").ok());
  // a1 has number 2, so 3 and 4 are removed and x takes the freed 3. A cut from u1 would have left
  // x alone as number 1.
  EXPECT_EQ(rows(), "1:u1 2:a1 3:x\n");
  // fromBlockId replaces from that block on.
  ASSERT_TRUE(put(NJ::array({{{"id", "y"}, {"role", "user"}, {"draft", true}}}), false, std::nullopt, "a1").ok());
  // The block named is removed as well: a1 at number 2 goes with everything after it, and y takes
  // its place.
  EXPECT_EQ(rows(), "1:u1 2:y\n");
  EXPECT_EQ(turns(), "1 2\n");
  EXPECT_EQ(cli("SELECT has_user_message, is_draft FROM sessions WHERE id='o1';"), "1|1\n");
  // blocksChanged false leaves the blocks alone.
  ASSERT_TRUE(put(NJ::array(), false, std::nullopt, std::nullopt, false).ok());
  // The same empty list with blocksChanged true would have removed both rows, as the next step
  // does.
  EXPECT_EQ(rows(), "1:u1 2:y\n");
  // Neither id: everything is replaced; an empty list empties the transcript.
  auto emptied = put(NJ::array());
  ASSERT_TRUE(emptied.ok());
  EXPECT_FALSE(emptied->draft);
  EXPECT_EQ(rows(), "\n");
  EXPECT_EQ(cli("SELECT has_user_message, is_draft FROM sessions WHERE id='o1';"), "0|0\n");
}

TEST_F(OrvoTranscriptTest, BadWritesChangeNothing) {
  put_ok(turns_of(1));
  struct Case {
    NJ blocks;
    std::optional<std::string> after;
    std::string message;
  };
  // In the first case a good block comes before the bad one, so a write that stopped halfway would
  // leave "b" behind. In the third the cut keeps u1 and a1, so sending u1 again collides with the
  // kept row. In the fourth there is no such block to cut after, which is an error and not a full
  // replacement.
  const Case cases[] = {
      {NJ::array({{{"id", "b"}, {"role", "user"}}, {{"role", "assistant"}}}), std::nullopt, "Block needs an id"},
      {NJ::array({{{"id", ""}, {"role", "user"}}}), std::nullopt, "Block needs an id"},
      {NJ::array({{{"id", "u1"}, {"role", "user"}}}), "a1", "UNIQUE constraint failed: orvo_blocks.session_id, orvo_blocks.block_id"},
      {NJ::array({{{"id", "n"}, {"role", "user"}}}), "missing", "Query returned no rows"},
  };
  for (const auto& c : cases) {
    auto written = put(c.blocks, false, c.after);
    ASSERT_FALSE(written.ok());
    EXPECT_NE(written.error().find(c.message), std::string::npos) << written.error();
    // Checked after each case, because the next one counts on the same two blocks being there.
    EXPECT_EQ(rows(), "1:u1 2:a1\n");
  }
  auto r = record("bad id", "/tmp");
  EXPECT_EQ(orvo_transcript_store_upsert(*store_, {r}).error(), "Invalid session id");
  r = record("o1", "/tmp");
  r.provider_session_id = "";
  EXPECT_EQ(orvo_transcript_store_upsert(*store_, {r}).error(), "Invalid provider id");
  // Cleared again so that the next call has one bad field and its message can come from nothing
  // else.
  r.provider_session_id = std::nullopt;
  r.automation_id = "a/b";
  EXPECT_EQ(orvo_transcript_store_upsert(*store_, {r}).error(), "Invalid provider id");
  r.automation_id = std::nullopt;
  r.cwd = "  ";
  EXPECT_EQ(orvo_transcript_store_upsert(*store_, {r}).error(), "Invalid Orvo session");
  EXPECT_EQ(orvo_transcript_store_page(*store_, "x y", std::nullopt, std::nullopt, std::nullopt).error(),
            "Invalid session id");
}

TEST_F(OrvoTranscriptTest, TurnStartsFollowRolesHandoffsAndHabits) {
  // The ids equal the sequence numbers here. Block 1 starts a turn by being first, internal or
  // not. Block 4 starts one because an internal handoff still ends what came before it. Block 5
  // shows that the orvoHabit key counts even when its value is null.
  put_ok(NJ::array({
      {{"id", "1"}, {"role", "assistant"}, {"internal", true}},       // first block
      {{"id", "2"}, {"role", "user"}, {"internal", true}},            // internal user: no
      {{"id", "3"}, {"role", "handoff"}, {"internal", true}},         // internal handoff: no
      {{"id", "4"}, {"role", "assistant"}},                           // after a handoff
      {{"id", "5"}, {"role", "assistant"}, {"orvoHabit", nullptr}},   // habit
      {{"id", "6"}, {"role", "handoff"}},                             // handoff
      {{"id", "7"}, {"role", "tool"}},                                // after a handoff
      {{"id", "8"}, {"role", "user"}},                                // user
      {{"id", "9"}, {"role", "handoff"}, {"internal", true}},
  }));
  EXPECT_EQ(turns(), "1 4 5 6 7 8\n");
  // The block after a kept handoff starts a turn too.
  put_ok(NJ::array({{{"id", "10"}, {"role", "assistant"}}}), true);
  // Block 9 is internal and starts no turn itself, yet as a handoff it makes block 10 start one.
  // An append therefore has to look at the last stored block, not just at the new ones.
  EXPECT_EQ(turns(), "1 4 5 6 7 8 10\n");
}

TEST_F(OrvoTranscriptTest, PagesHoldTenTurns) {
  put_ok(turns_of(10));
  auto latest = page();
  EXPECT_EQ(latest.blocks.as_array().size(), 20u);
  // Ten turns fill the page exactly, so there is no older page to point to.
  EXPECT_FALSE(latest.before.has_value());
  EXPECT_FALSE(latest.has_newer);

  put_ok(turns_of(11));
  latest = page();
  EXPECT_EQ(ids(latest).front(), "u2");
  ASSERT_TRUE(latest.before.has_value());
  // Turns 2 to 11 are shown and u2 has number 3. The cursor is the first number on this page, and
  // the next page takes the blocks below it.
  EXPECT_EQ(*latest.before, 3);
  auto older = page(latest.before);
  EXPECT_EQ(ids(older), (std::vector<std::string>{"u1", "a1"}));
  EXPECT_FALSE(older.before.has_value());
  EXPECT_TRUE(older.has_newer);
  // Naming the block u2 gives the same page as passing its number 3.
  EXPECT_EQ(ids(page(std::nullopt, std::string("u2"))), (std::vector<std::string>{"u1", "a1"}));
  // Nothing lies below number 1, so the page is empty, but it still says that newer blocks exist.
  auto none = page(1);
  EXPECT_TRUE(none.blocks.as_array().empty());
  EXPECT_FALSE(none.before.has_value());
  EXPECT_TRUE(none.has_newer);

  // Around a block: the page ends with its turn.
  auto around = page(std::nullopt, std::nullopt, std::string("a1"));
  EXPECT_EQ(ids(around), (std::vector<std::string>{"u1", "a1"}));
  EXPECT_TRUE(around.has_newer);
  auto newest = page(std::nullopt, std::nullopt, std::string("u11"));
  // Asked for u11, the page runs on to the end of that turn and so reaches the last block.
  EXPECT_EQ(ids(newest).back(), "a11");
  EXPECT_FALSE(newest.has_newer);
  EXPECT_EQ(orvo_transcript_store_page(*store_, "o1", std::nullopt, std::nullopt, std::string("zz")).error(),
            "Query returned no rows");
}

TEST_F(OrvoTranscriptTest, FirstGetMovesStoredBlocksIntoTheTables) {
  // Saved the older way, with the blocks inside the session row, so that the get below has
  // something to move.
  auto r = record("o1", "/tmp");
  r.blocks = V(turns_of(12));
  save(r);
  auto got = call("orvo_session_get", {{"sessionId", "o1"}});
  ASSERT_TRUE(got.ok) << got.json;
  auto json = nlohmann::ordered_json::parse(got.json);
  EXPECT_EQ(json["blocks"].size(), 20u);
  EXPECT_EQ(json["blocks"][0]["id"], "u3");
  // Twelve turns make 24 blocks. The last ten turns begin with u3 at number 5, which is both the
  // cursor and the first block shown.
  EXPECT_EQ(json["orvoTranscript"], nlohmann::ordered_json({{"before", 5}, {"firstBlockId", "u3"}}));
  EXPECT_EQ((--json.end()).key(), "orvoTranscript");
  EXPECT_EQ(cli("SELECT blocks_json FROM sessions WHERE id='o1';"), "[]\n");
  // The whole transcript was moved, not just the 20 blocks returned.
  EXPECT_EQ(cli("SELECT count(*) FROM orvo_blocks WHERE session_id='o1';"), "24\n");

  EXPECT_EQ(call("orvo_session_get", {{"sessionId", "nobody"}}).json, "null");
  // An unknown session is null for get, but an empty page for page.
  auto empty = call("orvo_session_page", {{"sessionId", "nobody"}});
  EXPECT_EQ(empty.json, R"({"blocks":[],"before":null,"hasNewer":false})");

  // Deleting the session row removes its transcript.
  ASSERT_TRUE(call("session_delete", {{"sessionId", "o1"}, {"imagePaths", NJ::array()}}).ok);
  // The three counts are joined as text, so "000" means that all three tables are empty.
  EXPECT_EQ(cli("SELECT (SELECT count(*) FROM orvo_transcripts) || (SELECT count(*) FROM orvo_turns) || "
                "(SELECT count(*) FROM orvo_blocks);"),
            "000\n");
}

TEST_F(OrvoTranscriptTest, FindIgnoresCaseAndSkipsSystemBlocks) {
  NJ blocks = NJ::array();
  // Five more matching blocks than a search returns, so the cap shows in the result.
  for (int i = 0; i < 1005; ++i) blocks.push_back({{"id", "b" + std::to_string(i)}, {"role", "assistant"}, {"text", "Needle Ärger"}});
  blocks.push_back({{"id", "sys"}, {"role", "system"}, {"text", "needle"}});
  blocks.push_back({{"id", "tool"}, {"role", "tool"}, {"tool", {{"title", "T"}, {"preview", {{"path", "/src/Special.cpp"}}}}}});
  put_ok(blocks);
  auto find = [&](const std::string& q) {
    auto found = orvo_transcript_store_find(*store_, "o1", q);
    EXPECT_TRUE(found.ok());
    return found.ok() ? std::move(found).value() : std::vector<std::string>();
  };
  // The query is trimmed and lowered, "Ä" included. SQLite's own LIKE ignores case for ASCII
  // letters alone and wouldn't match that one.
  auto hits = find("  NEEDLE ärger ");
  ASSERT_EQ(hits.size(), 1000u);
  EXPECT_EQ(hits.front(), "b0");
  // The cap keeps the earliest hits in transcript order: b0 to b999.
  EXPECT_EQ(hits.back(), "b999");
  EXPECT_EQ(find("special.CPP"), (std::vector<std::string>{"tool"}));
  // A blank query finds nothing; as an empty substring it would have matched every text.
  EXPECT_TRUE(find("   ").empty());
  // A tool block is searched by its title and the path in its preview, stored already lowered with
  // one on each line.
  EXPECT_EQ(cli("SELECT search_text FROM orvo_blocks WHERE block_id='tool';"), "t\n/src/special.cpp\n");
}

}  // namespace
}  // namespace orvex::orvo_transcript
