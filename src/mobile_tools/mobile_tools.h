// The phone's own tools on the desktop's tasks and notes: lists and reads,
// task creation and updates, note saves guarded against lost updates, and
// link previews. Requests arrive from the phone request router; the edits
// the phone queued while offline reuse the same builders (phone_edits.h).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"
#include "json/value.h"
#include "records/note_records.h"
#include "records/task_records.h"

namespace orvex::framework {
class EventEmitter;
class StateRegistry;
}  // namespace orvex::framework
namespace orvex::sqlite {
class Connection;
}
namespace orvex::session_store {
class SessionStore;
}

namespace orvex::mobile_tools {

// True exactly for "tasks.list", "tasks.read", "tasks.create",
// "tasks.update", "notes.list", "notes.read", "notes.save" and "link.preview".
bool mobile_tools_handles_method(std::string_view method);

// Answers one of those methods from the store; any other method answers
// "Unsupported mobile operation". Blocking (store and network).
Result<json::Value> mobile_tools_run(session_store::SessionStore& store, std::string_view method,
                                     const json::Value& params);

// A title made from a body: the first line that holds words once code
// fences, "---" rules, heading marks and bold, underline and code marks are
// set aside, cut to 200 characters; "Untitled" when none does.
std::string note_title_from_body(std::string_view body);

// The phone's "tags": nothing unless an array; its strings in order under
// the stores' tag rules (other elements skipped).
std::optional<std::vector<std::string>> mobile_tools_read_tags(const json::Value& params);

// The phone's "subtasks": nothing when absent or null, the list when an
// array of subtasks (empty clears), "Invalid subtasks" otherwise.
Result<std::optional<std::vector<records::Subtask>>> mobile_tools_read_subtasks(const json::Value& params);

// The task as the phone shows it (a stored "draft" or "deferred" reads
// "todo"; "deferred" reads archived); with its whole body when asked.
json::Value mobile_task_value(const records::TaskRecord& task, bool with_body);
json::Value mobile_note_summary_value(const records::NoteRecord& note);
json::Value mobile_note_value(const records::NoteRecord& note);

// The writes the phone asks for, on the connection the caller holds as the
// store's writer. None of them signals: the caller announces the change
// once the writer is released (`mobile_tools_notify_changed`).
Result<records::TaskRecord> mobile_tools_create_task(sqlite::Connection& conn, const std::string& id,
                                                     const json::Value& params);
Result<records::TaskRecord> mobile_tools_update_task(sqlite::Connection& conn, const records::TaskRecord& stored,
                                                     const json::Value& params);
Result<records::NoteRecord> mobile_tools_save_note(sqlite::Connection& conn, const json::Value& params,
                                                   const std::optional<records::NoteRecord>& current);

// Registers (replacing any earlier ones) the router's handlers of the eight
// methods and the phone item handlers of "tasks.create", "tasks.update" and
// "notes.save"; each call finds the store in `states`, and window events go
// to `events`.
void mobile_tools_install(framework::StateRegistry& states, framework::EventEmitter* events);

}  // namespace orvex::mobile_tools
