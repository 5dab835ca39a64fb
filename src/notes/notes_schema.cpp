/*
 * Creates the notes table and its index, then adds whichever listed columns an existing table
 * lacks. Running it again on a complete table changes nothing.
 */
#include "notes/notes_schema.h"

namespace orvex::notes {

namespace {

Result<bool> has_column(sqlite::Connection& conn, const char* column) {
  auto stmt = TRY(conn.prepare("SELECT COUNT(*) FROM pragma_table_info('notes') WHERE name = ?1"));
  TRY_STATUS(stmt.bind(1, column));
  TRY(stmt.step());
  return stmt.raw_integer(0) > 0;
}

Status create_or_upgrade(sqlite::Connection& conn) {
  TRY_STATUS(conn.exec(
      "CREATE TABLE IF NOT EXISTS notes ("
      "id TEXT PRIMARY KEY, "
      "slug TEXT NOT NULL UNIQUE, "
      "title TEXT NOT NULL, "
      "body TEXT NOT NULL DEFAULT '', "
      "tags_json TEXT NOT NULL DEFAULT '[]', "
      "source_session_id TEXT, "
      "source_cwd TEXT, "
      "slug_pending INTEGER NOT NULL DEFAULT 0, "
      "created_at INTEGER NOT NULL, "
      "updated_at INTEGER NOT NULL);"
      "CREATE INDEX IF NOT EXISTS notes_updated_idx ON notes(updated_at DESC, id);"));
  struct Added {
    const char* name;
    const char* declaration;
  };
  // SQLite adds a NOT NULL column only with a non-null default, which existing rows then show. The
  // last two columns are not in the CREATE statement, so a new table gets them here too.
  static constexpr Added kAdded[] = {
      {"tags_json", "TEXT NOT NULL DEFAULT '[]'"},
      {"slug_pending", "INTEGER NOT NULL DEFAULT 0"},
      {"content_kind", "TEXT NOT NULL DEFAULT 'note'"},
      {"artifact_kind", "TEXT"},
  };
  for (const auto& column : kAdded) {
    // ADD COLUMN fails on a column that exists, hence the test first.
    if (TRY(has_column(conn, column.name))) continue;
    TRY_STATUS(conn.exec(std::string("ALTER TABLE notes ADD COLUMN ") + column.name + " " + column.declaration));
  }
  return ok_status();
}

}  // namespace

Status notes_create_schema(sqlite::Connection& conn) {
  // One transaction covers the creation and all added columns.
  return sqlite::in_transaction(conn, [&]() -> Status { return create_or_upgrade(conn); });
}

}  // namespace orvex::notes
