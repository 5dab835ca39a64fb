// Task records: the status shared with subtasks and the phone tools, the
// subtask, the task as the core returns it and the caller's upsert.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "json/record.h"

namespace orvex::records {

enum class TaskStatus { draft, todo, in_progress, blocked, review, completed, deferred };
ORVEX_JSON_ENUM(TaskStatus,
    {TaskStatus::draft, "draft"}, {TaskStatus::todo, "todo"}, {TaskStatus::in_progress, "in_progress"},
    {TaskStatus::blocked, "blocked"}, {TaskStatus::review, "review"}, {TaskStatus::completed, "completed"},
    {TaskStatus::deferred, "deferred"});

struct Subtask {
  std::string id;
  std::string title;
  TaskStatus status = TaskStatus::todo;
  friend bool operator==(const Subtask&, const Subtask&) = default;
};
ORVEX_JSON_RECORD(Subtask,
    json::field("id", &Subtask::id),
    json::field("title", &Subtask::title),
    json::field("status", &Subtask::status));

// The tasks store's saved subtask list (JSON text); a list that does not read
// gives no subtasks.
std::vector<Subtask> read_saved_subtasks(std::string_view text);

struct TaskRecord {
  std::string id;
  std::string title;
  std::string body;
  TaskStatus status = TaskStatus::todo;
  std::vector<std::string> tags;
  std::optional<std::string> project_cwd;
  std::optional<std::string> source_session_id;
  std::optional<std::string> source_block_id;
  std::int64_t created_at = 0;
  std::int64_t updated_at = 0;
  std::optional<std::int64_t> completed_at;
  std::optional<std::string> focus_date;
  std::vector<std::string> focus_days;
  std::optional<std::int64_t> archived_at;
  std::optional<double> sort_order;
  std::vector<Subtask> subtasks;
};
ORVEX_JSON_RECORD(TaskRecord,
    json::field("id", &TaskRecord::id),
    json::field("title", &TaskRecord::title),
    json::field("body", &TaskRecord::body),
    json::field("status", &TaskRecord::status),
    json::field("tags", &TaskRecord::tags),
    json::field("projectCwd", &TaskRecord::project_cwd, json::omit_absent),
    json::field("sourceSessionId", &TaskRecord::source_session_id, json::omit_absent),
    json::field("sourceBlockId", &TaskRecord::source_block_id, json::omit_absent),
    json::field("createdAt", &TaskRecord::created_at),
    json::field("updatedAt", &TaskRecord::updated_at),
    json::field("completedAt", &TaskRecord::completed_at, json::omit_absent),
    json::field("focusDate", &TaskRecord::focus_date, json::omit_absent),
    json::field("focusDays", &TaskRecord::focus_days),
    json::field("archivedAt", &TaskRecord::archived_at, json::omit_absent),
    json::field("sortOrder", &TaskRecord::sort_order, json::omit_absent),
    json::field("subtasks", &TaskRecord::subtasks));

struct TaskUpsert {
  std::string id;
  std::string title;
  std::string body;
  TaskStatus status = TaskStatus::todo;
  std::vector<std::string> tags;
  std::optional<std::string> project_cwd;
  std::optional<std::string> source_session_id;
  std::optional<std::string> source_block_id;
  std::optional<std::string> focus_date;
  std::vector<std::string> focus_days;
  std::optional<std::string> today;
  bool archived = false;
  std::optional<double> sort_order;
  // Absent is distinct from an empty list (a task with no subtasks).
  std::optional<std::vector<Subtask>> subtasks;
  // The keys the caller sent: an update keeps the stored value of an
  // optional key left out, and clears it for a key sent as null. A record
  // built in code counts as sending every key.
  json::SentKeys sent;
};
ORVEX_JSON_RECORD_WITH_SENT_KEYS(TaskUpsert, &TaskUpsert::sent,
    json::field("id", &TaskUpsert::id),
    json::field("title", &TaskUpsert::title),
    json::field("body", &TaskUpsert::body),
    json::field("status", &TaskUpsert::status),
    json::field("tags", &TaskUpsert::tags, json::defaulted),
    json::field("projectCwd", &TaskUpsert::project_cwd, json::defaulted),
    json::field("sourceSessionId", &TaskUpsert::source_session_id, json::defaulted),
    json::field("sourceBlockId", &TaskUpsert::source_block_id, json::defaulted),
    json::field("focusDate", &TaskUpsert::focus_date, json::defaulted),
    json::field("focusDays", &TaskUpsert::focus_days, json::defaulted),
    json::field("today", &TaskUpsert::today, json::defaulted),
    json::field("archived", &TaskUpsert::archived, json::defaulted),
    json::field("sortOrder", &TaskUpsert::sort_order, json::defaulted),
    json::field("subtasks", &TaskUpsert::subtasks, json::defaulted));

}  // namespace orvex::records
