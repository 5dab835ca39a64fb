// The runs store on a real orvex.db: runs started by hand, the updates of a
// run, the history trim and the listing.
#include <gtest/gtest.h>

#include "automations/automation_fixture.h"

namespace orvex::automations::testing {
namespace {

// A run needs a saved automation, so tests call saved() before run_now(). add_runs() goes round
// the store, so nothing is trimmed until a later store call.
class AutomationRunsTest : public AutomationTest {
 protected:
  AutomationRun run_now(const std::string& id = "a1", int64_t now = kNow) {
    auto run = automations_store_run_now(&events_, *store_, id, now);
    EXPECT_TRUE(run.ok()) << run.error();
    return run.ok() ? run.value() : AutomationRun();
  }
  // Hands back the plain result so that a test can read either the run or the message. A session
  // of nullopt leaves the run's session as it was, while an empty string is refused as an invalid
  // id.
  Result<AutomationRun> update(const std::string& run_id, const std::string& status, int64_t now,
                               std::optional<std::string> session = std::nullopt,
                               std::optional<std::string> error = std::nullopt) {
    return automations_store_update_run(&events_, *store_, run_id, status, session, error, now);
  }
  Automation stored(const std::string& id = "a1") {
    auto conn = store_->lock_writer();
    return automation_definition_require(**conn, id).value();
  }
  // Writes `count` runs of a1 straight into the table, created at 1, 2, ...
  void add_runs(int count, const std::string& status_of_oldest, int oldest) {
    // The first runs, up to oldest, get the given status and the rest succeed: (150, "running",
    // 50) makes r1001 to r1050 running and r1051 to r1150 succeeded. Adding 1000 keeps the ids
    // equally wide, so they sort in order of creation.
    std::string sql = "BEGIN;";
    for (int i = 1; i <= count; ++i) {
      const std::string status = i <= oldest ? status_of_oldest : "succeeded";
      const std::string id = "r" + std::to_string(1000 + i);
      sql += "INSERT INTO automation_runs VALUES ('" + id + "', 'a1', " + std::to_string(i) +
             R"(, '{"id":")" + id + R"(","automationId":"a1","trigger":"scheduled","scheduledFor":1,"createdAt":)" +
             std::to_string(i) + R"(,"status":")" + status + R"("}');)";
    }
    cli(sql + "COMMIT;");
  }
};

TEST_F(AutomationRunsTest, RunNowOfADisabledAutomation) {
  AutomationUpsert a = upsert();
  a.enabled = false;
  saved(a);
  // Both fields are planted in the stored JSON, so the checks below can tell that a new run clears
  // the old error but keeps the last session.
  cli(R"(UPDATE automations SET definition_json = json_set(definition_json, '$.lastRunError', 'old', '$.lastSessionId', 's0'))");
  AutomationRun run = run_now("a1", kNow + 9);
  // The cut skips the generated id: 7 characters before it, 36 of its own and 2 for the closing
  // quote and comma make 45.
  EXPECT_EQ(json_of(run).substr(45), R"("automationId":"a1","trigger":"manual","scheduledFor":)" + std::to_string(kNow + 9) +
                                         ",\"createdAt\":" + std::to_string(kNow + 9) +
                                         R"(,"status":"pending","prompt":"Check the build"})");
  Automation after = stored();
  EXPECT_EQ(after.last_run_at, kNow + 9);
  EXPECT_EQ(after.last_run_status, "pending");
  EXPECT_EQ(after.last_run_error, std::nullopt);
  EXPECT_EQ(after.last_session_id, "s0");
  EXPECT_EQ(after.updated_at, kNow);
  EXPECT_EQ(automations_store_run_now(&events_, *store_, "none", kNow).error(), "Automation not found.");
  EXPECT_EQ(automations_store_run_now(&events_, *store_, "a b", kNow).error(), "Invalid automation id");
}

TEST_F(AutomationRunsTest, UpdatesMoveTimesAndLastRunFields) {
  saved(upsert());
  const std::string id = run_now().id;
  AutomationRun running = update(id, "running", kNow + 1, "s1").value();
  EXPECT_EQ(running.started_at, kNow + 1);
  EXPECT_EQ(update(id, "running", kNow + 2).value().started_at, kNow + 1);
  // An error of nothing but blanks is stored as none, and the session given two updates earlier
  // stays.
  AutomationRun done = update(id, "succeeded", kNow + 3, std::nullopt, "  \t").value();
  EXPECT_EQ(done.completed_at, kNow + 3);
  EXPECT_EQ(done.session_id, "s1");
  EXPECT_EQ(done.error, std::nullopt);
  // A finished run can still change: the completion time moves on and a non-blank error is kept
  // with its spaces.
  AutomationRun failed = update(id, "failed", kNow + 4, std::nullopt, " boom ").value();
  EXPECT_EQ(failed.completed_at, kNow + 4);
  EXPECT_EQ(failed.error, " boom ");
  EXPECT_EQ(update(id, "pending", kNow + 5).value().error, std::nullopt);
  Automation after = stored();
  // The last-run time is when the run was created, not when it was updated.
  EXPECT_EQ(after.last_run_at, kNow);
  EXPECT_EQ(after.last_run_status, "pending");
  EXPECT_EQ(after.last_session_id, "s1");

  // An older run changes but leaves the automation's last-run fields.
  run_now("a1", kNow + 100);
  EXPECT_EQ(update(id, "cancelled", kNow + 101, std::nullopt, "stop").value().status, "cancelled");
  EXPECT_EQ(stored().last_run_at, kNow + 100);
  EXPECT_EQ(stored().last_run_status, "pending");

  const size_t before = changes();
  struct Refused {
    std::string run, status;
    std::optional<std::string> session;
    std::string expected;
  };
  // A status must match exactly, capitals included. An empty run id fails the id check, while a
  // well-formed unknown one gets as far as the lookup.
  for (const Refused& r : std::vector<Refused>{
           {id, "Succeeded", std::nullopt, "Invalid automation run status."},
           {id, "done", std::nullopt, "Invalid automation run status."},
           {id, "running", "", "Invalid session id"},
           {"", "running", std::nullopt, "Invalid automation run id"},
           {"nope", "running", std::nullopt, "Automation run not found."},
       }) {
    EXPECT_EQ(update(r.run, r.status, kNow, r.session).error(), r.expected) << r.status;
  }
  EXPECT_EQ(changes(), before);
}

TEST_F(AutomationRunsTest, HistoryKeepsTheNewestHundredAndOpenRuns) {
  saved(upsert());
  add_runs(100, "succeeded", 0);
  // The started run makes 101, so the one created at 1 goes and 2 becomes the oldest.
  run_now("a1", kNow);
  EXPECT_EQ(cli("SELECT count(*), min(created_at) FROM automation_runs"), "100|2\n");

  AutomationTest::TearDown();
  AutomationTest::SetUp();
  saved(upsert());
  add_runs(150, "running", 50);
  // The rows were inserted by hand, so a store call is needed to set off the trim. It leaves all
  // 150, since the 50 beyond the newest hundred are still running.
  ASSERT_TRUE(update("r1150", "succeeded", kNow).ok());
  EXPECT_EQ(cli("SELECT count(*) FROM automation_runs"), "150\n");
  auto list = automations_store_list_runs(*store_, "a1");
  ASSERT_TRUE(list.ok());
  ASSERT_EQ(list->size(), 100u);
  EXPECT_EQ(list->front().created_at, 150);
  // The listing stops at a hundred, newest first: 150 down to 51. The open runs before that stay
  // stored but aren't listed.
  EXPECT_EQ(list->back().created_at, 51);
  // Finishing an old open run deletes it in the same transaction.
  auto finished = update("r1001", "failed", kNow + 1);
  ASSERT_TRUE(finished.ok()) << finished.error();
  EXPECT_EQ(finished->status, "failed");
  EXPECT_EQ(cli("SELECT count(*) FROM automation_runs WHERE id = 'r1001'"), "0\n");
}

TEST_F(AutomationRunsTest, UnreadableRunsAreLeftOutNotFatal) {
  saved(upsert());
  add_runs(120, "succeeded", 0);
  cli("UPDATE automation_runs SET run_json = 'torn' WHERE id IN ('r1001', 'r1120')");
  // Pruning passes over the unreadable old run; the claim still succeeds.
  run_now("a1", kNow);
  // With the new run there are 121; of the 21 beyond the newest hundred, r1002 to r1021 go and
  // only r1001 stays.
  EXPECT_EQ(cli("SELECT group_concat(id) FROM automation_runs WHERE created_at < 22"), "r1001\n");
  auto list = automations_store_list_runs(*store_, "a1");
  ASSERT_TRUE(list.ok()) << list.error();
  // The newest hundred are the new run and r1022 to r1120, and leaving out r1120 makes 99.
  EXPECT_EQ(list->size(), 99u);
  // Updating that very run still answers the reader's message.
  EXPECT_EQ(update("r1120", "running", kNow).error(), "expected ident at line 1 column 2");
}

}  // namespace
}  // namespace orvex::automations::testing
