#include "provider_sessions/cursor_store.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <mutex>
#include <system_error>

#include "common/home.h"
#include "common/text.h"
#include "common/unicode.h"
#include "common/utf8.h"
#include "json/reader.h"

namespace orvex::provider_sessions {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kMaxMetadataBytes = 65536;

// Chat id -> path of its store.db, for the life of the process.
struct StoreCache {
  std::mutex lock;
  std::map<std::string, std::string, std::less<>> paths;
};

StoreCache& store_cache() {
  static StoreCache cache;
  return cache;
}

std::string not_found(const std::string& chat_id) { return "Cursor session " + chat_id + " was not found"; }

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The white-space separated pieces of an id that are at least 8 bytes long.
std::vector<std::string_view> long_pieces(std::string_view text) {
  std::vector<std::string_view> out;
  std::size_t start = 0;
  auto take = [&](std::size_t end) {
    std::string_view piece = trim_unicode_space(text.substr(start, end - start));
    if (piece.size() >= 8) out.push_back(piece);
  };
  for (std::size_t i = 0; i < text.size();) {
    std::size_t ws = white_space_at(text, i);
    if (ws == 0) {
      ++i;
      continue;
    }
    take(i);
    i += ws;
    start = i;
  }
  take(text.size());
  return out;
}

}  // namespace

bool is_store_file(const std::string& path) {
  std::error_code ec;
  fs::file_status status = fs::status(path, ec);
  return !ec && fs::exists(status) && !fs::is_directory(status);
}

Status validate_cursor_id(std::string_view id, std::string_view label) {
  std::string_view rest = trim_unicode_space(id);
  const bool bad = rest.empty() || rest.size() > kMaxCursorIdBytes || rest.find('\0') != std::string_view::npos ||
                   rest.find('/') != std::string_view::npos || rest.find('\\') != std::string_view::npos ||
                   rest == "." || rest == "..";  // would name the folder itself or its parent
  if (bad) return make_error("Invalid " + std::string(label) + " id");
  return {};
}

Status validate_cursor_request(std::string_view session_id, const std::vector<std::string>& tool_call_ids) {
  TRY_STATUS(validate_cursor_id(session_id, "session"));
  if (tool_call_ids.size() > kMaxCursorToolCallIds) return make_error(kTooManyToolCallIds);
  for (const std::string& id : tool_call_ids) TRY_STATUS(validate_cursor_id(id, "tool call"));
  return {};
}

void remember_cursor_store(const std::string& chat_id, const std::string& path) {
  StoreCache& cache = store_cache();
  std::lock_guard guard(cache.lock);
  cache.paths[chat_id] = path;
}

Result<std::string> cursor_find_store_db(const std::string& chat_id) {
  StoreCache& cache = store_cache();
  std::optional<std::string> cached;
  {
    std::lock_guard guard(cache.lock);
    auto it = cache.paths.find(chat_id);
    if (it != cache.paths.end()) cached = it->second;
  }
  if (cached) {
    if (is_store_file(*cached)) return *cached;
    std::lock_guard guard(cache.lock);
    auto it = cache.paths.find(chat_id);
    if (it != cache.paths.end() && it->second == *cached) cache.paths.erase(it);
  }
  std::optional<std::string> home = resolve_home_dir();
  if (!home) return make_error("Home directory is unavailable");
  return cursor_find_store_db_in(chat_id, *home);
}

Result<std::string> cursor_find_store_db_in(const std::string& chat_id, const std::string& home) {
  const fs::path cursor = fs::path(home) / ".cursor";
  const fs::path direct = cursor / "acp-sessions" / chat_id / "store.db";
  if (is_store_file(direct.string())) {
    remember_cursor_store(chat_id, direct.string());
    return direct.string();
  }
  std::error_code ec;
  fs::directory_iterator it(cursor / "chats", ec);
  if (ec) return make_error(not_found(chat_id));
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    const fs::path candidate = it->path() / chat_id / "store.db";
    if (is_store_file(candidate.string())) {
      remember_cursor_store(chat_id, candidate.string());
      return candidate.string();
    }
  }
  return make_error(not_found(chat_id));
}

Result<sqlite::Connection> cursor_store_open(const std::string& path, int busy_timeout_ms) {
  std::error_code ec;
  if (fs::exists(fs::path(path + "-wal"), ec)) {
    return sqlite::Connection::open(path, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, busy_timeout_ms);
  }
  if (!is_valid_utf8(path)) return make_error("Invalid Cursor store path");
  std::string escaped;
  escaped.reserve(path.size() + 8);
  for (char c : path) {
    if (c == '%') escaped += "%25";
    else if (c == '?') escaped += "%3F";
    else if (c == '#') escaped += "%23";
    else escaped += c;
  }
  return sqlite::Connection::open("file:" + escaped + "?immutable=1",
                                  SQLITE_OPEN_READONLY | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX, busy_timeout_ms);
}

Result<std::string> decode_hex_text(std::string_view text) {
  std::string out;
  out.reserve(text.size() / 2);
  for (std::size_t i = 0; i < text.size(); i += 2) {
    const int hi = hex_digit(text[i]);
    const int lo = i + 1 < text.size() ? hex_digit(text[i + 1]) : -1;
    if (hi < 0 || lo < 0) return make_error("Invalid hexadecimal text at offset " + std::to_string(i));
    out += static_cast<char>(hi * 16 + lo);
  }
  return out;
}

Result<json::Value> read_cursor_metadata(sqlite::Connection& conn) {
  auto stmt = TRY(conn.prepare("SELECT value FROM meta WHERE key = '0'"));
  const bool row = TRY(stmt.step());
  if (!row) return make_error(sqlite::kQueryReturnedNoRows);
  const std::string text = TRY(stmt.text(0));
  if (text.size() > kMaxMetadataBytes) return make_error("Cursor metadata is too large");
  if (!text.empty() && text.front() == '{') return json::parse(text);
  bool ascii = text.size() % 2 == 0;
  for (char c : text) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
  if (!ascii) return make_error("Invalid Cursor metadata");
  const std::string bytes = TRY(decode_hex_text(text));
  return json::parse(bytes);
}

std::vector<std::string> collect_json_text_strings(const json::Array& items) {
  std::vector<std::string> out;
  for (const json::Value& item : items) {
    const json::Value* text = item.find("text");
    if (text && text->is_string()) out.push_back(text->as_string());
  }
  return out;
}

std::string cursor_content_text(const json::Value* content) {
  if (!content) return {};
  if (content->is_string()) return content->as_string();
  if (const json::Array* items = content->if_array()) {
    std::string out;
    bool first = true;
    for (const std::string& text : collect_json_text_strings(*items)) {
      if (!first) out += '\n';
      out += text;
      first = false;
    }
    return out;
  }
  if (content->is_object()) {
    const json::Value* text = content->find("text");
    if (text && text->is_string() && !text->as_string().empty()) return text->as_string();
  }
  return {};
}

CursorIdIndex::CursorIdIndex(const std::vector<std::string>& ids) : ids_(ids) {
  for (std::size_t i = 0; i < ids.size(); ++i) {
    auto add = [&](std::string_view key) {
      std::vector<std::size_t>& at = keys_[key];
      if (at.empty() || at.back() != i) at.push_back(i);
    };
    add(ids[i]);
    for (std::string_view piece : long_pieces(ids[i])) add(piece);
  }
}

const std::string* CursorIdIndex::first_match(std::string_view store_id) const {
  // The whole store id against each requested id and its pieces, then each
  // piece of the store id likewise: the four ways two ids match.
  std::size_t best = ids_.size();
  auto look = [&](std::string_view key) {
    auto it = keys_.find(key);
    if (it != keys_.end()) best = std::min(best, it->second.front());
  };
  look(store_id);
  for (std::string_view piece : long_pieces(store_id)) look(piece);
  return best < ids_.size() ? &ids_[best] : nullptr;
}

bool texts_match_or_share_piece(std::string_view a, std::string_view b) {
  if (a == b) return true;
  const std::vector<std::string_view> pa = long_pieces(a);
  const std::vector<std::string_view> pb = long_pieces(b);
  for (std::string_view p : pa)
    if (p == b) return true;
  for (std::string_view p : pb)
    if (p == a) return true;
  for (std::string_view p : pa)
    for (std::string_view q : pb)
      if (p == q) return true;
  return false;
}

}  // namespace orvex::provider_sessions
