// The task upsert: validation before any lock, normalisation, the focus
// history and the one insert-or-update statement.
#include <algorithm>
#include <cmath>

#include "common/text.h"
#include "json/codec.h"
#include "mobile_tools/mobile_tools_notify.h"
#include "notes/note_text.h"
#include "session_store/session_store.h"
#include "tasks/tasks_store.h"

namespace orvex::tasks {

namespace {

using session_store::check_store_id;

bool is_active(TaskStatus status) {
  return status == TaskStatus::in_progress || status == TaskStatus::blocked || status == TaskStatus::review ||
         status == TaskStatus::completed;
}

// The trimmed text, or nothing when it is missing or blank.
std::optional<std::string> trimmed(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  std::string_view t = trim_unicode_space(*text);
  if (t.empty()) return std::nullopt;
  return std::string(t);
}

// Checks the values as sent and changes nothing; normalisation happens later. Most optional texts
// are trimmed first, so a blank one passes as missing.
Status validate(const TaskUpsert& u) {
  TRY_STATUS(check_store_id(u.id, "task"));
  if (u.body.size() > notes::kBodyMaxBytes) return make_error("Task is too large");
  if (auto session = trimmed(u.source_session_id)) TRY_STATUS(check_store_id(*session, "session"));
  if (auto date = trimmed(u.focus_date); date && !is_iso_date(*date)) return make_error("Invalid task focus date");
  if (auto today = trimmed(u.today); today && !is_iso_date(*today)) return make_error("Invalid task today");
  for (const std::string& day : u.focus_days)
    if (!is_iso_date(trim_unicode_space(day))) return make_error("Invalid task focus history");
  // NaN and infinities are refused because they give no usable order.
  if (u.sort_order && !std::isfinite(*u.sort_order)) return make_error("Invalid task order");
  if (auto block = trimmed(u.source_block_id);
      block && (block->size() > kSourceBlockIdMaxBytes || has_control_chars(*block))) {
    return make_error("Invalid task source block id");
  }
  if (u.subtasks) {
    // Counts the list as sent, so entries that normalize_subtasks would drop still count towards
    // the limit.
    if (u.subtasks->size() > kMaxSubtasks) return make_error("A task can have at most 100 subtasks");
    for (const Subtask& subtask : *u.subtasks) TRY_STATUS(check_store_id(subtask.id, "subtask"));
  }
  // Unlike the other optional texts, a project path that is present but blank is an error, not a
  // way to clear the field.
  if (u.project_cwd) {
    std::string_view path = trim_unicode_space(*u.project_cwd);
    if (path.empty() || path.size() > kProjectPathMaxBytes || has_control_chars(path)) {
      return make_error("Invalid task project path");
    }
  }
  return ok_status();
}

std::vector<Subtask> normalize_subtasks(const std::vector<Subtask>& given) {
  std::vector<Subtask> kept;
  for (const Subtask& subtask : given) {
    std::string title = notes::normalize_title(subtask.title, "");
    // An untitled entry is dropped before the id check, so it does not claim its id: a blank "a"
    // followed by a titled "a" keeps the second. Among titled entries with the same id the first
    // wins.
    if (title.empty()) continue;
    if (std::any_of(kept.begin(), kept.end(), [&](const Subtask& k) { return k.id == subtask.id; })) continue;
    TaskStatus status = subtask.status == TaskStatus::draft || subtask.status == TaskStatus::deferred
                            ? TaskStatus::todo
                            : subtask.status;
    kept.push_back(Subtask{subtask.id, std::move(title), status});
  }
  return kept;
}

void add_day(std::vector<std::string>& days, const std::string& day) {
  if (std::find(days.begin(), days.end(), day) != days.end()) return;
  days.push_back(day);
  // Plain text order is also calendar order for ISO days, which the comparisons in
  // apply_focus_rule rely on too.
  std::sort(days.begin(), days.end());
}

// The local calendar day of a time in milliseconds, as SQLite's 'localtime'
// gives it; nothing when the query fails.
std::optional<std::string> local_day(sqlite::Connection& conn, std::int64_t ms) {
  // The integer division turns milliseconds into the whole seconds that 'unixepoch' expects.
  auto stmt = conn.prepare("SELECT date(?1 / 1000, 'unixepoch', 'localtime')");
  if (!stmt.ok() || !stmt->bind(1, ms).ok()) return std::nullopt;
  auto row = stmt->step();
  if (!row.ok() || !row.value()) return std::nullopt;
  auto day = stmt->optional_text(0);
  return day.ok() ? day.value() : std::nullopt;
}

// Adds at most one day to the history of an existing task that `today` is given for.
void apply_focus_rule(sqlite::Connection& conn, const TaskRecord& stored, TaskStatus new_status,
                      const std::optional<std::string>& new_focus, const std::string& today,
                      std::vector<std::string>& days) {
  // Either side is enough, so a task that becomes active, or stops being active, in this very
  // upsert still counts.
  const bool active = is_active(stored.status) || is_active(new_status);
  const std::optional<std::string>& previous = stored.focus_date;
  if (!previous) {
    if (!new_focus || !active) return;
    // On its first focus date a task gets its creation day in the history, provided that day lies
    // before today.
    if (auto created = local_day(conn, stored.created_at); created && *created < today) add_day(days, *created);
    return;
  }
  if (new_focus == previous || !active) return;
  // A focus day that has passed is recorded whether the date is moved or cleared. A focus on today
  // is recorded when it moves to another day, but not when it is cleared, and a future one leaves
  // no trace.
  if (*previous < today) add_day(days, *previous);
  else if (*previous == today && new_focus) add_day(days, today);
}

// ?9 is the current time and ?12 the archived flag. On conflict created_at stays as it was, and
// updated_at moves only if a compared column changed; sort_order is not compared, so reordering
// alone leaves it. IS NOT compares NULLs as values, where <> would give NULL. "(archived_at IS
// NULL) = ?12" is true when the flag flips: an unarchived row gives 1, which equals a flag of 1.
// completed_at and archived_at keep their first time while the state lasts and become NULL when it
// ends.
constexpr const char* kUpsertSql =
    "INSERT INTO tasks (id, title, body, status, tags_json, project_cwd, source_session_id, source_block_id, "
    "created_at, updated_at, completed_at, focus_date, focus_days_json, archived_at, sort_order, subtasks_json) "
    "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?9, CASE WHEN ?4 = 'completed' THEN ?9 END, ?10, ?11, "
    "CASE WHEN ?12 THEN ?9 END, ?13, ?14) "
    "ON CONFLICT(id) DO UPDATE SET "
    "title = excluded.title, body = excluded.body, status = excluded.status, tags_json = excluded.tags_json, "
    "project_cwd = excluded.project_cwd, source_session_id = excluded.source_session_id, "
    "source_block_id = excluded.source_block_id, focus_date = excluded.focus_date, "
    "focus_days_json = excluded.focus_days_json, sort_order = excluded.sort_order, "
    "subtasks_json = excluded.subtasks_json, "
    "updated_at = CASE WHEN tasks.title IS NOT excluded.title OR tasks.body IS NOT excluded.body "
    "OR tasks.status IS NOT excluded.status OR tasks.tags_json IS NOT excluded.tags_json "
    "OR tasks.project_cwd IS NOT excluded.project_cwd OR tasks.source_session_id IS NOT excluded.source_session_id "
    "OR tasks.source_block_id IS NOT excluded.source_block_id OR tasks.focus_date IS NOT excluded.focus_date "
    "OR tasks.focus_days_json IS NOT excluded.focus_days_json OR tasks.subtasks_json IS NOT excluded.subtasks_json "
    "OR (tasks.archived_at IS NULL) = ?12 THEN ?9 ELSE tasks.updated_at END, "
    "completed_at = CASE WHEN excluded.status = 'completed' AND tasks.status <> 'completed' THEN ?9 "
    "WHEN excluded.status = 'completed' THEN tasks.completed_at END, "
    "archived_at = CASE WHEN ?12 AND tasks.archived_at IS NULL THEN ?9 WHEN ?12 THEN tasks.archived_at END";

// The values one upsert writes.
struct TaskWrite {
  std::string title;
  std::string body;
  std::vector<std::string> tags;
  std::optional<std::string> project_cwd;
  std::optional<std::string> source_session_id;
  std::optional<std::string> source_block_id;
  std::optional<std::string> focus_date;
  // Only the wanted state; the statement turns it into a time, so archiving again does not move
  // the stored one.
  bool archived = false;
  std::optional<double> sort_order;
};

// The normalised values of the upsert; on an existing task an optional key
// the caller left out keeps the stored value.
TaskWrite normalized(const TaskUpsert& u, const std::optional<TaskRecord>& stored) {
  TaskWrite w;
  w.title = notes::normalize_title(u.title, "Untitled task");
  w.body = notes::normalize_line_breaks(u.body);
  // Tells a key that was left out from one sent empty: an omitted focusDate keeps the stored date,
  // a blank one clears it. On a new task nothing is kept. Title, body and status are not covered
  // and are overwritten on each upsert.
  auto keeps = [&](std::string_view key) { return stored.has_value() && !u.sent.has(key); };
  w.tags = keeps("tags") ? stored->tags : normalize_task_tags(u.tags);
  w.project_cwd = keeps("projectCwd") ? stored->project_cwd : trimmed(u.project_cwd);
  w.source_session_id = keeps("sourceSessionId") ? stored->source_session_id : trimmed(u.source_session_id);
  w.source_block_id = keeps("sourceBlockId") ? stored->source_block_id : trimmed(u.source_block_id);
  w.focus_date = keeps("focusDate") ? stored->focus_date : trimmed(u.focus_date);
  w.archived = keeps("archived") ? stored->archived_at.has_value() : u.archived;
  w.sort_order = keeps("sortOrder") ? stored->sort_order : u.sort_order;
  return w;
}

}  // namespace

Result<TaskRecord> tasks_store_upsert_in(sqlite::Connection& conn, const TaskUpsert& upsert) {
  // Bad input is refused here, before the transaction opens.
  TRY_STATUS(validate(upsert));
  const std::optional<std::string> today = trimmed(upsert.today);
  const std::optional<std::vector<Subtask>> subtasks =
      upsert.subtasks ? std::optional(normalize_subtasks(*upsert.subtasks)) : std::nullopt;

  return sqlite::in_transaction(conn, [&]() -> Result<TaskRecord> {
    // Read inside the transaction, so the values carried over and the row being updated belong to
    // the same state.
    const std::optional<TaskRecord> stored = TRY(tasks_find(conn, upsert.id));
    const TaskWrite w = normalized(upsert, stored);

    std::vector<std::string> days = normalize_focus_days(upsert.focus_days);
    if (stored) {
      // Stored days are merged into the given ones, so a caller with an incomplete list cannot
      // remove history.
      for (const std::string& day : stored->focus_days) add_day(days, day);
      if (today) apply_focus_rule(conn, *stored, upsert.status, w.focus_date, *today, days);
    }
    // A missing list keeps the stored subtasks, while an empty one clears them.
    const std::vector<Subtask>& list = subtasks ? *subtasks : stored ? stored->subtasks : std::vector<Subtask>{};

    const std::string days_json = TRY(json::to_json(days));
    const std::string subtasks_json = TRY(json::to_json(list));
    auto stmt = TRY(conn.prepare(kUpsertSql));
    // The values go by position, ?1 to ?14, so their order must follow kUpsertSql. The status is
    // bound by its enum name, which the SQL compares with 'completed'.
    TRY_STATUS(stmt.bind_all(upsert.id, w.title, w.body, std::string(json::enum_name(upsert.status)),
                             notes::tags_to_json(w.tags), w.project_cwd, w.source_session_id, w.source_block_id,
                             session_store::now_ms(), w.focus_date, days_json, w.archived ? 1 : 0, w.sort_order,
                             subtasks_json));
    TRY_STATUS(stmt.run());
    // Read back because the statement itself decides the times, so the values bound above do not
    // tell what the row now holds.
    std::optional<TaskRecord> written = TRY(tasks_find(conn, upsert.id));
    if (!written) return make_error(sqlite::kQueryReturnedNoRows);
    return std::move(*written);
  });
}

Result<TaskRecord> tasks_store_upsert(session_store::SessionStore& store, const TaskUpsert& upsert) {
  auto saved = store.with_writer([&](sqlite::Connection& conn) { return tasks_store_upsert_in(conn, upsert); });
  // Sent after with_writer has returned and only on success, so a failed upsert announces no
  // change.
  if (saved.ok()) mobile_tools::mobile_tools_notify_changed("tasks");
  return saved;
}

}  // namespace orvex::tasks
