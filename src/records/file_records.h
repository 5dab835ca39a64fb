// Results of the file, folder, project location, image, attachment storage, search, skill and MCP commands. All are written only,
// every key always present.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "json/record.h"

namespace orvex::records {

// Gives each file-related command a plain record to fill and return, with a macro that maps its
// members to JSON keys. Most records stand alone, but two groups nest: an attachment scan holds
// files and sessions, and a search result holds hits. The records check nothing themselves, so
// limits, flags and allowed words are up to the code that fills them. `search_preview` is the one
// piece of logic and prepares the text of a hit.
struct DirEntry {
  std::string name;
  std::string path;
  bool is_dir = false;
  bool ignored = false;
};
ORVEX_JSON_RECORD(DirEntry,
    json::field("name", &DirEntry::name),
    json::field("path", &DirEntry::path),
    json::field("isDir", &DirEntry::is_dir),
    json::field("ignored", &DirEntry::ignored));

struct ProjectFile {
  std::string name;
  std::string path;
  std::string relative;
};
ORVEX_JSON_RECORD(ProjectFile,
    json::field("name", &ProjectFile::name),
    json::field("path", &ProjectFile::path),
    json::field("relative", &ProjectFile::relative));

struct PathInfo {
  std::string path;
  std::string name;
  // Written as 0 when left unset, so 0 alone does not tell an empty file from a size that was not
  // filled in.
  std::uint64_t size = 0;
  bool is_dir = false;
};
ORVEX_JSON_RECORD(PathInfo,
    json::field("path", &PathInfo::path),
    json::field("name", &PathInfo::name),
    json::field("size", &PathInfo::size),
    json::field("isDir", &PathInfo::is_dir));

struct PathStat {
  std::string path;
  std::optional<std::uint64_t> mtime_ms;  // null when it cannot be read
};
ORVEX_JSON_RECORD(PathStat,
    json::field("path", &PathStat::path),
    json::field("mtimeMs", &PathStat::mtime_ms));

struct ProjectLocation {
  std::string path;
  std::string identity;
};
ORVEX_JSON_RECORD(ProjectLocation,
    json::field("path", &ProjectLocation::path),
    json::field("identity", &ProjectLocation::identity));

struct LocatedFile {
  std::string root;
  std::string relative;
};
ORVEX_JSON_RECORD(LocatedFile,
    json::field("root", &LocatedFile::root),
    json::field("relative", &LocatedFile::relative));

struct NestedRepo {
  std::string path;
  std::string name;
};
ORVEX_JSON_RECORD(NestedRepo, json::field("path", &NestedRepo::path), json::field("name", &NestedRepo::name));

struct ProjectLogoResult {
  std::string path;
  bool changed = false;
};
ORVEX_JSON_RECORD(ProjectLogoResult,
    json::field("path", &ProjectLogoResult::path),
    json::field("changed", &ProjectLogoResult::changed));

struct GeneratedImage {
  std::string path;
  std::string mime_type;
  std::uint64_t size = 0;
};
ORVEX_JSON_RECORD(GeneratedImage,
    json::field("path", &GeneratedImage::path),
    json::field("mimeType", &GeneratedImage::mime_type),
    json::field("size", &GeneratedImage::size));

struct ProjectImagePath {
  std::string root;
  std::string path;
};
ORVEX_JSON_RECORD(ProjectImagePath,
    json::field("root", &ProjectImagePath::root),
    json::field("path", &ProjectImagePath::path));

// `AttachmentScan` has one root folder for each of these values. A new value needs its own pair in
// the macro below, or it has no JSON word.
enum class AttachmentStore { pasted, interactive };
ORVEX_JSON_ENUM(AttachmentStore, {AttachmentStore::pasted, "pasted"}, {AttachmentStore::interactive, "interactive"});

struct AttachmentFile {
  std::string path;
  std::string name;
  std::uint64_t size = 0;
  // Unlike `PathStat::mtime_ms` this cannot be null, so an unset time is written as 0, the same as
  // the Unix epoch.
  std::int64_t modified_ms = 0;
  AttachmentStore store = AttachmentStore::pasted;
  // A list, so one file can name several sessions; it may also be empty.
  std::vector<std::string> session_ids;
};
ORVEX_JSON_RECORD(AttachmentFile,
    json::field("path", &AttachmentFile::path),
    json::field("name", &AttachmentFile::name),
    json::field("size", &AttachmentFile::size),
    json::field("modifiedMs", &AttachmentFile::modified_ms),
    json::field("store", &AttachmentFile::store),
    json::field("sessionIds", &AttachmentFile::session_ids));

struct AttachmentSession {
  std::string id;
  std::string title;
  std::string cwd;
  std::string harness;
  std::int64_t updated_at = 0;
  bool archived = false;
};
ORVEX_JSON_RECORD(AttachmentSession,
    json::field("id", &AttachmentSession::id),
    json::field("title", &AttachmentSession::title),
    json::field("cwd", &AttachmentSession::cwd),
    json::field("harness", &AttachmentSession::harness),
    json::field("updatedAt", &AttachmentSession::updated_at),
    json::field("archived", &AttachmentSession::archived));

// Files refer to sessions by id and the sessions stand in a list of their own, so the title and
// folder of a session need not be repeated under each file that names it.
struct AttachmentScan {
  std::string pasted_root;
  std::string interactive_root;
  std::vector<AttachmentFile> files;
  std::vector<AttachmentSession> sessions;
};
ORVEX_JSON_RECORD(AttachmentScan,
    json::field("pastedRoot", &AttachmentScan::pasted_root),
    json::field("interactiveRoot", &AttachmentScan::interactive_root),
    json::field("files", &AttachmentScan::files),
    json::field("sessions", &AttachmentScan::sessions));

struct AttachmentDeleteFailure {
  std::string path;
  std::string message;
};
ORVEX_JSON_RECORD(AttachmentDeleteFailure,
    json::field("path", &AttachmentDeleteFailure::path),
    json::field("message", &AttachmentDeleteFailure::message));

// A deletion can succeed in part, so `deleted` and `failed` may both hold entries. There is no
// overall success flag: a caller has to look at `failed`, where each path comes with its own
// message.
struct AttachmentDeleteResult {
  std::vector<std::string> deleted;
  std::uint64_t freed_bytes = 0;
  std::vector<AttachmentDeleteFailure> failed;
};
ORVEX_JSON_RECORD(AttachmentDeleteResult,
    json::field("deleted", &AttachmentDeleteResult::deleted),
    json::field("freedBytes", &AttachmentDeleteResult::freed_bytes),
    json::field("failed", &AttachmentDeleteResult::failed));

struct SearchHit {
  std::string path;
  std::string relative;
  // Counting starts at 1, so the initial 0 is not a real position and marks a hit that was not
  // filled in.
  std::uint32_t line = 0;    // from 1
  // Counts bytes, not characters: in "é = x" the "=" is the third character but has column 4, as
  // "é" takes two bytes in UTF-8. An editor that counts characters must convert.
  std::uint32_t column = 0;  // bytes, from 1
  std::string preview;       // the line without "\n" or "\r\n"
};
ORVEX_JSON_RECORD(SearchHit,
    json::field("path", &SearchHit::path),
    json::field("relative", &SearchHit::relative),
    json::field("line", &SearchHit::line),
    json::field("column", &SearchHit::column),
    json::field("preview", &SearchHit::preview));

// The answer of a project text search: at most 500 matching lines, and
// whether the search stopped at a limit (more matches may exist).
struct ProjectSearchResult {
  // The vector does not enforce the limit; the search has to stop by itself and set `truncated`.
  std::vector<SearchHit> matches;
  bool truncated = false;
};
ORVEX_JSON_RECORD(ProjectSearchResult,
    json::field("matches", &ProjectSearchResult::matches),
    json::field("truncated", &ProjectSearchResult::truncated));

// A line of a searched file without its line end ("\n" or "\r\n").
inline std::string_view search_preview(std::string_view line) {
  // The "\n" must go first, since only then is the "\r" of a "\r\n" at the end: "ab\r\n" becomes
  // "ab\r", then "ab". At most one of each is removed, and an empty line stays empty. The result
  // points into the caller's text, so that text must outlive it or be copied, as
  // `SearchHit::preview` does.
  if (line.ends_with('\n')) line.remove_suffix(1);
  if (line.ends_with('\r')) line.remove_suffix(1);
  return line;
}

struct SkillEntry {
  std::string name;
  std::string description;
  std::string path;
  // A plain string, so nothing here rejects another word. The scopes of `McpServerEntry` differ:
  // they also include "local".
  std::string scope;  // "project" or "user"
  std::string source;
};
ORVEX_JSON_RECORD(SkillEntry,
    json::field("name", &SkillEntry::name),
    json::field("description", &SkillEntry::description),
    json::field("path", &SkillEntry::path),
    json::field("scope", &SkillEntry::scope),
    json::field("source", &SkillEntry::source));

struct McpServerEntry {
  std::string provider;
  std::string name;
  std::string scope;  // "user", "project", "local"
  std::string config_path;
  std::string transport;
  // Starts as false, so an entry whose state was not filled in is reported as disabled.
  bool enabled = false;
};
ORVEX_JSON_RECORD(McpServerEntry,
    json::field("provider", &McpServerEntry::provider),
    json::field("name", &McpServerEntry::name),
    json::field("scope", &McpServerEntry::scope),
    json::field("configPath", &McpServerEntry::config_path),
    json::field("transport", &McpServerEntry::transport),
    json::field("enabled", &McpServerEntry::enabled));

}  // namespace orvex::records
