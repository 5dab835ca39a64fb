// The task store: tasks kept in `tasks` of orvex.db, their row reader, get,
// list, delete and the upsert with its validation, normalisation and focus
// history. Every successful write or delete tells the paired phones
// "tasks.changed" once the writer is released.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"
#include "common/sqlite.h"
#include "records/task_records.h"

namespace orvex::session_store {
class SessionStore;
}

namespace orvex::tasks {

using records::Subtask;
using records::TaskRecord;
using records::TaskStatus;
using records::TaskUpsert;

inline constexpr std::size_t kMaxSubtasks = 100;
inline constexpr std::size_t kSourceBlockIdMaxBytes = 512;
inline constexpr std::size_t kProjectPathMaxBytes = 4096;

// Ten bytes YYYY-MM-DD: four digits, a month 01-12 and a day 01-31 (not
// checked against the month's length).
bool is_iso_date(std::string_view text);

// Each entry trimmed; those that are dates kept, sorted by bytes, without
// repeats.
std::vector<std::string> normalize_focus_days(const std::vector<std::string>& days);

// True when the text holds a code point below 32 or from 127 to 159.
bool has_control_chars(std::string_view text);

// The tag rules of the stores (see notes/note_text.h).
std::vector<std::string> normalize_task_tags(const std::vector<std::string>& tags);

// The sixteen columns in table order, as every select of the store names them.
extern const char* const kTaskColumns;

// Reads one row of a select of the sixteen columns in table order. A status
// that is not one of the seven names fails the row ("Invalid task status: "
// inside the conversion error); JSON columns that do not read give empty lists.
Result<TaskRecord> tasks_read_row(const sqlite::Statement& row);

// Every task, most recently updated first, then by id. A row that does not
// read is passed over with a line on standard error naming its id.
Result<std::vector<TaskRecord>> tasks_query_all(sqlite::Connection& conn);

// The task of that id, or nothing.
Result<std::optional<TaskRecord>> tasks_find(sqlite::Connection& conn, std::string_view id);

// Checks the id ("Invalid task id"), then reads under the writer.
Result<std::optional<TaskRecord>> tasks_store_get(session_store::SessionStore& store, const std::string& id);

// Every task, read on the store's read connection (the writer without one).
Result<std::vector<TaskRecord>> tasks_store_list(session_store::SessionStore& store);

// Deletes the task. The id's image folder under `app_data_dir` goes too when
// a row was deleted and no task or note still holds the id; a failed folder
// removal is only logged. Unknown ids succeed and still signal the phones.
Status tasks_store_delete(const std::filesystem::path& app_data_dir, session_store::SessionStore& store,
                          const std::string& id);

// Validates, normalises and writes the task in one transaction, and gives the
// row as read back. On an existing task, optional keys the caller left out keep
// their stored values.
Result<TaskRecord> tasks_store_upsert(session_store::SessionStore& store, const TaskUpsert& upsert);

// The same write on a connection the caller holds as the writer; it sends no
// signal: the caller announces "tasks.changed" once the writer is released.
Result<TaskRecord> tasks_store_upsert_in(sqlite::Connection& conn, const TaskUpsert& upsert);

}  // namespace orvex::tasks
