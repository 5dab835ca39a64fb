/*
 * Loads, saves and deletes one panel document per session. The load, write and delete functions
 * work on a connection the caller already holds, while get and save wrap them in with_writer.
 * Keeping the write apart from the announcement lets a caller combine the write with other work
 * under the same writer and emit the event afterwards, as the save does.
 */
#include "session_panel/session_panel_store.h"

#include "common/text.h"
#include "framework/events.h"
#include "session_store/session_store.h"

namespace orvex::session_panel {

Result<std::optional<SessionPanel>> session_panel_store_load(sqlite::Connection& conn, const std::string& session_id) {
  auto stmt = TRY(conn.prepare("SELECT session_id, data, updated_at FROM session_panel WHERE session_id = ?1"));
  TRY_STATUS(stmt.bind_all(session_id));
  if (!TRY(stmt.step())) return std::optional<SessionPanel>();
  SessionPanel panel;
  panel.session_id = TRY(stmt.text(0));
  panel.data = TRY(stmt.text(1));
  panel.updated_at = TRY(stmt.integer(2));
  return std::optional<SessionPanel>(std::move(panel));
}

Result<std::optional<SessionPanel>> session_panel_store_get(session_store::SessionStore& store,
                                                            const std::string& session_id) {
  TRY_STATUS(session_store::check_store_id(session_id, "session"));
  return store.with_writer([&](sqlite::Connection& conn) { return session_panel_store_load(conn, session_id); });
}

Result<std::optional<SessionPanel>> session_panel_store_write(sqlite::Connection& conn, const SessionPanelSave& panel) {
  TRY_STATUS(session_store::check_store_id(panel.session_id, "session"));
  // Size is tested before blankness, so whitespace alone beyond 400000 bytes is an error and does
  // not remove the row.
  if (panel.data.size() > kSessionPanelMaxBytes) return make_error("The session panel is too large");
  const int64_t now = session_store::now_ms();
  // Only the blank test trims; the document itself is bound unchanged below.
  if (trim_unicode_space(panel.data).empty()) {
    TRY_STATUS(session_panel_store_delete(conn, panel.session_id));
    return std::optional<SessionPanel>();
  }
  TRY_STATUS(conn.execute(
      "INSERT INTO session_panel (session_id, data, updated_at)\n"
      "VALUES (?1, ?2, ?3)\n"
      "ON CONFLICT(session_id) DO UPDATE SET\n"
      "data = excluded.data,\n"
      "updated_at = excluded.updated_at",
      panel.session_id, panel.data, now));
  // Reading the row back gives the caller the timestamp that was really stored.
  return session_panel_store_load(conn, panel.session_id);
}

void session_panel_announce(framework::EventEmitter* events, const std::string& session_id) {
  if (!events) return;
  // The id is encoded as a JSON string because the event payload is JSON text; if encoding fails,
  // no event is sent.
  if (auto payload = json::to_json(session_id)) events->emit("orvex:session-panel-changed", std::move(*payload));
}

Result<std::optional<SessionPanel>> session_panel_store_save(framework::EventEmitter* events,
                                                             session_store::SessionStore& store,
                                                             const SessionPanelSave& panel) {
  // The id and size checks happen inside the write, and TRY returns their errors before anything
  // is announced.
  auto result = TRY(store.with_writer([&](sqlite::Connection& conn) { return session_panel_store_write(conn, panel); }));
  session_panel_announce(events, panel.session_id);
  return result;
}

Status session_panel_store_delete(sqlite::Connection& conn, const std::string& session_id) {
  return conn.execute("DELETE FROM session_panel WHERE session_id = ?1", session_id);
}

}  // namespace orvex::session_panel
