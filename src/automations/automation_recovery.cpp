/*
 * Settles the runs that were still open when the program last stopped.
 * `automations_store_recover_runs` holds the writer while it tests the store's "recovered" flag,
 * runs `recover` in one transaction and sets the flag. Runs that cannot go on are rewritten as
 * finished; the others are returned with their row untouched, still "pending".
 */
#include "automations/automation_recovery.h"

#include <algorithm>
#include <iostream>
#include <string>

#include "automations/automation_runs.h"
#include "automations/automations_store.h"
#include "common/text.h"
#include "session_store/session_store.h"

namespace orvex::automations {

namespace {

// `closed_any` is kept apart from `pending` because closing runs changes the store even when there
// is nothing to hand back.
struct Recovered {
  std::vector<ClaimedAutomationRun> pending;
  bool closed_any = false;
};

Result<std::vector<AutomationRun>> read_runs(sqlite::Connection& conn, int64_t started_before) {
  auto stmt = TRY(conn.prepare(
      "SELECT id, run_json FROM automation_runs WHERE created_at <= ?1 ORDER BY created_at, id"));
  TRY_STATUS(stmt.bind(1, started_before));
  return automation_runs_read(stmt, "passed over by recovery");
}

Result<Recovered> recover(sqlite::Connection& conn, int64_t started_before, int64_t now) {
  Recovered out;
  std::vector<std::string> pruned;
  for (AutomationRun& run : TRY(read_runs(conn, started_before))) {
    if (run.status != "pending" && run.status != "running") continue;
    // Loaded afresh for each run, so a second run of the same automation sees the last-run fields
    // saved for the first. A definition that fails to load costs its own runs, not the whole
    // recovery.
    auto loaded = automation_definition_load(conn, run.automation_id);
    if (!loaded.ok()) {
      std::cerr << "Automation run " << run.id << " passed over by recovery: " << loaded.error() << std::endl;
      continue;
    }
    if (!loaded.value()) continue;
    Automation automation = std::move(*loaded.value());
    if (run.status == "running") {
      run.status = "cancelled";
      run.error = kInterruptedRunError;
    } else if (run.trigger == "event" && (!run.prompt || trim_unicode_space(*run.prompt).empty())) {
      run.status = "failed";
      run.error = kEventPromptLostError;
    } else {
      out.pending.push_back({std::move(automation), std::move(run)});
      continue;
    }
    run.completed_at = now;
    automation_record_last_run(automation, run);
    TRY_STATUS(automation_run_insert(conn, run));
    TRY_STATUS(automation_definition_save(conn, automation));
    pruned.push_back(run.automation_id);
    out.closed_any = true;
  }
  // Each automation is trimmed once, however many of its runs were closed.
  std::sort(pruned.begin(), pruned.end());
  pruned.erase(std::unique(pruned.begin(), pruned.end()), pruned.end());
  for (const std::string& id : pruned) TRY_STATUS(automation_runs_prune(conn, id));
  return out;
}

}  // namespace

Result<std::vector<ClaimedAutomationRun>> automations_store_recover_runs(framework::EventEmitter* events,
                                                                         session_store::SessionStore& store,
                                                                         int64_t started_before, int64_t now) {
  // Runs created after the store was opened belong to the present start. With `started_before`
  // 5000 and the store opened at 4000, the cutoff is 4000.
  const int64_t cutoff = std::min(started_before, store.opened_at_ms());
  auto recovered = TRY([&]() -> Result<Recovered> {
    auto writer = TRY(store.lock_writer());
    bool& done = store.automation_runs_recovered(writer);
    if (done) return Recovered();
    auto result = TRY(sqlite::in_transaction(*writer, [&] { return recover(*writer, cutoff, now); }));
    // Set after the transaction has succeeded, so a failed recovery can be tried again by the next
    // call.
    done = true;
    return result;
  }());
  if (recovered.closed_any || !recovered.pending.empty()) emit_automations_changed(events);
  return std::move(recovered.pending);
}

}  // namespace orvex::automations
