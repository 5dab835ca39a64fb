/*
 * Keeps three tables in step: the full run state per lead, a reduced summary derived from it, and
 * the link from each worker session to its lead. Storing a state also refreshes the summary and
 * the links in the same transaction. Links come from two sources, the tasks of a run state and the
 * user blocks of a transcript, and both go through orchestration_register_worker, where the first
 * link stored for a worker stays. The read functions return nothing for a missing row and keep
 * errors separate.
 */
#include "session_store/orchestration.h"

#include <utility>
#include <vector>

#include "session_store/session_store.h"

namespace orvex::session_store {

namespace {

// Every row of a two-text-column query, read before anything is written.
Result<std::vector<std::pair<std::string, std::string>>> read_text_pairs(sqlite::Connection& conn, const char* sql) {
  // Collecting the rows first means the select is finished before the callers' loops write to the
  // database.
  std::vector<std::pair<std::string, std::string>> rows;
  auto stmt = TRY(conn.prepare(sql));
  while (TRY(stmt.step())) rows.emplace_back(TRY(stmt.text(0)), TRY(stmt.text(1)));
  return rows;
}

}  // namespace

Status orchestration_create_schema(sqlite::Connection& conn) {
  bool had_sidebar = false;
  {
    // This has to be asked before the CREATE statements below, after which the table exists in any
    // case and the one-time derivation would never run.
    auto stmt = TRY(conn.prepare("SELECT EXISTS(SELECT 1 FROM sqlite_master WHERE name = 'orchestration_sidebar')"));
    TRY(stmt.step());
    had_sidebar = stmt.raw_integer(0) != 0;
  }
  // Table creation and derivation share one transaction, so a failed derivation does not leave an
  // empty orchestration_sidebar behind that would make the next open skip it.
  return sqlite::in_transaction(conn, [&]() -> Status {
    TRY_STATUS(conn.exec(
        "CREATE TABLE IF NOT EXISTS orchestration_runs (lead_id TEXT PRIMARY KEY, state TEXT NOT NULL);"
        "CREATE TABLE IF NOT EXISTS orchestration_sidebar (lead_id TEXT PRIMARY KEY, summary TEXT NOT NULL);"
        "CREATE TABLE IF NOT EXISTS orchestration_workers (session_id TEXT PRIMARY KEY, lead_id TEXT NOT NULL);"));
    if (had_sidebar) return ok_status();

    auto runs = TRY(read_text_pairs(conn, "SELECT lead_id, state FROM orchestration_runs"));
    for (const auto& [lead_id, state_text] : runs) {
      auto state = parse_json_text(state_text);
      // A state that does not parse is passed over, so one bad row does not stop the database from
      // opening.
      if (!state) continue;
      TRY_STATUS(orchestration_refresh_sidebar(conn, lead_id, *state));
    }

    // Runs are handled before transcripts, so where both name a lead for the same worker, the
    // run's link is kept. The LIKE only narrows the candidates, since the word may also stand in
    // message text; the parsed blocks decide.
    auto sessions =
        TRY(read_text_pairs(conn, "SELECT id, blocks_json FROM sessions WHERE blocks_json LIKE '%orchestrationLeadId%'"));
    for (const auto& [id, blocks_text] : sessions) {
      auto blocks = parse_json_text(blocks_text);
      if (!blocks) continue;
      TRY_STATUS(orchestration_register_block_workers(conn, id, *blocks));
    }
    return ok_status();
  });
}

Status orchestration_run_set_state(sqlite::Connection& conn, const std::string& lead_id, const Json& state) {
  return sqlite::in_transaction(conn, [&]() -> Status {
    TRY_STATUS(conn.execute(
        "INSERT INTO orchestration_runs(lead_id, state) VALUES (?1, ?2) "
        "ON CONFLICT(lead_id) DO UPDATE SET state = excluded.state",
        lead_id, compact_json(state)));
    return orchestration_refresh_sidebar(conn, lead_id, state);
  });
}

// Copies five keys per task and drops the rest. With tasks
// [{"sessionId":"s1","title":"A"},{"title":"B"}] the result has one entry, for s1, whose absent
// harness, model and status are filled with an empty Json; the second task has no text sessionId
// and is left out.
Json orchestration_summary_of(const Json& state) {
  json::Array tasks;
  if (const Json* source = state.find("tasks"); source && source->is_array()) {
    for (const auto& task : source->as_array()) {
      const std::string* session = text_member(task, "sessionId");
      if (!session) continue;
      json::Object entry;
      for (const char* key : {"harness", "model", "sessionId", "status", "title"}) {
        const Json* value = task.find(key);
        entry.set(key, value ? *value : Json());
      }
      tasks.push_back(Json(std::move(entry)));
    }
  }
  const Json* status = state.find("status");
  return Json(json::Object{{"status", status ? *status : Json()}, {"tasks", Json(std::move(tasks))}});
}

Status orchestration_refresh_sidebar(sqlite::Connection& conn, const std::string& lead_id, const Json& state) {
  const Json* tasks = state.find("tasks");
  // Without a tasks array the earlier summary and links stay as they are. An empty array does go
  // on and writes a summary with no tasks.
  if (!tasks || !tasks->is_array()) return ok_status();
  for (const auto& task : tasks->as_array()) {
    if (const std::string* session = text_member(task, "sessionId")) {
      TRY_STATUS(orchestration_register_worker(conn, *session, lead_id));
    }
  }
  return conn.execute(
      "INSERT INTO orchestration_sidebar(lead_id, summary) VALUES (?1, ?2) "
      "ON CONFLICT(lead_id) DO UPDATE SET summary = excluded.summary",
      lead_id, compact_json(orchestration_summary_of(state)));
}

Status orchestration_register_worker(sqlite::Connection& conn, const std::string& worker_id,
                                     const std::string& lead_id) {
  // Unusable pairs return ok and not an error, because callers loop over many tasks or sessions
  // inside one transaction that an error would abort.
  if (worker_id == lead_id) return ok_status();
  if (!is_store_id(worker_id) || !is_store_id(lead_id)) return ok_status();
  // session_id is the primary key, so OR IGNORE leaves an existing link alone, even when this call
  // names another lead.
  return conn.execute("INSERT OR IGNORE INTO orchestration_workers(session_id, lead_id) VALUES (?1, ?2)", worker_id,
                      lead_id);
}

Status orchestration_register_block_workers(sqlite::Connection& conn, const std::string& session_id,
                                            const Json& blocks) {
  if (!blocks.is_array()) return ok_status();
  for (const auto& block : blocks.as_array()) {
    const std::string* role = text_member(block, "role");
    if (!role || *role != "user") continue;
    const std::string* lead = text_member(block, "orchestrationLeadId");
    if (!lead) continue;
    // The search ends at the first user block with a text lead id, even if the registration then
    // ignores that id; later blocks are not consulted.
    return orchestration_register_worker(conn, session_id, *lead);
  }
  return ok_status();
}

// Runs a query with one text parameter and returns the first column of its first row. No row is an
// empty optional, not an error.
static Result<std::optional<std::string>> select_text(sqlite::Connection& conn, const char* sql,
                                                      const std::string& key) {
  auto stmt = TRY(conn.prepare(sql));
  TRY_STATUS(stmt.bind(1, key));
  if (!TRY(stmt.step())) return std::optional<std::string>();
  return std::optional<std::string>(TRY(stmt.text(0)));
}

Result<std::optional<std::string>> orchestration_lead_of_worker(sqlite::Connection& conn,
                                                                const std::string& session_id) {
  return select_text(conn, "SELECT lead_id FROM orchestration_workers WHERE session_id = ?1", session_id);
}

Result<std::optional<Json>> orchestration_sidebar_summary(sqlite::Connection& conn, const std::string& lead_id) {
  auto text = TRY(select_text(conn, "SELECT summary FROM orchestration_sidebar WHERE lead_id = ?1", lead_id));
  if (!text) return std::optional<Json>();
  return parse_json_text(*text);
}

Result<std::optional<std::string>> orchestration_run_state(sqlite::Connection& conn, const std::string& lead_id) {
  return select_text(conn, "SELECT state FROM orchestration_runs WHERE lead_id = ?1", lead_id);
}

}  // namespace orvex::session_store
