/*
 * Matches saved attachment files on disk to the chat sessions that use them, and deletes chosen
 * ones. For a scan, the query loads session rows, file names are gathered from their stored JSON,
 * and the two folders are listed and looked up: pasted files by name, interactive ones by the
 * session folder's UUID. These lookups lower-case both sides, so letter case does not matter. The
 * delete does not rely on an earlier scan; it checks each path by its resolved location. Two
 * commands at the end offer both operations to the program.
 */
#include "attachment_storage/attachment_scan.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <unordered_map>

#include "commands/command.h"
#include "common/unicode.h"
#include "common/utf8.h"
#include "fs/file_helpers.h"
#include "json/reader.h"
#include "session_store/session_store.h"

namespace orvex::attachment_storage {

namespace stdfs = std::filesystem;

namespace {

// The column order must match the indexes 0 to 7 read in attachment_sessions_query. The CASE
// yields NULL for chats whose text lacks the folder name, which spares loading and parsing their
// blocks.
constexpr const char* kSessionsStatement =
    "SELECT id, title, cwd, harness, updated_at, archived, provider_session_id,\n"
    "CASE WHEN blocks_json LIKE '%orvex-attachments%' THEN blocks_json END\n"
    "FROM sessions";

// Splits at either slash and remembers the last two non-empty pieces, so doubled or trailing
// slashes do no harm. For "a/b//C.PNG" `folder` ends as "b" and `last` as "C.PNG"; "c.png" is
// added if "b" is the pasted folder's name. A bare file name is one piece and adds nothing.
void examine_path(std::string_view text, std::unordered_set<std::string>& names) {
  std::string_view last, folder;
  std::size_t pieces = 0, start = 0;
  // Runs one step past the last character so the final piece is closed as well.
  for (std::size_t i = 0; i <= text.size(); ++i) {
    if (i < text.size() && text[i] != '/' && text[i] != '\\') continue;
    if (i > start) {
      folder = last;
      last = text.substr(start, i - start);
      ++pieces;
    }
    start = i + 1;
  }
  if (pieces >= 2 && ascii_iequals(folder, kPastedFolderName)) names.insert(unicode_lower(last));
}

bool is_hex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

bool is_hyphenated_uuid(std::string_view t) {
  if (t.size() != 36) return false;
  for (std::size_t i = 0; i < t.size(); ++i) {
    // Hyphens split the 36 characters into groups of 8, 4, 4, 4 and 12.
    bool dash = i == 8 || i == 13 || i == 18 || i == 23;
    if (dash ? t[i] != '-' : !is_hex(t[i])) return false;
  }
  return true;
}

// Whole milliseconds since 1970; earlier times become 0. For example, 5 s and 250000000 ns give
// 5250.
std::int64_t mtime_ms(const struct stat& st) {
  if (st.st_mtim.tv_sec < 0) return 0;
  return static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1000000;
}

// The regular files directly in `folder` (links and folders left out), in
// the listing's order; nothing when it cannot be listed.
std::vector<records::AttachmentFile> list_files(const stdfs::path& folder, records::AttachmentStore store) {
  std::vector<records::AttachmentFile> out;
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return out;
  while (dirent* entry = ::readdir(dir)) {
    std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    stdfs::path path = folder / entry->d_name;
    struct stat st {};
    // lstat describes a link itself and not its target, so links fail the regular-file test. A
    // file that vanished since the listing is skipped as well.
    if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    records::AttachmentFile file;
    file.path = utf8_lossy(path.string());
    // An invalid name becomes empty, which matches no chat because collected names are never
    // empty.
    file.name = is_valid_utf8(name) ? std::string(name) : std::string();
    file.size = static_cast<std::uint64_t>(st.st_size);
    file.modified_ms = mtime_ms(st);
    file.store = store;
    out.push_back(std::move(file));
  }
  ::closedir(dir);
  return out;
}

// The session folders of the interactive root: real folders named by a UUID.
std::vector<std::string> uuid_folders(const stdfs::path& root) {
  std::vector<std::string> out;
  DIR* dir = ::opendir(root.c_str());
  if (!dir) return out;
  while (dirent* entry = ::readdir(dir)) {
    std::string name = entry->d_name;
    struct stat st {};
    if (::lstat((root / name).c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) continue;
    if (is_valid_utf8(name) && is_uuid_text(name)) out.push_back(std::move(name));
  }
  ::closedir(dir);
  return out;
}

}  // namespace

Result<std::vector<AttachmentSessionRow>> attachment_sessions_query(sqlite::Connection& conn) {
  auto stmt = TRY(conn.prepare(kSessionsStatement));
  std::vector<AttachmentSessionRow> rows;
  while (TRY(stmt.step())) {
    AttachmentSessionRow row;
    row.session.id = TRY(stmt.text(0));
    row.session.title = TRY(stmt.text(1));
    row.session.cwd = TRY(stmt.text(2));
    row.session.harness = TRY(stmt.text(3));
    row.session.updated_at = TRY(stmt.integer(4));
    row.session.archived = TRY(stmt.integer(5)) != 0;
    row.provider_session_id = TRY(stmt.optional_text(6));
    row.blocks_json = TRY(stmt.optional_text(7));
    rows.push_back(std::move(row));
  }
  return rows;
}

// Recurses through nested arrays and objects. A "path" value that is not a string is ignored and
// not searched further.
void collect_attachment_names(const json::Value& value, std::unordered_set<std::string>& names) {
  if (const json::Array* items = value.if_array()) {
    for (const auto& item : *items) collect_attachment_names(item, names);
  } else if (const json::Object* object = value.if_object()) {
    for (const auto& member : *object) {
      if (member.key == "path") {
        if (const std::string* text = member.value.if_string()) examine_path(*text, names);
      } else {
        collect_attachment_names(member.value, names);
      }
    }
  }
}

bool is_uuid_text(std::string_view t) {
  if (t.size() == 32) return std::all_of(t.begin(), t.end(), is_hex);
  // 36 characters plus two braces; substr(1, 36) drops the braces.
  if (t.size() == 38 && t.front() == '{' && t.back() == '}') return is_hyphenated_uuid(t.substr(1, 36));
  if (t.starts_with("urn:uuid:")) return is_hyphenated_uuid(t.substr(9));
  return is_hyphenated_uuid(t);
}

records::AttachmentScan scan_saved_attachments(const AttachmentRoots& roots,
                                               const std::vector<AttachmentSessionRow>& rows) {
  std::unordered_map<std::string, std::vector<std::string>> by_name, by_native_id;
  std::unordered_map<std::string, records::AttachmentSession> by_id;
  for (const auto& row : rows) {
    const std::string& id = row.session.id;
    if (row.blocks_json) {
      if (auto parsed = json::parse(*row.blocks_json); parsed.ok()) {
        // A set, so a chat that shows one file several times is listed once for it. JSON that
        // fails to parse adds no names.
        std::unordered_set<std::string> names;
        collect_attachment_names(*parsed, names);
        for (const auto& name : names) by_name[name].push_back(id);
      }
    }
    if (row.provider_session_id && !row.provider_session_id->empty())
      by_native_id[unicode_lower(*row.provider_session_id)].push_back(id);
    // Every row goes in, so by_id.at below finds each id taken from the other two tables.
    by_id[id] = row.session;
  }

  records::AttachmentScan scan;
  scan.pasted_root = utf8_lossy(roots.pasted.string());
  scan.interactive_root = utf8_lossy(roots.interactive.string());
  for (auto& file : list_files(roots.pasted, records::AttachmentStore::pasted)) {
    if (auto hit = by_name.find(unicode_lower(file.name)); hit != by_name.end()) file.session_ids = hit->second;
    scan.files.push_back(std::move(file));
  }
  for (const auto& folder : uuid_folders(roots.interactive)) {
    // Looked up once per folder, since all its files belong to the same sessions.
    auto hit = by_native_id.find(unicode_lower(folder));
    for (auto& file : list_files(roots.interactive / folder, records::AttachmentStore::interactive)) {
      if (hit != by_native_id.end()) file.session_ids = hit->second;
      scan.files.push_back(std::move(file));
    }
  }
  // Stable, so files with equal times keep their listing order, pasted ones before interactive
  // ones.
  std::stable_sort(scan.files.begin(), scan.files.end(),
                   [](const auto& a, const auto& b) { return a.modified_ms > b.modified_ms; });

  std::unordered_set<std::string> referenced;
  for (const auto& file : scan.files) referenced.insert(file.session_ids.begin(), file.session_ids.end());
  for (const auto& id : referenced) scan.sessions.push_back(by_id.at(id));
  // The set above has no fixed order; the id settles ties in time so the result does not vary.
  std::sort(scan.sessions.begin(), scan.sessions.end(), [](const auto& a, const auto& b) {
    return a.updated_at != b.updated_at ? a.updated_at > b.updated_at : a.id < b.id;
  });
  return scan;
}

records::AttachmentDeleteResult delete_saved_attachments(const AttachmentRoots& roots,
                                                         const std::vector<std::string>& paths) {
  records::AttachmentDeleteResult result;
  std::vector<stdfs::path> emptied;
  // Takes the canonical parent folder. It must be the pasted root itself or a UUID-named folder
  // directly under the interactive root; a file one level deeper is refused.
  auto is_saved_attachment = [&](const stdfs::path& parent) {
    if (auto pasted = fs::canonical_path(roots.pasted); pasted.ok() && parent == *pasted) return true;
    auto interactive = fs::canonical_path(roots.interactive);
    if (!interactive.ok() || !parent.has_parent_path() || parent.parent_path() != *interactive) return false;
    std::string name = parent.filename().string();
    return is_valid_utf8(name) && is_uuid_text(name);
  };
  for (const auto& text : paths) {
    auto refuse = [&](std::string message) { result.failed.push_back({text, std::move(message)}); };
    struct stat st {};
    // Looks at the given path without following a final link. A path listed twice fails here the
    // second time, so its size is counted once.
    if (::lstat(text.c_str(), &st) != 0) {
      refuse("File not found");
      continue;
    }
    if (S_ISDIR(st.st_mode) || S_ISLNK(st.st_mode)) {
      refuse("Not a saved attachment file");
      continue;
    }
    // Resolves links and dots in the folder part, so the check below sees the real location.
    auto canonical = fs::canonical_path(text);
    if (!canonical.ok()) {
      refuse(canonical.error());
      continue;
    }
    stdfs::path parent = canonical->parent_path();
    if (parent.empty() || !is_saved_attachment(parent)) {
      refuse("Not a saved attachment file");
      continue;
    }
    if (::unlink(canonical->c_str()) != 0) {
      refuse(fs::io_error_string(errno));
      continue;
    }
    result.freed_bytes += static_cast<std::uint64_t>(st.st_size);
    result.deleted.push_back(text);
    if (std::find(emptied.begin(), emptied.end(), parent) == emptied.end()) emptied.push_back(parent);
  }
  auto pasted = fs::canonical_path(roots.pasted);
  // rmdir removes only an empty folder, so one that still holds files stays and the failure is
  // ignored.
  for (const auto& folder : emptied)
    if (!pasted.ok() || folder != *pasted) ::rmdir(folder.c_str());
  return result;
}

namespace {

using commands::arg;
using commands::state;

ORVEX_COMMAND(attachment_storage_scan, commands::blocking, params(state<session_store::SessionStore>("store")),
              [](session_store::SessionStore& store) -> Result<records::AttachmentScan> {
                AttachmentRoots roots = TRY(attachment_roots());
                auto rows = TRY(store.read_attachment_sessions());
                return scan_saved_attachments(roots, rows);
              });

ORVEX_COMMAND(attachment_storage_delete, commands::blocking, params(arg<std::vector<std::string>>("paths")),
              [](std::vector<std::string> paths) -> Result<records::AttachmentDeleteResult> {
                // Exactly 20000 paths pass; one more fails the whole command before anything is
                // deleted.
                if (paths.size() > kDeleteLimit) return make_error("Too many files at once (maximum 20000).");
                AttachmentRoots roots = TRY(attachment_roots());
                return delete_saved_attachments(roots, paths);
              });

}  // namespace

}  // namespace orvex::attachment_storage
