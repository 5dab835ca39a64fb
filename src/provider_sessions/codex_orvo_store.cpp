/*
 * Moves a saved Codex thread into the orvo home in separate steps: prepare builds the home and
 * tells whether the thread is already there, copy brings over the rollouts and parks the closed
 * spawn edges in a JSON file, and restore later feeds that file into the private state database.
 * The steps share no memory, just files in the orvo home. The marker file joins the first two: it
 * exists from before the first copied rollout until everything is written, and while it exists
 * prepare reports the thread as absent, so a broken-off copy is not taken for a complete one. The
 * commands at the end run these blocking bodies through run_blocking_work.
 */
#include "provider_sessions/codex_orvo_store.h"

#include <cstdlib>
#include <filesystem>

#include "commands/command.h"
#include "common/atomic_file.h"
#include "common/text.h"
#include "provider_sessions/codex_orvo_home.h"
#include "provider_sessions/codex_thread_files.h"
#include "records/agent_state_file.h"

namespace orvex::provider_sessions {
namespace fs = std::filesystem;

namespace {

constexpr const char* kOutsideAccount = "The saved thread is outside the selected Codex account";
constexpr const char* kInheritedMissing = "Could not retain an inherited Codex context file";

// The id becomes a file name, so both callers check it with is_valid_thread_id before they use
// this path.
fs::path migration_marker(const fs::path& orvo, const std::string& thread_id) {
  return orvo / ".orvex-migrations" / thread_id;
}

// The comparison is by path components without resolving anything, so callers pass canonical paths
// on both sides. With no roots the answer is false, which refuses the file.
bool within_any(const fs::path& file, const std::vector<fs::path>& roots) {
  for (const fs::path& root : roots)
    if (path_within(file, root)) return true;
  return false;
}

Error fs_failure(const std::error_code& ec) { return make_error(fs_error_text(ec)); }

}  // namespace

Result<CodexOrvoStorePrepared> codex_orvo_store_prepare_body(const std::optional<std::string>& account_id,
                                                             const std::optional<std::string>& thread_id) {
  CodexOrvoHomes homes = TRY(codex_orvo_homes(account_id));
  TRY_STATUS(prepare_codex_orvo_home(homes.normal, homes.orvo));
  CodexOrvoStorePrepared prepared;
  prepared.home = path_to_slash_string(homes.orvo.native());
  // Without a thread id the call just readies the home, and has_thread keeps its false.
  if (!thread_id) return prepared;
  if (!is_valid_thread_id(*thread_id)) return make_error(kInvalidCodexThreadId);
  std::error_code ec;
  // A marker left by an unfinished copy returns has_thread as false even when some rollouts have
  // already arrived.
  if (fs::exists(migration_marker(homes.orvo, *thread_id), ec)) return prepared;
  auto found = TRY(find_codex_rollout_file(homes.orvo / "sessions", *thread_id));
  prepared.has_thread = found.has_value();
  return prepared;
}

// Works in phases: read the edges, collect the files with their inherited bases, check and plan
// every copy, then write. A bad path or missing base therefore fails before the marker or any
// rollout is written.
Status codex_orvo_store_copy_body(const std::optional<std::string>& account_id, const std::string& thread_id,
                                  const std::vector<std::string>& paths, const std::optional<std::string>& sqlite_home) {
  CodexOrvoHomes homes = TRY(codex_orvo_homes(account_id));
  fs::path state_folder = homes.normal;
  // An explicit folder wins over the environment variable, which counts as unset when empty; the
  // normal home is the last choice.
  if (sqlite_home) state_folder = *sqlite_home;
  else if (const char* env = std::getenv("CODEX_SQLITE_HOME"); env && *env) state_folder = env;
  std::vector<AgentEdge> edges = TRY(codex_closed_subtree_edges(state_folder, thread_id));
  if (!is_valid_thread_id(thread_id)) return make_error(kInvalidCodexThreadId);
  if (paths.empty()) return make_error("Codex did not return a saved Orvo thread");
  std::error_code ec;
  fs::path source_home = fs::canonical(homes.normal, ec);
  if (ec) return fs_failure(ec);
  std::vector<fs::path> roots;
  for (const char* name : {"sessions", "archived_sessions"}) {
    // Roots are made canonical because the files are compared in canonical form too. A folder that
    // cannot be resolved, such as a missing archive, is left out and is no error.
    fs::path root = fs::canonical(source_home / name, ec);
    if (!ec) roots.push_back(root);
  }

  // The work list grows with the files of inherited threads; every found
  // file is examined again after each entry.
  std::vector<fs::path> work(paths.begin(), paths.end());
  std::vector<fs::path> found;
  // Goes by index because the body appends to the list, which would invalidate iterators.
  for (std::size_t next = 0; next < work.size(); ++next) {
    const fs::path entry = work[next];
    bool exists = false;
    // A listed path may exist plain, compressed or both, so "x.jsonl" is also looked for as
    // "x.jsonl.zst". Each form that exists is taken once.
    for (const fs::path& candidate : {entry, rollout_twin(entry)}) {
      std::error_code e;
      if (!fs::exists(candidate, e) || fs::is_directory(candidate, e)) continue;
      exists = true;
      if (std::find(found.begin(), found.end(), candidate) == found.end()) found.push_back(candidate);
    }
    if (!exists) return make_error("Could not read the saved Codex thread file");
    for (std::size_t i = 0; i < found.size(); ++i) {
      fs::path real = fs::canonical(found[i], ec);
      if (ec) return fs_failure(ec);
      // Checked after links are resolved, so a link inside "sessions" that points elsewhere is
      // refused.
      if (!within_any(real, roots)) return make_error(kOutsideAccount);
      auto base = TRY(read_codex_history_base(found[i]));
      if (!base) continue;
      if (!is_valid_thread_id(*base)) return make_error(kInvalidCodexThreadId);
      // A base already in the list is not added again, which also ends loops: if A inherits from B
      // and B from A, A is found listed and the walk stops.
      bool listed = std::any_of(work.begin(), work.end(),
                                [&](const fs::path& w) { return rollout_file_matches_thread(w, *base); });
      if (listed) continue;
      if (roots.empty()) return make_error(kInheritedMissing);
      std::optional<fs::path> inherited;
      // "sessions" comes before "archived_sessions", and the first match wins.
      for (const fs::path& root : roots) {
        inherited = TRY(find_codex_rollout_file(root, *base));
        if (inherited) break;
      }
      if (!inherited) return make_error(kInheritedMissing);
      work.push_back(*inherited);
    }
  }

  std::vector<std::pair<fs::path, fs::path>> copies;
  for (const fs::path& file : found) {
    // The resolved path is both the copy's source and the origin of its destination name, so a
    // link lands under its target's name.
    fs::path real = fs::canonical(file, ec);
    if (ec) return make_error("Could not read the saved Codex thread: " + fs_error_text(ec));
    if (!within_any(real, roots)) return make_error(kOutsideAccount);
    fs::path destination = TRY(codex_rollout_destination(homes.orvo, real));
    copies.emplace_back(real, destination);
  }
  // The first collected file comes from the first given path, so this holds the caller to putting
  // the thread's own rollout first.
  if (copies.empty() || !rollout_file_matches_thread(copies.front().first, thread_id))
    return make_error("The saved Orvo root does not match its thread id");

  const fs::path marker = migration_marker(homes.orvo, thread_id);
  fs::create_directories(marker.parent_path(), ec);
  if (ec) return fs_failure(ec);
  // Must be on disk before the first copy; an error return further down leaves it there, and
  // prepare goes on reporting the thread as absent.
  TRY_STATUS(write_file_atomically(marker, "pending"));
  // Runs backwards so that the thread's own rollout, first in the list, appears after the files of
  // its descendants and bases.
  for (auto it = copies.rbegin(); it != copies.rend(); ++it) {
    if (auto failed = copy_file_atomically(it->first, it->second))
      return make_error("Could not retain the full Codex thread: " + fs_error_text(*failed));
  }
  const fs::path state_file = agent_state_file_path(homes.orvo, thread_id);
  if (!edges.empty()) {
    fs::create_directories(state_file.parent_path(), ec);
    if (ec) return fs_failure(ec);
    TRY_STATUS(records::write_agent_state(state_file, edges));
  } else {
    // Drops edges parked by an earlier copy, which a restore would otherwise apply. Removing a
    // file that does not exist is no error.
    fs::remove(state_file, ec);
    if (ec) return fs_failure(ec);
  }
  // This completes the copy, so it comes after the rollouts and the agent state.
  fs::remove(marker, ec);
  if (ec) return fs_failure(ec);
  return ok_status();
}

Status codex_orvo_store_restore_agent_state_body(const std::optional<std::string>& account_id,
                                                 const std::string& thread_id) {
  if (!is_valid_thread_id(thread_id)) return make_error(kInvalidCodexThreadId);
  CodexOrvoHomes homes = TRY(codex_orvo_homes(account_id));
  const fs::path state_file = agent_state_file_path(homes.orvo, thread_id);
  std::error_code ec;
  // Looks at the entry itself, so even a dangling link counts as parked state. With no entry there
  // is nothing to restore and the call succeeds.
  if (!fs::exists(fs::symlink_status(state_file, ec))) return ok_status();
  std::vector<AgentEdge> edges = TRY(records::read_agent_state(state_file));
  auto database = TRY(find_codex_state_database(homes.orvo));
  // The parked file stays in place on this error, so the restore can be called again once the
  // database exists.
  if (!database) return make_error("Codex has not initialized the private Orvo index");
  TRY_STATUS(codex_thread_edge_upsert(*database, edges));
  // Removed after the upsert has committed, so a failed write loses no edges.
  fs::remove(state_file, ec);
  if (ec) return fs_failure(ec);
  return ok_status();
}

namespace {

using namespace orvex::commands;
using OptionalText = std::optional<std::string>;

ORVEX_COMMAND(codex_orvo_store_prepare, async, params(arg<OptionalText>("providerAccountId"), arg<OptionalText>("threadId")),
              [](OptionalText account, OptionalText thread) -> asio::awaitable<Result<CodexOrvoStorePrepared>> {
                // The work owns its strings because the body takes them by reference while it runs
                // elsewhere.
                return background_work::run_blocking_work(
                    [account = std::move(account), thread = std::move(thread)] {
                      return codex_orvo_store_prepare_body(account, thread);
                    });
              });

ORVEX_COMMAND(codex_orvo_store_copy, async,
              params(arg<OptionalText>("providerAccountId"), arg<std::string>("threadId"),
                     arg<std::vector<std::string>>("paths"), arg<OptionalText>("sqliteHome")),
              [](OptionalText account, std::string thread, std::vector<std::string> paths,
                 OptionalText sqlite_home) -> asio::awaitable<Status> {
                return background_work::run_blocking_work([account = std::move(account), thread = std::move(thread),
                                                           paths = std::move(paths),
                                                           sqlite_home = std::move(sqlite_home)] {
                  return codex_orvo_store_copy_body(account, thread, paths, sqlite_home);
                });
              });

// Succeeds at once when no edges are parked; otherwise it fails until the orvo home has a state
// database.
ORVEX_COMMAND(codex_orvo_store_restore_agent_state, async,
              params(arg<OptionalText>("providerAccountId"), arg<std::string>("threadId")),
              [](OptionalText account, std::string thread) -> asio::awaitable<Status> {
                return background_work::run_blocking_work([account = std::move(account), thread = std::move(thread)] {
                  return codex_orvo_store_restore_agent_state_body(account, thread);
                });
              });

}  // namespace

}  // namespace orvex::provider_sessions
