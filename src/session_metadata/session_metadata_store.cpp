#include "session_metadata/session_metadata_store.h"

namespace orvex::session_metadata {

Status session_metadata_store_delete(sqlite::Connection& conn, const std::string& session_id) {
  return conn.execute("DELETE FROM session_metadata WHERE session_id = ?1", session_id);
}

}  // namespace orvex::session_metadata
