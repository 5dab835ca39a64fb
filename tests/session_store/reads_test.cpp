/*
 * Checks what the store returns for single sessions and for its lists, and the small writes that
 * feed them. The tests save records through the store, then use SQL through cli() to set columns
 * such as updated_at or to plant broken text that a normal save would not produce. Lists are
 * compared by id in order, so both the filter and the sorting are covered. The later tests cover
 * the in-flight list, the workspace snapshot and orchestration run states, including that a
 * refused write leaves the earlier data in place.
 */
#include <cstdlib>

#include "session_store/orchestration.h"
#include "session_store/store_fixture.h"

namespace orvex::session_store::testing {
namespace {

class ReadsTest : public StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    open_store();
  }
  // A failed list is reported here and yields no ids, so the caller's comparison can go on without
  // touching a missing value. The error text is read only when the list has failed.
  std::vector<std::string> ids(const Result<std::vector<SessionSummary>>& list) {
    EXPECT_TRUE(list.ok()) << (list.ok() ? "" : list.error());
    std::vector<std::string> out;
    if (list.ok()) {
      for (const auto& s : *list) out.push_back(s.id);
    }
    return out;
  }
  using Ids = std::vector<std::string>;
};

TEST_F(ReadsTest, GetLeavesOutLargeDetailsAndToolDetailFetchesThem) {
  auto r = record("s1");
  // Details of 512 and 513 bytes sit on both sides of the limit: the first is returned by get, the
  // second is replaced by a marker. The record already holds one block, so the added ones start at
  // index 1.
  push(r.blocks, NJ{{"id", "t512"}, {"role", "tool"}, {"tool", {{"detail", std::string(512, 'a')}}}});
  push(r.blocks, NJ{{"id", "t513"}, {"role", "tool"}, {"tool", {{"detail", std::string(513, 'b')}}}});
  // This block has a short detail of its own and a long one inside a step, because steps are
  // checked one by one.
  push(r.blocks, NJ{{"id", "run"},
                          {"role", "tool"},
                          {"tool", {{"detail", "own"}}},
                          {"agentRun", {{"steps", NJ::array({NJ{{"id", "st1"}, {"detail", std::string(600, 'c')}}})}}}});
  // An empty queue reads back as no queue at all.
  r.queued_messages = V(NJ::array());
  save(r);
  auto got = store_->get("s1");
  ASSERT_TRUE(got.ok()) << got.error();
  ASSERT_TRUE(got->has_value());
  const NJ blocks = N((*got)->blocks);
  EXPECT_EQ(blocks[1]["tool"]["detail"].get<std::string>().size(), 512u);
  EXPECT_EQ(blocks[2]["tool"], (NJ{{"detailOmitted", true}}));
  EXPECT_EQ(blocks[3]["agentRun"]["steps"][0], (NJ{{"id", "st1"}, {"detailOmitted", true}}));
  EXPECT_FALSE((*got)->queued_messages.has_value());
  auto json = stored_session_json(**got);
  // The two absent values are written differently: the automation id appears as null, while the
  // queue status is left out.
  EXPECT_TRUE(json["automationId"].is_null());
  EXPECT_FALSE(json.contains("queueStatus"));

  EXPECT_EQ(store_->tool_detail("s1", "t513", std::nullopt).value(), std::string(513, 'b'));
  // A step id selects a detail inside the agent run, and without one the block's own tool detail
  // is returned.
  EXPECT_EQ(store_->tool_detail("s1", "run", std::string("st1")).value(), std::string(600, 'c'));
  // An unknown step gives nothing; it does not fall back to the block's own detail "own".
  EXPECT_EQ(store_->tool_detail("s1", "run", std::string("nope")).value(), std::nullopt);
  EXPECT_EQ(store_->tool_detail("s1", "missing", std::nullopt).value(), std::nullopt);

  for (const char* bad : {"a b", "a/b", ""}) {
    EXPECT_EQ(store_->get(bad).error(), "Invalid session id");
    EXPECT_EQ(store_->tool_detail(bad, "x", std::nullopt).error(), "Invalid session id");
  }
  EXPECT_FALSE(store_->get("unknown").value().has_value());
  // A row with a value in inbox_ask is hidden from get, although it still exists.
  cli("UPDATE sessions SET inbox_ask = 'q';");
  EXPECT_FALSE(store_->get("s1").value().has_value());
}

TEST_F(ReadsTest, GetFailsOnBrokenSettingsButNotOnBrokenOptionalColumns) {
  save(record("s1"));
  // These three columns may hold broken text without harm: get treats them as absent.
  cli("UPDATE sessions SET linked_work_item_json = 'not json', sidechat_json = '{', queued_messages_json = 'x';");
  auto got = store_->get("s1");
  ASSERT_TRUE(got.ok()) << got.error();
  EXPECT_FALSE((*got)->linked_work_item.has_value());
  EXPECT_FALSE((*got)->sidechat.has_value());
  // The model settings are required, so broken text there fails the whole read. The index in the
  // message is the column's position in the query.
  cli("UPDATE sessions SET model_settings = 'nope';");
  auto broken = store_->get("s1");
  ASSERT_FALSE(broken.ok());
  EXPECT_EQ(broken.error().rfind("Conversion error from type Text at index: 4, ", 0), 0u) << broken.error();
}

TEST_F(ReadsTest, ProjectListRulesAndGitFacts) {
  auto repo = root_ / "proj";
  std::filesystem::create_directories(repo);
  // The path is quoted for the shell, and the branch name is given so that the result does not
  // depend on the machine's git settings.
  std::string git = "git -C '" + repo.string() + "' ";
  ASSERT_EQ(std::system((git + "init -q -b main && " + git + "remote add origin git@host:team/proj.git").c_str()), 0);
  const std::string cwd = repo.string();

  auto stored_branch = record("a", cwd);
  save(stored_branch);
  // Fixed times make the order predictable: a comes first with 50, and b and c share 40.
  cli("UPDATE sessions SET branch = 'topic', updated_at = 50 WHERE id = 'a';");
  save(record("b", cwd));
  // An empty stored branch with the worktree still present makes the list ask git, which answers
  // main. Session a keeps its stored topic.
  cli("UPDATE sessions SET branch = '', worktree_removed = 0, updated_at = 40 WHERE id = 'b';");
  save(record("c", cwd));
  // A removed worktree shows no branch in the list, even though one is stored.
  cli("UPDATE sessions SET branch = 'kept', worktree_removed = 1, updated_at = 40 WHERE id = 'c';");
  auto no_turn = record("d", cwd);
  // Without a user block the session does not appear in the project list.
  no_turn.blocks = V(NJ::array({NJ{{"role", "assistant"}}}));
  save(no_turn);
  auto side = record("e", cwd);
  // Side chats are kept out of the project list and have a list of their own.
  side.sidechat = SidechatMeta{"a", "From a", std::string("context")};
  save(side);
  auto worker = record("f", cwd);
  // A session whose block names a lead counts as a worker and is left out as well.
  edit(worker.blocks, [](NJ& b) { b[0]["orchestrationLeadId"] = "a"; });
  save(worker);
  save(record("g", cwd));
  cli("UPDATE sessions SET inbox_ask = 'old', updated_at = 1 WHERE id = 'g';");
  // Archiving does not take a session off the project list; b is still expected there, with its
  // flag set.
  ASSERT_TRUE(store_->set_archived("b", true).ok());

  // The trailing slash is ignored when folders are compared.
  auto listed = store_->list_by_project(cwd + "/");
  EXPECT_EQ(ids(listed), (Ids{"a", "b", "c"}));
  ASSERT_EQ(listed->size(), 3u);
  EXPECT_EQ((*listed)[0].branch, "topic");
  EXPECT_EQ((*listed)[1].branch, "main");
  EXPECT_TRUE((*listed)[1].archived);
  EXPECT_FALSE((*listed)[2].branch.has_value());
  for (const auto& s : *listed) {
    EXPECT_EQ(s.repo, "proj");
    EXPECT_FALSE(s.orchestration_lead_id.has_value());
  }
  EXPECT_EQ(store_->list_by_project("  ").error(), "cwd is required");
  EXPECT_TRUE(store_->list_by_project("/nothing/here")->empty());

  // The side chat list shows the side chat without its context, which get keeps.
  auto sides = store_->list_sidechats();
  ASSERT_EQ(ids(sides), (Ids{"e"}));
  ASSERT_TRUE((*sides)[0].sidechat.has_value());
  EXPECT_FALSE((*sides)[0].sidechat->source_context.has_value());
  EXPECT_EQ(session_summary_json((*sides)[0])["sidechat"]["sourceContext"], nullptr);
  EXPECT_EQ((*store_->get("e"))->sidechat->source_context, "context");
  // Unlike the project list, the side chat list drops archived sessions.
  ASSERT_TRUE(store_->set_archived("e", true).ok());
  EXPECT_TRUE(store_->list_sidechats()->empty());
}

TEST_F(ReadsTest, ProjectFallbackMatchesOtherSeparators) {
  // Both rows name the same folder with different separators, and one query finds both.
  save(record("win", "C:\\Work\\App"));
  save(record("fwd", "C:/Work/App"));
  // An exact variant wins; the fallback does not run then.
  EXPECT_EQ(ids(store_->list_by_project("C:\\Work\\App\\")), (Ids{"fwd", "win"}));
  // This path mixes the separators, so neither the all-slash nor the all-backslash form equals it
  // and only the fallback can find it.
  save(record("mixed", "D:\\Data/Site"));
  EXPECT_EQ(ids(store_->list_by_project("D:/Data/Site")), (Ids{"mixed"}));
  // Paths compare case-sensitively on this system.
  EXPECT_TRUE(store_->list_by_project("d:/data/site")->empty());
}

TEST_F(ReadsTest, LinkedAndScratchLists) {
  auto linked = record("l1");
  linked.linked_work_item = V(NJ{{"kind", "issue"}, {"number", 7}});
  save(linked);
  save(record("plain"));
  auto scratch = record("sc", "/home/me/.orvex/scratch/idea");
  save(scratch);
  auto scratch_worker = record("scw", "/home/me/.orvex/scratch/other");
  // The scratch list keeps workers, unlike the project list, so scw is expected there.
  edit(scratch_worker.blocks, [](NJ& b) { b[0]["orchestrationLeadId"] = "l1"; });
  save(scratch_worker);
  // The times put sc before scw, as the newest comes first.
  cli("UPDATE sessions SET updated_at = 20; UPDATE sessions SET updated_at = 10 WHERE id = 'sc';"
      "UPDATE sessions SET updated_at = 5 WHERE id = 'scw';");

  EXPECT_EQ(ids(store_->list_linked()), (Ids{"l1"}));
  EXPECT_EQ(ids(store_->list_scratch()), (Ids{"sc", "scw"}));
  // A stored false still counts as a link. Only passing no value clears it.
  ASSERT_TRUE(store_->set_linked_work_item("plain", V(NJ(false))).ok());
  EXPECT_EQ(ids(store_->list_linked()), (Ids{"l1", "plain"}));
  ASSERT_TRUE(store_->set_linked_work_item("plain", std::nullopt).ok());
  EXPECT_EQ(ids(store_->list_linked()), (Ids{"l1"}));
  // Broken text keeps the session on the linked list because the column is not empty, but the
  // summary leaves the field out.
  cli("UPDATE sessions SET linked_work_item_json = 'not json' WHERE id = 'l1';");
  auto list = store_->list_linked();
  ASSERT_EQ(ids(list), (Ids{"l1"}));
  EXPECT_FALSE(session_summary_json((*list)[0]).contains("linkedWorkItem"));
}

TEST_F(ReadsTest, FlagsAndMovesLeaveUpdatedAt) {
  save(record("s1", "/old/path"));
  save(record("s2", "/old/path/sub"));
  // Only an exact match of the folder is moved: the subfolder and the form with backslashes stay
  // where they are.
  save(record("s3", "\\old\\path"));
  cli("UPDATE sessions SET updated_at = 77;");
  ASSERT_TRUE(store_->set_pinned("s1", true).ok());
  // Setting the same flag twice, or setting it for an unknown id, is no error.
  ASSERT_TRUE(store_->set_pinned("s1", true).ok());
  ASSERT_TRUE(store_->set_pinned("nobody", true).ok());
  ASSERT_TRUE(store_->set_archived("s1", true).ok());
  ASSERT_TRUE(store_->set_linked_work_item("s1", V(NJ{{"url", "u"}})).ok());
  ASSERT_TRUE(store_->rebase_project("/old/path", "/new/path").ok());
  // Each entry reads id, folder, time, then the pinned and archived digits. The unchanged 77 shows
  // that flags, links and moves do not count as activity.
  EXPECT_EQ(cli("SELECT group_concat(id || ':' || cwd || ':' || updated_at || ':' || pinned || archived, ' ') FROM "
                "(SELECT * FROM sessions ORDER BY id);"),
            "s1:/new/path:77:11 s2:/old/path/sub:77:00 s3:\\old\\path:77:00\n");
  EXPECT_EQ(store_->rebase_project("/a", " ").error(), "project paths are required");
  EXPECT_EQ(store_->set_archived("a b", true).error(), "Invalid session id");
  EXPECT_EQ(store_->set_linked_work_item("a b", std::nullopt).error(), "Invalid session id");
}

TEST_F(ReadsTest, InFlightListIsReplacedWhole) {
  // The list keeps the given order, b before a, and the folder keeps its spaces. They matter only
  // for the check that refuses a blank folder.
  ASSERT_TRUE(store_->set_in_flight({{"b", " /p "}, {"a", "/q"}}).ok());
  auto listed = store_->list_in_flight();
  ASSERT_TRUE(listed.ok());
  ASSERT_EQ(listed->size(), 2u);
  EXPECT_EQ((*listed)[0].session_id, "b");
  EXPECT_EQ((*listed)[0].cwd, " /p ");
  // One bad entry refuses the whole list, so the valid c is not stored either.
  EXPECT_EQ(store_->set_in_flight({{"c", "/p"}, {"bad/id", "/p"}}).error(), "Invalid session id");
  EXPECT_EQ(store_->set_in_flight({{"c", "/p"}, {"d", "   "}}).error(), "cwd is required");
  // A repeated id passes the checks and fails at the table's unique constraint. The old list must
  // then come back, as the query below confirms.
  auto duplicate = store_->set_in_flight({{"c", "/p"}, {"c", "/q"}});
  ASSERT_FALSE(duplicate.ok());
  EXPECT_EQ(duplicate.error(), "UNIQUE constraint failed: in_flight_sessions.session_id");
  EXPECT_EQ(cli("SELECT group_concat(session_id) FROM (SELECT * FROM in_flight_sessions ORDER BY sort_index);"),
            "b,a\n");
  // Taking the list returns it and empties it in one call.
  auto taken = store_->take_in_flight();
  ASSERT_TRUE(taken.ok());
  EXPECT_EQ(taken->size(), 2u);
  EXPECT_TRUE(store_->list_in_flight()->empty());
  ASSERT_TRUE(store_->set_in_flight({{"x", "/p"}}).ok());
  // An empty list is valid input and clears the table.
  ASSERT_TRUE(store_->set_in_flight({}).ok());
  EXPECT_TRUE(store_->list_in_flight()->empty());
}

TEST_F(ReadsTest, WorkspaceSnapshotLimitsAndSortedKeys) {
  EXPECT_FALSE(store_->get_workspace_snapshot().value().has_value());
  EXPECT_EQ(store_->set_workspace_snapshot(V(NJ::array())).error(), "workspace snapshot must be an object");
  // {"k":"…"} is 8 bytes around the text.
  NJ exact = NJ{{"k", std::string(2000000 - 8, 'x')}};
  // The limit applies to the compact text and includes its last byte: 1999992 letters plus 8 bytes
  // around them are exactly 2000000. One letter more is refused.
  ASSERT_EQ(exact.dump().size(), 2000000u);
  EXPECT_TRUE(store_->set_workspace_snapshot(V(exact)).ok());
  NJ over = NJ{{"k", std::string(2000000 - 7, 'x')}};
  EXPECT_EQ(store_->set_workspace_snapshot(V(over)).error(), "workspace snapshot is too large");
  // The keys are given unsorted, and both the stored text and the returned value have them sorted.
  ASSERT_TRUE(store_->set_workspace_snapshot(V(NJ::parse(R"({"tabs":[],"activeTabId":"t","b":1})"))).ok());
  EXPECT_EQ(cli("SELECT snapshot_json FROM workspace_snapshot;"), "{\"activeTabId\":\"t\",\"b\":1,\"tabs\":[]}\n");
  EXPECT_EQ(compact_json(*store_->get_workspace_snapshot().value()), "{\"activeTabId\":\"t\",\"b\":1,\"tabs\":[]}");
  // A stored JSON null reads as no snapshot, while text that does not parse is an error.
  cli("UPDATE workspace_snapshot SET snapshot_json = 'null';");
  EXPECT_FALSE(store_->get_workspace_snapshot().value().has_value());
  cli("UPDATE workspace_snapshot SET snapshot_json = '{oops';");
  EXPECT_FALSE(store_->get_workspace_snapshot().ok());
}

TEST_F(ReadsTest, RunStateStoresSummaryAndLinksTogether) {
  // The tasks cover the cases for links: a usable worker id, a number instead of a string, the
  // lead's own id, and a malformed id.
  NJ state = NJ::parse(R"({"tasks":[{"title":"Fix","status":"running","sessionId":"w1","model":"m","id":"t1",
    "harness":"codex"},{"sessionId":5,"id":"t2"},{"sessionId":"L1","id":"t3"},{"sessionId":"bad id","id":"t4"}],
    "status":"active"})");
  auto set = [&](const std::string& lead, const NJ& s) {
    return store_->with_writer([&](sqlite::Connection& conn) { return orchestration_run_set_state(conn, lead, V(s)); });
  };
  ASSERT_TRUE(set("L1", state).ok());
  EXPECT_EQ(cli("SELECT state FROM orchestration_runs;"), state.dump() + "\n");
  // The summary drops the task whose session id is a number and fills missing fields with null.
  // Task ids are left out and the keys are sorted.
  EXPECT_EQ(cli("SELECT summary FROM orchestration_sidebar;"),
            "{\"status\":\"active\",\"tasks\":[{\"harness\":\"codex\",\"model\":\"m\",\"sessionId\":\"w1\","
            "\"status\":\"running\",\"title\":\"Fix\"},{\"harness\":null,\"model\":null,\"sessionId\":\"L1\","
            "\"status\":null,\"title\":null},{\"harness\":null,\"model\":null,\"sessionId\":\"bad id\","
            "\"status\":null,\"title\":null}]}\n");
  // Only w1 becomes a link. The lead itself and the malformed id stay in the summary but are not
  // linked as workers.
  EXPECT_EQ(cli("SELECT session_id || '>' || lead_id FROM orchestration_workers;"), "w1>L1\n");
  // Another lead naming w1 leaves w1 with L1; a state without tasks keeps the summary.
  ASSERT_TRUE(set("L2", NJ::parse(R"({"tasks":[{"sessionId":"w1"}]})")).ok());
  ASSERT_TRUE(set("L1", NJ::parse(R"({"status":"paused"})")).ok());
  EXPECT_EQ(cli("SELECT lead_id FROM orchestration_workers WHERE session_id = 'w1';"), "L1\n");
  EXPECT_EQ(cli("SELECT summary LIKE '%\"active\"%' FROM orchestration_sidebar WHERE lead_id = 'L1';"), "1\n");
  // An empty task list does write a summary, unlike a state without the tasks member, and the
  // missing status becomes null.
  ASSERT_TRUE(set("L3", NJ::parse(R"({"tasks":[]})")).ok());
  EXPECT_EQ(cli("SELECT summary FROM orchestration_sidebar WHERE lead_id = 'L3';"), "{\"status\":null,\"tasks\":[]}\n");
  // A failing save leaves the earlier state, summary and links as they were.
  cli("CREATE TRIGGER no_sidebar BEFORE UPDATE ON orchestration_sidebar BEGIN SELECT RAISE(FAIL, 'blocked'); END;");
  // The earlier save already gave L3 a sidebar row, so this one updates it and sets off the
  // trigger, which an insert of a new row would not.
  auto failed = set("L3", NJ::parse(R"({"tasks":[{"sessionId":"w9"}],"status":"x"})"));
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error(), "blocked");
  EXPECT_EQ(cli("SELECT state FROM orchestration_runs WHERE lead_id = 'L3';"), "{\"tasks\":[]}\n");
  EXPECT_EQ(cli("SELECT count(*) FROM orchestration_workers WHERE session_id = 'w9';"), "0\n");
}

}  // namespace
}  // namespace orvex::session_store::testing
