// The runs store: an automation's run history in `automation_runs`, the runs
// started by hand, the updates the front end reports while it carries a run
// out, and the run operations claims and recovery share. The shared
// operations work on a connection whose writer the caller holds, inside the
// caller's transaction.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"
#include "common/sqlite.h"
#include "records/automation_records.h"

namespace orvex::framework {
class EventEmitter;
}
namespace orvex::session_store {
class SessionStore;
}

namespace orvex::automations {

using records::Automation;
using records::AutomationRun;

inline constexpr std::size_t kRunHistoryLimit = 100;
inline constexpr const char* kRunNotFound = "Automation run not found.";

// "succeeded", "failed", "cancelled" or "skipped".
bool is_finished_run_status(std::string_view status);
// One of the six statuses ("pending" and "running" besides the four above).
bool is_run_status(std::string_view status);

// The text unchanged when it holds anything but white space, else nothing.
std::optional<std::string> optional_non_blank(const std::optional<std::string>& text);

// A new "pending" run with a fresh UUID, the prompt always present.
AutomationRun automation_run_new(std::string automation_id, std::string trigger, int64_t scheduled_for,
                                 int64_t created_at, std::string prompt);

// Steps through a statement whose columns are a run's id and its text and
// reads each run. A run whose text does not read is passed over with a line on
// standard error naming it and saying `skipped` (what became of it).
Result<std::vector<AutomationRun>> automation_runs_read(sqlite::Statement& stmt, std::string_view skipped);

// Writes the run row; a run whose id exists keeps its row and gets the new JSON.
Status automation_run_insert(sqlite::Connection& conn, const AutomationRun& run);

// The stored text of the run, or nothing when no row has its id.
Result<std::optional<std::string>> automation_run_load(sqlite::Connection& conn, std::string_view run_id);

// Deletes the finished runs beyond the automation's 100 newest; open runs
// stay. A run beyond them whose text does not read stays, with a line on
// standard error naming it.
Status automation_runs_prune(sqlite::Connection& conn, std::string_view automation_id);

// Copies the run's outcome into the automation's last-run fields unless the
// automation already shows a later run.
void automation_record_last_run(Automation& automation, const AutomationRun& run);

// Starts a "manual" run of the automation, enabled or not.
Result<AutomationRun> automations_store_run_now(framework::EventEmitter* events, session_store::SessionStore& store,
                                                const std::string& automation_id, int64_t now);

// Records a run's new status (and its session and error) with the times the
// status implies, and copies the outcome into its automation.
Result<AutomationRun> automations_store_update_run(framework::EventEmitter* events,
                                                   session_store::SessionStore& store, const std::string& run_id,
                                                   const std::string& status,
                                                   const std::optional<std::string>& session_id,
                                                   const std::optional<std::string>& error, int64_t now);

// The automation's 100 newest runs, newest first. A run whose text does not
// read is left out with a line on standard error naming it.
Result<std::vector<AutomationRun>> automations_store_list_runs(session_store::SessionStore& store,
                                                               const std::string& automation_id);

}  // namespace orvex::automations
