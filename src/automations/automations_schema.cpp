/*
 * Prepares the automation tables on a connection and backfills event claims from the runs already
 * stored. Creation and backfill are both repeatable, because existing tables and existing claims
 * are left alone. The backfill collects its rows in memory first and writes them afterwards, so
 * the read statement is closed before the claims table changes.
 */
#include "automations/automations_schema.h"

#include <string>
#include <tuple>
#include <vector>

#include "json/codec.h"
#include "records/automation_records.h"

namespace orvex::automations {

Status automations_create_schema(sqlite::Connection& conn) {
  TRY_STATUS(conn.exec(
      "CREATE TABLE IF NOT EXISTS automations ("
      "id TEXT PRIMARY KEY, "
      "definition_json TEXT NOT NULL, "
      "enabled INTEGER NOT NULL, "
      "next_run_at INTEGER NOT NULL, "
      "updated_at INTEGER NOT NULL);"
      "CREATE INDEX IF NOT EXISTS automations_due_idx ON automations(enabled, next_run_at);"
      "CREATE TABLE IF NOT EXISTS automation_runs ("
      "id TEXT PRIMARY KEY, "
      "automation_id TEXT NOT NULL REFERENCES automations(id) ON DELETE CASCADE, "
      "created_at INTEGER NOT NULL, "
      "run_json TEXT NOT NULL);"
      "CREATE INDEX IF NOT EXISTS automation_runs_history_idx ON automation_runs(automation_id, created_at DESC);"
      "CREATE TABLE IF NOT EXISTS automation_event_claims ("
      "automation_id TEXT NOT NULL REFERENCES automations(id) ON DELETE CASCADE, "
      "event_key TEXT NOT NULL, "
      "created_at INTEGER NOT NULL, "
      "PRIMARY KEY (automation_id, event_key));"));

  // The claims that stored runs imply, read whole before any is inserted.
  std::vector<std::tuple<std::string, std::string, int64_t>> claims;
  {
    // The inner block ends the statement's life before the inserts begin.
    auto runs = TRY(conn.prepare("SELECT automation_id, created_at, run_json FROM automation_runs"));
    while (TRY(runs.step())) {
      std::string automation_id = TRY(runs.text(0));
      int64_t created_at = TRY(runs.integer(1));
      auto run = json::from_json<records::AutomationRun>(TRY(runs.text_view(2)));
      // A run without an event key has no claim to give.
      if (!run.ok() || !run->event_key) continue;
      claims.emplace_back(std::move(automation_id), *run->event_key, created_at);
    }
  }
  for (const auto& [automation_id, event_key, created_at] : claims) {
    // The primary key is the pair of automation and event key, so two runs of one automation with
    // the same key leave a single claim. OR IGNORE covers such duplicates but not a foreign key
    // violation, which SQLite still reports as an error.
    TRY_STATUS(conn.execute(
        "INSERT OR IGNORE INTO automation_event_claims (automation_id, event_key, created_at) VALUES (?1, ?2, ?3)",
        automation_id, event_key, created_at));
  }
  return ok_status();
}

}  // namespace orvex::automations
