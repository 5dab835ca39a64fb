/*
 * Keeps run rows and the automation's last-run fields in step. Starting a run by hand and updating
 * one follow the same path: under the writer and in one transaction, the run is written, the
 * automation saved and the history trimmed. The change event goes out after that transaction has
 * ended, so a failure emits nothing. Each run is stored as JSON, with its id, automation and
 * creation time also held in columns for lookup and ordering.
 */
#include "automations/automation_runs.h"

#include <array>
#include <iostream>

#include "automations/automations_store.h"
#include "common/text.h"
#include "common/uuid.h"
#include "json/codec.h"
#include "session_store/session_store.h"

namespace orvex::automations {

namespace {

constexpr std::array<std::string_view, 4> kFinished = {"succeeded", "failed", "cancelled", "skipped"};

}  // namespace

bool is_finished_run_status(std::string_view status) {
  for (std::string_view s : kFinished)
    if (s == status) return true;
  return false;
}

bool is_run_status(std::string_view status) {
  return status == "pending" || status == "running" || is_finished_run_status(status);
}

// The test trims but the result does not: "  x " comes back with its spaces, while "   " becomes
// nothing.
std::optional<std::string> optional_non_blank(const std::optional<std::string>& text) {
  if (!text || trim_unicode_space(*text).empty()) return std::nullopt;
  return text;
}

AutomationRun automation_run_new(std::string automation_id, std::string trigger, int64_t scheduled_for,
                                 int64_t created_at, std::string prompt) {
  AutomationRun run;
  run.id = new_uuid_v4();
  run.automation_id = std::move(automation_id);
  run.trigger = std::move(trigger);
  run.scheduled_for = scheduled_for;
  run.created_at = created_at;
  run.status = "pending";
  run.prompt = std::move(prompt);
  return run;
}

// Serves new and changed runs alike. On a conflict the JSON alone is replaced, so the `created_at`
// column, and with it the run's place in the history, stays as first written.
Status automation_run_insert(sqlite::Connection& conn, const AutomationRun& run) {
  const std::string text = TRY(json::to_json(run));
  return conn.execute(
      "INSERT INTO automation_runs (id, automation_id, created_at, run_json) VALUES (?1, ?2, ?3, ?4) "
      "ON CONFLICT(id) DO UPDATE SET run_json = excluded.run_json",
      run.id, run.automation_id, run.created_at, text);
}

Result<std::optional<std::string>> automation_run_load(sqlite::Connection& conn, std::string_view run_id) {
  auto stmt = TRY(conn.prepare("SELECT run_json FROM automation_runs WHERE id = ?1"));
  TRY_STATUS(stmt.bind(1, run_id));
  if (!TRY(stmt.step())) return std::optional<std::string>();
  return std::optional<std::string>(TRY(stmt.text(0)));
}

Status automation_runs_prune(sqlite::Connection& conn, std::string_view automation_id) {
  // Ids are gathered first and deleted after the inner block has ended, so no row is removed while
  // the SELECT is still stepping through the same table.
  std::vector<std::string> finished;
  {
    auto stmt = TRY(conn.prepare(
        "SELECT id, run_json FROM automation_runs WHERE automation_id = ?1 ORDER BY created_at DESC, id DESC"));
    TRY_STATUS(stmt.bind(1, automation_id));
    for (std::size_t row = 0; TRY(stmt.step()); ++row) {
      // Open runs take up places in the newest 100 as well. With 103 rows, those at positions 100,
      // 101 and 102 are examined; if 101 is "running", the other two go and 101 stays.
      if (row < kRunHistoryLimit) continue;
      auto run = json::from_json<AutomationRun>(TRY(stmt.text_view(1)));
      if (!run.ok()) {
        std::cerr << "Automation run " << stmt.raw_text(0) << " kept by the history trim: " << run.error()
                  << std::endl;
        continue;
      }
      if (is_finished_run_status(run->status)) finished.push_back(TRY(stmt.text(0)));
    }
  }
  for (const std::string& id : finished) TRY_STATUS(conn.execute("DELETE FROM automation_runs WHERE id = ?1", id));
  return ok_status();
}

void automation_record_last_run(Automation& automation, const AutomationRun& run) {
  // Equal times pass, which lets later updates of the run shown there through: starting or
  // claiming a run sets `last_run_at` to that run's creation time. With 2000 shown, a run created
  // at 1000 changes nothing and one created at 2000 is copied.
  if (automation.last_run_at && run.created_at < *automation.last_run_at) return;
  automation.last_run_at = run.created_at;
  automation.last_run_status = run.status;
  automation.last_run_error = run.error;
  // A run without a session leaves the automation's previous session in place.
  if (run.session_id) automation.last_session_id = run.session_id;
}

// Neither `enabled` nor `next_run_at` is touched, so a run by hand does not shift the schedule.
Result<AutomationRun> automations_store_run_now(framework::EventEmitter* events, session_store::SessionStore& store,
                                                const std::string& automation_id, int64_t now) {
  TRY_STATUS(session_store::check_store_id(automation_id, "automation"));
  auto run = TRY(store.with_writer([&](sqlite::Connection& conn) {
    return sqlite::in_transaction(conn, [&]() -> Result<AutomationRun> {
      Automation automation = TRY(automation_definition_require(conn, automation_id));
      AutomationRun run = automation_run_new(automation_id, "manual", now, now, automation.prompt);
      automation.last_run_at = now;
      automation.last_run_status = run.status;
      automation.last_run_error.reset();
      TRY_STATUS(automation_run_insert(conn, run));
      TRY_STATUS(automation_definition_save(conn, automation));
      TRY_STATUS(automation_runs_prune(conn, automation_id));
      return run;
    });
  }));
  emit_automations_changed(events);
  return run;
}

Result<AutomationRun> automations_store_update_run(framework::EventEmitter* events,
                                                   session_store::SessionStore& store, const std::string& run_id,
                                                   const std::string& status,
                                                   const std::optional<std::string>& session_id,
                                                   const std::optional<std::string>& error, int64_t now) {
  TRY_STATUS(session_store::check_store_id(run_id, "automation run"));
  if (session_id) TRY_STATUS(session_store::check_store_id(*session_id, "session"));
  if (!is_run_status(status)) return make_error("Invalid automation run status.");
  auto run = TRY(store.with_writer([&](sqlite::Connection& conn) {
    return sqlite::in_transaction(conn, [&]() -> Result<AutomationRun> {
      auto text = TRY(automation_run_load(conn, run_id));
      if (!text) return make_error(kRunNotFound);
      AutomationRun run = TRY(json::from_json<AutomationRun>(*text));
      run.status = status;
      // Reporting "running" again keeps the first start time, whereas each finished report sets
      // the completion time anew.
      if (status == "running" && !run.started_at) run.started_at = now;
      if (is_finished_run_status(status)) run.completed_at = now;
      // The two optional arguments differ: a missing session keeps the stored one, but a missing
      // or blank error clears the stored error.
      if (session_id) run.session_id = session_id;
      run.error = optional_non_blank(error);
      Automation automation = TRY(automation_definition_require(conn, run.automation_id));
      automation_record_last_run(automation, run);
      TRY_STATUS(automation_run_insert(conn, run));
      TRY_STATUS(automation_definition_save(conn, automation));
      // A run that was open beyond the newest 100 loses its protection once it finishes, so this
      // trim may delete the very run just updated; the caller still gets it back.
      TRY_STATUS(automation_runs_prune(conn, run.automation_id));
      return run;
    });
  }));
  emit_automations_changed(events);
  return run;
}

// The id must be column 0 and the JSON column 1. A failing step ends the read with an error, while
// unreadable JSON drops one run.
Result<std::vector<AutomationRun>> automation_runs_read(sqlite::Statement& stmt, std::string_view skipped) {
  std::vector<AutomationRun> runs;
  while (TRY(stmt.step())) {
    auto run = json::from_json<AutomationRun>(TRY(stmt.text_view(1)));
    if (run.ok()) {
      runs.push_back(std::move(run).value());
    } else {
      std::cerr << "Automation run " << stmt.raw_text(0) << " " << skipped << ": " << run.error() << std::endl;
    }
  }
  return runs;
}

Result<std::vector<AutomationRun>> automations_store_list_runs(session_store::SessionStore& store,
                                                               const std::string& automation_id) {
  TRY_STATUS(session_store::check_store_id(automation_id, "automation"));
  return store.with_writer([&](sqlite::Connection& conn) -> Result<std::vector<AutomationRun>> {
    // The limit applies before the JSON is read, so unreadable rows among the 100 make the list
    // shorter instead of letting older runs in.
    auto stmt = TRY(conn.prepare(
        "SELECT id, run_json FROM automation_runs WHERE automation_id = ?1 ORDER BY created_at DESC LIMIT 100"));
    TRY_STATUS(stmt.bind(1, automation_id));
    return automation_runs_read(stmt, "left out of the list");
  });
}

}  // namespace orvex::automations
