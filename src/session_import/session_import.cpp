/*
 * Finds conversations that other coding tools have saved under the home folder, and exports single
 * sessions from the two SQLite stores as JSON. A scan turns the transcript files, databases and
 * JSON indexes into one list of summaries, then filters it by age, sorts it, cuts it to a limit
 * and groups it by workspace. Times are brought to seconds first so that sessions from different
 * stores compare. Scanning is lenient: a store, file or row that cannot be read adds nothing and
 * raises no error, while an export reports failed queries. Both commands run this work through the
 * blocking-work helper.
 */
#include "session_import/session_import.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "commands/command.h"
#include "common/home.h"
#include "common/utf8.h"
#include "json/reader.h"
#include "json/writer.h"
#include "provider_sessions/claude_transcript.h"
#include "provider_sessions/codex_rollout.h"
#include "provider_sessions/conversation_walker.h"
#include "provider_sessions/transcript_summary.h"

namespace orvex::session_import {
namespace fs = std::filesystem;
namespace ps = provider_sessions;

namespace {

constexpr std::uintmax_t kClineSessionLimit = 262144;
constexpr std::uintmax_t kClineMessagesLimit = 4194304;
constexpr std::uintmax_t kAntigravityIndexLimit = 8388608;
// Counts parts over a whole export, not for each message.
constexpr std::size_t kExportPartLimit = 5000;
// Fixes the order of the sources listed for a workspace. A source name missing here would have its
// sessions grouped but would not appear in that list.
constexpr const char* kSourceOrder[] = {"claude", "codex", "opencode", "zcode", "cline", "antigravity"};

bool is_blank(std::string_view text) { return trim_whitespace(text).empty(); }

// A member that is a non-blank string.
const std::string* text_member(const json::Value* object, std::string_view key) {
  // A null or non-object parent is accepted, so callers can pass on the result of a lookup
  // unchecked. The returned string belongs to the parsed document, which must stay alive while it
  // is used.
  if (!object || !object->is_object()) return nullptr;
  const std::string* text = ps::string_member(*object, key);
  return text && !is_blank(*text) ? text : nullptr;
}

// The file's bytes when it is a regular file of at most `limit` bytes.
std::optional<std::string> read_bounded(const fs::path& file, std::uintmax_t limit, bool allow_empty = true) {
  std::error_code ec;
  if (!fs::is_regular_file(file, ec)) return std::nullopt;
  std::uintmax_t size = fs::file_size(file, ec);
  // The size is checked before any byte is loaded, which bounds the memory used for a large file.
  // Missing, oversized and unreadable files all look the same to the caller.
  if (ec || size > limit || (!allow_empty && size == 0)) return std::nullopt;
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return std::nullopt;
  return bytes;
}

std::size_t count_occurrences(std::string_view text, std::string_view needle) {
  std::size_t count = 0;
  // Each search resumes after the last match, so matches do not overlap: "aa" occurs twice in
  // "aaaa". The needle must not be empty, or the search would never advance.
  for (std::size_t at = text.find(needle); at != std::string_view::npos; at = text.find(needle, at + needle.size()))
    ++count;
  return count;
}

// Brings both slash styles to one form, so C:/work and C:\work fall into one group. Letter case
// and a trailing slash still tell paths apart.
std::string workspace_key(std::string_view cwd) {
  std::string key(trim_whitespace(cwd));
  std::replace(key.begin(), key.end(), '/', '\\');
  return key;
}

void collect_claude_projects(const fs::path& projects, std::vector<ps::TranscriptFile>& found) {
  std::error_code ec;
  for (fs::directory_iterator it(projects, ec), end; !ec && it != end; it.increment(ec)) {
    // Each folder gets its own error code, so one that cannot be listed is skipped without ending
    // the outer walk, which stops on ec.
    std::error_code e;
    if (!fs::is_directory(it->path(), e)) continue;
    std::string folder_name = utf8_lossy(it->path().filename().native());
    for (fs::directory_iterator files(it->path(), e), stop; !e && files != stop; files.increment(e))
      if (files->path().extension() == ".jsonl") found.push_back({files->path(), folder_name});
  }
}

// Reading the transcripts is most of a scan: the files are summarised on a
// few threads, each summary kept in the walk's order.
void summarize_found(ps::Provider provider, const std::vector<ps::TranscriptFile>& found, std::vector<TranscriptSummary>& list) {
  for (auto& summary : ps::summarize_transcript_files(provider, found))
    if (summary) list.push_back(std::move(*summary));
}

}  // namespace

ExternalStores ExternalStores::under(const fs::path& home) {
  // The values are matched by position, so their order must follow the members of ExternalStores.
  // The third and fourth are database files, the others folders.
  return {home / ".claude" / "projects",
          home / ".codex" / "sessions",
          home / ".local" / "share" / "opencode" / "opencode.db",
          home / ".zcode" / "cli" / "db" / "db.sqlite",
          home / ".cline" / "data" / "sessions",
          home / ".gemini" / "antigravity-cli"};
}

std::optional<fs::path> import_home_folder() {
  // An empty home path counts as none, so the USERPROFILE variable gets its turn.
  if (auto home = resolve_home_dir(); home && !home->empty()) return fs::path(*home);
  if (const char* profile = std::getenv("USERPROFILE"); profile && *profile) return fs::path(profile);
  return std::nullopt;
}

std::vector<ExternalWorkspace> scan_external_stores(const ExternalStores& stores, std::uint32_t since_days,
                                                    std::uint32_t limit) {
  std::uint64_t cutoff = 0;
  if (since_days != 0) {
    auto now = static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count());
    // The product needs 64 bits: 50,000 days is 4,320,000,000 seconds, more than 32 bits can hold.
    std::uint64_t span = static_cast<std::uint64_t>(since_days) * 86400;
    // A span longer than the time since 1970 gives 0, because the unsigned subtraction would
    // otherwise wrap to a huge cutoff and drop every session.
    cutoff = span > now ? 0 : now - span;
  }
  std::vector<ps::TranscriptFile> claude;
  collect_claude_projects(stores.claude_projects, claude);
  std::vector<ps::TranscriptFile> codex = ps::collect_transcript_files(ps::Provider::codex, stores.codex_sessions);
  std::vector<TranscriptSummary> list;
  summarize_found(ps::Provider::claude, claude, list);
  summarize_found(ps::Provider::codex, codex, list);
  read_sqlite_store_sessions(stores.opencode_db, "opencode", list);
  read_sqlite_store_sessions(stores.zcode_db, "zcode", list);
  read_cline_sessions(stores.cline_sessions, list);
  read_antigravity_sessions(stores.antigravity, list);

  // A session with no known time has sort_time 0, so it is kept when since_days is 0 and dropped
  // under any non-zero cutoff.
  std::erase_if(list, [cutoff](const TranscriptSummary& s) { return s.sort_time < cutoff; });
  std::stable_sort(list.begin(), list.end(), [](const TranscriptSummary& a, const TranscriptSummary& b) {
    // The id settles equal times, so the cut below does not depend on the order in which the
    // stores were read unless the ids are equal too.
    if (a.sort_time != b.sort_time) return a.sort_time > b.sort_time;
    return a.id < b.id;
  });
  // The limit applies to all sources together and before grouping, so session_count covers only
  // the sessions kept. Zero means no limit.
  if (limit != 0 && list.size() > limit) list.resize(limit);

  std::vector<ExternalWorkspace> groups;
  for (TranscriptSummary& session : list) {
    std::string key = workspace_key(session.cwd);
    // Groups are created as their first session turns up in the sorted list, so the workspaces
    // come out ordered by their newest session and each group's sessions stay newest first.
    auto group = std::find_if(groups.begin(), groups.end(),
                              [&](const ExternalWorkspace& g) { return g.workspace_path == key; });
    if (group == groups.end()) group = groups.insert(groups.end(), ExternalWorkspace{key, 0, {}, {}});
    group->sessions.push_back(std::move(session));
  }
  for (ExternalWorkspace& group : groups) {
    group.session_count = group.sessions.size();
    for (const char* source : kSourceOrder) {
      bool present = std::any_of(group.sessions.begin(), group.sessions.end(),
                                 [source](const TranscriptSummary& s) { return s.source == source; });
      if (present) group.sources.emplace_back(source);
    }
  }
  return groups;
}

std::vector<ExternalWorkspace> scan_external_sessions_body(std::uint32_t since_days, std::uint32_t limit) {
  auto home = import_home_folder();
  if (!home) return {};
  return scan_external_stores(ExternalStores::under(*home), since_days, limit);
}

std::optional<sqlite::Connection> external_session_db_open(const fs::path& path) {
  std::error_code ec;
  // Checked first so that a store which is not installed is simply absent. The read-only flag
  // keeps this code from creating or changing another tool's database.
  if (!fs::is_regular_file(path, ec)) return std::nullopt;
  auto db = sqlite::Connection::open(path.string(), SQLITE_OPEN_READONLY, 0);
  if (!db.ok()) return std::nullopt;
  return std::move(db).value();
}

std::uint32_t count_session_messages(sqlite::Connection& db, std::string_view session_id) {
  auto count = db.prepare("SELECT COUNT(*) FROM message WHERE session_id = ?1");
  if (!count.ok() || !count->bind(1, session_id).ok()) return 0;
  auto row = count->step();
  if (!row.ok() || !*row) return 0;
  auto value = count->integer(0);
  if (!value.ok() || *value < 0) return 0;
  // Clamped before narrowing, so that a count beyond 32 bits stays at the maximum and does not
  // wrap to a small number.
  return static_cast<std::uint32_t>(std::min<std::int64_t>(*value, 0xFFFFFFFF));
}

// Gives the UTC day as YYYY-MM-DD. For 1709164800000 the steps give days 19782, z 739250, era 5,
// doe 8765, yoe 23, doy 365 and mp 11, hence 2024-02-29.
std::optional<std::string> format_millis_as_day(std::int64_t millis) {
  if (millis <= 0) return std::nullopt;
  std::int64_t days = millis / 86400000;
  // Civil date from days since 1970-01-01 (Howard Hinnant's algorithm).
  std::int64_t z = days + 719468;
  // Plain division is enough because millis is positive here; negative days would need rounding
  // down.
  std::int64_t era = z / 146097;
  std::int64_t doe = z - era * 146097;
  std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  // Years are counted from 1 March, which puts the leap day last. January and February therefore
  // belong to the year before, and the year line adds 1 for them.
  std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  std::int64_t mp = (5 * doy + 2) / 153;
  std::int64_t day = doy - (153 * mp + 2) / 5 + 1;
  std::int64_t month = mp < 10 ? mp + 3 : mp - 9;
  std::int64_t year = yoe + era * 400 + (month <= 2 ? 1 : 0);
  // Also catches values in the wrong unit: 1700000000 seconds read as milliseconds falls in
  // January 1970 and gives no day.
  if (year < 2000 || year > 2100) return std::nullopt;
  char text[16];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d", static_cast<int>(year), static_cast<int>(month),
                static_cast<int>(day));
  return std::string(text);
}

void read_sqlite_store_sessions(const fs::path& database, const std::string& source,
                                std::vector<TranscriptSummary>& list) {
  auto db = external_session_db_open(database);
  if (!db) return;
  auto rows = db->prepare("SELECT id, directory, title, time_created, time_updated FROM session");
  if (!rows.ok()) return;
  struct Row {
    std::string id;
    std::optional<std::string> directory, title;
    std::optional<std::int64_t> created, updated;
  };
  // Rows are gathered before any summary is added, so a step that fails halfway leaves the list
  // untouched. A single row with an unreadable column is only skipped.
  std::vector<Row> read;
  for (;;) {
    auto more = rows->step();
    if (!more.ok()) return;
    if (!*more) break;
    auto id = rows->text(0);
    auto directory = rows->optional_text(1);
    auto title = rows->optional_text(2);
    auto created = rows->optional_integer(3);
    auto updated = rows->optional_integer(4);
    if (!id.ok() || !directory.ok() || !title.ok() || !created.ok() || !updated.ok()) continue;
    read.push_back({*id, *directory, *title, *created, *updated});
  }
  for (Row& row : read) {
    if (row.id.empty()) continue;
    // The update time wins over the creation time. With neither, raw is 0, which gives sort_time 0
    // and no displayed day.
    std::int64_t raw = row.updated ? *row.updated : row.created ? *row.created : 0;
    TranscriptSummary summary;
    // The database holds milliseconds while the scan compares seconds. Negative values become 0,
    // since the unsigned cast would turn them into the newest session of all.
    summary.sort_time = raw < 0 ? 0 : static_cast<std::uint64_t>(raw / 1000);
    summary.cwd = row.directory && !is_blank(*row.directory) ? *row.directory : ps::kUnknownWorkspace;
    summary.title = row.title && !is_blank(*row.title) ? ps::normalize_title(*row.title) : ps::kUntitledSession;
    summary.updated_at = format_millis_as_day(raw);
    summary.message_count = count_session_messages(*db, row.id);
    summary.source = source;
    // The id is moved last because the message count above still needs it.
    summary.id = std::move(row.id);
    list.push_back(std::move(summary));
  }
}

void read_cline_sessions(const fs::path& sessions, std::vector<TranscriptSummary>& list) {
  std::error_code ec;
  for (fs::directory_iterator it(sessions, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code e;
    if (!fs::is_directory(it->path(), e)) continue;
    std::string name = utf8_lossy(it->path().filename().native());
    if (name.empty()) continue;
    // Both files of a session carry its folder's name: folder abc holds abc.json and
    // abc.messages.json. Without a readable first file there is no summary.
    fs::path session_file = it->path() / (name + ".json");
    auto bytes = read_bounded(session_file, kClineSessionLimit);
    if (!bytes) continue;
    auto parsed = json::parse(*bytes);
    if (!parsed.ok()) continue;
    const json::Value* doc = &*parsed;
    TranscriptSummary summary;
    const std::string* id = text_member(doc, "session_id");
    summary.id = id ? *id : name;
    const std::string* cwd = text_member(doc, "cwd");
    summary.cwd = cwd ? *cwd : ps::kUnknownWorkspace;
    const std::string* model = text_member(doc, "model");
    summary.title = model ? ps::normalize_title(*model) : "Cline session";
    const std::string* time = text_member(doc, "ended_at");
    // The start time is used only when the end time is absent or blank, not when it fails to
    // parse.
    if (!time) time = text_member(doc, "started_at");
    std::optional<std::int64_t> parsed_time = time ? ps::parse_rfc3339_seconds(*time) : std::nullopt;
    // An absent or unreadable time falls back to the file's modification time for sorting, while
    // updated_at keeps the text as it was written.
    summary.sort_time = parsed_time ? static_cast<std::uint64_t>(*parsed_time) : ps::file_mtime_seconds(session_file);
    if (time) summary.updated_at = *time;
    if (auto messages = read_bounded(it->path() / (name + ".messages.json"), kClineMessagesLimit)) {
      std::string text = utf8_lossy(*messages);
      // Messages are counted by searching the text, without parsing up to 4 MiB of JSON. Only the
      // compact spelling, with no space after the colon, matches.
      summary.message_count = static_cast<std::uint32_t>(count_occurrences(text, "\"role\":\"user\"") +
                                                         count_occurrences(text, "\"role\":\"assistant\""));
    }
    summary.source = "cline";
    summary.file = session_file.string();
    list.push_back(std::move(summary));
  }
}

void read_antigravity_sessions(const fs::path& folder, std::vector<TranscriptSummary>& list) {
  auto bytes = read_bounded(folder / "cache" / "conversation_metadata.json", kAntigravityIndexLimit, false);
  if (!bytes) return;
  auto parsed = json::parse(*bytes);
  if (!parsed.ok()) return;
  const json::Value* conversations = parsed->find("conversations");
  if (!conversations || !conversations->is_object()) return;
  for (const auto& member : conversations->as_object()) {
    const std::string& key = member.key;
    const json::Value& value = member.value;
    if (is_blank(key) || !value.is_object()) continue;
    // Only a boolean true hides a conversation; a missing flag or one of another type leaves it in
    // the list.
    if (const json::Value* internal = value.find("is_internal"); internal && internal->is_bool() && internal->as_bool())
      continue;
    const json::Value* summary_value = value.find("summary");
    TranscriptSummary summary;
    if (const std::string* title = text_member(summary_value, "Title")) summary.title = *title;
    else if (const std::string* preview = text_member(summary_value, "Preview")) summary.title = ps::normalize_title(*preview);
    else summary.title = "Antigravity session";
    const std::string* last = text_member(&value, "last_modified_time");
    const std::string* updated = text_member(summary_value, "UpdatedAt");
    std::optional<std::int64_t> seconds = last ? ps::parse_rfc3339_seconds(*last) : std::nullopt;
    // The summary's own time steps in when last_modified_time is missing or does not parse. The
    // displayed text is chosen apart from this, so an unparsed last_modified_time is still shown.
    if (!seconds && updated) seconds = ps::parse_rfc3339_seconds(*updated);
    summary.sort_time = seconds ? static_cast<std::uint64_t>(*seconds) : 0;
    if (last) summary.updated_at = *last;
    else if (updated) summary.updated_at = *updated;
    summary.cwd = ps::kUnknownWorkspace;
    const json::Value* uris = summary_value && summary_value->is_object() ? summary_value->find("WorkspaceURIs") : nullptr;
    if (uris && uris->is_array() && !uris->as_array().empty() && uris->as_array().front().is_string()) {
      std::string_view uri = uris->as_array().front().as_string();
      if (uri.rfind("file:///", 0) == 0) uri.remove_prefix(8);
      if (!is_blank(uri)) summary.cwd = std::string(uri);
    }
    summary.id = key;
    summary.source = "antigravity";
    list.push_back(std::move(summary));
  }
}

Result<std::string> export_sqlite_transcript(const fs::path& database, std::string_view session_id) {
  auto db = external_session_db_open(database);
  if (!db) return make_error("Session store not found");
  auto query_failed = [](const std::string& error) { return make_error("Transcript query failed: " + error); };
  // The rowid keeps messages with the same creation time in a steady order. An unknown session
  // matches no rows and exports an empty message list, not an error.
  auto messages = db->prepare("SELECT id, time_created, data FROM message WHERE session_id = ?1 ORDER BY time_created, rowid");
  if (!messages.ok()) return query_failed(messages.error());
  // Prepared once and run again for each message with a new id bound.
  auto parts = db->prepare("SELECT data FROM part WHERE message_id = ?1 ORDER BY time_created, rowid");
  if (!parts.ok()) return query_failed(parts.error());
  if (auto bound = messages->bind(1, session_id); !bound.ok()) return query_failed(bound.error());

  struct Message {
    std::string id;
    std::optional<std::int64_t> time;
    std::optional<std::string> data;
  };
  std::vector<Message> rows;
  for (;;) {
    auto more = messages->step();
    if (!more.ok()) return query_failed(more.error());
    if (!*more) break;
    auto id = messages->text(0);
    auto time = messages->optional_integer(1);
    auto data = messages->optional_text(2);
    if (id.ok() && time.ok() && data.ok()) rows.push_back({*id, *time, *data});
  }

  json::Array out;
  std::size_t counter = 0;
  for (const Message& row : rows) {
    if (!row.data) continue;
    auto data = json::parse(*row.data);
    if (!data.ok()) continue;
    const std::string* role = data->is_object() ? ps::string_member(*data, "role") : nullptr;
    // Other roles are dropped before their parts are queried, so they use up none of the part
    // limit.
    if (!role || (*role != "user" && *role != "assistant")) continue;
    // SQLite refuses a new binding on a statement that has been stepped until it is reset.
    if (auto reset = parts->reset(); !reset.ok()) return query_failed(reset.error());
    if (auto bound = parts->bind(1, row.id); !bound.ok()) return query_failed(bound.error());
    json::Array message_parts;
    for (;;) {
      auto more = parts->step();
      if (!more.ok()) return query_failed(more.error());
      // The limit can fall inside a message: with 4,998 parts counted, a message of ten gets two.
      // It is still exported with those two, and the check after it ends the export.
      if (!*more || counter >= kExportPartLimit) break;
      auto text = parts->text(0);
      if (!text.ok()) continue;
      auto part = json::parse(*text);
      if (part.ok()) message_parts.push_back(std::move(*part));
      else message_parts.push_back(json::Object{{"text", *text}, {"type", "text"}});
      ++counter;
    }
    // A message without parts is exported with an empty array, and a missing time becomes 0.
    out.push_back(json::Object{{"parts", std::move(message_parts)},
                               {"role", *role},
                               {"time", json::Value::integer(row.time.value_or(0))}});
    if (counter >= kExportPartLimit) break;
  }
  return json::to_text(json::Value(json::Object{{"messages", std::move(out)}}));
}

Result<std::string> read_external_transcript_body(std::string_view source, std::string_view session_id) {
  auto home = import_home_folder();
  if (!home) return make_error("Home directory not found");
  ExternalStores stores = ExternalStores::under(*home);
  // Only the two SQLite stores are exported here. Any other source gets an error that quotes its
  // name.
  if (source == "zcode") return export_sqlite_transcript(stores.zcode_db, session_id);
  if (source == "opencode") return export_sqlite_transcript(stores.opencode_db, session_id);
  std::string quoted;
  json::append_quoted(quoted, source);
  return make_error("Transcript export for source " + quoted + " goes through the transcript file");
}

namespace {

using namespace orvex::commands;

ORVEX_COMMAND(scan_external_sessions, async, params(arg<std::uint32_t>("sinceDays"), arg<std::uint32_t>("limit")),
              [](std::uint32_t since_days, std::uint32_t limit) -> asio::awaitable<Result<std::vector<ExternalWorkspace>>> {
                return background_work::run_blocking_work(
                    [since_days, limit] { return scan_external_sessions_body(since_days, limit); });
              });

ORVEX_COMMAND(read_external_transcript, async, params(arg<std::string>("source"), arg<std::string>("sessionId")),
              [](std::string source, std::string session_id) -> asio::awaitable<Result<std::string>> {
                return background_work::run_blocking_work(
                    [source = std::move(source), session_id = std::move(session_id)] {
                      return read_external_transcript_body(source, session_id);
                    });
              });

}  // namespace

}  // namespace orvex::session_import
