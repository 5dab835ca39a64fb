// A thin RAII layer over SQLite: connections, prepared statements with bound
// parameters, typed column reads and transactions. Every failure is SQLite's
// own error text (or the conversion texts below), returned as a value.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"

namespace orvex::sqlite {

// Open flags of the program's own databases: read-write, create, URI names,
// no per-connection mutex (each connection is used by one thread at a time).
inline constexpr int kDefaultOpenFlags =
    SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX;

// The name of a column's storage class as the conversion texts spell it
// ("Null", "Integer", "Real", "Text", "Blob").
std::string_view type_name(int sqlite_type);

// "Conversion error from type Text at index: 0, <message>": a stored value that
// could not be turned into what the caller needs.
std::string conversion_error(int sqlite_type, int index, std::string_view message);

// What a lookup that expected a row reports when there was none.
inline constexpr const char* kQueryReturnedNoRows = "Query returned no rows";

// Describes the first invalid UTF-8 sequence of `bytes` ("invalid utf-8
// sequence of 1 bytes from index 3", "incomplete utf-8 byte sequence from
// index 5"); empty when the bytes are valid.
std::string utf8_error_text(std::string_view bytes);

class Connection;

class Statement {
 public:
  Statement() = default;
  Statement(Statement&& other) noexcept;
  Statement& operator=(Statement&& other) noexcept;
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  ~Statement();

  // Parameters are numbered from 1, as in "?1".
  Status bind(int index, std::string_view text);
  Status bind(int index, const char* text) { return bind(index, std::string_view(text)); }
  Status bind(int index, const std::string& text) { return bind(index, std::string_view(text)); }
  Status bind(int index, int64_t value);
  Status bind(int index, int value) { return bind(index, static_cast<int64_t>(value)); }
  Status bind(int index, bool value) { return bind(index, static_cast<int64_t>(value ? 1 : 0)); }
  Status bind(int index, double value);
  Status bind_null(int index);
  Status bind(int index, const std::optional<std::string>& text);
  Status bind(int index, const std::optional<int64_t>& value);
  Status bind(int index, const std::optional<double>& value);

  // Binds every argument in order, from ?1; the count must match the
  // statement's parameters.
  template <class... Args>
  Status bind_all(const Args&... args) {
    TRY_STATUS(check_parameter_count(static_cast<int>(sizeof...(Args))));
    int index = 0;
    Status status;
    ((status.ok() ? (void)(status = bind(++index, args)) : (void)0), ...);
    return status;
  }

  // Advances to the next row: true when a row is available, false when done.
  Result<bool> step();
  // Steps until done, for statements that give no rows.
  Status run();
  Status reset();

  int column_count() const;
  int column_type(int index) const;
  bool is_null(int index) const { return column_type(index) == SQLITE_NULL; }
  std::string column_name(int index) const;

  // Typed reads. The strict forms fail with "Invalid column type ..." when the
  // stored value has another storage class; the optional forms accept NULL.
  Result<std::string> text(int index) const;
  // The same checks without a copy; valid until the next step.
  Result<std::string_view> text_view(int index) const;
  Result<std::optional<std::string>> optional_text(int index) const;
  Result<int64_t> integer(int index) const;
  Result<std::optional<int64_t>> optional_integer(int index) const;
  // A number (integer or real) as a 64-bit float; NULL gives nothing.
  Result<std::optional<double>> optional_real(int index) const;
  // The raw bytes of a text or blob column without a copy; valid until the next
  // step. NULL gives an empty view.
  std::string_view raw_text(int index) const;
  int64_t raw_integer(int index) const;

  sqlite3_stmt* handle() const { return stmt_; }

  // "Wrong number of parameters passed to query. Got {given}, needed {declared}".
  Status check_parameter_count(int given) const;

 private:
  friend class Connection;
  Statement(sqlite3* db, sqlite3_stmt* stmt) : db_(db), stmt_(stmt) {}
  Error last_error() const;
  Error column_type_error(int index) const;

  sqlite3* db_ = nullptr;
  sqlite3_stmt* stmt_ = nullptr;
};

class Connection {
 public:
  Connection() = default;
  Connection(Connection&& other) noexcept;
  Connection& operator=(Connection&& other) noexcept;
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;
  ~Connection();

  // Opens (or creates) the database at the UTF-8 path with a busy time-out.
  static Result<Connection> open(const std::string& path, int flags = kDefaultOpenFlags,
                                 int busy_timeout_ms = 5000);

  bool is_open() const { return db_ != nullptr; }
  void close();

  // Runs one or more statements separated by ";", stopping at the first failure.
  Status exec(std::string_view sql);
  Result<Statement> prepare(std::string_view sql);

  // Prepares, binds and runs a statement that gives no rows.
  template <class... Args>
  Status execute(std::string_view sql, const Args&... args) {
    auto stmt = TRY(prepare(sql));
    TRY_STATUS(stmt.bind_all(args...));
    return stmt.run();
  }

  bool in_transaction() const { return db_ && sqlite3_get_autocommit(db_) == 0; }
  int64_t changes() const { return db_ ? sqlite3_changes64(db_) : 0; }
  std::string error_message() const;
  sqlite3* handle() const { return db_; }

 private:
  explicit Connection(sqlite3* db) : db_(db) {}
  sqlite3* db_ = nullptr;
};

// A unit of statements that take effect together. Starts "BEGIN DEFERRED" (or
// "BEGIN IMMEDIATE"); when a transaction is already open on the connection it
// opens a SAVEPOINT instead, so helpers that need atomicity nest inside their
// caller's transaction. Undone on destruction unless committed.
class Transaction {
 public:
  enum class Mode { Deferred, Immediate };

  static Result<Transaction> begin(Connection& conn, Mode mode = Mode::Deferred);

  Transaction(Transaction&& other) noexcept;
  Transaction& operator=(Transaction&&) = delete;
  Transaction(const Transaction&) = delete;
  ~Transaction();

  Status commit();
  // Undoes the work now; failures of the undo itself are ignored.
  void rollback();

 private:
  Transaction(Connection* conn, std::string savepoint) : conn_(conn), savepoint_(std::move(savepoint)) {}
  Connection* conn_ = nullptr;
  std::string savepoint_;  // empty for a top-level transaction
};

// Runs `body` (returning Status or Result<T>) inside a Transaction: committed
// when the body succeeds, undone when it fails.
template <class F>
auto in_transaction(Connection& conn, F&& body, Transaction::Mode mode = Transaction::Mode::Deferred)
    -> decltype(body()) {
  auto txn = TRY(Transaction::begin(conn, mode));
  auto result = body();
  if (!result.ok()) {
    txn.rollback();
    return result;
  }
  TRY_STATUS(txn.commit());
  return result;
}

}  // namespace orvex::sqlite
