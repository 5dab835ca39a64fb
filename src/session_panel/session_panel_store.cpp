#include "session_panel/session_panel_store.h"

namespace orvex::session_panel {

Status session_panel_store_delete(sqlite::Connection& conn, const std::string& session_id) {
  return conn.execute("DELETE FROM session_panel WHERE session_id = ?1", session_id);
}

}  // namespace orvex::session_panel
