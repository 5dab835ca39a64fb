// Reading Cursor's own chat stores: one SQLite file "store.db" per chat, below
// the home folder's ".cursor" folder. Only read, never written or locked for
// writing; a store without a write-ahead log is opened as immutable.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "common/result.h"
#include "common/sqlite.h"
#include "json/value.h"

namespace orvex::provider_sessions {

// The longest id (in bytes, after trimming) the Cursor commands accept.
inline constexpr std::size_t kMaxCursorIdBytes = 240;
// The most tool call ids one Cursor command takes.
inline constexpr std::size_t kMaxCursorToolCallIds = 256;
inline constexpr const char* kTooManyToolCallIds = "Too many tool call ids";

// Checks one id passed by the front end: after trimming white space it must
// be 1..240 bytes without NUL, "/" or "\", and neither "." nor "..". Fails
// with "Invalid {label} id".
// The id itself is used unchanged by the callers.
Status validate_cursor_id(std::string_view id, std::string_view label);

// Both Cursor commands' checks of their arguments, in order: the session id,
// the number of ids, then each id.
Status validate_cursor_request(std::string_view session_id, const std::vector<std::string>& tool_call_ids);

// The path of the chat's store.db: the cached one while it is still a file,
// else ".cursor/acp-sessions/{chat}/store.db", else the first
// ".cursor/chats/*/{chat}/store.db"; "Cursor session {chat} was not found".
Result<std::string> cursor_find_store_db(const std::string& chat_id);
// The same search below the given home folder (without resolving it).
Result<std::string> cursor_find_store_db_in(const std::string& chat_id, const std::string& home);

// Whether the path's file status can be read and does not name a folder.
bool is_store_file(const std::string& path);

// Puts a chat's store path into the process-wide cache.
void remember_cursor_store(const std::string& chat_id, const std::string& path);

// A read-only connection on the store: the plain path when a "-wal" file sits
// beside it, else the URI "file:{escaped path}?immutable=1".
Result<sqlite::Connection> cursor_store_open(const std::string& path, int busy_timeout_ms = 0);

// The metadata of meta key '0', as JSON text or the hexadecimal form of it.
Result<json::Value> read_cursor_metadata(sqlite::Connection& conn);

// Pairs of base-16 digits as bytes; the first pair that is not fails.
Result<std::string> decode_hex_text(std::string_view text);

// The text of message content: a string as is, an array's `text` strings
// joined by line breaks, an object's non-empty `text`, else "".
std::string cursor_content_text(const json::Value* content);
std::vector<std::string> collect_json_text_strings(const json::Array& items);

// Whether a store's tool call id (a) names the call the front end passed (b):
// equal, or one of them (or a piece of it) equals the other or a piece of it,
// pieces being the white-space separated parts of 8 bytes or more.
bool texts_match_or_share_piece(std::string_view a, std::string_view b);

// The requested tool call ids of one call, indexed by themselves and by their
// pieces, so that a store's id is matched against all of them at once with
// the rule of texts_match_or_share_piece.
class CursorIdIndex {
 public:
  // `ids` in the order that decides between several matches; the ids must
  // outlive the index.
  explicit CursorIdIndex(const std::vector<std::string>& ids);
  // The first requested id that matches the store's id, or nothing.
  const std::string* first_match(std::string_view store_id) const;

 private:
  const std::vector<std::string>& ids_;
  // Each requested id and each of its long pieces -> the positions of the
  // requested ids it stands for.
  std::unordered_map<std::string_view, std::vector<std::size_t>> keys_;
};

}  // namespace orvex::provider_sessions
