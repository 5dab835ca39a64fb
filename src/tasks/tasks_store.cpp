/*
 * Reads, lists and deletes tasks, with the text checks and clean-up that go with them. Both
 * selects take their columns from kTaskColumns and hand the row to tasks_read_row, which addresses
 * cells by position, so the column list and the reader's indexes must change together. Single
 * lookups and deletes run under the store's writer, the full list under its reader. A delete
 * settles the row and the fate of the image folder first, and touches the folder and signals the
 * phones after the writer call has returned.
 */
#include "tasks/tasks_store.h"

#include <algorithm>
#include <iostream>

#include "common/text.h"
#include "json/codec.h"
#include "mobile_tools/mobile_tools_notify.h"
#include "notes/note_images.h"
#include "notes/note_text.h"
#include "session_store/session_store.h"

namespace orvex::tasks {

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }
// Checks nothing itself: the caller must know that both places exist and hold digits. "07" gives 0
// * 10 + 7 = 7.
int two_digits(std::string_view text, size_t at) { return (text[at] - '0') * 10 + (text[at + 1] - '0'); }

// Text that is not a JSON list of strings gives an empty list, so one damaged cell does not cost
// the whole task.
std::vector<std::string> string_list(std::string_view text) {
  auto list = json::from_json<std::vector<std::string>>(text);
  return list.ok() ? std::move(list).value() : std::vector<std::string>{};
}

}  // namespace

const char* const kTaskColumns =
    "id, title, body, status, tags_json, project_cwd, source_session_id, source_block_id, created_at, updated_at, "
    "completed_at, focus_date, focus_days_json, archived_at, sort_order, subtasks_json";

bool is_iso_date(std::string_view text) {
  // The length test comes first, as the fixed positions read below exist only in a text of ten
  // bytes.
  if (text.size() != 10 || text[4] != '-' || text[7] != '-') return false;
  for (size_t i : {0, 1, 2, 3, 5, 6, 8, 9})
    if (!is_digit(text[i])) return false;
  const int month = two_digits(text, 5);
  const int day = two_digits(text, 8);
  // "2024-02-31" passes, since the day is held only to 31, while "2024-13-01" fails on its month.
  return month >= 1 && month <= 12 && day >= 1 && day <= 31;
}

std::vector<std::string> normalize_focus_days(const std::vector<std::string>& days) {
  std::vector<std::string> kept;
  for (const std::string& day : days) {
    std::string_view trimmed = trim_unicode_space(day);
    if (is_iso_date(trimmed)) kept.emplace_back(trimmed);
  }
  // std::unique drops only neighbouring repeats, so the sort must come first. With fixed-width
  // dates, byte order is also date order: "2024-05-02", "2024-05-01", "2024-05-02" becomes
  // "2024-05-01", "2024-05-02".
  std::sort(kept.begin(), kept.end());
  kept.erase(std::unique(kept.begin(), kept.end()), kept.end());
  return kept;
}

// Tabs and line breaks count too, being 9, 10 and 13, so this does not suit text that may span
// lines.
bool has_control_chars(std::string_view text) {
  for (size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte < 32 || byte == 127) return true;
    // U+0080 to U+009F are C2 80 to C2 9F in UTF-8.
    if (byte == 0xC2 && i + 1 < text.size()) {
      const auto next = static_cast<unsigned char>(text[i + 1]);
      // C2 85 is U+0085 and is caught; C2 A0, the no-break space, lies past 9F and passes.
      if (next >= 0x80 && next <= 0x9F) return true;
    }
  }
  return false;
}

std::vector<std::string> normalize_task_tags(const std::vector<std::string>& tags) { return notes::normalize_tags(tags); }

Result<TaskRecord> tasks_read_row(const sqlite::Statement& row) {
  TaskRecord task;
  const std::string status = TRY(row.text(3));
  // The lookup fills task.status itself when the name is known; an unknown name fails the row and
  // is not replaced by a default.
  if (!json::Codec<TaskStatus>::lookup(status, task.status)) {
    return make_error(sqlite::conversion_error(SQLITE_TEXT, 3, "Invalid task status: " + status));
  }
  task.tags = string_list(TRY(row.text_view(4)));
  auto focus_days = row.text_view(12);
  // A cell that cannot be read as text is treated as "[]". Stored days go through the same
  // clean-up again, so the record holds sorted, distinct dates whatever the cell held.
  task.focus_days = normalize_focus_days(string_list(focus_days.ok() ? focus_days.value() : "[]"));
  auto subtasks = row.text_view(15);
  task.subtasks = records::read_saved_subtasks(subtasks.ok() ? subtasks.value() : "[]");
  task.id = TRY(row.text(0));
  task.title = TRY(row.text(1));
  task.body = TRY(row.text(2));
  task.project_cwd = TRY(row.optional_text(5));
  task.source_session_id = TRY(row.optional_text(6));
  task.source_block_id = TRY(row.optional_text(7));
  task.created_at = TRY(row.integer(8));
  task.updated_at = TRY(row.integer(9));
  task.completed_at = TRY(row.optional_integer(10));
  task.focus_date = TRY(row.optional_text(11));
  task.archived_at = TRY(row.optional_integer(13));
  task.sort_order = TRY(row.optional_real(14));
  return task;
}

Result<std::vector<TaskRecord>> tasks_query_all(sqlite::Connection& conn) {
  auto stmt = TRY(conn.prepare(std::string("SELECT ") + kTaskColumns + " FROM tasks ORDER BY updated_at DESC, id ASC"));
  std::vector<TaskRecord> tasks;
  // A failing step ends the whole list with an error; only a row that was fetched but does not
  // convert is passed over.
  while (TRY(stmt.step())) {
    auto task = tasks_read_row(stmt);
    if (task.ok()) {
      tasks.push_back(std::move(task).value());
    } else {
      std::cerr << "Task " << stmt.raw_text(0) << " left out of the list: " << task.error() << std::endl;
    }
  }
  return tasks;
}

Result<std::optional<TaskRecord>> tasks_find(sqlite::Connection& conn, std::string_view id) {
  auto stmt = TRY(conn.prepare(std::string("SELECT ") + kTaskColumns + " FROM tasks WHERE id = ?1"));
  TRY_STATUS(stmt.bind(1, id));
  if (!TRY(stmt.step())) return std::optional<TaskRecord>();
  // Unlike the list, a single lookup reports a row that does not convert as an error, so it is not
  // mistaken for a missing task.
  return std::optional<TaskRecord>(TRY(tasks_read_row(stmt)));
}

Result<std::optional<TaskRecord>> tasks_store_get(session_store::SessionStore& store, const std::string& id) {
  TRY_STATUS(session_store::check_store_id(id, "task"));
  return store.with_writer([&](sqlite::Connection& conn) { return tasks_find(conn, id); });
}

Result<std::vector<TaskRecord>> tasks_store_list(session_store::SessionStore& store) {
  return store.with_reader([](sqlite::Connection& conn) { return tasks_query_all(conn); });
}

Status tasks_store_delete(const std::filesystem::path& app_data_dir, session_store::SessionStore& store,
                          const std::string& id) {
  TRY_STATUS(session_store::check_store_id(id, "task"));
  // Whether the folder may go is decided under the writer: only when this
  // delete removed a row and no task or note still holds the id.
  const bool keep_folder = TRY(store.with_writer([&](sqlite::Connection& conn) -> Result<bool> {
    TRY_STATUS(conn.execute("DELETE FROM tasks WHERE id = ?1", id));
    // No row was removed, so the folder stays: the id may belong to something other than a task.
    if (conn.changes() == 0) return true;
    auto in_use = notes::asset_id_in_use(conn, id);
    // If the check itself fails, the folder is kept, since a leftover folder costs less than
    // images still in use.
    return in_use.ok() ? in_use.value() : true;
  }));
  // Reached only when the delete succeeded; an error above returns first, leaving the folder alone
  // and sending no signal.
  notes::remove_unused_asset_folder(app_data_dir, id, keep_folder);
  mobile_tools::mobile_tools_notify_changed("tasks");
  return ok_status();
}

}  // namespace orvex::tasks
