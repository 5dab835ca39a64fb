/*
 * Wraps SQLite handles in owning objects and turns result codes into error values. A Connection
 * prepares Statements, which are bound, stepped and then read column by column; a Transaction
 * issues its SQL through the Connection it points to. Error texts mostly come from the
 * connection's latest error, so they are fetched right after the failing call, before another call
 * can replace them. A Transaction's Connection must outlive it and stay at the same address.
 */
#include "common/sqlite.h"

#include <atomic>
#include <utility>

namespace orvex::sqlite {

std::string_view type_name(int sqlite_type) {
  switch (sqlite_type) {
    case SQLITE_NULL: return "Null";
    case SQLITE_INTEGER: return "Integer";
    case SQLITE_FLOAT: return "Real";
    case SQLITE_TEXT: return "Text";
    case SQLITE_BLOB: return "Blob";
    default: return "Unknown";
  }
}

std::string conversion_error(int sqlite_type, int index, std::string_view message) {
  std::string out = "Conversion error from type ";
  out += type_name(sqlite_type);
  out += " at index: ";
  out += std::to_string(index);
  out += ", ";
  out += message;
  return out;
}

// Walks the bytes one sequence at a time and stops at the first bad one. The length reported is
// the number of bytes accepted before the mismatch: E2 28 gives "1 bytes from index 0", while E2
// 82 at the end of the input is "incomplete" from index 0.
std::string utf8_error_text(std::string_view s) {
  size_t i = 0;
  const size_t n = s.size();
  auto byte = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
  while (i < n) {
    unsigned char c = byte(i);
    if (c < 0x80) {
      ++i;
      continue;
    }
    // Bytes 80 to C1 and F5 to FF cannot start a sequence; they get width 0 and are reported as
    // one invalid byte.
    size_t width = c >= 0xc2 && c <= 0xdf ? 2 : c >= 0xe0 && c <= 0xef ? 3 : c >= 0xf0 && c <= 0xf4 ? 4 : 0;
    auto invalid = [&](size_t len) {
      return "invalid utf-8 sequence of " + std::to_string(len) + " bytes from index " + std::to_string(i);
    };
    if (width == 0) return invalid(1);
    // The second byte's range depends on the first (no overlongs, no surrogates).
    unsigned char lo = 0x80, hi = 0xbf;
    if (c == 0xe0) lo = 0xa0;
    if (c == 0xed) hi = 0x9f;
    if (c == 0xf0) lo = 0x90;
    if (c == 0xf4) hi = 0x8f;
    for (size_t k = 1; k < width; ++k) {
      if (i + k >= n) return "incomplete utf-8 byte sequence from index " + std::to_string(i);
      unsigned char b = byte(i + k);
      // Only the second byte has the narrowed range; later ones take the full 80 to BF.
      bool ok = k == 1 ? (b >= lo && b <= hi) : (b >= 0x80 && b <= 0xbf);
      if (!ok) return invalid(k);
    }
    i += width;
  }
  return {};
}

// --- Statement -------------------------------------------------------------------

Statement::Statement(Statement&& other) noexcept
    : db_(std::exchange(other.db_, nullptr)), stmt_(std::exchange(other.stmt_, nullptr)) {}

// The statement held so far is finalized before the other's handles are taken over, and the source
// is left null so that its destructor does nothing.
Statement& Statement::operator=(Statement&& other) noexcept {
  if (this != &other) {
    if (stmt_) sqlite3_finalize(stmt_);
    db_ = std::exchange(other.db_, nullptr);
    stmt_ = std::exchange(other.stmt_, nullptr);
  }
  return *this;
}

Statement::~Statement() {
  if (stmt_) sqlite3_finalize(stmt_);
}

Error Statement::last_error() const { return make_error(sqlite3_errmsg(db_)); }

// Must directly follow the bind call, since for codes other than SQLITE_RANGE the text is read
// from the connection.
static Status bind_result(sqlite3* db, int rc) {
  if (rc == SQLITE_OK) return ok_status();
  if (rc == SQLITE_RANGE) return make_error("column index out of range");
  return make_error(sqlite3_errmsg(db));
}

// SQLITE_TRANSIENT makes SQLite copy the bytes, so the caller's text may go away at once. The
// explicit size keeps embedded NULs, and a view with a null data pointer binds NULL, not an empty
// text.
Status Statement::bind(int index, std::string_view text) {
  return bind_result(db_, sqlite3_bind_text64(stmt_, index, text.data(), text.size(),
                                              SQLITE_TRANSIENT, SQLITE_UTF8));
}

Status Statement::bind(int index, int64_t value) {
  return bind_result(db_, sqlite3_bind_int64(stmt_, index, value));
}

Status Statement::bind(int index, double value) {
  return bind_result(db_, sqlite3_bind_double(stmt_, index, value));
}

Status Statement::bind_null(int index) { return bind_result(db_, sqlite3_bind_null(stmt_, index)); }

Status Statement::bind(int index, const std::optional<std::string>& text) {
  return text ? bind(index, std::string_view(*text)) : bind_null(index);
}

Status Statement::bind(int index, const std::optional<int64_t>& value) {
  return value ? bind(index, *value) : bind_null(index);
}

Status Statement::bind(int index, const std::optional<double>& value) {
  return value ? bind(index, *value) : bind_null(index);
}

Result<bool> Statement::step() {
  int rc = sqlite3_step(stmt_);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  return last_error();
}

// Rows that do turn up are stepped over and dropped; the first failing step ends the loop with its
// error.
Status Statement::run() {
  while (true) {
    bool row = TRY(step());
    if (!row) return ok_status();
  }
}

// Makes the statement ready to step again with its bindings kept. sqlite3_reset repeats the error
// of a failed last step, so a failure here may come from that earlier step.
Status Statement::reset() {
  int rc = sqlite3_reset(stmt_);
  if (rc != SQLITE_OK) return last_error();
  return ok_status();
}

int Statement::column_count() const { return sqlite3_column_count(stmt_); }
int Statement::column_type(int index) const { return sqlite3_column_type(stmt_, index); }

std::string Statement::column_name(int index) const {
  const char* name = sqlite3_column_name(stmt_, index);
  return name ? name : "";
}

// The range is checked first because an index outside it has no type or name to report.
Error Statement::column_type_error(int index) const {
  if (index < 0 || index >= column_count()) {
    return make_error("Invalid column index: " + std::to_string(index));
  }
  std::string out = "Invalid column type ";
  out += type_name(column_type(index));
  out += " at index: " + std::to_string(index) + ", name: " + column_name(index);
  return make_error(std::move(out));
}

// The pointer is fetched before the size, as SQLite advises, so that the size belongs to the form
// just returned. An empty blob also has a null pointer and cannot be told apart from NULL here.
std::string_view Statement::raw_text(int index) const {
  const auto* data = static_cast<const char*>(sqlite3_column_blob(stmt_, index));
  int size = sqlite3_column_bytes(stmt_, index);
  if (!data) return {};
  return {data, static_cast<size_t>(size)};
}

int64_t Statement::raw_integer(int index) const { return sqlite3_column_int64(stmt_, index); }

// The storage class is checked before sqlite3_column_text, which would otherwise convert a number
// to text and hide the mismatch. The size comes from SQLite, so text after an embedded NUL is kept
// and checked as well.
Result<std::string_view> Statement::text_view(int index) const {
  if (index < 0 || index >= column_count() || column_type(index) != SQLITE_TEXT) {
    return column_type_error(index);
  }
  const auto* data = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, index));
  int size = sqlite3_column_bytes(stmt_, index);
  std::string_view view(data ? data : "", static_cast<size_t>(size));
  if (std::string problem = utf8_error_text(view); !problem.empty()) {
    return make_error(conversion_error(SQLITE_TEXT, index, problem));
  }
  return view;
}

Result<std::string> Statement::text(int index) const { return std::string(TRY(text_view(index))); }

Status Statement::check_parameter_count(int given) const {
  // This is the highest parameter number, not the number of places used: "?1 = ?1" needs one
  // value, and "?3" alone needs three.
  int declared = sqlite3_bind_parameter_count(stmt_);
  if (given == declared) return ok_status();
  return make_error("Wrong number of parameters passed to query. Got " + std::to_string(given) + ", needed " +
                    std::to_string(declared));
}

Result<std::optional<std::string>> Statement::optional_text(int index) const {
  // An index out of range falls through to text(), which reports it.
  if (index >= 0 && index < column_count() && column_type(index) == SQLITE_NULL) {
    return std::optional<std::string>();
  }
  return std::optional<std::string>(TRY(text(index)));
}

Result<int64_t> Statement::integer(int index) const {
  if (index < 0 || index >= column_count() || column_type(index) != SQLITE_INTEGER) {
    return column_type_error(index);
  }
  return static_cast<int64_t>(sqlite3_column_int64(stmt_, index));
}

Result<std::optional<int64_t>> Statement::optional_integer(int index) const {
  if (index >= 0 && index < column_count() && column_type(index) == SQLITE_NULL) {
    return std::optional<int64_t>();
  }
  return std::optional<int64_t>(TRY(integer(index)));
}

// Integers are widened to double, but a text such as "3.5" is an error and is not parsed.
Result<std::optional<double>> Statement::optional_real(int index) const {
  if (index < 0 || index >= column_count()) return column_type_error(index);
  switch (column_type(index)) {
    case SQLITE_NULL: return std::optional<double>();
    case SQLITE_INTEGER:
    case SQLITE_FLOAT: return std::optional<double>(sqlite3_column_double(stmt_, index));
    default: return column_type_error(index);
  }
}

// --- Connection ------------------------------------------------------------------

Connection::Connection(Connection&& other) noexcept : db_(std::exchange(other.db_, nullptr)) {}

Connection& Connection::operator=(Connection&& other) noexcept {
  if (this != &other) {
    close();
    db_ = std::exchange(other.db_, nullptr);
  }
  return *this;
}

Connection::~Connection() { close(); }

// With sqlite3_close_v2, statements still alive keep the underlying handle until the last of them
// is finalized. Calling this again does nothing.
void Connection::close() {
  if (db_) {
    sqlite3_close_v2(db_);
    db_ = nullptr;
  }
}

Result<Connection> Connection::open(const std::string& path, int flags, int busy_timeout_ms) {
  sqlite3* db = nullptr;
  int rc = sqlite3_open_v2(path.c_str(), &db, flags, nullptr);
  if (rc != SQLITE_OK) {
    // A failed open usually still yields a handle, which holds the message and has to be closed;
    // the message is copied first. Without a handle, only the code's general text is left.
    std::string message = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
    if (db) sqlite3_close_v2(db);
    return make_error(std::move(message));
  }
  // Result codes stay the primary ones, which is what the comparisons with single codes such as
  // SQLITE_RANGE expect.
  sqlite3_extended_result_codes(db, 0);
  if (sqlite3_busy_timeout(db, busy_timeout_ms) != SQLITE_OK) {
    std::string message = sqlite3_errmsg(db);
    sqlite3_close_v2(db);
    return make_error(std::move(message));
  }
  return Connection(db);
}

std::string Connection::error_message() const { return db_ ? sqlite3_errmsg(db_) : "database is closed"; }

Status Connection::exec(std::string_view sql) {
  // sqlite3_exec needs NUL-terminated text, which a view does not promise.
  std::string text(sql);
  char* err = nullptr;
  int rc = sqlite3_exec(db_, text.c_str(), nullptr, nullptr, &err);
  if (rc != SQLITE_OK) {
    // Copied before sqlite3_free releases SQLite's buffer; freeing null is harmless.
    std::string message = err ? err : sqlite3_errmsg(db_);
    sqlite3_free(err);
    return make_error(std::move(message));
  }
  return ok_status();
}

// Compiles only the first statement in `sql`; the rest is ignored. Blank or comment-only SQL
// succeeds with a null statement handle.
Result<Statement> Connection::prepare(std::string_view sql) {
  sqlite3_stmt* stmt = nullptr;
  int rc = sqlite3_prepare_v2(db_, sql.data(), static_cast<int>(sql.size()), &stmt, nullptr);
  if (rc != SQLITE_OK) {
    if (stmt) sqlite3_finalize(stmt);
    return make_error(sqlite3_errmsg(db_));
  }
  return Statement(db_, stmt);
}

// --- Transaction -----------------------------------------------------------------

Result<Transaction> Transaction::begin(Connection& conn, Mode mode) {
  if (conn.in_transaction()) {
    // The counter is shared by all connections and threads, so nested savepoints get distinct
    // names: orvex_sp_1, then orvex_sp_2. `mode` has no effect here, since the outer transaction
    // is already open.
    static std::atomic<uint64_t> counter{0};
    std::string name = "orvex_sp_" + std::to_string(counter.fetch_add(1) + 1);
    TRY_STATUS(conn.exec("SAVEPOINT " + name));
    return Transaction(&conn, std::move(name));
  }
  TRY_STATUS(conn.exec(mode == Mode::Immediate ? "BEGIN IMMEDIATE" : "BEGIN DEFERRED"));
  return Transaction(&conn, std::string());
}

Transaction::Transaction(Transaction&& other) noexcept
    : conn_(std::exchange(other.conn_, nullptr)), savepoint_(std::move(other.savepoint_)) {}

Transaction::~Transaction() { rollback(); }

// Once this has ended, or after a rollback, further calls return ok and do nothing. Releasing a
// savepoint only merges its work into the enclosing transaction, which can still undo it.
Status Transaction::commit() {
  if (!conn_) return ok_status();
  Connection* conn = conn_;
  Status status = savepoint_.empty() ? conn->exec("COMMIT") : conn->exec("RELEASE " + savepoint_);
  if (!status.ok()) {
    // A failed COMMIT, for instance on a busy database, can leave the transaction open, so it is
    // undone here. `status` already holds the commit's own message, which the rollback cannot
    // overwrite.
    rollback();
    return status;
  }
  conn_ = nullptr;
  return status;
}

void Transaction::rollback() {
  if (!conn_) return;
  // Cleared first, so the destructor will not undo a second time.
  Connection* conn = std::exchange(conn_, nullptr);
  if (savepoint_.empty()) {
    // SQLite ends the transaction by itself after some errors, and a ROLLBACK would then fail. For
    // a savepoint two commands are needed: ROLLBACK TO undoes the work but leaves the savepoint
    // open, and RELEASE removes it.
    if (conn->in_transaction()) (void)conn->exec("ROLLBACK");
  } else {
    (void)conn->exec("ROLLBACK TO " + savepoint_);
    (void)conn->exec("RELEASE " + savepoint_);
  }
}

}  // namespace orvex::sqlite
