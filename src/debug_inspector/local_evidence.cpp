/*
 * Finds the transcript file a provider keeps for a saved chat and turns it into bounded
 * measurements. One command reads provider, native ID and account from the session store; the
 * other takes such values and scans that account's directory. The scan walks folders from a stack,
 * with limits and findings kept in one Walk, and goes on only after a complete walk with exactly
 * one match. It then reads the whole file or its head and tail, checks the identity in the head,
 * and only afterwards passes the lines to the reader that collects measurements.
 */
#include "debug_inspector/local_evidence.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <set>
#include <vector>

#include "commands/command.h"
#include "common/utf8.h"
#include "debug_inspector/transcript_usage.h"
#include "json/reader.h"
#include "platform/unique_fd.h"
#include "provider_sessions/account_home.h"
#include "session_store/session_store.h"

namespace orvex::debug_inspector {

namespace fs = std::filesystem;

namespace {

constexpr const char* kInvalidId = "Invalid native session ID";
constexpr const char* kCannotInspect = "Could not inspect the selected native transcript";

// Compares whole path components, so /a/bc is not inside /a/b although the text begins the same; a
// path equal to the root counts as inside. The test is purely lexical, so both paths must already
// be canonical.
bool inside(const fs::path& path, const fs::path& root) {
  auto p = path.begin();
  for (auto r = root.begin(); r != root.end(); ++r, ++p) {
    if (r->empty()) continue;  // a trailing separator of the root
    if (p == path.end() || *p != *r) return false;
  }
  return true;
}

// State of one scan, shared by all folders it visits: the entry count, deadline and match apply to
// the scan as a whole, not to a single folder. The root must be canonical, and the stack pairs
// each waiting folder with its depth.
struct Walk {
  records::Provider provider;
  std::string native_id;
  fs::path root;
  std::chrono::steady_clock::time_point deadline;
  std::size_t entries = 0;
  bool incomplete = false;
  std::optional<fs::path> match;
  std::vector<std::pair<fs::path, int>> stack;
  std::set<std::string> diagnostics;

  // Every noted problem makes the scan end in an error, because the part passed over could hold
  // the match or a second one.
  void note(const char* code) {
    diagnostics.insert(code);
    incomplete = true;
  }
  bool past_deadline() const { return std::chrono::steady_clock::now() >= deadline; }
  bool name_matches(std::string_view name) const {
    // Claude files must be named exactly after the ID; for the other provider the ID only has to
    // end the name. With the ID abc, x-abc.jsonl matches for codex but not for claude. The length
    // test keeps the subtraction from wrapping.
    std::string wanted = native_id + ".jsonl";
    if (provider == records::Provider::claude) return name == wanted;
    return name.size() >= wanted.size() && name.substr(name.size() - wanted.size()) == wanted;
  }

  // False when the walk must end at once with an ambiguity.
  bool list(const fs::path& folder, int depth) {
    // The folder was resolved before it was pushed, but it may have been replaced since, so it is
    // checked again before opening.
    auto resolved = debug_inspector_resolve_within(folder, root);
    if (!resolved) {
      note("linkedDirectorySkipped");
      return true;
    }
    DIR* dir = ::opendir(resolved->c_str());
    if (!dir) {
      note("unreadableDirectorySkipped");
      return true;
    }
    bool ok = true;
    while (true) {
      // readdir returns null both at the end and on failure, and only errno tells them apart. It
      // is cleared on each round because calls further down may set it.
      errno = 0;
      dirent* entry = ::readdir(dir);
      if (!entry) {
        if (errno != 0) note("unreadableDirectorySkipped");
        break;
      }
      std::string_view name = entry->d_name;
      if (name == "." || name == "..") continue;
      // Tested before counting, so a walk may take in exactly the limit; only a further entry
      // raises the note.
      if (entries >= kWalkEntryLimit) {
        note("scanEntryLimitReached");
        break;
      }
      if (past_deadline()) {
        note("scanTimeLimitReached");
        break;
      }
      ++entries;
      fs::path child = *resolved / std::string(name);
      struct stat own {};
      unsigned char type = entry->d_type;
      // The entry's own type, taken without following links, overrides d_type, which some file
      // systems leave unknown. If this call fails, a known d_type is still used.
      if (::fstatat(::dirfd(dir), entry->d_name, &own, AT_SYMLINK_NOFOLLOW) == 0) {
        type = S_ISLNK(own.st_mode) ? DT_LNK : S_ISDIR(own.st_mode) ? DT_DIR : S_ISREG(own.st_mode) ? DT_REG : DT_UNKNOWN;
      } else if (type == DT_UNKNOWN) {
        note("unreadableEntrySkipped");
        continue;
      }
      if (type == DT_LNK) {
        note("linkedEntrySkipped");
        continue;
      }
      if (type == DT_DIR) {
        // Skipped without a note, so these folders don't make the walk incomplete.
        if (provider == records::Provider::claude && name == "subagents") continue;
        // The provider folders have depth 0. With a limit of 2, folders at depths 0, 1 and 2 are
        // listed, and a directory found at depth 2 is noted instead of pushed.
        if (depth >= kWalkDepthLimit) {
          note("scanDepthLimitReached");
          continue;
        }
        auto canonical = debug_inspector_resolve_within(child, root);
        if (!canonical) {
          note("linkedDirectorySkipped");
          continue;
        }
        stack.emplace_back(*canonical, depth + 1);
        continue;
      }
      if (!is_valid_utf8(name) || !name_matches(name)) continue;
      auto canonical = debug_inspector_resolve_within(child, root);
      if (!canonical) {
        note("linkedEntrySkipped");
        continue;
      }
      struct stat followed {};
      if (::stat(canonical->c_str(), &followed) != 0) {
        note("unreadableEntrySkipped");
        continue;
      }
      // Sockets, pipes and the like arrive here as DT_UNKNOWN when their name matches, and are
      // dropped.
      if (!S_ISREG(followed.st_mode)) continue;
      // A second match makes the result ambiguous. The loop is left by break so that the directory
      // is still closed.
      if (match) {
        ok = false;
        break;
      }
      match = *canonical;
    }
    ::closedir(dir);
    return ok;
  }
};

// Returns fewer bytes than asked for, without an error, when the file ends early; the caller
// detects this by comparing lengths.
Result<std::string> read_range(int fd, std::uint64_t offset, std::uint64_t maximum) {
  if (::lseek(fd, static_cast<off_t>(offset), SEEK_SET) < 0)
    return make_error("Could not seek within the selected native transcript");
  std::string bytes(maximum, '\0');
  std::size_t have = 0;
  while (have < maximum) {
    ssize_t n = ::read(fd, bytes.data() + have, maximum - have);
    if (n < 0) {
      if (errno == EINTR) continue;
      return make_error("Could not read the selected native transcript");
    }
    if (n == 0) break;
    have += static_cast<std::size_t>(n);
  }
  bytes.resize(have);
  return bytes;
}

// Every identity-bearing record among the head's first 256 complete lines
// must name the requested session, and there must be one.
Status check_identity_header(records::Provider provider, const std::string& native_id, std::string_view head) {
  bool found = false;
  // Blank, malformed and ID-less lines count towards the 256 as well. A last line without a
  // newline isn't judged, since the head may have cut it, and an overlong line ends the check with
  // what was found so far.
  for (int examined = 0; examined < 256; ++examined) {
    auto newline = head.find('\n');
    if (newline == std::string_view::npos) break;
    std::string_view line = head.substr(0, newline);
    head.remove_prefix(newline + 1);
    if (line.size() > kMaxLineBytes) break;
    auto record = json::parse(line);
    if (!record.ok() || !record->is_object()) continue;
    const json::Object& object = record->as_object();
    const json::Value* id = nullptr;
    if (provider == records::Provider::codex) {
      const json::Value* type = object.find("type");
      const json::Value* payload = object.find("payload");
      if (type && type->is_string() && type->as_string() == "session_meta" && payload && payload->is_object())
        id = payload->as_object().find("id");
    } else {
      id = object.find("sessionId");
    }
    if (!id || !id->is_string()) continue;
    // One differing ID is enough to fail, even after a matching one. This also rejects a codex
    // file that matched by suffix alone, such as x-abc.jsonl holding the ID x-abc when abc was
    // asked for.
    if (id->as_string() != native_id)
      return make_error("The transcript identity does not match the requested native session");
    found = true;
  }
  if (!found) return make_error("The transcript does not contain a supported native identity header");
  return ok_status();
}

std::uint64_t now_unix_ms() {
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch());
  // A clock set before 1970 gives 0 instead of wrapping to a huge unsigned value.
  return ms.count() < 0 ? 0 : static_cast<std::uint64_t>(ms.count());
}

}  // namespace

Result<records::SessionIdentity> debug_inspector_store_session_identity(session_store::SessionStore& store,
                                                                        const std::string& session_id) {
  auto writer = TRY(store.lock_writer());
  if (!debug_inspector_strict_id(session_id)) return make_error(kInvalidId);
  // The lambda gives TRY a place to return to, so all database errors end in the one message
  // below, while an empty optional means no row fitted.
  auto row = [&]() -> Result<std::optional<std::array<std::string, 3>>> {
    // A NULL provider_session_id fails the length test, so such a chat counts as having no
    // identity, as does one with an overlong field. A missing account becomes 'default', the same
    // value the evidence command falls back to.
    auto statement = TRY(writer->prepare(
        "SELECT harness, provider_session_id, COALESCE(provider_account_id, 'default') "
        "FROM sessions WHERE id = ?1 AND length(harness) <= 32 "
        "AND length(provider_session_id) <= 128 "
        "AND (provider_account_id IS NULL OR length(provider_account_id) <= 80)"));
    TRY(statement.bind(1, session_id));
    if (!TRY(statement.step())) return std::optional<std::array<std::string, 3>>{};
    return std::optional<std::array<std::string, 3>>{
        {TRY(statement.text(0)), TRY(statement.text(1)), TRY(statement.text(2))}};
  }();
  if (!row.ok()) return make_error("Could not read saved session identity");
  if (!*row) return make_error("No supported native identity for this chat");
  auto& [harness, native_id, account_id] = **row;
  records::Provider provider;
  if (harness == "codex")
    provider = records::Provider::codex;
  else if (harness == "claude")
    provider = records::Provider::claude;
  else
    return make_error("This provider has no supported local evidence format");
  if (!debug_inspector_strict_id(native_id) || !debug_inspector_strict_id(account_id)) return make_error(kInvalidId);
  return records::SessionIdentity{session_id, provider, native_id, account_id};
}

// Refuses a path that is itself a link. Links in earlier components are followed, but the result
// must still lie under the root, which has to be canonical. A missing path also gives nullopt.
std::optional<fs::path> debug_inspector_resolve_within(const fs::path& path, const fs::path& root) {
  struct stat own {};
  if (::lstat(path.c_str(), &own) == 0 && S_ISLNK(own.st_mode)) return std::nullopt;
  std::error_code ec;
  fs::path canonical = fs::canonical(path, ec);
  if (ec || !inside(canonical, root)) return std::nullopt;
  return canonical;
}

Result<records::LocalEvidence> debug_inspector_scan_transcript(records::Provider provider, const fs::path& account_home,
                                                               const std::string& account_id,
                                                               const std::string& native_id) {
  if (!debug_inspector_strict_id(native_id)) return make_error(kInvalidId);
  std::error_code ec;
  fs::path root = fs::canonical(account_home, ec);
  if (ec) return make_error("The selected provider account directory is unavailable");

  // The time budget starts here and covers the walk; the later file reads don't consult it.
  Walk walk{provider, native_id, root, std::chrono::steady_clock::now() + kWalkBudget};
  std::vector<const char*> folders = provider == records::Provider::claude
                                         ? std::vector<const char*>{"projects"}
                                         : std::vector<const char*>{"sessions", "archived_sessions"};
  for (const char* folder : folders) {
    fs::path joined = root / folder;
    auto resolved = debug_inspector_resolve_within(joined, root);
    struct stat st {};
    if (!resolved) {
      // A provider folder that doesn't exist is simply passed over, while one that exists but
      // can't be resolved inside the root is noted.
      if (::lstat(joined.c_str(), &st) == 0) walk.note("providerDirectorySkipped");
      continue;
    }
    if (::lstat(resolved->c_str(), &st) == 0 && S_ISDIR(st.st_mode)) walk.stack.emplace_back(*resolved, 0);
  }
  while (!walk.stack.empty()) {
    if (walk.past_deadline()) {
      walk.note("scanTimeLimitReached");
      break;
    }
    auto [folder, depth] = walk.stack.back();
    walk.stack.pop_back();
    if (!walk.list(folder, depth)) return make_error("More than one native transcript matched this identity");
    if (walk.entries >= kWalkEntryLimit || walk.past_deadline()) break;
  }
  // Folders still waiting after an early stop were not looked at. If the limit was reached just as
  // the stack ran empty, the walk still counts as complete.
  if (!walk.stack.empty()) walk.incomplete = true;
  if (walk.incomplete) return make_error("The bounded provider transcript scan was incomplete");
  if (!walk.match) return make_error("No matching native transcript was found in this provider account");

  // O_NOFOLLOW refuses a link put in place of the file since the walk, and O_NONBLOCK keeps the
  // open from hanging on a pipe, which the type check below then rejects.
  platform::UniqueFd fd(::open(walk.match->c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
  if (!fd) return make_error("Could not open the selected native transcript");
  struct stat before {};
  if (::fstat(fd.get(), &before) != 0) return make_error(kCannotInspect);
  if (!S_ISREG(before.st_mode)) return make_error("The selected native transcript is not a regular file");
  const std::uint64_t size = static_cast<std::uint64_t>(before.st_size);
  std::string head, tail;
  bool has_tail = false;
  // The head and tail sizes must add up to kWholeReadLimit, or the comparison below would report
  // every larger file as changed. With two windows of 1 MiB, a 5 MiB file would leave 3 MiB in the
  // middle unread.
  if (size <= kWholeReadLimit) {
    head = TRY(read_range(fd.get(), 0, size));
  } else {
    head = TRY(read_range(fd.get(), 0, kHeadBytes));
    tail = TRY(read_range(fd.get(), size - kTailBytes, kTailBytes));
    has_tail = true;
  }
  const std::uint64_t read_bytes = head.size() + tail.size();
  struct stat after {};
  if (::fstat(fd.get(), &after) != 0) return make_error(kCannotInspect);
  fd.reset();
  // A different size or modification time, or fewer bytes than the first size promised, means the
  // file moved under the reads. The evidence is still returned, but marked.
  const bool changed = after.st_size != before.st_size || after.st_mtim.tv_sec != before.st_mtim.tv_sec ||
                       after.st_mtim.tv_nsec != before.st_mtim.tv_nsec ||
                       read_bytes != std::min<std::uint64_t>(size, kWholeReadLimit);

  TRY(check_identity_header(provider, native_id, head));

  TranscriptScanState state;
  // The head begins at the file's start with no byte before it. The same state goes into both
  // calls, so counts and measurements add up over head and tail.
  debug_inspector_read_lines(provider, native_id, {head, false, 0, true}, state);
  if (has_tail) {
    TranscriptChunk chunk;
    chunk.at_file_start = false;
    if (!tail.empty()) {
      chunk.has_previous_byte = true;
      // The tail's first byte is passed as context, not content: if it is a newline, the next byte
      // begins a full line, otherwise the tail starts inside one.
      chunk.previous_byte = static_cast<unsigned char>(tail[0]);
      chunk.bytes = std::string_view(tail).substr(1);
    }
    debug_inspector_read_lines(provider, native_id, chunk, state);
  }

  std::set<std::string> codes = std::move(walk.diagnostics);
  codes.insert(state.diagnostics.begin(), state.diagnostics.end());
  if (size > read_bytes) codes.insert("headAndTailReadOnly");
  if (state.partial_lines != 0) codes.insert("incompleteLinesSkipped");
  if (state.malformed_lines != 0) codes.insert("malformedLinesSkipped");
  if (changed) codes.insert("fileChangedDuringRead");

  records::LocalEvidence evidence;
  evidence.provider = provider;
  evidence.native_id = native_id;
  evidence.account_id = account_id;
  evidence.file_bytes = size;
  evidence.read_bytes = read_bytes;
  // Malformed lines alone don't set this flag; they show up in their count and limitation code.
  evidence.truncated = size > read_bytes || state.partial_lines != 0 || changed || state.stopped;
  evidence.changed_during_read = changed;
  evidence.malformed_lines = state.malformed_lines;
  evidence.partial_lines = state.partial_lines;
  // Coming from a set, the codes are sorted and free of duplicates.
  evidence.limitations.assign(codes.begin(), codes.end());
  evidence.measurements = std::move(state.measurements);
  evidence.observed_at = now_unix_ms();
  return evidence;
}

}  // namespace orvex::debug_inspector

// ---------------------------------------------------------------- commands

namespace orvex::debug_inspector {
namespace {

using namespace orvex::commands;

ORVEX_COMMAND(debug_inspector_session_identity, blocking,
              params(state<session_store::SessionStore>("store"), arg<std::string>("sessionId")),
              [](session_store::SessionStore& store, std::string session_id) {
                return debug_inspector_store_session_identity(store, session_id);
              });

// The walk and the reads are blocking work, bounded by the walk's budget
// and 2 MiB: they wait on the blocking pool.
ORVEX_COMMAND(debug_inspector_local_evidence, async,
              params(arg<records::Provider>("provider"), arg<std::optional<std::string>>("accountId"),
                     arg<std::string>("nativeId")),
              [](records::Provider provider, std::optional<std::string> account,
                 std::string native_id) -> asio::awaitable<Result<records::LocalEvidence>> {
                // The lambda owns copies of its inputs, as it runs on another thread.
                auto work = [provider, account = account.value_or("default"),
                             native_id = std::move(native_id)]() -> Result<records::LocalEvidence> {
                  if (!debug_inspector_strict_id(native_id)) return make_error(kInvalidId);
                  auto home = provider_sessions::provider_account_home(provider, account);
                  if (!home.ok()) return make_error("Could not resolve the selected provider account");
                  return debug_inspector_scan_transcript(provider, *home, account, native_id);
                };
                co_return co_await background_work::run_blocking_work(std::move(work));
              });

}  // namespace
}  // namespace orvex::debug_inspector
