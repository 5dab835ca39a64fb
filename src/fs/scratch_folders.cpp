/*
 * Builds folder paths under ".orvex" in the home folder and creates them on request. A chat name
 * is reduced to safe characters before it becomes a path component, so it cannot add separators or
 * "..".
 */
#include "fs/scratch_folders.h"

#include "commands/command.h"
#include "common/home.h"
#include "common/utf8.h"
#include "fs/file_helpers.h"

namespace orvex::fs {

namespace stdfs = std::filesystem;

namespace {

constexpr std::size_t kChatNameLimit = 64;

Status make_folders(const stdfs::path& folder) {
  std::error_code ec;
  stdfs::create_directories(folder, ec);
  if (ec) return make_error(io_error_string(ec));
  return ok_status();
}

}  // namespace

// Other characters are dropped, not replaced, so different names can share one folder: "a b" and
// "ab" both give "ab", and "../x" gives "x".
std::string safe_chat_name(std::string_view name) {
  std::string out;
  for (char c : name) {
    // The limit counts kept characters, not input characters.
    if (out.size() == kChatNameLimit) break;
    bool kept = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
    if (kept) out.push_back(c);
  }
  return out;
}

// Only computes the path; ensure_scratch_chat does the creating.
std::optional<stdfs::path> ensure_scratch_chat_dir(std::string_view name) {
  auto home = resolve_home_dir();
  std::string safe = safe_chat_name(name);
  if (!home || safe.empty()) return std::nullopt;
  return stdfs::path(*home) / ".orvex" / "scratch" / safe;
}

Result<std::string> ensure_scratch_chat(std::string_view name) {
  auto folder = ensure_scratch_chat_dir(name);
  if (!folder) return make_error("Invalid chat name");
  TRY_STATUS(make_folders(*folder));
  return utf8_lossy(folder->string());
}

Result<std::string> ensure_whiteboard_dir() {
  auto home = resolve_home_dir();
  if (!home) return make_error("No home folder");
  stdfs::path folder = stdfs::path(*home) / ".orvex" / "whiteboards";
  // Creating the inner folder also creates its parent, so one call makes both.
  TRY_STATUS(make_folders(folder / ".trash"));
  return utf8_lossy(folder.string());
}

namespace {

using commands::arg;
using commands::params;

ORVEX_COMMAND(ensure_scratch_chat, commands::async, params(arg<std::string>("name")),
              [](std::string name) { return ensure_scratch_chat(name); });

ORVEX_COMMAND(ensure_whiteboard_dir, commands::async, params(), [] { return ensure_whiteboard_dir(); });

}  // namespace

}  // namespace orvex::fs
