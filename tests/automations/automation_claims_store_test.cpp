// Claims of due occurrences and inbox events, and recovery after a restart,
// on a real orvex.db; the race is run by real threads.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "automations/automation_fixture.h"
#include "framework/state.h"
#include "support/command_invoke.h"

namespace orvex::automations::testing {
namespace {

using records::AutomationTrigger;

// Calls the store functions directly, with the fixture's event sink and store, so a test can check
// the returned claim, the rows and the number of change events.
class ClaimsTest : public AutomationTest {
 protected:
  // Due at kNow + 60000; claims happen from then on.
  static constexpr int64_t kDue = kNow + 60'000;
  // expected is the next run time the caller believes is stored, and next is what replaces it. A
  // claim has three outcomes: an error, an empty optional when there is nothing to claim, or the
  // claimed run.
  Result<std::optional<ClaimedAutomationRun>> claim_due(const std::string& id, int64_t expected, int64_t next,
                                                        int64_t now) {
    return automations_store_claim_due(&events_, *store_, id, expected, next, now);
  }
  // Positional: key, kind, event name, scheduled time 5, prompt. It fits the trigger of
  // with_github, so a test changes one field to get a mismatch.
  static AutomationEventClaim event(const std::string& key = "github:pr:o/r:1") {
    return {key, "github", "pull_request_opened", 5, "Review it"};
  }
  // now defaults to kDue and becomes the run's createdAt.
  Result<std::optional<ClaimedAutomationRun>> claim_event(const std::string& id, const AutomationEventClaim& c,
                                                          int64_t now = kDue) {
    return automations_store_claim_event(&events_, *store_, id, c, now);
  }
  static AutomationUpsert with_github(const std::string& id) {
    AutomationUpsert a = upsert(id);
    AutomationTrigger t;
    t.kind = "github";
    t.event = "pull_request_opened";
    a.triggers = std::vector{t};
    return a;
  }
  // The text keeps the newline that the command-line tool prints, hence "1\n" in the comparisons.
  std::string count(const std::string& table) { return cli("SELECT count(*) FROM " + table); }
};

TEST_F(ClaimsTest, SixteenThreadsClaimOneOccurrenceOnce) {
  saved(upsert());
  // Atomic because the threads count at the same time. Expectations are checked after the join, on
  // the main thread.
  std::atomic<int> won = 0, lost = 0, failed = 0;
  std::vector<std::thread> threads;
  for (int i = 0; i < 16; ++i) {
    threads.emplace_back([&] {
      // All threads expect the same kDue. The winner moves next_run_at on by a day, 86,400,000 ms,
      // so the others find a stored time that no longer matches and get an empty result, not an
      // error.
      auto claimed = claim_due("a1", kDue, kDue + 86'400'000, kDue + 10);
      if (!claimed.ok()) ++failed;
      else if (claimed.value()) ++won;
      else ++lost;
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(won.load(), 1);
  EXPECT_EQ(lost.load(), 15);
  EXPECT_EQ(failed.load(), 0);
  EXPECT_EQ(count("automation_runs"), "1\n");
  EXPECT_EQ(cli("SELECT next_run_at FROM automations"), std::to_string(kDue + 86'400'000) + "\n");
  EXPECT_EQ(changes(), 2u);  // the save and the one winning claim
}

TEST_F(ClaimsTest, DueClaimRulesAndGrace) {
  AutomationUpsert a = upsert();
  saved(a);
  // The next time must be strictly later than the claimed one; otherwise the same occurrence would
  // stay due.
  EXPECT_EQ(claim_due("a1", kDue, kDue, kDue).error(), "The following automation occurrence must advance the schedule.");
  // The schedule check comes before the lookup: an unknown id with 5 and 5 gets this error, and
  // with 5 and 6 the next line gets "Automation not found."
  EXPECT_EQ(claim_due("ghost", 5, 5, 9).error(), "The following automation occurrence must advance the schedule.");
  EXPECT_EQ(claim_due("ghost", 5, 6, 9).error(), "Automation not found.");
  EXPECT_EQ(claim_due("a.b", 5, 6, 9).error(), "Invalid automation id");
  // Not yet due, or not the stored next run: nothing.
  EXPECT_EQ(claim_due("a1", kDue, kDue + 1, kDue - 1).value(), std::nullopt);
  // The clock is past the expected time, but the stored value is kDue, not kDue + 5. A caller with
  // an outdated view gets nothing.
  EXPECT_EQ(claim_due("a1", kDue + 5, kDue + 6, kDue + 10).value(), std::nullopt);

  // Lateness equal to the grace period runs; one millisecond more is skipped.
  const int64_t grace = 30 * 60'000;
  // Lateness is now minus the expected time, here exactly 1,800,000 ms, and that still runs.
  auto on_time = claim_due("a1", kDue, kDue + 1000, kDue + grace).value();
  ASSERT_TRUE(on_time);
  EXPECT_EQ(on_time->run.status, "pending");
  EXPECT_EQ(on_time->run.trigger, "scheduled");
  EXPECT_EQ(on_time->run.scheduled_for, kDue);
  EXPECT_EQ(on_time->run.prompt, "Check the build");
  EXPECT_EQ(on_time->automation.next_run_at, kDue + 1000);
  // Claiming moves the schedule but is not an edit, so updated_at keeps the time of the save.
  EXPECT_EQ(on_time->automation.updated_at, kNow);
  // Expects kDue + 1000, the value stored by the claim before. The lateness is 1,800,001 ms.
  auto late = claim_due("a1", kDue + 1000, kDue + 2000, kDue + 1000 + grace + 1).value();
  ASSERT_TRUE(late);
  EXPECT_EQ(late->run.status, "skipped");
  // A skipped run is finished when it is made, so it carries a completion time and an error at
  // once, and both status and error are copied to the automation.
  EXPECT_EQ(late->run.completed_at, kDue + 1000 + grace + 1);
  EXPECT_EQ(late->run.error, "Missed the scheduled run beyond its grace period.");
  EXPECT_EQ(late->automation.last_run_status, "skipped");
  EXPECT_EQ(late->automation.last_run_error, "Missed the scheduled run beyond its grace period.");
  // A skipped occurrence moves the schedule too, so it is not offered again.
  EXPECT_EQ(cli("SELECT next_run_at FROM automations"), std::to_string(kDue + 2000) + "\n");

  // A claim far in the past saturates instead of overflowing.
  cli("UPDATE automations SET next_run_at = -9223372036854775808");
  // INT64_MAX minus INT64_MIN does not fit in 64 bits. The lateness must stop at the largest
  // value, which is beyond the grace period, so the run is skipped.
  auto ancient = claim_due("a1", INT64_MIN, INT64_MIN + 1, INT64_MAX).value();
  ASSERT_TRUE(ancient);
  EXPECT_EQ(ancient->run.status, "skipped");

  // Disabled, or no time trigger (an empty list whatever the legacy fields): nothing.
  a.enabled = false;
  a.next_run_at = kDue + 5000;
  saved(a);
  EXPECT_EQ(claim_due("a1", kDue + 5000, kDue + 6000, kDue + 5000).value(), std::nullopt);
  a.enabled = true;
  // A list that is present but empty differs from no list at all: the older schedule fields are
  // then not consulted.
  a.triggers = std::vector<AutomationTrigger>{};
  saved(a);
  EXPECT_EQ(claim_due("a1", kDue + 5000, kDue + 6000, kDue + 5000).value(), std::nullopt);
  // The on-time, late and ancient claims. The ones that returned nothing wrote no run.
  EXPECT_EQ(count("automation_runs"), "3\n");
}

TEST_F(ClaimsTest, EventClaims) {
  saved(with_github("a1"));
  saved(with_github("a2"));
  auto first = claim_event("a1", event()).value();
  ASSERT_TRUE(first);
  // Skips the random id at the front: 7 characters of {"id":" plus a 36-character id plus the
  // closing quote and comma make 45.
  EXPECT_EQ(json_of(first->run).substr(45),
            R"("automationId":"a1","trigger":"event","scheduledFor":5,"createdAt":)" + std::to_string(kDue) +
                R"(,"status":"pending","eventKey":"github:pr:o/r:1","eventKind":"github","event":"pull_request_opened","prompt":"Review it"})");
  // An event claim leaves the time schedule where it was.
  EXPECT_EQ(first->automation.next_run_at, kNow + 60'000);
  // A key can be claimed once per automation. The same key still works for a2 on the next line.
  EXPECT_EQ(claim_event("a1", event()).value(), std::nullopt);
  EXPECT_TRUE(claim_event("a2", event()).value());
  AutomationEventClaim zero = event("k2");
  // Zero means the event has no time of its own, so the run takes the claim's now, kDue + 7.
  zero.scheduled_for = 0;
  EXPECT_EQ(claim_event("a1", zero, kDue + 7).value()->run.scheduled_for, kDue + 7);

  // Another event name, or a disabled automation: no claim row, so it may succeed later.
  AutomationEventClaim other = event("k3");
  other.event = "issue_opened";
  EXPECT_EQ(claim_event("a1", other).value(), std::nullopt);
  AutomationUpsert off = with_github("a1");
  off.enabled = false;
  saved(off);
  // The automation is disabled at this point. After it is saved as enabled again, the same key k4
  // succeeds, which shows that the refusal did not use it up.
  EXPECT_EQ(claim_event("a1", event("k4")).value(), std::nullopt);
  saved(with_github("a1"));
  EXPECT_TRUE(claim_event("a1", event("k4")).value());
  // k3 is missing from the list, since a mismatched event leaves no claim row.
  EXPECT_EQ(cli("SELECT group_concat(automation_id || ':' || event_key, ' ') FROM "
                "(SELECT * FROM automation_event_claims ORDER BY automation_id, event_key)"),
            "a1:github:pr:o/r:1 a1:k2 a1:k4 a2:github:pr:o/r:1\n");

  struct Refused {
    // Breaks one field of an otherwise valid event, so the error can be tied to that field.
    std::function<void(AutomationEventClaim&)> change;
    std::string expected;
  };
  const size_t before = changes();
  for (const Refused& r : std::vector<Refused>{
           {[](auto& c) { c.event_key = std::string(401, 'k'); }, "Invalid automation event key."},
           {[](auto& c) { c.event_key = "a b"; }, "Invalid automation event key."},
           {[](auto& c) { c.event_key = "a#1"; }, "Invalid automation event key."},
           {[](auto& c) { c.event_key = "é"; }, "Invalid automation event key."},
           {[](auto& c) { c.event_kind = "time"; }, "Invalid automation trigger."},
           {[](auto& c) { c.event = ""; }, "Invalid automation trigger event."},
           {[](auto& c) { c.prompt = " \n "; }, "Invalid automation run prompt."},
           {[](auto& c) { c.prompt = std::string(1'010'001, 'p'); }, "Invalid automation run prompt."},
       }) {
    // A key not claimed before; otherwise an empty result for a repeat could hide the missing
    // check.
    AutomationEventClaim c = event("fresh");
    r.change(c);
    EXPECT_EQ(claim_event("a1", c).error(), r.expected);
  }
  // A refused claim announces no change.
  EXPECT_EQ(changes(), before);
  // 400 characters is the longest key accepted; 401 was refused above.
  EXPECT_TRUE(claim_event("a1", event(std::string(400, 'k'))).value());
  EXPECT_EQ(claim_event("ghost", event()).error(), "Automation not found.");
}

TEST_F(ClaimsTest, ClaimsThroughTheCommands) {
  framework::StateRegistry states;
  // The fixture's store is let go first, and the commands then work on one opened through the
  // registry.
  store_.reset();
  ASSERT_TRUE(session_store::SessionStore::open(states).ok());
  auto store = states.get<session_store::SessionStore>();
  // Leaves out reuseSession and enabled; the answer must show them filled in as false and true.
  const std::string body =
      R"({"automation":{"id":"a1","name":"N","prompt":"P","harness":"claude","model":"m","cwd":"/c",)"
      R"("workspaceMode":"current","runtimeMode":"auto","scheduleKind":"daily","minute":0,"time":"09:00",)"
      R"("dayOfWeek":1,"missedRunGraceMinutes":5,"nextRunAt":99999999999999,)"
      R"("triggers":[{"kind":"github","event":"issue_opened"}]}})";
  auto saved = test::invoke_command(states, "automations_upsert", body);
  ASSERT_TRUE(saved.ok) << saved.json;
  EXPECT_NE(saved.json.find(R"("reuseSession":false)"), std::string::npos);
  EXPECT_NE(saved.json.find(R"("enabled":true)"), std::string::npos);
  EXPECT_EQ(test::invoke_error(states, "automations_upsert", R"({"automation":{"id":"a1","triggers":[{}]}})"),
            "invalid args `automation` for command `automations_upsert`: missing field `kind`");
  // The claim travels as an array whose five places follow the struct's field order: key, kind,
  // event, scheduled time, prompt. Four places are a length error, as checked below.
  const std::string claim = R"("claim":["github:issue:o/r:1","github","issue_opened",5,"Fix it"])";
  auto won = test::invoke_command(states, "automations_claim_event", R"({"automationId":"a1",)" + claim + R"(,"now":10})");
  ASSERT_TRUE(won.ok) << won.json;
  EXPECT_EQ(won.json.rfind(R"({"automation":{"id":"a1")", 0), 0u) << won.json;
  // A key already claimed is answered with null and not as an error, so callers can tell "nothing
  // to do" from a failure.
  EXPECT_EQ(test::invoke_command(states, "automations_claim_event", R"({"automationId":"a1",)" + claim + R"(,"now":11})").json,
            "null");
  EXPECT_EQ(test::invoke_error(states, "automations_claim_event",
                               R"({"automationId":"a1","claim":["k","github","e",5],"now":1})"),
            "invalid args `claim` for command `automations_claim_event`: invalid length 4, expected struct "
            "AutomationEventClaim with 5 elements");
  // Deleting an unknown id succeeds quietly.
  EXPECT_EQ(test::invoke_command(states, "automations_delete", R"({"id":"zz"})").json, "null");
  // The pending event run comes back once; a second window gets nothing.
  auto recovered = test::invoke_command(states, "automation_runs_recover", R"({"startedBefore":100,"now":200})");
  ASSERT_TRUE(recovered.ok);
  EXPECT_NE(recovered.json.find(R"("status":"pending","eventKey":"github:issue:o/r:1")"), std::string::npos);
  // The run is still pending and inside the window, but recovery has already handed it out and
  // must not start it twice.
  EXPECT_EQ(test::invoke_command(states, "automation_runs_recover", R"({"startedBefore":100,"now":200})").json, "[]");
}

class RecoveryTest : public ClaimsTest {
 protected:
  // Writes the row directly, so a test can set any creation time and status. rest is the raw tail
  // of the JSON object, without the closing brace. created_at goes into both the column and the
  // JSON, which must agree.
  void add_run(const std::string& id, const std::string& automation, int64_t created_at, const std::string& rest) {
    cli("INSERT INTO automation_runs VALUES ('" + id + "', '" + automation + "', " + std::to_string(created_at) +
        R"(, '{"id":")" + id + R"(","automationId":")" + automation + R"(","createdAt":)" +
        std::to_string(created_at) + R"(,"scheduledFor":1,)" + rest + "}')");
  }
  Result<std::vector<ClaimedAutomationRun>> recover(int64_t started_before, int64_t now) {
    return automations_store_recover_runs(&events_, *store_, started_before, now);
  }
  // Gives "status|error|completedAt". ifnull is needed because joining NULL with || in SQLite
  // makes the whole result NULL; a run still pending reads "pending||".
  std::string run_row(const std::string& id) {
    return cli("SELECT json_extract(run_json, '$.status') || '|' || ifnull(json_extract(run_json, '$.error'), '') "
               "|| '|' || ifnull(json_extract(run_json, '$.completedAt'), '') FROM automation_runs WHERE id = '" +
               id + "'");
  }
};

TEST_F(RecoveryTest, ClosesWhatCannotGoOnAndHandsBackTheRest) {
  AutomationUpsert off = upsert("a2");
  off.enabled = false;
  saved(upsert("a1"));
  saved(off);
  add_run("r1", "a1", 100, R"("trigger":"scheduled","status":"running","sessionId":"s1")");
  // An event run depends on the prompt stored with it. A blank one cannot be started again, so
  // this run must fail and not be handed back.
  add_run("r2", "a1", 200, R"("trigger":"event","status":"pending","prompt":"  ","eventKey":"k")");
  add_run("r3", "a1", 300, R"("trigger":"event","status":"running","prompt":"go")");
  // Manual, pending and without a prompt, on a disabled automation. It is still handed back, as
  // neither point rules out a manual run.
  add_run("r4", "a2", 300, R"("trigger":"manual","status":"pending")");
  add_run("r5", "a1", 250, R"("trigger":"event","status":"pending","prompt":"go")");
  add_run("r6", "a1", 400, R"("trigger":"scheduled","status":"succeeded")");
  add_run("r7", "a1", 500, R"("trigger":"scheduled","status":"running")");
  add_run("r8", "a1", 150, "torn");
  // Leaves a row that does not parse. Recovery has to pass over it, unchanged, without failing the
  // others.
  cli("UPDATE automation_runs SET run_json = 'torn' WHERE id = 'r8'");

  // The window ends at 400, so r7 at 500 is outside it. r6 lies within but has already ended.
  auto back = recover(400, 9000);
  ASSERT_TRUE(back.ok()) << back.error();
  ASSERT_EQ(back->size(), 2u);
  // Oldest first by creation time: r5 at 250 comes before r4 at 300, although its id sorts later.
  EXPECT_EQ(back->at(0).run.id, "r5");
  EXPECT_EQ(back->at(1).run.id, "r4");
  EXPECT_FALSE(back->at(1).automation.enabled);
  EXPECT_EQ(run_row("r1"), "cancelled|Interrupted when Orvex last stopped.|9000\n");
  EXPECT_EQ(run_row("r2"), "failed|The Inbox event prompt was not available after restart.|9000\n");
  EXPECT_EQ(run_row("r3"), "cancelled|Interrupted when Orvex last stopped.|9000\n");
  EXPECT_EQ(run_row("r5"), "pending||\n");
  EXPECT_EQ(run_row("r7"), "running||\n");
  EXPECT_EQ(cli("SELECT run_json FROM automation_runs WHERE id = 'r8'"), "torn\n");
  // Runs are applied by creation time. r3 at 300 is the last one closed and sets the time and
  // status; it has no session, so s1 from r1 stays.
  EXPECT_EQ(cli("SELECT json_extract(definition_json, '$.lastRunAt') || json_extract(definition_json, "
                "'$.lastRunStatus') || json_extract(definition_json, '$.lastSessionId') FROM automations "
                "WHERE id = 'a1'"),
            "300cancelleds1\n");
  // Two saves and one event for the whole recovery, however many runs it closed.
  EXPECT_EQ(changes(), 3u);

  // Once per opening: a later call, a later window, closes and returns nothing.
  auto again = recover(10'000, 9001);
  ASSERT_TRUE(again.ok());
  EXPECT_TRUE(again->empty());
  // The second window reaches 10,000 and would include r7 at 500, so its unchanged state shows
  // that the call did no work.
  EXPECT_EQ(run_row("r7"), "running||\n");
  EXPECT_EQ(changes(), 3u);
}

TEST_F(RecoveryTest, NothingOpenAndTheStartOfThisRun) {
  saved(upsert("a1"));
  add_run("r1", "a1", 100, R"("trigger":"scheduled","status":"succeeded")");
  // A run this program run made lies after the store's opening and stays.
  const int64_t later = session_store::now_ms() + 60'000;
  add_run("r2", "a1", later, R"("trigger":"scheduled","status":"running")");
  // The window ends after r2, so it is the store's opening time, not startedBefore, that keeps r2
  // running.
  auto back = recover(later + 1, later + 2);
  ASSERT_TRUE(back.ok());
  EXPECT_TRUE(back->empty());
  EXPECT_EQ(run_row("r2"), "running||\n");
  // The save alone; a recovery that closes nothing sends no event.
  EXPECT_EQ(changes(), 1u);
}

TEST_F(RecoveryTest, LastRunFieldsOfANewerRunStay) {
  saved(upsert("a1"));
  // The automation already records a run at 900, newer than the two interrupted runs at 100 added
  // next.
  cli(R"(UPDATE automations SET definition_json = json_set(definition_json, '$.lastRunAt', 900, '$.lastRunStatus', 'succeeded'))");
  add_run("r1", "a1", 100, R"("trigger":"scheduled","status":"running")");
  add_run("r2", "a1", 100, R"("trigger":"manual","status":"running")");
  // The bound is inclusive: runs created at exactly 100 are closed by a window that ends at 100.
  ASSERT_TRUE(recover(100, 5000).ok());
  EXPECT_EQ(run_row("r1"), "cancelled|Interrupted when Orvex last stopped.|5000\n");
  EXPECT_EQ(run_row("r2"), "cancelled|Interrupted when Orvex last stopped.|5000\n");
  // Both runs were closed, yet 100 is older than 900, so they must not replace the newer last-run
  // time.
  EXPECT_EQ(cli("SELECT json_extract(definition_json, '$.lastRunAt') FROM automations"), "900\n");
}

}  // namespace
}  // namespace orvex::automations::testing
