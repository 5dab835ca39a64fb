#include "provider_sessions/cursor_tool_calls.h"

#include <string.h>

#include <set>

#include "commands/command.h"
#include "json/reader.h"
#include "provider_sessions/cursor_store.h"

namespace orvex::provider_sessions {

namespace {
constexpr std::size_t kMaxBlobBytes = 262144;

// Only a record that spells "tool-call" out, or escapes characters with
// "\u", can hold a tool call item; the others need no parsing.
bool may_hold_tool_call(std::string_view blob) {
  auto holds = [&](std::string_view needle) {
    return ::memmem(blob.data(), blob.size(), needle.data(), needle.size()) != nullptr;
  };
  return holds("tool-call") || holds("\\u");
}
}  // namespace

Result<std::vector<records::CursorToolCall>> cursor_read_tool_calls(const std::string& store_path,
                                                                    const std::vector<std::string>& tool_call_ids) {
  sqlite::Connection conn = TRY(cursor_store_open(store_path));
  if (sqlite3_busy_timeout(conn.handle(), 100) != SQLITE_OK) return make_error(conn.error_message());
  const std::set<std::string> unique(tool_call_ids.begin(), tool_call_ids.end());
  const std::vector<std::string> wanted(unique.begin(), unique.end());
  std::vector<records::CursorToolCall> found;
  if (wanted.empty()) return found;
  const CursorIdIndex index(wanted);
  std::set<std::string> answered;
  auto stmt = TRY(conn.prepare("SELECT data FROM blobs ORDER BY rowid DESC"));
  while (true) {
    Result<bool> row = stmt.step();
    if (!row.ok() || !*row) break;  // a failing step only shortens the answer
    if (stmt.column_type(0) != SQLITE_BLOB) continue;
    std::string_view blob = stmt.raw_text(0);
    if (blob.size() > kMaxBlobBytes || !may_hold_tool_call(blob)) continue;
    Result<json::Value> message = json::parse(blob);
    if (!message.ok()) continue;
    const json::Value* content = message->find("content");
    if (!content || !content->is_array()) continue;
    for (const json::Value& item : content->as_array()) {
      const json::Value* type = item.find("type");
      if (!type || !type->is_string() || type->as_string() != "tool-call") continue;
      const json::Value* call_id = item.find("toolCallId");
      if (!call_id || !call_id->is_string()) continue;
      const std::string* requested = index.first_match(call_id->as_string());
      if (!requested || answered.count(*requested)) continue;
      const json::Value* tool_name = item.find("toolName");
      if (!tool_name || !tool_name->is_string()) continue;
      const json::Value* args = item.find("args");
      if (!args) continue;
      found.push_back({*requested, tool_name->as_string(), *args});
      answered.insert(*requested);
      if (answered.size() == wanted.size()) return found;
    }
  }
  return found;
}

Result<std::vector<records::CursorToolCall>> cursor_tool_calls(const std::string& session_id,
                                                               const std::vector<std::string>& tool_call_ids) {
  TRY_STATUS(validate_cursor_request(session_id, tool_call_ids));
  const std::string store = TRY(cursor_find_store_db(session_id));
  return cursor_read_tool_calls(store, tool_call_ids);
}

}  // namespace orvex::provider_sessions

namespace {
using namespace orvex::commands;

ORVEX_COMMAND(cursor_tool_calls, blocking,
              params(arg<std::string>("sessionId"), arg<std::vector<std::string>>("toolCallIds")),
              [](std::string session_id, std::vector<std::string> ids) {
                return orvex::provider_sessions::cursor_tool_calls(session_id, ids);
              });

}  // namespace
