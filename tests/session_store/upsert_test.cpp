/*
 * Exercises `upsert`: what it refuses, what it normalises or works out by itself, what it keeps
 * from the row already there, and the summary it returns. A typical test builds a record, saves
 * it, changes one thing, saves again and then compares the summary or the row. Rows are read, and
 * sometimes prepared, by the sqlite3 tool in a separate process, so those checks see what really
 * reached the database file. Each test has its own folder and database, which is why many queries
 * can do without a WHERE clause.
 */
#include <cstdlib>
#include <thread>

#include "session_store/orchestration.h"
#include "session_store/store_fixture.h"

namespace orvex::session_store::testing {
namespace {

class UpsertTest : public StoreTest {
 protected:
  // The store must be open before a test body runs `cli` statements, because opening it is what
  // creates the tables they touch.
  void SetUp() override {
    StoreTest::SetUp();
    open_store();
  }
  // Hides the helper of the same name in `StoreTest`, which asserts success and returns nothing.
  // Tests here need the result itself, for the error text or the summary.
  Result<SessionSummary> save(const SessionUpsert& r) { return store_->upsert(r); }
};

// Each case spoils an otherwise valid record and expects one exact message. The case with both a
// settings array and a blocks object pins the order: the settings message comes out, so settings
// are checked before blocks.
TEST_F(UpsertTest, ChecksRunInOrderAndWriteNothing) {
  struct Case {
    const char* name;
    std::function<void(SessionUpsert&)> change;
    const char* message;
  } cases[] = {
      {"empty id", [](SessionUpsert& r) { r.id = ""; }, "Invalid session id"},
      {"blank in id", [](SessionUpsert& r) { r.id = "a b"; }, "Invalid session id"},
      {"slash in id", [](SessionUpsert& r) { r.id = "a/b"; }, "Invalid session id"},
      {"dot in id", [](SessionUpsert& r) { r.id = "a.b"; }, "Invalid session id"},
      {"non-ASCII id", [](SessionUpsert& r) { r.id = "caf\xc3\xa9"; }, "Invalid session id"},
      {"blank cwd", [](SessionUpsert& r) { r.cwd = " \t\xe3\x80\x80"; }, "cwd is required"},
      {"blank provider session",
       [](SessionUpsert& r) { r.provider_session_id = "  "; }, "Invalid provider session id"},
      {"bad account", [](SessionUpsert& r) { r.provider_account_id = "a:b"; }, "Invalid provider account id"},
      {"bad automation", [](SessionUpsert& r) { r.automation_id = "x y"; }, "Invalid automation id"},
      {"bad sidechat source",
       [](SessionUpsert& r) { r.sidechat = SidechatMeta{"", "t", std::nullopt}; }, "Invalid sidechat source session id"},
      {"blank sidechat title",
       [](SessionUpsert& r) { r.sidechat = SidechatMeta{"src", "  ", std::nullopt}; },
       "Sidechat source title is required"},
      {"sidechat title of 513 bytes",
       [](SessionUpsert& r) { r.sidechat = SidechatMeta{"src", std::string(513, 't'), std::nullopt}; },
       "Sidechat source title is required"},
      {"sidechat context of 512001 bytes",
       [](SessionUpsert& r) { r.sidechat = SidechatMeta{"src", "t", std::string(512001, 'c')}; },
       "Sidechat source context exceeds the size limit"},
      {"settings array and blocks object",
       [](SessionUpsert& r) {
         r.model_settings = V(NJ::array());
         r.blocks = V(NJ::object());
       },
       "modelSettings must be an object"},
      {"null settings", [](SessionUpsert& r) { r.model_settings = json::Value(); }, "modelSettings must be an object"},
      {"blocks object", [](SessionUpsert& r) { r.blocks = V(NJ::object()); }, "blocks must be an array"},
  };
  for (const auto& c : cases) {
    // A fresh record for each case keeps one case's damage from reaching the next.
    auto r = record("ok-id");
    c.change(r);
    auto saved = save(r);
    ASSERT_FALSE(saved.ok()) << c.name;
    EXPECT_EQ(saved.error(), c.message) << c.name;
  }
  // The refused saves all came before this count, so zero rows shows that a failed check leaves
  // nothing behind.
  EXPECT_EQ(cli("SELECT count(*) FROM sessions;"), "0\n");

  // The accepted side of the same limits: a 512-byte title and a 512000-byte context pass where
  // one byte more was refused. An empty provider session id counts as none and is stored as NULL,
  // while one made of blanks was an error. The folder keeps its outer blanks, although a folder of
  // blanks alone is refused.
  auto limits = record("A-b_9", "  /spaced/folder  ");
  limits.provider_session_id = "";
  limits.sidechat = SidechatMeta{"src", std::string(512, 't'), std::string(512000, 'c')};
  auto saved = save(limits);
  ASSERT_TRUE(saved.ok()) << saved.error();
  EXPECT_FALSE(saved->provider_session_id.has_value());
  EXPECT_EQ(cli("SELECT cwd, provider_session_id IS NULL, is_sidechat FROM sessions;"), "  /spaced/folder  |1|1\n");
}

// Optional texts that are empty or blank, here the automation id and the worktree folder, count as
// absent and their keys are left out of the JSON. Flags and counters are written even when they
// are false or 0.
TEST_F(UpsertTest, SummaryOfANewSession) {
  auto r = record("s1");
  r.provider_session_id = "native-1";
  r.automation_id = "";
  r.worktree_cwd = "  ";
  r.linked_work_item = V(NJ{{"kind", "issue"}, {"number", 4}});
  auto saved = save(r);
  ASSERT_TRUE(saved.ok()) << saved.error();
  auto json = session_summary_json(*saved);
  EXPECT_EQ(json["providerSessionId"], "native-1");
  EXPECT_FALSE(json.contains("automationId"));
  EXPECT_FALSE(json.contains("worktreeCwd"));
  EXPECT_FALSE(json.contains("orchestrationLeadId"));
  EXPECT_EQ(json["archived"], false);
  EXPECT_EQ(json["pinned"], false);
  EXPECT_EQ(json["additions"], 0);
  // A first save uses one time for both fields; later saves may move only the second.
  EXPECT_EQ(json["createdAt"], json["updatedAt"]);
  // The order of the keys is part of what is checked. It survives because `as_json` parses into
  // `ordered_json`; plain `nlohmann::json` would sort the keys and hide a change.
  std::vector<std::string> keys;
  for (auto& [key, value] : json.items()) keys.push_back(key);
  std::vector<std::string> expected = {"sidebarHidden", "id", "cwd", "harness", "model", "runtimeMode", "title",
                                       "providerSessionId", "worktreeRemoved", "repo", "additions", "deletions",
                                       "createdAt", "updatedAt", "archived", "pinned", "draft", "linkedWorkItem"};
  EXPECT_EQ(keys, expected);
}

TEST_F(UpsertTest, UpdatedAtMovesOnlyWithBlocksOrQueue) {
  auto r = record("s1");
  r.queued_messages = V(NJ::array({"next"}));
  r.queue_status = "held";
  auto first = save(r);
  ASSERT_TRUE(first.ok()) << first.error();
  // Sets both times to a small known value, so that a later move shows as greater than 1000
  // without waiting for the clock to advance.
  auto set_times = [&](int64_t t) { cli("UPDATE sessions SET created_at = " + std::to_string(t) + ", updated_at = " + std::to_string(t) + ";"); };
  set_times(1000);

  // Title and settings do change here, yet `updated_at` has to stay at 1000: renaming a session or
  // changing its settings does not count as activity.
  r.title = "Renamed";
  r.model_settings = V(NJ{{"effort", "high"}});
  auto same = save(r);
  ASSERT_TRUE(same.ok());
  EXPECT_EQ(same->updated_at, 1000);
  EXPECT_EQ(same->created_at, 1000);

  // Going from "held" to "paused" with the same messages is enough to count as a queue change. The
  // creation time must not follow.
  r.queue_status = "paused";
  auto moved = save(r);
  ASSERT_TRUE(moved.ok());
  EXPECT_GT(moved->updated_at, 1000);
  EXPECT_EQ(moved->created_at, 1000);

  // The save before moved the time, so it has to be put back before the next change can be
  // measured.
  set_times(1000);
  push(r.blocks, NJ{{"id", "b2"}, {"role", "assistant"}, {"text", "answer"}});
  EXPECT_GT(save(r)->updated_at, 1000);

  // A row from before the queue columns moves at its next save.
  set_times(1000);
  // The record is the one just saved, so the NULL column is the only difference the next save can
  // notice.
  cli("UPDATE sessions SET queued_messages_json = NULL;");
  EXPECT_GT(save(r)->updated_at, 1000);
}

// A status is kept only beside a non-empty queue and only when it is an accepted word in exact
// spelling: [1] with "held" stays "held", while "Paused" and "resuming" become NULL. A queue that
// is not an array is stored as an empty one instead of failing the save.
TEST_F(UpsertTest, QueueAndStatusRules) {
  struct Case {
    NJ queue;
    const char* status;
    const char* stored;
  } cases[] = {
      {NJ::array(), "held", "[]|1"},
      {NJ::array({1}), "held", "[1]|held"},
      {NJ::array({1}), "Paused", "[1]|1"},
      {NJ::array({1}), "resuming", "[1]|1"},
      {NJ::object(), "active", "[]|1"},
  };
  // The cases update one row in turn, so a status kept from the case before would show up:
  // "Paused" follows "held" and must still end as NULL.
  for (const auto& c : cases) {
    auto r = record("q");
    r.queued_messages = V(c.queue);
    r.queue_status = c.status;
    ASSERT_TRUE(save(r).ok());
    // The `coalesce` prints the status, or 1 when the column is NULL, so "[1]|1" reads as one
    // message and no status.
    EXPECT_EQ(cli("SELECT queued_messages_json, coalesce(queue_status, queue_status IS NULL) FROM sessions;"),
              std::string(c.stored) + "\n");
  }
}

// Three sources in order of strength: a removed worktree clears the branch, otherwise a
// repository's own branch beats the one in the record, and the record's text counts only where
// there is no repository.
TEST_F(UpsertTest, BranchComesFromGitUnlessTheWorktreeWasRemoved) {
  auto repo = root_ / "repo";
  std::filesystem::create_directories(repo);
  std::string git = "git -C '" + repo.string() + "' ";
  // `init -b` names the branch without needing a commit, and adding a remote does not contact it.
  // The folder is called "repo", so the "app" expected below can only come from the end of the
  // remote address.
  ASSERT_EQ(std::system((git + "init -q -b feature/x && " + git +
                         "remote add origin https://example.com/team/app.git").c_str()),
            0);
  auto r = record("g1", repo.string());
  r.branch = "stored";
  auto saved = save(r);
  ASSERT_TRUE(saved.ok());
  EXPECT_EQ(saved->branch, "feature/x");
  EXPECT_EQ(saved->repo, "app");
  // The repository is still on disk and the record still says "stored", but neither is used once
  // this flag is set; the column becomes NULL.
  r.worktree_removed = true;
  saved = save(r);
  ASSERT_TRUE(saved.ok());
  EXPECT_FALSE(saved->branch.has_value());
  EXPECT_EQ(cli("SELECT branch IS NULL, worktree_removed FROM sessions;"), "1|1\n");

  // This folder is never created, so there is no git answer and the given text is used with its
  // blanks trimmed.
  auto plain = record("g2", (root_ / "no-repo").string());
  plain.branch = "  topic ";
  EXPECT_EQ(save(plain)->branch, "topic");
}

// The two flags are set by calls of their own and the record does not mention them. An upsert that
// rewrote the whole row would reset them, and a summary built from the record alone would report
// them as false.
TEST_F(UpsertTest, FlagsSurviveSavesAndArchivedPinnedAreReported) {
  ASSERT_TRUE(save(record("s1")).ok());
  ASSERT_TRUE(store_->set_pinned("s1", true).ok());
  ASSERT_TRUE(store_->set_archived("s1", true).ok());
  auto saved = save(record("s1"));
  ASSERT_TRUE(saved.ok());
  EXPECT_TRUE(saved->archived);
  EXPECT_TRUE(saved->pinned);
  EXPECT_EQ(cli("SELECT archived, pinned FROM sessions;"), "1|1\n");
}

// Covers both places a detail can sit, the tool of a block and a step of an agent run, with the
// twins found by id in the stored row.
TEST_F(UpsertTest, OmittedToolDetailsComeBackFromTheStoredRow) {
  auto r = record("s1");
  push(r.blocks, NJ{{"id", "t1"}, {"role", "tool"}, {"tool", {{"title", "Read"}, {"detail", "full text"}}}});
  push(r.blocks, NJ{{"id", "t2"},
                          {"role", "tool"},
                          {"agentRun", {{"steps", NJ::array({NJ{{"id", "st"}, {"detail", "step text"}}})}}}});
  ASSERT_TRUE(save(r).ok());
  // Stands in for a client that was sent the blocks without their details: the text is replaced by
  // the marker, the ids stay.
  edit(r.blocks, [](NJ& b) {
    b[1]["tool"] = NJ{{"title", "Read"}, {"detailOmitted", true}};
    b[2]["agentRun"]["steps"][0] = NJ{{"id", "st"}, {"detailOmitted", true}};
  });
  // Nothing stored has the id "new", so there is no text to restore and the marker has to stay.
  push(r.blocks, NJ{{"id", "new"}, {"role", "tool"}, {"tool", {{"detailOmitted", true}}}});
  ASSERT_TRUE(save(r).ok());
  auto stored = NJ::parse(cli("SELECT blocks_json FROM sessions;"));
  // The whole object is compared, so this also shows that the marker is gone once the text is
  // back.
  EXPECT_EQ(stored[1]["tool"], (NJ{{"title", "Read"}, {"detail", "full text"}}));
  EXPECT_EQ(stored[2]["agentRun"]["steps"][0], (NJ{{"id", "st"}, {"detail", "step text"}}));
  EXPECT_EQ(stored[3]["tool"], (NJ{{"detailOmitted", true}}));
}

// The notes are inserted first because the save looks them up.
TEST_F(UpsertTest, CardsOfDeletedArtifactsAreDropped) {
  cli("INSERT INTO notes (id, slug, title, created_at, updated_at, content_kind) VALUES "
      "('art1', 'a1', 'A', 1, 1, 'artifact'), ('note1', 'n1', 'N', 1, 1, 'note');");
  auto r = record("s1");
  edit(r.blocks, [](NJ& b) {
    // Only "art1" can stay: "gone" has no row, "note1" has one of another content kind, and the
    // last card has no id to look up.
    b[0]["artifactCards"] = NJ::array({NJ{{"id", "art1"}}, NJ{{"id", "gone"}}, NJ{{"id", "note1"}}, NJ{{"title", "no id"}}});
  });
  ASSERT_TRUE(save(r).ok());
  EXPECT_EQ(NJ::parse(cli("SELECT blocks_json FROM sessions;"))[0]["artifactCards"],
            NJ::array({NJ{{"id", "art1"}}}));
}

// Blocks are searched from the front. The assistant block is passed over, "User" does not match
// because the role is compared exactly, and a user block without a lead does not end the search.
// The fourth block gives "L1", so "L2" after it is not used.
TEST_F(UpsertTest, FirstUserBlockNamingALeadRegistersTheWorker) {
  ASSERT_TRUE(save(record("L1")).ok());
  auto r = record("w1");
  r.blocks = V(NJ::array({NJ{{"role", "assistant"}, {"orchestrationLeadId", "L0"}},
                          NJ{{"role", "User"}, {"orchestrationLeadId", "L0"}},
                          NJ{{"role", "user"}, {"text", "no lead"}},
                          NJ{{"role", "user"}, {"orchestrationLeadId", "L1"}},
                          NJ{{"role", "user"}, {"orchestrationLeadId", "L2"}}}));
  auto saved = save(r);
  ASSERT_TRUE(saved.ok());
  EXPECT_EQ(saved->orchestration_lead_id, "L1");
  EXPECT_EQ(cli("SELECT session_id || '>' || lead_id FROM orchestration_workers;"), "w1>L1\n");

  // The lead's summary comes back with its own save.
  ASSERT_TRUE(store_->with_writer([](sqlite::Connection& conn) {
    // Writes the run state directly through the store's writer, since a session record does not
    // carry it.
    return orchestration_run_set_state(conn, "L1", V(NJ{{"status", "active"}, {"tasks", NJ::array()}}));
  }).ok());
  auto lead = save(record("L1"));
  ASSERT_TRUE(lead.ok());
  // `N` turns an absent value into JSON null, so a summary without the run fails this comparison
  // instead of dereferencing nothing.
  EXPECT_EQ(N(lead->orchestration), (NJ{{"status", "active"}, {"tasks", NJ::array()}}));
}

// Forty saves from four threads hit one id through one shared store. Each must succeed and the id
// must still have a single row. Which title is left depends on scheduling, so it is not checked.
TEST_F(UpsertTest, ConcurrentSavesOfOneSessionDoNotInterleave) {
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    // `t` is captured by value because the loop changes it while earlier threads may still be
    // reading it.
    threads.emplace_back([&, t] {
      for (int i = 0; i < 10; ++i) {
        auto r = record("shared");
        r.title = "T" + std::to_string(t) + "-" + std::to_string(i);
        EXPECT_TRUE(store_->upsert(r).ok());
      }
    });
  }
  // The joins must come before the count, and before the fixture drops the store the threads use.
  for (auto& th : threads) th.join();
  EXPECT_EQ(cli("SELECT count(*) FROM sessions;"), "1\n");
}

}  // namespace
}  // namespace orvex::session_store::testing
