#include "provider_sessions/provider_sessions_schema.h"

namespace orvex::provider_sessions {

Status provider_sessions_create_schema(sqlite::Connection& conn) {
  TRY_STATUS(conn.exec(
      "CREATE TABLE IF NOT EXISTS provider_conversation_state ("
      "source_key TEXT PRIMARY KEY, "
      "archived INTEGER NOT NULL DEFAULT 0, "
      "orvex_session_id TEXT, "
      "source_cwd TEXT, "
      "updated_at INTEGER NOT NULL);"
      "CREATE TABLE IF NOT EXISTS provider_cloud_sessions ("
      "provider TEXT NOT NULL, "
      "account_id TEXT NOT NULL, "
      "native_id TEXT NOT NULL, "
      "payload TEXT NOT NULL, "
      "PRIMARY KEY (provider, account_id, native_id));"));
  auto stmt = TRY(conn.prepare(
      "SELECT COUNT(*) FROM pragma_table_info('provider_conversation_state') WHERE name = 'source_cwd'"));
  TRY(stmt.step());
  if (stmt.raw_integer(0) > 0) return ok_status();
  return conn.exec("ALTER TABLE provider_conversation_state ADD COLUMN source_cwd TEXT");
}

}  // namespace orvex::provider_sessions
