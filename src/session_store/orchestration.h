// Orchestration runs kept beside the sessions: each lead's run state, its
// sidebar summary, and which conversation works for which lead. Every
// operation works on a connection the caller holds (the writer).
#pragma once

#include <optional>
#include <string>

#include "common/result.h"
#include "common/sqlite.h"
#include "session_store/session_records.h"

namespace orvex::session_store {

// Creates the three tables; on the open that creates `orchestration_sidebar`
// also derives summaries and links from the runs and transcripts already stored.
Status orchestration_create_schema(sqlite::Connection& conn);

// Stores a lead's run state with its summary and worker links, in one transaction.
Status orchestration_run_set_state(sqlite::Connection& conn, const std::string& lead_id, const Json& state);

// Rewrites the lead's summary from the state's tasks and links their workers.
Status orchestration_refresh_sidebar(sqlite::Connection& conn, const std::string& lead_id, const Json& state);

// Links a worker to a lead unless it already has one (or an id is unusable).
Status orchestration_register_worker(sqlite::Connection& conn, const std::string& worker_id,
                                     const std::string& lead_id);

// Links the session to the lead named by the first user block that names one.
Status orchestration_register_block_workers(sqlite::Connection& conn, const std::string& session_id,
                                            const Json& blocks);

Result<std::optional<std::string>> orchestration_lead_of_worker(sqlite::Connection& conn,
                                                                const std::string& session_id);
Result<std::optional<Json>> orchestration_sidebar_summary(sqlite::Connection& conn, const std::string& lead_id);
// The stored state text; nothing when the lead has no run.
Result<std::optional<std::string>> orchestration_run_state(sqlite::Connection& conn, const std::string& lead_id);

// The summary a run state gives: its status and one entry per task with a
// text `sessionId`.
Json orchestration_summary_of(const Json& state);

}  // namespace orvex::session_store
