/*
 * Brings the tasks table to the current layout in one pass that serves new and old databases
 * alike. CREATE does nothing when the table exists, so the columns are then read back and compared
 * with the upgrade list, and the missing ones are added. A fresh table already has them, so the
 * same loop adds nothing there. The layout is spelled twice, in the CREATE text and in the upgrade
 * list, and a new column must go into both.
 */
#include "tasks/tasks_schema.h"

#include <string>
#include <string_view>
#include <vector>

namespace orvex::tasks {

namespace {

// Shared by the CREATE text and the added status column, so new and upgraded tables accept the
// same names. A table that already has a status column keeps the check it was made with, as
// neither statement touches that column again.
constexpr const char* kStatusCheck =
    "CHECK (status IN ('draft', 'todo', 'in_progress', 'blocked', 'review', 'completed', 'deferred'))";

struct Column {
  const char* name;
  std::string declaration;  // as added to an older table
};

// Every column after `id`, in the table's order. An added title and the two
// times take defaults so that rows already stored receive a value.
const std::vector<Column>& upgrade_columns() {
  // SQLite refuses to add a NOT NULL column without a non-null default, so the defaults on title,
  // created_at and updated_at cannot be dropped to match the CREATE text.
  static const std::vector<Column> columns = {
      {"title", "TEXT NOT NULL DEFAULT 'Untitled task'"},
      {"body", "TEXT NOT NULL DEFAULT ''"},
      {"status", std::string("TEXT NOT NULL DEFAULT 'todo' ") + kStatusCheck},
      {"tags_json", "TEXT NOT NULL DEFAULT '[]'"},
      {"project_cwd", "TEXT"},
      {"source_session_id", "TEXT"},
      {"source_block_id", "TEXT"},
      {"created_at", "INTEGER NOT NULL DEFAULT 0"},
      {"updated_at", "INTEGER NOT NULL DEFAULT 0"},
      {"completed_at", "INTEGER"},
      {"focus_date", "TEXT"},
      {"focus_days_json", "TEXT NOT NULL DEFAULT '[]'"},
      {"archived_at", "INTEGER"},
      {"sort_order", "REAL"},
      {"subtasks_json", "TEXT NOT NULL DEFAULT '[]'"},
  };
  return columns;
}

// SQLite also ignores ASCII case in column names, so adding "title" to a table that has "Title"
// would fail as a duplicate.
bool ascii_iequal(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    // Only A to Z move: 'T' is 84 and becomes 116, 't'. Other bytes, those of UTF-8 sequences
    // included, must match exactly.
    auto fold = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    if (fold(a[i]) != fold(b[i])) return false;
  }
  return true;
}

bool has_name(const std::vector<std::string>& names, std::string_view name) {
  for (const auto& existing : names) {
    if (ascii_iequal(existing, name)) return true;
  }
  return false;
}

// The names of the table's columns, read whole before any is compared.
Result<std::vector<std::string>> column_names(sqlite::Connection& conn) {
  auto stmt = TRY(conn.prepare("SELECT name FROM pragma_table_info('tasks')"));
  std::vector<std::string> names;
  while (TRY(stmt.step())) names.push_back(TRY(stmt.text(0)));
  return names;
}

}  // namespace

Status tasks_create_schema(sqlite::Connection& conn) {
  return sqlite::in_transaction(conn, [&]() -> Status {
    TRY_STATUS(conn.exec(std::string("CREATE TABLE IF NOT EXISTS tasks ("
                                     "id TEXT PRIMARY KEY, "
                                     "title TEXT NOT NULL, "
                                     "body TEXT NOT NULL DEFAULT '', "
                                     "status TEXT NOT NULL DEFAULT 'todo' ") +
                         kStatusCheck +
                         ", "
                         "tags_json TEXT NOT NULL DEFAULT '[]', "
                         "project_cwd TEXT, "
                         "source_session_id TEXT, "
                         "source_block_id TEXT, "
                         "created_at INTEGER NOT NULL, "
                         "updated_at INTEGER NOT NULL, "
                         "completed_at INTEGER, "
                         "focus_date TEXT, "
                         "focus_days_json TEXT NOT NULL DEFAULT '[]', "
                         "archived_at INTEGER, "
                         "sort_order REAL, "
                         "subtasks_json TEXT NOT NULL DEFAULT '[]')"));
    const std::vector<std::string> names = TRY(column_names(conn));
    // The id is the primary key, and SQLite's ADD COLUMN cannot add one, so this column cannot be
    // supplied by the loop below.
    if (!has_name(names, "id")) {
      return make_error("Invalid column name: tasks.id (cannot upgrade an existing Tasks table without record IDs)");
    }
    for (const auto& column : upgrade_columns()) {
      if (has_name(names, column.name)) continue;
      TRY_STATUS(conn.exec(std::string("ALTER TABLE tasks ADD COLUMN ") + column.name + " " + column.declaration + ";"));
    }
    // The indexes come last because an older table may have gained project_cwd, status or
    // updated_at only in the loop above.
    return conn.exec(
        "CREATE INDEX IF NOT EXISTS tasks_project_updated_idx ON tasks(project_cwd, updated_at DESC, id ASC);"
        "CREATE INDEX IF NOT EXISTS tasks_status_updated_idx ON tasks(status, updated_at DESC, id ASC);");
  });
}

}  // namespace orvex::tasks
