/*
 * Copies one conversation from one account's folder to another's. transfer_provider_session checks
 * the id, resolves both homes and hands over to the Codex or the Claude routine. Codex gathers a
 * growing list of related rollouts, copies them, and then writes the closed spawn edges into the
 * target's database. Claude copies the conversation's side folders and then its transcript. In
 * both, the conversation's main file goes last among the file copies, so a failure on the way
 * leaves it uncopied.
 */
#include "provider_sessions/session_transfer.h"

#include <cstdlib>
#include <vector>

#include "commands/command.h"
#include "common/home.h"
#include "harness/provider_accounts.h"
#include "provider_sessions/claude_chat_copy.h"
#include "provider_sessions/codex_thread_files.h"

namespace orvex::provider_sessions {
namespace fs = std::filesystem;

namespace {

constexpr const char* kUnsupportedProvider = "Provider accounts are not supported for this provider";

bool same_folder(const fs::path& a, const fs::path& b) {
  std::error_code ea, eb;
  // canonical follows links but needs both folders to exist; if either cannot be resolved, the
  // paths are compared by their text with "." and ".." folded.
  fs::path ca = fs::canonical(a, ea), cb = fs::canonical(b, eb);
  if (!ea && !eb) return ca == cb;
  return a.lexically_normal() == b.lexically_normal();
}

// The thread's own rollout in "sessions", then "archived_sessions".
Result<std::optional<fs::path>> find_in_roots(const std::vector<fs::path>& roots, std::string_view id) {
  // The first root with a match wins. No match in either root is an empty result, not an error, so
  // callers decide what a missing thread means.
  for (const fs::path& root : roots) {
    auto found = TRY(find_codex_rollout_file(root, id));
    if (found) return found;
  }
  return std::optional<fs::path>();
}

bool listed(const std::vector<fs::path>& files, const fs::path& file) {
  for (const fs::path& f : files)
    if (f == file) return true;
  return false;
}

fs::path codex_state_folder(const fs::path& source_home) {
  // A variable set to an empty string counts as unset.
  const char* sqlite_home = std::getenv("CODEX_SQLITE_HOME");
  return sqlite_home && *sqlite_home ? fs::path(sqlite_home) : source_home;
}

}  // namespace

std::string carry_codex_conversation_error(const std::error_code& error) {
  return "Could not carry the Codex conversation over: " + fs_error_text(error);
}

std::string carry_claude_conversation_error(const std::error_code& error) {
  return "Could not carry the Claude conversation over: " + fs_error_text(error);
}

Result<fs::path> provider_transfer_home(const std::string& provider, const std::optional<std::string>& account_id) {
  auto profile = TRY(harness::ensure_provider_account_profile(provider, account_id));
  // An empty result means the account has no profile folder of its own; the tool's default folder
  // is worked out below.
  if (profile) return *profile;
  // Any provider but these two leaves the variable null and is refused, so the last line can treat
  // "not codex" as Claude.
  const char* variable = provider == "codex" ? "CODEX_HOME" : provider == "claude" ? "CLAUDE_CONFIG_DIR" : nullptr;
  if (!variable) return make_error(kUnsupportedProvider);
  if (const char* value = std::getenv(variable); value && *value) return fs::path(value);
  auto home = resolve_home_dir();
  if (!home || home->empty()) return make_error("Could not find the " + provider + " home directory");
  return fs::path(*home) / (provider == "codex" ? ".codex" : ".claude");
}

Status transfer_provider_session(const std::string& provider, const std::optional<std::string>& from_account,
                                 const std::optional<std::string>& to_account, const std::string& session_id) {
  // The id becomes part of file and folder names further down, so it is checked before any folder
  // is resolved.
  if (!is_valid_thread_id(session_id)) return make_error("Invalid provider session id");
  fs::path source = TRY(provider_transfer_home(provider, from_account));
  fs::path target = TRY(provider_transfer_home(provider, to_account));
  // Copying a folder onto itself has nothing to add, so this counts as success before the
  // conversation is even looked up.
  if (same_folder(source, target)) return ok_status();
  if (provider == "codex") return transfer_codex_thread(source, target, session_id);
  if (provider == "claude") return transfer_claude_conversation(source, target, session_id);
  return make_error(kUnsupportedProvider);
}

Status transfer_codex_thread(const fs::path& source_home, const fs::path& target_home, std::string_view thread_id) {
  const std::vector<fs::path> roots = {source_home / "sessions", source_home / "archived_sessions"};
  auto own = TRY(find_in_roots(roots, thread_id));
  if (!own) return make_error("Could not find the Codex conversation to carry over");
  std::vector<fs::path> files = {*own};
  const fs::path state_folder = codex_state_folder(source_home);
  // The spawned threads start the queue; the bases that rollouts inherit from join it as the files
  // are read.
  std::vector<std::string> pending = TRY(codex_spawned_threads(state_folder, thread_id));

  // The file list and the pending ids grow while they are walked; the last
  // id added is looked up first.
  for (std::size_t next = 0;;) {
    // Each file in the list is examined once: its twin is added if present, and the thread it
    // inherits from is queued.
    while (next < files.size()) {
      // Taken as a copy because the push_back below may move the vector's storage and leave a
      // reference dangling.
      fs::path file = files[next++];
      fs::path twin = rollout_twin(file);
      std::error_code ec;
      if (fs::is_regular_file(twin, ec) && !listed(files, twin)) files.push_back(twin);
      auto base = TRY(read_codex_history_base(file));
      if (base) {
        // This id comes out of a file, so it meets the same test as the caller's id before it is
        // used for a lookup.
        if (!is_valid_thread_id(*base)) return make_error(kInvalidCodexThreadId);
        pending.push_back(*base);
      }
    }
    if (pending.empty()) break;
    std::string id = std::move(pending.back());
    pending.pop_back();
    bool carried = false;
    // An id already covered by a listed file is skipped, so a base shared by several threads is
    // not looked up and copied again.
    for (const fs::path& f : files) carried = carried || rollout_file_matches_thread(f, id);
    if (carried) continue;
    auto found = TRY(find_in_roots(roots, id));
    // A related thread without a rollout is passed over; only the requested thread must exist.
    if (found) files.push_back(*found);
  }

  // Copied in reverse, so the requested thread's own rollout, the first entry, arrives last. A
  // list of own, twin, base is copied as base, twin, own.
  for (auto it = files.rbegin(); it != files.rend(); ++it) {
    fs::path destination = TRY(codex_rollout_destination(target_home, *it));
    if (auto failed = copy_file_atomically(*it, destination)) return make_error(carry_codex_conversation_error(*failed));
  }

  // The edges are written only after every file has been copied. They are read from the source's
  // state folder, which CODEX_SQLITE_HOME may place elsewhere.
  auto edges = TRY(codex_closed_subtree_edges(state_folder, thread_id));
  if (edges.empty()) return ok_status();
  auto database = TRY(find_codex_state_database(target_home));
  // Without a state database in the target there is nowhere to record the edges; the copied files
  // alone count as success.
  if (!database) return ok_status();
  return codex_thread_edge_upsert(*database, edges);
}

Status copy_directory_tree(const fs::path& source, const fs::path& destination) {
  std::error_code ec;
  fs::directory_iterator it(source, ec);
  if (ec == std::errc::no_such_file_or_directory) return ok_status();
  if (ec) return make_error(fs_error_text(ec));
  fs::create_directories(destination, ec);
  if (ec) return make_error(fs_error_text(ec));
  // A failed increment turns the iterator into the end iterator, so the loop stops and the error
  // is picked up by the test after it.
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) return make_error(fs_error_text(ec));
    // symlink_status looks at the entry itself. A link to a folder is thus seen as a link and
    // skipped, and the walk cannot leave the tree or circle through it.
    auto type = it->symlink_status(ec).type();
    if (ec) return make_error(fs_error_text(ec));
    if (type == fs::file_type::symlink) continue;
    fs::path to = destination / it->path().filename();
    if (type == fs::file_type::directory) {
      // The first failure ends the whole walk; files copied before it stay in place.
      TRY_STATUS(copy_directory_tree(it->path(), to));
    } else if (auto failed = copy_file_atomically(it->path(), to)) {
      return make_error(fs_error_text(*failed));
    }
  }
  if (ec) return make_error(fs_error_text(ec));
  return ok_status();
}

Status transfer_claude_conversation(const fs::path& source_home, const fs::path& target_home,
                                    std::string_view session_id) {
  constexpr const char* kNotFound = "Could not find the Claude conversation to carry over";
  const std::string transcript = std::string(session_id) + ".jsonl";
  auto project = find_project_holding(source_home / "projects", transcript);
  // A failed search and an empty one give the same message to the caller.
  if (!project.ok() || !*project) return make_error(kNotFound);
  fs::path folder = **project;
  if (!folder.has_filename()) return make_error("Invalid Claude project directory");
  // The project folder keeps its name, so the conversation stays under the same project in the
  // target.
  fs::path target_project = target_home / "projects" / folder.filename();
  std::error_code ec;
  fs::create_directories(target_project, ec);
  if (ec) return make_error(fs_error_text(ec));
  // Either side folder may be missing, which copies nothing. Both come before the transcript, so a
  // failure here returns before the transcript is written.
  TRY_STATUS(copy_directory_tree(folder / std::string(session_id), target_project / std::string(session_id)));
  TRY_STATUS(copy_directory_tree(source_home / "file-history" / std::string(session_id),
                                 target_home / "file-history" / std::string(session_id)));
  if (auto failed = copy_file_atomically(folder / transcript, target_project / transcript))
    return make_error(carry_claude_conversation_error(*failed));
  return ok_status();
}

namespace {

using namespace orvex::commands;

// Copies of whole rollouts block on disk: the task waits for the pool.
ORVEX_COMMAND(provider_session_transfer, async,
              params(arg<std::string>("provider"), arg<std::optional<std::string>>("fromAccountId"),
                     arg<std::optional<std::string>>("toAccountId"), arg<std::string>("providerSessionId")),
              [](std::string provider, std::optional<std::string> from, std::optional<std::string> to,
                 std::string id) -> asio::awaitable<Status> {
                // The closure owns the strings, since it runs on a pool thread after this lambda's
                // parameters may be gone.
                return background_work::run_blocking_work(
                    [provider = std::move(provider), from = std::move(from), to = std::move(to), id = std::move(id)] {
                      return transfer_provider_session(provider, from, to, id);
                    });
              });

}  // namespace

}  // namespace orvex::provider_sessions
