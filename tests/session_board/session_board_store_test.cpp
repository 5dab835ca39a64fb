// The session board store through its commands on a real orvex.db: the
// card's checks and rewrites, the hidden run kept by the store, hide batches,
// the listing's pruning, and rows that no longer read.
#include "session_board/session_board_store.h"

#include <string>

#include "support/planning_fixture.h"

namespace orvex::session_board {
namespace {

using session_store::testing::NJ;

// Builds a card the store accepts; keys in `over` replace or add fields, so each test names just
// what it changes. `updatedAt` is the current time because cards without a saved conversation are
// dropped from the listing after a minute.
NJ card(NJ over = NJ::object()) {
  NJ c = {{"sessionId", "s1"}, {"runId", "r1"},  {"title", "Fix it"},    {"cwd", "/work/app"},
          {"harness", "claude"}, {"model", "sonnet"}, {"status", "in_progress"}, {"queuedCount", 0},
          {"updatedAt", session_store::now_ms()}};
  for (auto& [k, v] : over.items()) c[k] = v;
  return c;
}

// Each test calls `open()` before any command or SQL, since the commands and `cli` work on the
// same database.
class SessionBoardTest : public test::PlanningStoreTest {
 protected:
  test::CommandAnswer upsert(const NJ& c) { return call("session_board_upsert", NJ{{"card", c}}.dump()); }
  // Returns the card as the store answered it, not as it was sent. A refused upsert marks the test
  // failed and gives back a null value, so the checks after it still run.
  NJ stored(const NJ& c) {
    auto answer = upsert(c);
    EXPECT_TRUE(answer.ok) << answer.json;
    return answer.ok ? NJ::parse(answer.json) : NJ();
  }
  // One line per row, id first and payload after a space. An empty table gives an empty string,
  // which is how the tests prove that nothing was written.
  std::string rows() { return cli("SELECT session_id || ' ' || payload_json FROM session_board_cards ORDER BY 1"); }
  // Keeps the order of the answer, so callers can check sorting. It also serves
  // `session_board_hide`, which answers with the board in the same shape.
  std::vector<std::string> listed_ids(const std::string& command = "session_board_list", const std::string& body = "{}") {
    auto answer = call(command, body);
    EXPECT_TRUE(answer.ok) << answer.json;
    std::vector<std::string> ids;
    if (answer.ok)
      for (auto& c : NJ::parse(answer.json)) ids.push_back(c["sessionId"]);
    return ids;
  }
};

TEST_F(SessionBoardTest, UpsertRefusesBrokenCardsWithTheirMessagesAndWritesNothing) {
  open();
  // Several over-long values are one character past a power of two (129, 257, 513, 4097, 8193). An
  // over-long id and an id with bad characters give different messages, so both checks need their
  // own cases. The title of blanks, tab and newline is refused as empty, not as invalid:
  // whitespace controls are allowed there, while a bell character is not. The working directory
  // and branch refuse tab and newline.
  struct Case {
    NJ over;
    std::string message;
  } cases[] = {
      {{{"sessionId", std::string(257, 'a')}}, "Invalid session board session id"},
      {{{"sessionId", std::string(300, 'a')}}, "Invalid session board session id"},
      {{{"sessionId", "a b"}}, "Invalid session id"},
      {{{"sessionId", "a.b"}}, "Invalid session id"},
      {{{"sessionId", ""}}, "Invalid session id"},
      {{{"runId", "  "}}, "Invalid session board run id"},
      {{{"runId", std::string(513, 'r')}}, "Invalid session board run id"},
      {{{"title", "ring\x07"}}, "Invalid session board title"},
      {{{"title", std::string(4097, 'x')}}, "Invalid session board title"},
      {{{"title", " \t\n "}}, "Session board title must not be empty"},
      {{{"cwd", "   "}}, "Invalid session board working directory"},
      {{{"cwd", "/a\tb"}}, "Invalid session board working directory"},
      {{{"harness", std::string(129, 'h')}}, "Invalid session board harness"},
      {{{"model", std::string(513, 'm')}}, "Invalid session board model"},
      {{{"reason", "a\x01"}}, "Invalid session board reason"},
      {{{"reason", std::string(8193, 'x')}}, "Invalid session board reason"},
      {{{"branch", "main\n"}}, "Invalid session board branch"},
      {{{"updatedAt", -1}}, "Invalid session board timestamp"},
      {{{"hiddenRunId", " "}}, "Invalid session board run id"},
      // Quotes are written escaped: 8,000 of them make a 16,000-byte reason.
      {{{"reason", std::string(8000, '"')}, {"title", std::string(200, 'x')}, {"cwd", std::string(400, 'c')}},
       "Session board card is too large"},
  };
  for (const Case& c : cases) {
    NJ bad = card(c.over);
    EXPECT_EQ(test::invoke_error(states_, "session_board_upsert", NJ{{"card", bad}}.dump()), c.message) << c.over;
  }
  // The argument reader refuses what the record does not allow.
  for (NJ over : {NJ{{"updatedAt", 1.5}}, NJ{{"extra", 1}}, NJ{{"status", "paused"}}, NJ{{"queuedCount", -1}}}) {
    // A fractional time or a negative queue count stops at the argument reader, whereas an
    // `updatedAt` of -1 passes it and gets the store's own timestamp message from the table above.
    auto answer = upsert(card(over));
    EXPECT_FALSE(answer.ok) << over;
    EXPECT_NE(answer.json.find("invalid args `card`"), std::string::npos) << answer.json;
  }
  // The database started empty, so a single row here would mean that a refused card had been
  // written.
  EXPECT_EQ(rows(), "");
}

TEST_F(SessionBoardTest, UpsertRewritesTextsAndKeepsTheStoredHiddenRun) {
  open();
  // The inner newline and tab become one space and the outer blanks go, giving "a b". In the
  // reason, both "\r\n" and a lone "\r" turn into "\n". A blank branch is dropped instead of being
  // stored empty.
  NJ got = stored(card({{"title", "  a\n\tb  "}, {"reason", "a\r\nb\rc"}, {"branch", "  "},
                        {"hiddenRunId", "sneaky"}}));
  EXPECT_EQ(got["title"], "a b");
  EXPECT_EQ(got["reason"], "a\nb\nc");
  EXPECT_FALSE(got.contains("branch"));
  EXPECT_FALSE(got.contains("hiddenRunId"));  // nothing stored, so none
  // `substr(3)` skips "s1 ", the id and its space, leaving the payload: the answer must equal what
  // was stored.
  EXPECT_EQ(NJ::parse(rows().substr(3)), got);

  std::string long_title;
  for (int i = 0; i < 250; ++i) long_title += "\xC3\xA9";  // 250 two-byte characters
  // The title has 500 bytes and comes back with 400, which is 200 whole characters. Titles of this
  // length are shortened; only far longer ones are refused.
  EXPECT_EQ(stored(card({{"title", long_title}, {"reason", " \n\r\n "}}))["title"], long_title.substr(0, 400));
  EXPECT_FALSE(stored(card({{"reason", " \n\r\n "}})).contains("reason"));

  // Hidden by the store, kept over an upsert that names another hidden run
  // or a new run; the caller's marker is never taken.
  EXPECT_EQ(listed_ids("session_board_hide", R"({"cards":[{"sessionId":"s1","runId":"r1"}],"hidden":true})"),
            std::vector<std::string>{"s1"});
  EXPECT_EQ(stored(card({{"runId", "r2"}, {"hiddenRunId", "r2"}}))["hiddenRunId"], "r1");
  EXPECT_EQ(stored(card({{"runId", "r3"}}))["hiddenRunId"], "r1");
}

TEST_F(SessionBoardTest, HideChecksTheWholeBatchFirstAndSkipsCardsWhoseRunMoved) {
  open();
  stored(card({{"sessionId", "s1"}, {"runId", "r1"}}));
  stored(card({{"sessionId", "s2"}, {"runId", "r2"}}));
  NJ many = NJ::array();
  // The ids are all different, so the batch size is what gets refused and not a duplicate.
  for (int i = 0; i < 1001; ++i) many.push_back({{"sessionId", "s" + std::to_string(i)}, {"runId", "r"}});
  EXPECT_EQ(test::invoke_error(states_, "session_board_hide", NJ{{"cards", many}, {"hidden", true}}.dump()),
            "Session board hide batch exceeds 1000 cards");
  EXPECT_EQ(test::invoke_error(states_, "session_board_hide",
                               R"({"cards":[{"sessionId":"s1","runId":"r1"},{"sessionId":"s1","runId":"r1"}],"hidden":true})"),
            "Session board hide batch contains a duplicate session id");
  // The first entry is valid and the second is not. Hiding entries one by one as they are checked
  // would leave s1 hidden here.
  EXPECT_EQ(test::invoke_error(states_, "session_board_hide",
                               R"({"cards":[{"sessionId":"s1","runId":"r1"},{"sessionId":"s/2","runId":"r2"}],"hidden":true})"),
            "Invalid session id");
  EXPECT_EQ(rows().find("hiddenRunId"), std::string::npos);

  // s2's run is no longer r1; "nobody" has no card: both skipped silently.
  auto answer = call("session_board_hide",
                     R"({"cards":[{"sessionId":"s1","runId":"r1"},{"sessionId":"s2","runId":"r1"},{"sessionId":"nobody","runId":"r"}],"hidden":true})");
  ASSERT_TRUE(answer.ok) << answer.json;
  NJ board = NJ::parse(answer.json);
  ASSERT_EQ(board.size(), 2u);
  // The answer is the whole board, including the skipped s2, and only s1 carries the marker.
  for (auto& c : board) EXPECT_EQ(c.contains("hiddenRunId"), c["sessionId"] == "s1") << c;

  // Showing a card again removes the key from the payload altogether.
  answer = call("session_board_hide", R"({"cards":[{"sessionId":"s1","runId":"r1"}],"hidden":false})");
  ASSERT_TRUE(answer.ok);
  EXPECT_EQ(rows().find("hiddenRunId"), std::string::npos);
}

TEST_F(SessionBoardTest, RemoveTakesLongIdsAndAnswersNull) {
  open();
  std::string long_id(300, 'a');
  // An upsert refuses an id this long, so the row goes in by SQL. Remove must still accept it, or
  // such a row could not be deleted by command.
  cli("INSERT INTO session_board_cards VALUES ('" + long_id + "', '{}')");
  auto answer = call("session_board_remove", NJ{{"sessionId", long_id}}.dump());
  EXPECT_TRUE(answer.ok);
  EXPECT_EQ(answer.json, "null");
  EXPECT_EQ(rows(), "");
  EXPECT_EQ(test::invoke_error(states_, "session_board_remove", R"({"sessionId":"a b"})"), "Invalid session id");
  // Removing an id without a row succeeds, so a repeated removal is no error.
  EXPECT_TRUE(call("session_board_remove", R"({"sessionId":"never-stored"})").ok);
}

TEST_F(SessionBoardTest, ListingPrunesVanishedConversationsAfterAMinuteAndObsoleteReviewCards) {
  open();
  save(record("alive"));
  // Taken once, so that all ages count from the same moment. The 61,000 ms card is just over the
  // minute and the 30,000 ms card well inside it.
  const std::int64_t now = session_store::now_ms();
  const std::string review = kObsoleteReviewReason;
  // Two minutes old, yet kept, because `save` gave it a conversation.
  stored(card({{"sessionId", "alive"}, {"updatedAt", now - 120000}}));
  stored(card({{"sessionId", "gone-recent"}, {"updatedAt", now - 30000}}));
  stored(card({{"sessionId", "gone-old"}, {"updatedAt", now - 61000}}));
  // This card meets every condition for pruning: blocked, the obsolete reason, nothing queued, not
  // hidden. The next three each break one of them and must stay. All four are fresh, so age plays
  // no part.
  stored(card({{"sessionId", "review"}, {"status", "blocked"}, {"reason", review}}));
  stored(card({{"sessionId", "review-queued"}, {"status", "blocked"}, {"reason", review}, {"queuedCount", 2}}));
  stored(card({{"sessionId", "review-hidden"}, {"runId", "rh"}, {"status", "blocked"}, {"reason", review}}));
  stored(card({{"sessionId", "review-todo"}, {"status", "todo"}, {"reason", review}}));
  ASSERT_TRUE(call("session_board_hide", R"({"cards":[{"sessionId":"review-hidden","runId":"rh"}],"hidden":true})").ok);
  std::vector<std::string> ids = listed_ids();
  std::sort(ids.begin(), ids.end());
  EXPECT_EQ(ids, (std::vector<std::string>{"alive", "gone-recent", "review-hidden", "review-queued", "review-todo"}));

  // Once the recent card is more than a minute old, the next listing drops it.
  cli("UPDATE session_board_cards SET payload_json = json_set(payload_json, '$.updatedAt', " +
      std::to_string(now - 60001) + ") WHERE session_id = 'gone-recent'");
  // Only the time inside the payload was changed, to 60,001 ms before `now`; the card's real age
  // at this call is at least that.
  ids = listed_ids();
  EXPECT_EQ(std::count(ids.begin(), ids.end(), "gone-recent"), 0);
  EXPECT_EQ(ids.size(), 4u);
  EXPECT_EQ(ids.back(), "alive");  // oldest last
}

TEST_F(SessionBoardTest, ARowThatNoLongerReadsIsLeftOutAndReplacedByAnUpsert) {
  open();
  stored(card({{"sessionId", "good"}}));
  NJ other = card({{"sessionId", "other"}});
  // The first row is not JSON. The second is a valid card, but its `sessionId` is "other" while
  // its key is "liar", and that mismatch makes it unreadable too.
  cli("INSERT INTO session_board_cards VALUES ('broken', 'not json');"
      "INSERT INTO session_board_cards VALUES ('liar', '" + other.dump() + "');");
  EXPECT_EQ(listed_ids(), std::vector<std::string>{"good"});
  // The run matches the one in the payload, but a row that does not read cannot be hidden; it is
  // skipped like a missing card.
  EXPECT_EQ(listed_ids("session_board_hide", R"({"cards":[{"sessionId":"liar","runId":"r1"}],"hidden":true})"),
            std::vector<std::string>{"good"});
  NJ replaced = stored(card({{"sessionId", "liar"}}));
  EXPECT_FALSE(replaced.contains("hiddenRunId"));
  std::vector<std::string> ids = listed_ids();
  std::sort(ids.begin(), ids.end());
  EXPECT_EQ(ids, (std::vector<std::string>{"good", "liar"}));
  // Unreadable rows are left out of the listing but not deleted: the text is still there after all
  // the commands above.
  EXPECT_EQ(cli("SELECT payload_json FROM session_board_cards WHERE session_id = 'broken'"), "not json\n");
}

}  // namespace
}  // namespace orvex::session_board
