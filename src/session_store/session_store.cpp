/*
 * Opens the session database and checks the ids and JSON text that go with it. The open call finds
 * the data folder and hands over to open_at, which opens the writer, runs the schema pass on it
 * and only then opens the two readers, so a reader finds the file and its tables in place. Each of
 * the three connections goes through prepare_connection, because SQLite registers functions per
 * connection.
 */
#include "session_store/session_store.h"

#include <system_error>

#include "common/sqlite_like.h"
#include "framework/state.h"
#include "platform/app_paths.h"
#include "session_store/schema.h"

namespace orvex::session_store {

bool is_store_id(std::string_view id) {
  if (id.empty()) return false;
  for (char c : id) {
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
    // Bytes outside ASCII fall in none of the ranges, so an id with "é" in it is refused, as is
    // one with a dot, slash or space.
    if (!ok) return false;
  }
  return true;
}

Status check_store_id(std::string_view id, std::string_view kind) {
  if (is_store_id(id)) return ok_status();
  return make_error("Invalid " + std::string(kind) + " id");
}

std::optional<Json> parse_json_text(std::string_view text) {
  auto value = parse_json_value(text);
  if (!value.ok()) return std::nullopt;
  return std::move(value).value();
}

std::optional<Json> parse_json_column(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  return parse_json_text(*text);
}

// octet_length(X) for SQLite builds before 3.43: NULL for NULL, else the byte
// count of the text or blob (or of a number's text form).
static void octet_length_function(sqlite3_context* ctx, int, sqlite3_value** argv) {
  sqlite3_value* value = argv[0];
  switch (sqlite3_value_type(value)) {
    case SQLITE_NULL:
      sqlite3_result_null(ctx);
      return;
    case SQLITE_BLOB:
    case SQLITE_TEXT:
      sqlite3_result_int64(ctx, sqlite3_value_bytes(value));
      return;
    default:
      // Asking for the text converts the number in place, so the count below is that of its text
      // form: the integer 1234 gives 4.
      sqlite3_value_text(value);
      sqlite3_result_int64(ctx, sqlite3_value_bytes(value));
  }
}

Status prepare_connection(sqlite::Connection& conn) {
  TRY_STATUS(sqlite::register_like(conn));
  // SQLite numbers its versions as major * 1000000 + minor * 1000 + patch, so 3043000 is 3.43.0.
  // From there on the built-in function is left in place.
  if (sqlite3_libversion_number() >= 3043000) return ok_status();
  int rc = sqlite3_create_function_v2(conn.handle(), "octet_length", 1,
                                      SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS, nullptr,
                                      octet_length_function, nullptr, nullptr, nullptr);
  if (rc != SQLITE_OK) return make_error(conn.error_message());
  return ok_status();
}

SessionStore::SessionStore(std::filesystem::path path, sqlite::Connection writer, Slot search_reader, Slot reader)
    : path_(std::move(path)),
      writer_(kWriterLockedMessage, std::move(writer)),
      search_reader_(kReaderLockedMessage, std::move(search_reader)),
      reader_(kReaderLockedMessage, std::move(reader)) {}

Result<sqlite::Connection> SessionStore::open_reader(const std::filesystem::path& db_path) {
  auto conn = TRY(sqlite::Connection::open(db_path.string()));
  // Reads through a memory map (up to 1 GiB of the file): large transcripts
  // are copied out of the mapped pages instead of one read call per page.
  TRY_STATUS(conn.exec("PRAGMA query_only = ON; PRAGMA busy_timeout = 5000; PRAGMA mmap_size = 1073741824;"));
  TRY_STATUS(prepare_connection(conn));
  return conn;
}

Result<std::shared_ptr<SessionStore>> SessionStore::open_at(const std::filesystem::path& db_path) {
  std::error_code ec;
  // A bare file name has no parent folder to create. A folder that exists already is not an error.
  if (db_path.has_parent_path()) {
    std::filesystem::create_directories(db_path.parent_path(), ec);
    if (ec) return make_error(ec.message());
  }
  auto writer = TRY(sqlite::Connection::open(db_path.string()));
  // SQLite keeps foreign key checks per connection, so the writer must ask for them. WAL lets the
  // readers go on while a write commits.
  TRY_STATUS(writer.exec("PRAGMA foreign_keys = ON; PRAGMA journal_mode = WAL; PRAGMA synchronous = NORMAL;"));
  TRY_STATUS(prepare_connection(writer));
  TRY_STATUS(run_schema_pass(writer));
  auto search_reader = TRY(open_reader(db_path));
  auto reader = TRY(open_reader(db_path));
  return std::make_shared<SessionStore>(db_path, std::move(writer), Slot(std::move(search_reader)),
                                        Slot(std::move(reader)));
}

Status SessionStore::open(framework::StateRegistry& states) {
  auto folder = TRY(platform::app_data_folder());
  auto store = TRY(open_at(folder / kDatabaseFileName));
  states.manage<SessionStore>(std::move(store));
  return ok_status();
}

// Runs no SQL: the answer tells only whether the writer's lock could be taken, and the guard gives
// it up on return.
Status SessionStore::ping() {
  auto guard = lock_writer();
  if (!guard.ok()) return std::move(guard).take_error();
  return ok_status();
}

}  // namespace orvex::session_store
