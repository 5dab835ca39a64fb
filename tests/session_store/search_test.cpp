/*
 * Saves sessions, searches them and checks which hits come back, in what order and when the result
 * is marked as truncated. A search first narrows the rows to candidates, newest first, then checks
 * titles and blocks: a title match gives a `conversation` hit and a block match a `message` hit.
 * Conversation hits come first in the result, and each kind stops at 40. Tests that depend on
 * recency set updated_at through `cli`, so their order does not hang on the clock.
 */
#include <future>
#include <thread>

#include "session_store/store_fixture.h"

namespace orvex::session_store::testing {
namespace {

class SearchTest : public StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    open_store();
  }
  // A failed search is recorded as a test failure and becomes an empty result, so the caller can
  // go on without checking for an error.
  SessionSearchResult find(const std::string& query, std::optional<std::string> cwd = std::nullopt,
                           bool archived = false) {
    SessionSearchOptions options;
    options.query = query;
    options.cwd = std::move(cwd);
    options.include_archived = archived;
    auto result = store_->search(options);
    EXPECT_TRUE(result.ok()) << (result.ok() ? "" : result.error());
    return result.ok() ? *result : SessionSearchResult{};
  }
  static SessionUpsert with_blocks(const std::string& id, NJ blocks, const std::string& cwd = "/work/app") {
    auto r = record(id, cwd);
    r.blocks = V(std::move(blocks));
    return r;
  }
};

TEST_F(SearchTest, BlankQueryAnswersNothing) {
  save(record("s1"));
  auto result = find(" \t ");
  EXPECT_TRUE(result.hits.empty());
  EXPECT_FALSE(result.truncated);
}

TEST_F(SearchTest, ConversationHitsComeBeforeMessageHits) {
  save(with_blocks("old", NJ::array({NJ{{"id", "b1"}, {"role", "user"}, {"text", "the Needle is here"}}})));
  auto titled = record("new");
  titled.title = "About NEEDLES";
  save(titled);
  cli("UPDATE sessions SET updated_at = 1 WHERE id = 'old'; UPDATE sessions SET updated_at = 2 WHERE id = 'new';");
  // The lower-case query has to match both `NEEDLES` in the title and `Needle` in the block, so
  // letter case plays no part.
  auto result = find("needle");
  ASSERT_EQ(result.hits.size(), 2u);
  EXPECT_EQ(result.hits[0].kind, "conversation");
  EXPECT_EQ(result.hits[0].session_id, "new");
  EXPECT_EQ(result.hits[0].preview, "");
  EXPECT_EQ(result.hits[1].kind, "message");
  EXPECT_EQ(result.hits[1].session_id, "old");
  EXPECT_EQ(result.hits[1].block_id, "b1");
  EXPECT_EQ(result.hits[1].role, "user");
  EXPECT_EQ(result.hits[1].preview, "the Needle is here");
  EXPECT_FALSE(result.truncated);
  auto json = session_search_result_json(result);
  // A conversation hit belongs to no block, so the key is left out of the JSON and not written as
  // null.
  EXPECT_FALSE(json["hits"][0].contains("blockId"));
  EXPECT_EQ(json["hits"][1]["blockId"], "b1");
}

TEST_F(SearchTest, PatternCharactersAreLiteral) {
  save(with_blocks("a", NJ::array({NJ{{"id", "b"}, {"role", "user"}, {"text", "get 50%_off now"}}})));
  save(with_blocks("b", NJ::array({NJ{{"id", "b"}, {"role", "user"}, {"text", "get 50 percent off"}}})));
  save(with_blocks("c", NJ::array({NJ{{"id", "b"}, {"role", "user"}, {"text", "get 50%xoff"}}})));
  // Read as a LIKE pattern, `50%_off` would match all three texts: in `b` the % takes ` percent`
  // and the _ takes the blank, and in `c` they take `%` and `x`. As plain text it fits `a` alone.
  auto result = find("50%_off");
  ASSERT_EQ(result.hits.size(), 1u);
  EXPECT_EQ(result.hits[0].session_id, "a");
}

TEST_F(SearchTest, WhichTextsAndRolesAreSearched) {
  save(with_blocks("s", NJ::array({
      NJ{{"id", "sys"}, {"role", "system"}, {"text", "match in system"}},
      NJ{{"id", "both"}, {"role", "assistant"}, {"text", "text match"}, {"tool", {{"detail", "detail match"}}}},
      NJ{{"id", "out"}, {"role", "tool"}, {"tool", {{"preview", {{"output", "  the output   has\n a match "}}}}}},
      NJ{{"role", "user"}, {"text", "no id match"}},
      NJ{{"id", "img"}, {"role", "image"}, {"image", {{"alt", "match picture"}}}},
  })));
  // Five blocks contain the word, but the system block and the block without an id give no hit.
  // `both` matches in its text and in its tool detail and still counts once, with the preview
  // taken from the text.
  auto result = find("match");
  ASSERT_EQ(result.hits.size(), 3u);
  EXPECT_EQ(result.hits[0].block_id, "both");
  EXPECT_EQ(result.hits[0].preview, "text match");
  EXPECT_EQ(result.hits[1].role, "tool");
  // Previews collapse runs of blanks and line breaks to one blank and trim the ends.
  EXPECT_EQ(result.hits[1].preview, "the output has a match");
  EXPECT_EQ(result.hits[2].block_id, "img");
}

TEST_F(SearchTest, PreviewsCutAroundTheMatch) {
  std::string text = std::string(100, 'a') + "NEEDLE" + std::string(194, 'b');
  save(with_blocks("s", NJ::array({NJ{{"id", "b"}, {"role", "user"}, {"text", text}}})));
  auto result = find("needle");
  ASSERT_EQ(result.hits.size(), 1u);
  // The preview keeps 42 characters on each side of the match, with an ellipsis where text was
  // cut. Of the 100 `a` before the match, 42 remain.
  EXPECT_EQ(result.hits[0].preview,
            "\xe2\x80\xa6" + std::string(42, 'a') + "NEEDLE" + std::string(42, 'b') + "\xe2\x80\xa6");
  // Two blanks in the query cannot be found in the compacted text.
  std::string spaced = "x  y " + std::string(100, 'z');
  save(with_blocks("t", NJ::array({NJ{{"id", "b"}, {"role", "user"}, {"text", spaced}}})));
  auto two = find("x  y");
  // The query matches the stored text, so there is a hit, but compacting turns `x  y` into `x y`
  // and the match has no place in the preview. It then shows the start of the text, 84 characters
  // and an ellipsis.
  ASSERT_EQ(two.hits.size(), 1u);
  EXPECT_EQ(two.hits[0].preview, "x y " + std::string(80, 'z') + "\xe2\x80\xa6");
}

TEST_F(SearchTest, HitLimitsSetTruncated) {
  for (int i = 0; i < 45; ++i) {
    auto r = record("t" + std::to_string(i));
    r.title = "topic " + std::to_string(i);
    save(r);
  }
  auto result = find("topic");
  EXPECT_EQ(result.hits.size(), 40u);
  EXPECT_TRUE(result.truncated);
  // A long query prefilters on its first 200 characters but needs all of it.
  std::string long_query(300, 'q');
  auto r = record("long");
  // The title of 250 characters passes the prefilter on 200 but is shorter than the query of 300,
  // so the full comparison has to reject it.
  r.title = std::string(250, 'q');
  save(r);
  EXPECT_TRUE(find(long_query).hits.empty());
}

// Transcripts are read several at a time; the hits still follow the rows'
// order and then the blocks', an orvo transcript among them included.
TEST_F(SearchTest, MessageHitsKeepTheOrderOfRowsAndBlocks) {
  for (int i = 0; i < 30; ++i) {
    // The marker blocks grow from 0 to 28913 filler characters, so the transcripts take different
    // times to read and hits gathered in order of completion could come out wrong.
    auto r = with_blocks("s" + std::to_string(i),
                         NJ::array({NJ{{"id", "a"}, {"role", "user"}, {"text", "plain words"}},
                                    NJ{{"id", "b"}, {"role", "user"}, {"text", "a Marker here " + std::string(i * 997, 'x')}},
                                    NJ{{"id", "c"}, {"role", "assistant"}, {"text", "one more marker"}}}));
    if (i % 3 == 0) r.title = "marker title " + std::to_string(i);
    save(r);
    // Makes s0 the newest and s29 the oldest, so the rows' order equals the order of i.
    cli("UPDATE sessions SET updated_at = " + std::to_string(1000 - i) + " WHERE id = 's" + std::to_string(i) + "';");
  }
  // With a row in orvo_transcripts, s4 is searched through orvo_blocks, and the blocks in its
  // session row no longer give hits. The unreadable blocks of s7 give no hits and must not fail
  // the search.
  cli("INSERT INTO orvo_transcripts VALUES ('s4');"
      "INSERT INTO orvo_blocks VALUES ('s4', 0, 'o1', '{\"id\":\"o1\",\"role\":\"assistant\",\"text\":\"orvo marker\"}', "
      "'orvo marker', 0, 0);"
      "UPDATE sessions SET blocks_json = 'not json' WHERE id = 's7';");
  auto result = find("marker");
  std::vector<std::string> conversations, messages;
  for (auto& h : result.hits) {
    (h.kind == "conversation" ? conversations : messages).push_back(h.session_id + "/" + h.block_id.value_or(""));
  }
  std::vector<std::string> want_conversations, want_messages;
  for (int i = 0; i < 30; ++i) {
    const std::string id = "s" + std::to_string(i);
    if (i % 3 == 0) want_conversations.push_back(id + "/");
    if (i == 7) continue;
    if (i == 4) {
      want_messages.push_back(id + "/o1");
      continue;
    }
    for (const char* block : {"b", "c"}) {
      // Two hits a row, less the special cases, reach the limit inside a row: s0 to s6 give 13, s8
      // to s20 bring that to 39, and s21 adds `b` as number 40 while its `c` is left out.
      if (want_messages.size() < 40) want_messages.push_back(id + "/" + block);
    }
  }
  EXPECT_EQ(conversations, want_conversations);
  EXPECT_EQ(messages, want_messages);
  EXPECT_TRUE(result.truncated);
  // With both kinds full, the search stops at the first row past them that
  // gives no title hit.
  for (int i = 30; i < 75; ++i) {
    auto r = with_blocks("s" + std::to_string(i), NJ::array({NJ{{"id", "b"}, {"role", "user"}, {"text", "marker"}}}));
    r.title = "marker " + std::to_string(i);
    save(r);
    cli("UPDATE sessions SET updated_at = " + std::to_string(1000 - i) + " WHERE id = 's" + std::to_string(i) + "';");
  }
  auto full = find("marker");
  EXPECT_EQ(full.hits.size(), 80u);
  EXPECT_EQ(full.hits.front().session_id, "s0");
  // Ten titles come from the first 30 rows, so the other 30 come from s30 to s59. The message hits
  // start right behind them, at index 40.
  EXPECT_EQ(full.hits[39].session_id, "s59");
  EXPECT_EQ(full.hits[40].session_id + "/" + full.hits[40].block_id.value_or(""), "s0/b");
  EXPECT_EQ(full.hits.back().session_id + "/" + full.hits.back().block_id.value_or(""), want_messages.back());
  EXPECT_TRUE(full.truncated);
}

TEST_F(SearchTest, LargeTranscriptGivesTitleHitAndTruncated) {
  auto r = record("big");
  r.title = "giant log";
  std::string chunk(1 << 20, 'g');
  r.blocks = V(NJ::array());
  for (int i = 0; i < 9; ++i) push(r.blocks, NJ{{"id", "b" + std::to_string(i)}, {"role", "user"}, {"text", chunk}});
  save(r);
  auto result = find("giant");
  ASSERT_EQ(result.hits.size(), 1u);
  EXPECT_EQ(result.hits[0].kind, "conversation");
  // One hit is far from the limit, so the mark comes from the transcript: nine blocks of 1 MiB
  // each are too much to search, and the caller is told that matches may be missing.
  EXPECT_TRUE(result.truncated);
}

TEST_F(SearchTest, ProjectFilterUsesVariantsThenTheNormalisedPass) {
  auto a = with_blocks("a", NJ::array({NJ{{"id", "b"}, {"role", "user"}, {"text", "find me"}}}), "C:/Work/app");
  save(a);
  auto b = with_blocks("b", NJ::array({NJ{{"id", "b"}, {"role", "user"}, {"text", "find me"}}}), "c:\\Work\\app");
  save(b);
  auto c = with_blocks("c", NJ::array({NJ{{"id", "b"}, {"role", "user"}, {"text", "find me"}}}), "/elsewhere");
  save(c);
  // The trailing separator is dropped, and the query then stands for both kinds of slash and both
  // cases of the drive letter. `a` and `b` each equal one of these four spellings.
  auto result = find("find", std::string("C:\\Work\\app\\"));
  std::vector<std::string> ids;
  for (auto& h : result.hits) ids.push_back(h.session_id);
  // The two sessions are saved one right after the other, so their order by time is not something
  // to rely on here.
  std::sort(ids.begin(), ids.end());
  EXPECT_EQ(ids, (std::vector<std::string>{"a", "b"}));
  auto d = with_blocks("d", NJ::array({NJ{{"id", "b"}, {"role", "user"}, {"text", "find me"}}}), "/srv\\mixed/dir");
  save(d);
  // The stored path mixes both slashes, so it equals neither `/srv/mixed/dir` nor its backslash
  // form. It is found by normalising the stored path as well.
  auto second = find("find", std::string("/srv/mixed/dir"));
  ASSERT_EQ(second.hits.size(), 1u);
  EXPECT_EQ(second.hits[0].session_id, "d");
}

TEST_F(SearchTest, ArchivedOnlyWhenAsked) {
  save(with_blocks("s", NJ::array({NJ{{"id", "b"}, {"role", "user"}, {"text", "archived words"}}})));
  ASSERT_TRUE(store_->set_archived("s", true).ok());
  EXPECT_TRUE(find("words").hits.empty());
  EXPECT_EQ(find("words", std::nullopt, true).hits.size(), 1u);
}

TEST_F(SearchTest, OrvoTranscriptsAreSearchedThroughTheirBlocks) {
  auto r = record("orvo");
  r.title = "Orvo";
  save(r);
  // The word is in the orvo_blocks row, in lower case in search_text and as written in the JSON,
  // and the hit takes its block id from there.
  cli("INSERT INTO orvo_transcripts VALUES ('orvo');"
      "INSERT INTO orvo_blocks VALUES ('orvo', 0, 'o1', '{\"id\":\"o1\",\"role\":\"assistant\",\"text\":\"Deep Dive\"}', "
      "'deep dive', 0, 0);");
  auto result = find("dive");
  ASSERT_EQ(result.hits.size(), 1u);
  EXPECT_EQ(result.hits[0].block_id, "o1");
}

TEST_F(SearchTest, NewerSearchOrCancelOfTheSameOwnerEndsTheRunningOne) {
  // Enough candidate rows that the first search is still running.
  for (int i = 0; i < 300; ++i) {
    auto r = with_blocks("s" + std::to_string(i),
                         NJ::array({NJ{{"id", "b"}, {"role", "user"}, {"text", std::string(20000, 'x') + " slow"}}}));
    save(r);
  }
  SessionSearchOptions options;
  options.query = "slow";
  options.search_owner = "box";
  // Hold the search reader so the first search waits after registering.
  std::promise<void> release;
  // The search has to register its owner before it waits for this lock. If it registered
  // afterwards, the cancel would find nothing to stop and the search would run to its end.
  auto holder = std::thread([&] {
    auto guard = store_->search_reader_lock().lock();
    release.get_future().wait();
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  // `std::launch::async` is needed here: a deferred call would not start before `first.get()`,
  // long after the cancel. The short waits give each thread time to reach its place.
  auto first = std::async(std::launch::async, [&] { return store_->search(options); });
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  cancel_session_search_run("box");
  release.set_value();
  holder.join();
  auto stopped = first.get();
  // A cancelled search is a success with no hits, not an error, so the caller needs no special
  // case for it.
  ASSERT_TRUE(stopped.ok());
  EXPECT_TRUE(stopped->hits.empty());
  EXPECT_FALSE(stopped->truncated);
  // A cancel with no running search changes nothing; the next search runs.
  cancel_session_search_run("box");
  auto next = store_->search(options);
  ASSERT_TRUE(next.ok());
  // The cancel does not stick to the owner name: the same options now give the full 40 hits from
  // 300 matching sessions.
  EXPECT_EQ(next->hits.size(), 40u);
}

// The 400 sessions examined are the candidates of the prefilter, newest first:
// sessions that match nowhere do not use up the window.
TEST_F(SearchTest, TheWindowCountsCandidatesOnly) {
  // The word stands in a system block, so this row passes the prefilter on the raw JSON but can
  // never give a hit. Its copies use up the window without adding to the result.
  save(with_blocks("tpl", NJ::array({NJ{{"id", "u"}, {"role", "user"}, {"text", "hello"}},
                                     NJ{{"id", "s"}, {"role", "system"}, {"text", "a needle only here"}}})));
  save(record("plain"));
  std::string sql = "BEGIN; CREATE TEMP TABLE c AS SELECT * FROM sessions WHERE id = 'tpl';"
                    "CREATE TEMP TABLE p AS SELECT * FROM sessions WHERE id = 'plain';"
                    "DELETE FROM sessions;";
  for (int i = 0; i < 400; ++i) {
    // The copies get even times from 10000 down to 9202. On every fourth turn a plain session is
    // put one step below, so 100 rows that are no candidates lie between them.
    sql += "UPDATE c SET id = 'c" + std::to_string(i) + "', updated_at = " + std::to_string(10000 - 2 * i) +
           "; INSERT INTO sessions SELECT * FROM c;";
    if (i % 4 == 0) {
      sql += "UPDATE p SET id = 'p" + std::to_string(i) + "', updated_at = " + std::to_string(10000 - 2 * i - 1) +
             "; INSERT INTO sessions SELECT * FROM p;";
    }
  }
  sql += "UPDATE p SET id = 'late', title = 'A NEEDLE in the title', updated_at = 1;"
         "INSERT INTO sessions SELECT * FROM p; COMMIT;";
  cli(sql);
  // The titled session is the 401st candidate: not examined, and the search says so.
  auto full = find("needle");
  EXPECT_TRUE(full.hits.empty());
  EXPECT_TRUE(full.truncated);
  // With one copy gone, 399 remain and the titled session becomes candidate 400, the last one
  // examined. If the plain sessions counted too, it would still be out of reach.
  cli("DELETE FROM sessions WHERE id = 'c7'");
  auto fits = find("needle");
  ASSERT_EQ(fits.hits.size(), 1u);
  EXPECT_EQ(fits.hits[0].session_id, "late");
  EXPECT_FALSE(fits.truncated);
}

// Blocks stored as a blob are matched and read like text.
TEST_F(SearchTest, BlocksStoredAsBlobAreSearched) {
  save(with_blocks("s", NJ::array({NJ{{"id", "b"}, {"role", "user"}, {"text", "Blob Words"}}})));
  cli("UPDATE sessions SET blocks_json = CAST(blocks_json AS BLOB)");
  ASSERT_EQ(cli("SELECT typeof(blocks_json) FROM sessions"), "blob\n");
  auto result = find("words");
  ASSERT_EQ(result.hits.size(), 1u);
  EXPECT_EQ(result.hits[0].preview, "Blob Words");
}

// Blocks are searched in pieces of 64 KiB: a match across the seam of two
// pieces is found wherever it falls.
TEST_F(SearchTest, AMatchAcrossTheSeamOfTwoPiecesIsFound) {
  const std::string prefix = R"([{"id":"b","role":"user","text":")";
  std::string sql;
  for (int shift = -7; shift <= 1; ++shift) {
    std::string id = "seam" + std::to_string(shift + 7);
    save(record(id));
    // Prefix and padding together are 65536 + shift bytes, so the word starts exactly there. At
    // shift -7 it has 7 bytes before the seam and 3 after, at 0 it starts on the seam and at 1
    // just past it.
    const int pad = 65536 + shift - static_cast<int>(prefix.size());
    // Each zero byte becomes `00` in hex and then one `x`, so SQLite builds the padding itself and
    // the statement stays short.
    sql += "UPDATE sessions SET blocks_json = '" + prefix + "' || replace(hex(zeroblob(" + std::to_string(pad) +
           ")), '00', 'x') || 'NeedleSeam\"}]' WHERE id = '" + id + "';";
  }
  cli(sql);
  auto result = find("needleseam");
  EXPECT_EQ(result.hits.size(), 9u);
  for (const auto& hit : result.hits) EXPECT_EQ(hit.kind, "message");
}

TEST(ProjectCwdVariants, Examples) {
  using V = std::vector<std::string>;
  // The spelling given comes first, with both slashes, followed by the same pair with the drive
  // letter in the other case.
  EXPECT_EQ(project_cwd_variants("C:\\Work\\app\\"), (V{"C:/Work/app", "C:\\Work\\app", "c:/Work/app", "c:\\Work\\app"}));
  EXPECT_EQ(project_cwd_variants("/home/me/app/"), (V{"/home/me/app", "\\home\\me\\app"}));
  EXPECT_EQ(project_cwd_variants("C:"), (V{"C:", "c:"}));
  // The separator of a drive root is kept, because `C:` alone is a different path on Windows. A
  // path without separators, as in the case above, varies by letter case alone.
  EXPECT_EQ(project_cwd_variants("C:\\"), (V{"C:/", "C:\\", "c:/", "c:\\"}));
  EXPECT_EQ(project_cwd_variants("/"), (V{""}));
  EXPECT_EQ(project_cwd_variants("   "), V{});
}

}  // namespace
}  // namespace orvex::session_store::testing
