/*
 * Finds, reads and copies rollout files, and moves spawn edges in and out of a Codex state
 * database. Rollouts are matched to threads by file name alone; their content is opened just for
 * the history base on the first line. Both edge queries go through open_edge_database, which turns
 * a missing database or table into an empty result, whereas the upsert opens the database itself
 * and fails without them. Nothing is kept between calls, and failures are handed back to the
 * caller.
 */
#include "provider_sessions/codex_thread_files.h"

#include <fcntl.h>
#include <unistd.h>
#include <zstd.h>

#include <cstdio>
#include <memory>

#include "common/text.h"
#include "common/utf8.h"
#include "common/uuid.h"
#include "json/reader.h"
#include "platform/os_error.h"

namespace orvex::provider_sessions {
namespace fs = std::filesystem;

namespace {

bool ends_with(std::string_view text, std::string_view tail) {
  return text.size() >= tail.size() && text.substr(text.size() - tail.size()) == tail;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The number of "state_{n}.sqlite": digits with an optional "+", within 32 bits.
std::optional<std::uint32_t> state_database_number(std::string_view name) {
  if (name.rfind("state_", 0) != 0 || !ends_with(name, ".sqlite")) return std::nullopt;
  // Cuts off the six bytes of "state_" and the seven of ".sqlite": "state_12.sqlite" has 15 bytes,
  // which leaves the two of "12". The prefix and suffix cannot overlap, so the length does not go
  // below zero.
  std::string_view digits = name.substr(6, name.size() - 6 - 7);
  if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
  if (digits.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : digits) {
    if (!is_digit(c)) return std::nullopt;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
    // Tested after each digit, so the 64-bit value cannot overflow: 4294967295 passes and
    // 4294967296 is refused.
    if (value > 0xFFFFFFFFull) return std::nullopt;
  }
  return static_cast<std::uint32_t>(value);
}

// Asked first because preparing a query on a table that does not exist is an error in SQLite.
constexpr const char* kHasEdgeTable =
    "SELECT EXISTS(SELECT 1 FROM sqlite_master WHERE type='table' AND name='thread_spawn_edges')";
// Starts at the direct children and adds theirs in turn: A to B and B to C gives B and C for A.
// UNION drops repeated rows, so a cycle in the edges still ends; UNION ALL would not.
constexpr const char* kSubtree =
    "WITH RECURSIVE subtree(child) AS (SELECT child_thread_id FROM thread_spawn_edges WHERE parent_thread_id = ?1 "
    "UNION SELECT edge.child_thread_id FROM thread_spawn_edges edge JOIN subtree ON edge.parent_thread_id = "
    "subtree.child) ";

// The state database of the folder, opened read-only, when it has the edge table.
Result<std::optional<sqlite::Connection>> open_edge_database(const fs::path& state_folder) {
  auto database = TRY(find_codex_state_database(state_folder));
  if (!database) return std::optional<sqlite::Connection>();
  auto db = TRY(codex_state_db_open_readonly(*database));
  auto exists = TRY(db.prepare(kHasEdgeTable));
  if (!TRY(exists.step()) || TRY(exists.integer(0)) == 0) return std::optional<sqlite::Connection>();
  return std::optional<sqlite::Connection>(std::move(db));
}

}  // namespace

// Neither "/" nor "." is allowed, so an accepted id is a single path component and cannot lead out
// of the folder it is placed in.
bool is_valid_thread_id(std::string_view id) {
  if (id.empty() || id.size() > 128) return false;
  for (char c : id) {
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || is_digit(c) || c == '-' || c == '_';
    if (!ok) return false;
  }
  return true;
}

std::string fs_error_text(const std::error_code& error) {
  // On POSIX the values of these two categories are errno numbers; a value of another category
  // would be misread as one, so it keeps its own message.
  if (error.category() == std::generic_category() || error.category() == std::system_category())
    return platform::os_error_text(error.value());
  return error.message();
}

bool is_link_entry(const fs::path& path) {
  std::error_code ec;
  return fs::symlink_status(path, ec).type() == fs::file_type::symlink;
}

std::string file_name_text(const fs::path& path) { return utf8_lossy(path.filename().native()); }

// Whole components keep "/a/sessions2" out of "/a/sessions". Nothing is normalised here, so ".."
// and links must be resolved beforehand.
bool path_within(const fs::path& path, const fs::path& root) {
  auto p = path.begin();
  for (auto r = root.begin(); r != root.end(); ++r, ++p) {
    // A root written "/a/b/" ends in an empty component, which the path need not have.
    if (r->empty() && std::next(r) == root.end()) return true;  // a trailing separator
    if (p == path.end() || *p != *r) return false;
  }
  return true;
}

bool rollout_file_matches_thread(const fs::path& path, std::string_view thread_id) {
  if (!path.has_filename()) return false;
  std::string name = file_name_text(path);
  // The leading "-" stops a partial match: id "23" does not fit a name ending in "-123.jsonl".
  std::string tail = "-" + std::string(thread_id) + ".jsonl";
  return ends_with(name, tail) || ends_with(name, tail + ".zst");
}

// Entries come in no set order, so when several files fit, which one is returned is not fixed.
Result<std::optional<fs::path>> find_codex_rollout_file(const fs::path& folder, std::string_view thread_id) {
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  if (ec) return make_error(fs_error_text(ec));
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) return make_error(fs_error_text(ec));
    const fs::directory_entry& entry = *it;
    auto type = entry.symlink_status(ec).type();
    if (ec) return make_error(fs_error_text(ec));
    // Skipping links keeps the recursion inside the given folder and out of link loops.
    if (type == fs::file_type::symlink) continue;
    if (type == fs::file_type::directory) {
      auto found = TRY(find_codex_rollout_file(entry.path(), thread_id));
      if (found) return found;
    } else if (rollout_file_matches_thread(entry.path(), thread_id)) {
      return std::optional<fs::path>(entry.path());
    }
  }
  // A failed increment turns the iterator into the end one, so the loop stops without reaching its
  // own check; without this line a partial listing would pass for "not found".
  if (ec) return make_error(fs_error_text(ec));
  return std::optional<fs::path>();
}

Result<fs::path> codex_rollout_destination(const fs::path& target_home, const fs::path& source) {
  if (!source.has_filename()) return make_error("Missing Codex rollout filename");
  std::string name = file_name_text(source);
  std::error_code ec;
  bool regular = fs::is_regular_file(source, ec);
  if (!regular || name.rfind("rollout-", 0) != 0 || !(ends_with(name, ".jsonl") || ends_with(name, ".jsonl.zst")))
    return make_error("Not a saved Codex rollout file");
  std::string raw = source.filename().native();
  // The size test comes first because the fixed positions reach up to 17. In
  // "rollout-2025-03-09T..." the year is at 8, the month at 13 and the day at 16, which gives
  // "sessions/2025/03/09".
  bool dated = raw.size() >= 18 && is_digit(raw[8]) && is_digit(raw[9]) && is_digit(raw[10]) && is_digit(raw[11]) &&
               raw[12] == '-' && is_digit(raw[13]) && is_digit(raw[14]) && raw[15] == '-' && is_digit(raw[16]) &&
               is_digit(raw[17]);
  if (!dated) return make_error("Missing Codex rollout date");
  fs::path folder = target_home / "sessions" / raw.substr(8, 4) / raw.substr(13, 2) / raw.substr(16, 2);
  fs::create_directories(folder, ec);
  if (ec) return make_error(fs_error_text(ec));
  return folder / source.filename();
}

fs::path rollout_twin(const fs::path& file) {
  // Strips just the last extension, so "x.jsonl.zst" becomes "x.jsonl". The other way appends
  // text, since replacing the extension would lose ".jsonl".
  if (file.extension() == ".zst") return fs::path(file).replace_extension();
  return fs::path(file.native() + ".zst");
}

std::optional<std::error_code> copy_file_atomically(const fs::path& source, const fs::path& destination) {
  // Lies in the destination's folder because a rename cannot cross file systems; the fresh UUID
  // keeps simultaneous copies apart.
  fs::path temp(destination.native() + "." + new_uuid_v4() + ".tmp");
  std::error_code ec;
  auto fail = [&](std::error_code error) {
    // The clean-up has its own error code, so the caller gets the failure that mattered.
    std::error_code ignored;
    fs::remove(temp, ignored);
    return std::optional<std::error_code>(error);
  };
  fs::copy_file(source, temp, fs::copy_options::none, ec);
  if (ec) return fail(ec);
  // copy_file hands out no descriptor, so the copy is opened again to be flushed. This must
  // precede the rename, or a crash could leave the final name on incomplete data.
  int fd = ::open(temp.c_str(), O_WRONLY | O_CLOEXEC);
  if (fd < 0) return fail(std::error_code(errno, std::generic_category()));
  int synced = ::fsync(fd);
  // Saved at once because close may change errno.
  int sync_error = errno;
  ::close(fd);
  if (synced != 0) return fail(std::error_code(sync_error, std::generic_category()));
  fs::rename(temp, destination, ec);
  if (ec) return fail(ec);
  return std::nullopt;
}

Result<std::optional<std::string>> read_codex_history_base(const fs::path& rollout) {
  std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(rollout.c_str(), "rb"), &std::fclose);
  if (!file) return make_error(platform::last_os_error_text());
  bool compressed = rollout.extension() == ".zst";
  std::unique_ptr<ZSTD_DStream, std::size_t (*)(ZSTD_DStream*)> stream(nullptr, &ZSTD_freeDStream);
  if (compressed) {
    stream.reset(ZSTD_createDStream());
    if (!stream) return make_error("Could not set up the Zstandard decoder");
    std::size_t init = ZSTD_initDStream(stream.get());
    if (ZSTD_isError(init)) return make_error(ZSTD_getErrorName(init));
  }
  std::string line;
  std::vector<char> in(8192), out(8192);
  bool done = false;
  while (!done) {
    std::size_t got = std::fread(in.data(), 1, in.size(), file.get());
    if (got == 0) {
      if (std::ferror(file.get())) return make_error(platform::last_os_error_text());
      // A file that ends without a newline still counts: what was gathered so far is its first
      // line.
      break;
    }
    // Collects bytes up to and including the first newline and returns true there; the rest of the
    // block is dropped.
    auto take = [&](const char* data, std::size_t size) {
      for (std::size_t i = 0; i < size; ++i) {
        line.push_back(data[i]);
        if (data[i] == '\n') return true;
      }
      return false;
    };
    if (!compressed) {
      done = take(in.data(), got);
      continue;
    }
    ZSTD_inBuffer input{in.data(), got, 0};
    // One input block can expand beyond the output buffer, so decoding repeats until the block is
    // used up or the line is complete. The stream keeps its state from block to block.
    while (!done && input.pos < input.size) {
      ZSTD_outBuffer output{out.data(), out.size(), 0};
      std::size_t rc = ZSTD_decompressStream(stream.get(), &output, &input);
      if (ZSTD_isError(rc)) return make_error(ZSTD_getErrorName(rc));
      done = take(out.data(), output.pos);
    }
  }
  if (auto bad = utf8_error_text(line)) return make_error(*bad);
  // An empty file or blank first line means no base, while a line that is not valid JSON is an
  // error.
  if (trim_unicode_space(line).empty()) return std::optional<std::string>();
  auto parsed = json::parse(line);
  if (!parsed.ok()) return make_error("Could not read native Codex context metadata");
  const json::Value* payload = parsed->find("payload");
  const json::Value* base = payload ? payload->find("history_base") : nullptr;
  const json::Value* id = base ? base->find("thread_id") : nullptr;
  // A missing member at any level also means no base. The id is returned unchecked;
  // codex_orvo_store_copy_body tests it before searching.
  if (!id || !id->is_string()) return std::optional<std::string>();
  return std::optional<std::string>(id->as_string());
}

Result<std::optional<fs::path>> find_codex_state_database(const fs::path& folder) {
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  if (ec == std::errc::no_such_file_or_directory) return std::optional<fs::path>();
  if (ec) return make_error(fs_error_text(ec));
  std::optional<fs::path> best;
  std::uint32_t best_number = 0;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) return make_error(fs_error_text(ec));
    auto number = state_database_number(file_name_text(it->path()));
    if (!number) continue;
    // Looks at the entry itself, so links and folders with a fitting name are passed over.
    if (it->symlink_status(ec).type() != fs::file_type::regular) continue;
    // Compares numbers, not text, so 10 beats 9. With equal numbers, as in "state_5" and
    // "state_05", the one listed later wins.
    if (!best || *number >= best_number) {
      best = it->path();
      best_number = *number;
    }
  }
  if (ec) return make_error(fs_error_text(ec));
  return best;
}

Result<sqlite::Connection> codex_state_db_open_readonly(const fs::path& database) {
  // Read-only mode makes a missing database an error instead of creating an empty one.
  return sqlite::Connection::open(database.string(), SQLITE_OPEN_READONLY, 5000);
}

Result<std::vector<std::string>> codex_spawned_threads(const fs::path& state_folder, std::string_view thread_id) {
  std::vector<std::string> ids;
  auto db = TRY(open_edge_database(state_folder));
  if (!db) return ids;
  auto rows = TRY(db->prepare(std::string(kSubtree) + "SELECT child FROM subtree"));
  TRY_STATUS(rows.bind(1, thread_id));
  while (TRY(rows.step())) {
    std::string id = TRY(rows.text(0));
    // Ids that break the thread id rule are dropped silently here, whereas
    // codex_thread_edge_upsert refuses the whole list for one.
    if (is_valid_thread_id(id)) ids.push_back(std::move(id));
  }
  return ids;
}

Result<std::vector<AgentEdge>> codex_closed_subtree_edges(const fs::path& state_folder, std::string_view thread_id) {
  if (!is_valid_thread_id(thread_id)) return make_error(kInvalidCodexThreadId);
  std::vector<AgentEdge> edges;
  auto db = TRY(open_edge_database(state_folder));
  if (!db) return edges;
  // Selects by child, so the edges leaving the thread itself are included. With A to B closed, B
  // to C open and C to D closed, A yields the first and last. A row with a null status is left
  // out, as the comparison is then not true.
  auto rows = TRY(db->prepare(std::string(kSubtree) +
                              "SELECT parent_thread_id, child_thread_id, status FROM thread_spawn_edges "
                              "WHERE child_thread_id IN subtree AND status <> 'open'"));
  TRY_STATUS(rows.bind(1, thread_id));
  while (TRY(rows.step())) edges.push_back({TRY(rows.text(0)), TRY(rows.text(1)), TRY(rows.text(2))});
  return edges;
}

Status codex_thread_edge_upsert(const fs::path& database, const std::vector<AgentEdge>& edges) {
  // Opened without the create flag, so a missing database is an error.
  auto db = TRY(sqlite::Connection::open(database.string(), SQLITE_OPEN_READWRITE, 5000));
  TRY_STATUS(db.exec("BEGIN DEFERRED"));
  // The inner function gathers every early return in one place, so the rollback below sees them
  // all.
  Status written = [&]() -> Status {
    // The conflict clause relies on child_thread_id being unique. Its WHERE turns the update into
    // a no-op when the stored parent differs, which is not an error.
    auto insert = TRY(db.prepare(
        "INSERT INTO thread_spawn_edges(parent_thread_id, child_thread_id, status) VALUES (?1, ?2, ?3) "
        "ON CONFLICT(child_thread_id) DO UPDATE SET status=excluded.status WHERE parent_thread_id=excluded.parent_thread_id"));
    for (const AgentEdge& edge : edges) {
      if (!is_valid_thread_id(edge.parent) || !is_valid_thread_id(edge.child)) return make_error(kInvalidCodexThreadId);
      TRY_STATUS(insert.bind_all(edge.parent, edge.child, edge.status));
      TRY_STATUS(insert.run());
      // SQLite needs a statement reset before new values can be bound for the next edge.
      TRY_STATUS(insert.reset());
    }
    return db.exec("COMMIT");
  }();
  // A failed COMMIT can leave the transaction open, while some errors make SQLite roll back by
  // itself; asking first avoids a second rollback.
  if (!written.ok() && db.in_transaction()) (void)db.exec("ROLLBACK");
  return written;
}

// The id is used as a file name, so it must already have passed is_valid_thread_id.
fs::path agent_state_file_path(const fs::path& home, std::string_view thread_id) {
  return home / ".orvex-agent-state" / (std::string(thread_id) + ".json");
}

}  // namespace orvex::provider_sessions
