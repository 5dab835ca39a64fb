/*
 * Runs git on a repository's worktrees, turns its NUL-separated list into records and adds what
 * that list does not say. In list_worktrees_for_ui git names the worktrees, the sessions table is
 * read once under the store's write lock and matched to every folder, and each folder that still
 * exists is then probed by two more git runs. The lock is released before those probes, so slow
 * git runs do not hold up the database. A failed list or query ends the call, while a failed probe
 * only leaves its field empty.
 */
#include "worktrees/worktree_list.h"

#include <chrono>
#include <filesystem>
#include <limits>
#include <system_error>
#include <utility>

#include "commands/command.h"
#include "common/home.h"
#include "common/text.h"
#include "common/utf8.h"
#include "git/git_gate.h"
#include "git/git_runner.h"
#include "session_store/session_store.h"
#include "worktrees/path_rules.h"

namespace orvex::worktrees {
namespace {

namespace fs = std::filesystem;

// Worktree git runs wait for git however long it takes; this bound only
// keeps a git that never ends from holding its caller for ever.
constexpr std::chrono::hours kWorktreeGitBound{24};

bool starts_with(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && text.compare(0, prefix.size(), prefix) == 0;
}

// "flag" alone or "flag reason".
bool is_flag_line(std::string_view line, std::string_view flag) {
  // The size test guards the index after it. For the flag "locked", the line "locked on a disk"
  // matches because character 6 is a space, while "lockedness" does not.
  return line == flag || (starts_with(line, flag) && line.size() > flag.size() && line[flag.size()] == ' ');
}

void read_worktree_line(std::string_view line, WorktreeRecord& record) {
  if (line.size() > 8 && starts_with(line, "worktree ")) {
    record.path = path_to_slash_string(line.substr(9));
  } else if (starts_with(line, "HEAD ")) {
    record.head = std::string(line.substr(5));
  } else if (starts_with(line, "branch ")) {
    // A ref outside refs/heads/ leaves the branch empty, just as a detached HEAD does, and
    // find_removable_worktree refuses both.
    if (starts_with(line, "branch refs/heads/")) record.branch = std::string(line.substr(18));
  } else if (is_flag_line(line, "locked")) {
    record.locked = true;
  } else if (is_flag_line(line, "prunable")) {
    record.prunable = true;
  }
}

// The id and the worktree folder (else the working folder) of every session
// not parked by a removal, the folder with "~" expanded and resolved.
Result<std::vector<std::pair<std::string, std::string>>> session_folders(sqlite::Connection& conn) {
  std::vector<std::pair<std::string, std::string>> rows;
  // NULLIF turns an empty worktree_cwd into NULL, so COALESCE falls through to cwd for it too.
  auto stmt = TRY(conn.prepare(
      "SELECT id, COALESCE(NULLIF(worktree_cwd, ''), cwd) FROM sessions WHERE worktree_removed = 0"));
  while (TRY(stmt.step()))
    rows.emplace_back(TRY(stmt.text(0)), resolved_path_text(expand_home_path(TRY(stmt.text(1)))));
  return rows;
}

std::vector<std::string> ids_within(const std::vector<std::pair<std::string, std::string>>& folders,
                                    const std::string& worktree_path) {
  std::vector<std::string> ids;
  const std::string worktree = resolved_path_text(worktree_path);
  for (const auto& [id, folder] : folders)
    if (resolved_text_within(worktree, folder)) ids.push_back(id);
  return ids;
}

// Takes one gate place for both runs. A run that fails leaves its field unset, which keeps
// "unknown" apart from "no changes" and from 0. The count covers commits reachable from HEAD but
// from no remote-tracking branch, so a repository without remotes counts its whole history.
void probe_worktree(WorktreeRecord& record) {
  git::GitGatePlace place = git::git_gate_acquire(git::git_gate());
  if (auto status = run_worktree_git(record.path, {"status", "--porcelain", "--untracked-files=normal"}))
    record.dirty = !status->empty();
  if (auto count = run_worktree_git(record.path, {"rev-list", "--count", "HEAD", "--not", "--remotes"}))
    record.unpushed = parse_commit_count(*count);
}

}  // namespace

Result<std::string> run_worktree_git(const std::string& folder, const std::vector<std::string>& args) {
  git::DirectGitRun run;
  run.args = {"-C", folder};
  run.args.insert(run.args.end(), args.begin(), args.end());
  // Stops status from taking the index lock merely to save refreshed file data, which could get in
  // the way of another git command in that folder.
  run.env = {{"GIT_OPTIONAL_LOCKS", "0"}};
  run.timeout = kWorktreeGitBound;
  git::DirectGitOutcome outcome = TRY(git::run_git_direct(run));
  if (outcome.timed_out) return make_error(git::git_timed_out_text(args, kWorktreeGitBound));
  // Error text is only shown, so bad bytes are replaced here. Output can hold paths that are used
  // again, so there they are an error.
  if (outcome.code != 0) return make_error(std::string(trim_whitespace(utf8_lossy(outcome.err))));
  if (!is_valid_utf8(outcome.out)) return make_error("Git returned a non-UTF-8 path");
  return std::move(outcome.out);
}

// An empty line, meaning two NULs in a row, closes a record. "worktree /a\0HEAD 1\0\0worktree
// /b\0\0" gives /a with head "1" as the main one, then /b.
std::vector<WorktreeRecord> parse_worktree_list(std::string_view output) {
  std::vector<WorktreeRecord> records;
  WorktreeRecord current;
  auto finish = [&] {
    if (!current.path.empty()) {
      // Must be set before the push: the first record kept is the main one, and a dropped record
      // without a path does not count.
      current.is_main = records.empty();
      records.push_back(std::move(current));
    }
    current = WorktreeRecord{};
  };
  std::size_t start = 0;
  while (start < output.size()) {
    std::size_t end = output.find('\0', start);
    if (end == std::string_view::npos) {
      // Text after the last NUL is read, but its record never completes.
      read_worktree_line(output.substr(start), current);
      return records;
    }
    std::string_view line = output.substr(start, end - start);
    start = end + 1;
    if (line.empty()) finish();
    else read_worktree_line(line, current);
  }
  // Closes a last record whose empty line is absent. After a complete list the current record has
  // no path, so this adds nothing.
  finish();
  return records;
}

Result<std::vector<WorktreeRecord>> list_git_worktrees(const std::string& repository) {
  std::string output = TRY(run_worktree_git(repository, {"worktree", "list", "--porcelain", "-z"}));
  return parse_worktree_list(output);
}

std::string default_worktree_root(const std::string& main_path) {
  fs::path main(main_path);
  // The two parent checks end the loop at a root, whose parent is itself, and at a path with no
  // parent.
  while (main.filename().empty() && main.parent_path() != main && !main.parent_path().empty())
    main = main.parent_path();  // "/code/app/" names app
  std::string name = utf8_lossy(main.filename().string());
  return (main.parent_path() / (name + "-worktrees")).string();
}

Result<std::vector<std::string>> sessions_on_worktree(sqlite::Connection& conn, const std::string& worktree_path) {
  return ids_within(TRY(session_folders(conn)), worktree_path);
}

std::optional<std::uint64_t> parse_commit_count(std::string_view text) {
  text = trim_whitespace(text);
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    std::uint64_t digit = static_cast<std::uint64_t>(c - '0');
    // Tests before multiplying, as unsigned overflow would wrap silently. At 1844674407370955161 a
    // next digit of 5 gives exactly the 64-bit maximum and passes; a 6 lowers the limit to
    // 1844674407370955160 and is refused.
    if (value > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}

Result<WorktreeList> list_worktrees_for_ui(const std::string& cwd, session_store::SessionStore& store) {
  WorktreeList list;
  list.worktrees = TRY(list_git_worktrees(expand_home_path(cwd)));
  // Also guards the front() below, which needs at least one record.
  if (list.worktrees.empty()) return make_error("No working copies found");
  list.default_root = path_to_slash_string(default_worktree_root(list.worktrees.front().path));
  {
    auto writer = TRY(store.lock_writer());
    auto folders = TRY(session_folders(*writer));
    for (WorktreeRecord& record : list.worktrees) record.session_ids = ids_within(folders, record.path);
  }
  for (WorktreeRecord& record : list.worktrees) {
    std::error_code ec;
    // With an error code the test does not throw: a folder that cannot be examined counts as
    // missing and is not probed, so its dirty and unpushed stay unset.
    record.missing = !fs::is_directory(record.path, ec);
    if (!record.missing) probe_worktree(record);
  }
  return list;
}

namespace {
using namespace orvex::commands;

ORVEX_COMMAND(git_worktrees, blocking, params(state<session_store::SessionStore>("store"), arg<std::string>("cwd")),
              [](session_store::SessionStore& store, std::string cwd) { return list_worktrees_for_ui(cwd, store); });
}  // namespace

}  // namespace orvex::worktrees
