/*
 * Decides which caller gets to start a run for a scheduled occurrence or an inbox event. Both
 * claim functions check their arguments before they take the writer, then hand a body to
 * `claim_in_transaction`. In each body a conditional write picks the winner: an UPDATE that
 * matches the old next-run time, or an INSERT that ignores a key already present. `conn.changes()`
 * read straight after that write tells whether this caller won. A winner's run and automation are
 * then written by `record_claim` in the same transaction, so the claim and its run are stored
 * together or not at all.
 */
#include "automations/automation_claims.h"

#include <limits>

#include "automations/automation_runs.h"
#include "automations/automation_triggers.h"
#include "automations/automations_store.h"
#include "common/text.h"
#include "session_store/session_store.h"

namespace orvex::automations {

namespace {

constexpr std::size_t kMaxEventKeyBytes = 400;
constexpr std::size_t kMaxClaimPromptBytes = 1'010'000;

// On overflow the sign of `b` tells the direction: taking away a negative number can only overflow
// upwards, a positive one downwards. With `a` = 5 and `b` the smallest int64, the result is the
// largest int64.
int64_t saturating_sub(int64_t a, int64_t b) {
  int64_t out = 0;
  if (!__builtin_sub_overflow(a, b, &out)) return out;
  return b < 0 ? std::numeric_limits<int64_t>::max() : std::numeric_limits<int64_t>::min();
}

// A zero factor cannot overflow, so in the fallback both signs are known and equal signs mean the
// upper bound. A huge grace period thus becomes the largest int64 instead of wrapping to a
// negative one, which would make each occurrence look missed.
int64_t saturating_mul(int64_t a, int64_t b) {
  int64_t out = 0;
  if (!__builtin_mul_overflow(a, b, &out)) return out;
  return (a < 0) == (b < 0) ? std::numeric_limits<int64_t>::max() : std::numeric_limits<int64_t>::min();
}

bool is_event_key(std::string_view key) {
  if (key.empty() || key.size() > kMaxEventKeyBytes) return false;
  for (char c : key) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                    c == '.' || c == '/' || c == ':' || c == '_';
    if (!ok) return false;
  }
  return true;
}

// The prompt is trimmed only for the blank test; its size is measured with the surrounding white
// space included. The event text is not trimmed, because it is later compared byte for byte with
// the triggers.
Status check_claim(const AutomationEventClaim& claim) {
  if (!is_event_key(claim.event_key)) return make_error("Invalid automation event key.");
  if (!is_event_kind(claim.event_kind)) return make_error("Invalid automation trigger.");
  if (claim.event.empty() || claim.event.size() > kMaxTriggerEventBytes) {
    return make_error("Invalid automation trigger event.");
  }
  if (trim_unicode_space(claim.prompt).empty() || claim.prompt.size() > kMaxClaimPromptBytes) {
    return make_error("Invalid automation run prompt.");
  }
  return ok_status();
}

// Inserts the run, saves the automation and trims its history.
Status record_claim(sqlite::Connection& conn, const Automation& automation, const AutomationRun& run) {
  // The insert comes before the trim so that the new run counts among the newest runs the trim
  // keeps.
  TRY_STATUS(automation_run_insert(conn, run));
  TRY_STATUS(automation_definition_save(conn, automation));
  return automation_runs_prune(conn, automation.id);
}

using Claimed = std::optional<ClaimedAutomationRun>;

// Runs `body` in a transaction that commits only a claim that was won; a lost
// or refused one is rolled back.
template <class F>
Result<Claimed> claim_in_transaction(framework::EventEmitter* events, session_store::SessionStore& store, F&& body) {
  auto claimed = TRY(store.with_writer([&](sqlite::Connection& conn) -> Result<Claimed> {
    auto txn = TRY(sqlite::Transaction::begin(conn));
    Claimed claimed = TRY(body(conn));
    if (!claimed) {
      txn.rollback();
      return claimed;
    }
    TRY_STATUS(txn.commit());
    return claimed;
  }));
  // Reached after `with_writer` has returned, so listeners are told about a committed claim; a
  // lost claim announces nothing.
  if (claimed) emit_automations_changed(events);
  return claimed;
}

}  // namespace

AutomationRun automation_event_run_new(std::string automation_id, const AutomationEventClaim& claim,
                                       int64_t scheduled_for, int64_t now) {
  AutomationRun run = automation_run_new(std::move(automation_id), "event", scheduled_for, now, claim.prompt);
  run.event_key = claim.event_key;
  run.event_kind = claim.event_kind;
  run.event = claim.event;
  return run;
}

Result<Claimed> automations_store_claim_due(framework::EventEmitter* events, session_store::SessionStore& store,
                                            const std::string& automation_id, int64_t expected_next_run_at,
                                            int64_t next_run_at, int64_t now) {
  TRY_STATUS(session_store::check_store_id(automation_id, "automation"));
  // The strict advance is what makes a claim unrepeatable. If both times were 1000, the row would
  // still hold 1000 after the update and a second caller with the same arguments would win too.
  if (next_run_at <= expected_next_run_at) {
    return make_error("The following automation occurrence must advance the schedule.");
  }
  return claim_in_transaction(events, store, [&](sqlite::Connection& conn) -> Result<Claimed> {
    if (!automation_has_time_trigger(TRY(automation_definition_require(conn, automation_id)))) return Claimed();
    // Compare and set: with an expected time of 1000, a next time of 4600 and `now` 1200, the
    // first caller moves the row to 4600; the second still looks for 1000, matches no row and sees
    // 0 changes. A disabled automation or one not yet due matches no row either.
    TRY_STATUS(conn.execute(
        "UPDATE automations SET next_run_at = ?1 "
        "WHERE id = ?2 AND enabled = 1 AND next_run_at = ?3 AND next_run_at <= ?4",
        next_run_at, automation_id, expected_next_run_at, now));
    if (conn.changes() == 0) return Claimed();
    Automation automation = TRY(automation_definition_require(conn, automation_id));
    AutomationRun run = automation_run_new(automation_id, "scheduled", expected_next_run_at, now, automation.prompt);
    const int64_t lateness = saturating_sub(now, expected_next_run_at);
    // Times are in milliseconds, the grace period in minutes. A grace of 10 gives 600000: an
    // occurrence exactly 600000 late still runs, one 600001 late is skipped.
    const int64_t grace = saturating_mul(automation.missed_run_grace_minutes, 60'000);
    if (lateness > grace) {
      // A skipped occurrence is still a won claim: the schedule has moved on and the run is
      // returned, so callers must look at its status before carrying it out.
      run.status = "skipped";
      run.completed_at = now;
      run.error = kMissedRunError;
    }
    automation.next_run_at = next_run_at;
    automation.last_run_at = now;
    automation.last_run_status = run.status;
    automation.last_run_error = run.error;
    TRY_STATUS(record_claim(conn, automation, run));
    return Claimed(ClaimedAutomationRun{std::move(automation), std::move(run)});
  });
}

Result<Claimed> automations_store_claim_event(framework::EventEmitter* events, session_store::SessionStore& store,
                                              const std::string& automation_id, const AutomationEventClaim& claim,
                                              int64_t now) {
  TRY_STATUS(session_store::check_store_id(automation_id, "automation"));
  TRY_STATUS(check_claim(claim));
  const int64_t scheduled_for = claim.scheduled_for > 0 ? claim.scheduled_for : now;
  return claim_in_transaction(events, store, [&](sqlite::Connection& conn) -> Result<Claimed> {
    Automation automation = TRY(automation_definition_require(conn, automation_id));
    // Tested before the key is inserted, so an event refused here does not use up its key and can
    // be claimed once the automation is enabled or has a matching trigger.
    if (!automation.enabled || !automation_has_event_trigger(automation, claim.event_kind, claim.event)) {
      return Claimed();
    }
    // The key is written in the same transaction as the run. If a later step fails, the key is not
    // committed and the event can be claimed again.
    TRY_STATUS(conn.execute(
        "INSERT OR IGNORE INTO automation_event_claims (automation_id, event_key, created_at) VALUES (?1, ?2, ?3)",
        automation_id, claim.event_key, now));
    if (conn.changes() == 0) return Claimed();
    AutomationRun run = automation_event_run_new(automation_id, claim, scheduled_for, now);
    automation.last_run_at = now;
    automation.last_run_status = run.status;
    automation.last_run_error.reset();
    TRY_STATUS(record_claim(conn, automation, run));
    return Claimed(ClaimedAutomationRun{std::move(automation), std::move(run)});
  });
}

}  // namespace orvex::automations
