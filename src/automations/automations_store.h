// The definitions store: reading a stored definition, the row operations every
// part of the automation store goes through, and the list, save and delete of
// the webview commands. Each successful write emits
// "orvex:automations-changed" once the writer is released.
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
using records::AutomationUpsert;

inline constexpr const char* kAutomationsChanged = "orvex:automations-changed";
inline constexpr const char* kAutomationNotFound = "Automation not found.";

// Emits "orvex:automations-changed" (payload null) when there is an emitter.
void emit_automations_changed(framework::EventEmitter* events);

// Reads one stored definition (the reader's messages carry the position). A
// definition without `triggers` (absent or null) gets its one legacy trigger;
// an empty list stays empty.
Result<Automation> automation_from_definition_json(std::string_view text);

// Writes the row from the record: the JSON text beside `enabled`,
// `next_run_at` and `updated_at`. The caller holds the writer.
Status automation_definition_save(sqlite::Connection& conn, const Automation& automation);

// The stored definition of that id, or nothing when no row has it.
Result<std::optional<Automation>> automation_definition_load(sqlite::Connection& conn, std::string_view id);
// The same, with "Automation not found." for no row.
Result<Automation> automation_definition_require(sqlite::Connection& conn, std::string_view id);

// Every definition, most recently saved first, then by id. A row that does
// not read is left out with a line on standard error naming its id.
Result<std::vector<Automation>> automations_store_list(session_store::SessionStore& store);

// Checks the definition, prepares its triggers, keeps the stored creation time
// and last-run fields, stamps the save's time and writes it; `now` is the
// save's clock.
Result<Automation> automations_store_upsert(framework::EventEmitter* events, session_store::SessionStore& store,
                                            const AutomationUpsert& upsert, int64_t now);

// Deletes the definition with its runs and claims; an unknown id is no error.
Status automations_store_delete(framework::EventEmitter* events, session_store::SessionStore& store,
                                const std::string& id);

}  // namespace orvex::automations
