/*
 * Reads and changes the reminder rows through the session store's writer. Setting and clearing
 * each run one transaction over all the ids given, so a refused id undoes the ones before it, and
 * the change event goes out after the writer call has succeeded. The query takes a bare
 * connection, so code that already holds the writer can use it without asking for the writer
 * again.
 */
#include "reminders/reminders_store.h"

#include <iostream>

#include "framework/events.h"
#include "session_store/session_store.h"

namespace orvex::reminders {

namespace {

using session_store::SessionStore;

// The column numbers follow the SELECT in reminders_query_all, so both must change together. Only
// the fired time may be null, which means the reminder is still pending.
Result<SessionReminder> read_reminder(const sqlite::Statement& row) {
  SessionReminder r;
  r.session_id = TRY(row.text(0));
  r.due_at = TRY(row.integer(1));
  r.fired_at = TRY(row.optional_integer(2));
  r.title = TRY(row.text(3));
  r.harness = TRY(row.text(4));
  r.cwd = TRY(row.text(5));
  return r;
}

// The event carries no data, so a listener has to read the list again to learn what changed.
void announce(framework::EventEmitter* events) {
  if (events) events->emit(kRemindersChanged, "null");
}

}  // namespace

Result<std::vector<SessionReminder>> reminders_query_all(sqlite::Connection& conn) {
  auto stmt = TRY(conn.prepare(
      "SELECT r.session_id, r.due_at, r.fired_at, s.title, s.harness, s.cwd\n"
      "FROM session_reminders r JOIN sessions s ON s.id = r.session_id\n"
      "ORDER BY r.due_at, r.session_id"));
  std::vector<SessionReminder> out;
  // A failing step ends the whole query with its error, whereas a row that steps but does not
  // convert is only skipped.
  while (TRY(stmt.step())) {
    Result<SessionReminder> r = read_reminder(stmt);
    if (r.ok()) out.push_back(std::move(r).value());
    else std::cerr << "Could not read reminder for " << stmt.raw_text(0) << ": " << r.error() << std::endl;
  }
  return out;
}

Status reminders_store_set(framework::EventEmitter* events, SessionStore& store,
                           const std::vector<std::string>& session_ids, std::int64_t due_at) {
  TRY_STATUS(store.with_writer([&](sqlite::Connection& conn) -> Status {
    // The clock is read once the writer is held, so a time that passes while waiting for it is
    // refused. A due time equal to now is refused too.
    if (due_at > kLatestDueAt || due_at <= session_store::now_ms())
      return make_error("Choose a reminder time in the future.");
    return sqlite::in_transaction(conn, [&]() -> Status {
      for (const std::string& id : session_ids) {
        TRY_STATUS(session_store::check_store_id(id, "session"));
        // EXISTS yields one row holding 0 or 1. An unknown id, a conversation without a user
        // message and an inbox question all give 0 and share the same error.
        auto saved = TRY(conn.prepare(
            "SELECT EXISTS(SELECT 1 FROM sessions WHERE id = ?1 AND has_user_message = 1 AND inbox_ask IS NULL)"));
        TRY_STATUS(saved.bind(1, id));
        if (!TRY(saved.step()) || TRY(saved.integer(0)) == 0)
          return make_error("This conversation must be saved before adding a reminder.");
        // Setting a conversation that already has a reminder moves that row instead of adding a
        // second. Clearing fired_at makes it pending again; otherwise a reminder that had fired
        // would keep its old fired time beside the new due time.
        TRY_STATUS(conn.execute(
            "INSERT INTO session_reminders (session_id, due_at) VALUES (?1, ?2)\n"
            "ON CONFLICT(session_id) DO UPDATE SET due_at = excluded.due_at, fired_at = NULL",
            id, due_at));
      }
      return ok_status();
    });
  }));
  announce(events);
  return ok_status();
}

Status reminders_store_clear(framework::EventEmitter* events, SessionStore& store,
                             const std::vector<std::string>& session_ids, std::optional<std::int64_t> expected_due_at) {
  TRY_STATUS(store.with_writer([&](sqlite::Connection& conn) -> Status {
    return sqlite::in_transaction(conn, [&]() -> Status {
      for (const std::string& id : session_ids) {
        TRY_STATUS(session_store::check_store_id(id, "session"));
        // A null ?2 makes the second condition true for any due time. Deleting no row is no error,
        // so clearing twice succeeds and is announced both times.
        TRY_STATUS(conn.execute("DELETE FROM session_reminders WHERE session_id = ?1\nAND (?2 IS NULL OR due_at = ?2)",
                                id, expected_due_at));
      }
      return ok_status();
    });
  }));
  announce(events);
  return ok_status();
}

Result<std::vector<SessionReminder>> reminders_store_list(SessionStore& store) {
  return store.with_writer([](sqlite::Connection& conn) { return reminders_query_all(conn); });
}

}  // namespace orvex::reminders
