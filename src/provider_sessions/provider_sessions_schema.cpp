/*
 * Sets up the provider-session tables and takes source keys apart. The schema step can run on
 * every start: it creates what is missing, then adds the one column an older table may lack. Key
 * parsing answers every kind of malformed key with the same error text.
 */
#include "provider_sessions/provider_sessions_schema.h"

#include "json/reader.h"

namespace orvex::provider_sessions {

Status provider_sessions_create_schema(sqlite::Connection& conn) {
  TRY_STATUS(conn.exec(
      "CREATE TABLE IF NOT EXISTS provider_conversation_state (\n"
      "        source_key TEXT PRIMARY KEY, archived INTEGER NOT NULL DEFAULT 0,\n"
      "        orvex_session_id TEXT, source_cwd TEXT, updated_at INTEGER NOT NULL\n"
      "    );\n"
      "    CREATE TABLE IF NOT EXISTS provider_cloud_sessions (\n"
      "        provider TEXT NOT NULL, account_id TEXT NOT NULL, native_id TEXT NOT NULL,\n"
      "        payload TEXT NOT NULL, PRIMARY KEY(provider, account_id, native_id)\n"
      "    );"));
  // CREATE TABLE IF NOT EXISTS leaves an existing table as it is, so the column has to be looked
  // for separately. A second ALTER for the same column would fail.
  auto stmt = TRY(conn.prepare(
      "SELECT EXISTS(SELECT 1 FROM pragma_table_info('provider_conversation_state') WHERE name='source_cwd')"));
  if (!TRY(stmt.step())) return make_error(sqlite::kQueryReturnedNoRows);
  if (TRY(stmt.integer(0)) != 0) return ok_status();
  return conn.exec("ALTER TABLE provider_conversation_state ADD COLUMN source_cwd TEXT");
}

Result<SourceKey> parse_source_key(std::string_view key) {
  // The length is tested before parsing, which bounds the work spent on an oversized key.
  if (key.size() > kMaxSourceKeyBytes) return make_error(kInvalidSourceKey);
  Result<json::Value> parsed = json::parse(key);
  if (!parsed.ok() || !parsed->is_array()) return make_error(kInvalidSourceKey);
  const json::Array& items = parsed->as_array();
  if (items.size() != 3) return make_error(kInvalidSourceKey);
  // A NUL would cut the text short wherever it is handed on as a C string.
  for (const json::Value& item : items) {
    if (!item.is_string() || item.as_string().find('\0') != std::string::npos) return make_error(kInvalidSourceKey);
  }
  SourceKey out;
  const std::string& provider = items[0].as_string();
  if (provider == "codex") out.provider = records::Provider::codex;
  else if (provider == "claude") out.provider = records::Provider::claude;
  else return make_error(kInvalidSourceKey);
  out.source_root = items[1].as_string();
  out.native_id = items[2].as_string();
  if (out.source_root.empty() || out.native_id.empty()) return make_error(kInvalidSourceKey);
  return out;
}

Status validate_source_key(std::string_view key) {
  // TRY passes the parse error on; the parsed parts themselves are dropped.
  TRY(parse_source_key(key));
  return ok_status();
}

}  // namespace orvex::provider_sessions
