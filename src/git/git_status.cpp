/*
 * Builds a working copy's change list by running several git commands and merging their
 * NUL-separated output into one table keyed by path. read_git_status fills the table with diff
 * counts, then untracked files, then staged and unstaged marks, and turns it into sorted records.
 * read_git_diff_stats shares the first two steps and just sums the counts. The parsers add to what
 * the table already holds, so a caller starts with a fresh one and the order of the steps matters.
 * The commands at the end expand the home path and call these two functions.
 */
#include "git/git_status.h"

#include <sys/stat.h>

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <fstream>
#include <vector>

#include "commands/command.h"
#include "common/home.h"
#include "common/text.h"
#include "common/utf8.h"
#include "git/git_info.h"
#include "git/git_runner.h"

namespace orvex::git {

namespace fs = std::filesystem;

namespace {

// count_file_lines reads a file whole into memory, so this bounds the read. A file of exactly this
// size is still counted.
constexpr std::uintmax_t kMaxCountedFile = 1024 * 1024;

// The non-empty pieces of a NUL-separated text, in order.
std::vector<std::string_view> nul_pieces(std::string_view text, bool keep_empty = false) {
  // The pieces are views into the text, so the caller's string must outlive them.
  std::vector<std::string_view> pieces;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\0', start);
    if (end == std::string_view::npos) end = text.size();
    // The text "a\0\0b\0" gives "a" and "b", or "a", "" and "b" with keep_empty. The closing NUL
    // adds no extra piece either way, because the loop ends at the text's end.
    if (keep_empty || end > start) pieces.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return pieces;
}

// A path exactly as git listed it: its bytes kept (spaces and backslashes
// are part of a name here), only made valid text.
std::string clean_path(std::string_view piece) { return utf8_lossy(piece); }

// The whole text must be a number: empty text, "12x" and a value too big for 64 bits all give 0.
// The plus sign is removed by hand because from_chars does not accept one.
std::int64_t parse_count(std::string_view text) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  std::int64_t value = 0;
  auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || ptr != text.data() + text.size()) return 0;
  return value;
}

// Lines of a small regular text file; 0 for anything else.
std::int64_t count_file_lines(const fs::path& file) {
  // Checking the type before opening matters, since opening a FIFO could block. stat follows
  // symbolic links, so a link to a regular file counts its target's lines.
  struct stat st {};
  if (::stat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return 0;
  if (st.st_size == 0 || static_cast<std::uintmax_t>(st.st_size) > kMaxCountedFile) return 0;
  std::ifstream in(file, std::ios::binary);
  if (!in) return 0;
  std::string bytes(static_cast<std::size_t>(st.st_size), '\0');
  in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // The file may have shrunk since stat, so the buffer is cut to the bytes really read. Otherwise
  // the leftover NULs would make it look binary.
  bytes.resize(static_cast<std::size_t>(in.gcount()));
  if (bytes.empty() || bytes.find('\0') != std::string::npos) return 0;
  // A last line without a newline still counts: "a\nb" gives 1 + 1 = 2, and "a\nb\n" gives 1 + 2 -
  // 1 = 2.
  std::int64_t lines = 1 + std::count(bytes.begin(), bytes.end(), '\n');
  if (bytes.back() == '\n') --lines;
  return lines;
}

// The member pointer picks which mark to set. Indexing the table creates a missing entry, so a
// path the numstat step did not report still reaches the result, with zero counts.
void mark_listed(const std::optional<std::string>& text, ChangeTable& table, bool ChangeRecord::*mark) {
  if (!text) return;
  for (auto piece : nul_pieces(*text)) {
    std::string path = clean_path(piece);
    if (!path.empty()) table[path].*mark = true;
  }
}

// The two overloads choose the parser by the table's type and leave the table alone when git gave
// no output.
void parse_into(const std::optional<std::string>& text, ChangeTable& table) {
  if (text) parse_numstat_z(*text, table);
}
void parse_into(const std::optional<std::string>& text, StatusTable& table) {
  if (text) parse_name_status_z(*text, table);
}

// Options have to come before "--", and "." limits the diff to the folder. With --relative the
// paths are relative to that folder, as those of ls-files are, so both kinds of output land on the
// same table keys.
std::vector<std::string> diff_args(std::initializer_list<const char*> middle, bool relative = true) {
  std::vector<std::string> args = {"diff", "-z"};
  if (relative) args.emplace_back("--relative");
  for (const char* a : middle) args.emplace_back(a);
  args.emplace_back("--");
  args.emplace_back(".");
  return args;
}

// Counts into the table against HEAD, or against the index and the
// working tree before the first commit.
void collect_numstat(const std::string& folder, ChangeTable& table, StatusTable* statuses, bool relative) {
  if (auto against_head = git_output_text(folder, diff_args({"--no-ext-diff", "--numstat", "HEAD"}, relative))) {
    parse_numstat_z(*against_head, table);
    // Status pairs are read without rename detection, as the staged and unstaged lists are. If a
    // staged rename of a to b is detected by numstat, its counts go to b alone; a then enters the
    // table through the staged list and finds "deleted" here.
    if (statuses)
      parse_into(git_output_text(folder, diff_args({"--no-ext-diff", "--name-status", "--no-renames", "HEAD"})),
                 *statuses);
    return;
  }
  // With no HEAD to compare against, the two diffs are added up: 5 lines staged and 2 more written
  // afterwards give 5 + 2 = 7 additions.
  parse_into(git_output_text(folder, diff_args({"--no-ext-diff", "--numstat"}, relative)), table);
  parse_into(git_output_text(folder, diff_args({"--no-ext-diff", "--cached", "--numstat"}, relative)), table);
  if (!statuses) return;
  StatusTable cached;
  parse_into(git_output_text(folder, diff_args({"--no-ext-diff", "--name-status", "--no-renames"})), *statuses);
  parse_into(git_output_text(folder, diff_args({"--no-ext-diff", "--cached", "--name-status", "--no-renames"})),
             cached);
  // The staged word wins over the working tree's. A new file that was staged and then edited is
  // "modified" against the index but "added" in the cached diff, and it has to show as "added".
  for (auto& [path, word] : cached) (*statuses)[path] = word;
}

void read_branch_facts(const std::string& folder, records::GitDiffFiles& result) {
  result.remote = git_default_remote(folder);
  result.upstream = git_trimmed_output(folder, {"rev-parse", "--abbrev-ref", "@{upstream}"});
  result.default_branch = git_default_branch(folder, result.remote);
  std::optional<std::string> default_ref;
  // Both parts are needed to name the remote-tracking branch, for example "origin" and "main" give
  // "origin/main".
  if (result.remote && result.default_branch) default_ref = *result.remote + "/" + *result.default_branch;
  // Without an upstream the branch is measured against the default branch instead; with neither,
  // the counts keep their initial values.
  if (result.upstream) {
    std::tie(result.ahead, result.behind) = git_ahead_behind(folder, "@{upstream}");
  } else if (default_ref) {
    std::tie(result.ahead, result.behind) = git_ahead_behind(folder, *default_ref);
  }
  if (default_ref) {
    result.ahead_of_default = git_ahead_behind(folder, *default_ref).first;
  } else if (result.upstream) {
    result.ahead_of_default = result.ahead;
  }
  // One remote-tracking ref containing HEAD is enough, so --count=1 spares the rest. These refs
  // are local, so the answer is as fresh as the last fetch or push.
  result.head_pushed =
      git_trimmed_output(folder, {"for-each-ref", "--count=1", "--contains", "HEAD", "refs/remotes"}).has_value();
}

}  // namespace

void parse_numstat_z(std::string_view text, ChangeTable& table) {
  auto pieces = nul_pieces(text);
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    std::string_view record = pieces[i];
    auto tab1 = record.find('\t');
    if (tab1 == std::string_view::npos) continue;
    auto tab2 = record.find('\t', tab1 + 1);
    if (tab2 == std::string_view::npos) continue;
    std::string_view added = record.substr(0, tab1);
    std::string_view deleted = record.substr(tab1 + 1, tab2 - tab1 - 1);
    std::string_view path_text = record.substr(tab2 + 1);
    // With -z a rename is spread over three pieces: "1\t0\t", the old path and the new path. The
    // empty path field is what gives it away, and i moves past both names so they are not read as
    // records.
    if (path_text.empty()) {  // a rename or copy: old path, then new path
      if (i + 2 >= pieces.size()) break;
      path_text = pieces[i + 2];
      i += 2;
    }
    std::string path = clean_path(path_text);
    if (path.empty()) continue;
    // The entry is created before the binary check, so a binary file is listed even though it adds
    // no lines.
    ChangeRecord& change = table[path];
    if (added == "-") continue;
    change.additions += parse_count(added);
    if (deleted != "-") change.deletions += parse_count(deleted);
  }
}

void parse_name_status_z(std::string_view text, StatusTable& table) {
  // Empty pieces are kept so that an empty path still fills its place in the pair and cannot shift
  // later letters onto paths.
  auto pieces = nul_pieces(text, true);
  std::size_t i = 0;
  while (i < pieces.size()) {
    if (pieces[i].empty()) {
      ++i;
      continue;
    }
    char letter = pieces[i].front();
    if (i + 1 >= pieces.size()) break;
    std::string path = clean_path(pieces[i + 1]);
    i += 2;
    // The loop steps over one letter and one path at a time, while rename and copy records carry
    // two paths. Callers therefore have to pass --no-renames. Other letters, such as U for
    // unmerged, are skipped with their path.
    const char* word = letter == 'A'                      ? "added"
                       : letter == 'D'                    ? "deleted"
                       : (letter == 'M' || letter == 'T') ? "modified"
                                                          : nullptr;
    if (!word || path.empty()) continue;
    table[path] = word;
  }
}

void count_untracked_lines(const std::string& folder, ChangeTable& table) {
  auto listed = git_output_text(folder, {"ls-files", "-o", "--exclude-standard", "-z", "--", "."});
  if (!listed) return;
  for (auto piece : nul_pieces(*listed)) {
    std::string path = clean_path(piece);
    ChangeRecord& change = table[path];
    change.untracked = true;
    // Additions already counted by a diff are kept, which is why this has to run after
    // collect_numstat.
    if (change.additions != 0) continue;
    change.additions = count_file_lines(fs::path(folder) / path);
  }
}

std::pair<std::int64_t, std::int64_t> git_ahead_behind(const std::string& folder, const std::string& ref) {
  auto counts = git_trimmed_output(folder, {"rev-list", "--left-right", "--count", ref + "...HEAD"});
  if (!counts) return {0, 0};
  std::vector<std::string_view> numbers;
  std::string_view rest = *counts;
  while (!rest.empty()) {
    auto start = rest.find_first_not_of(" \t\r\n");
    if (start == std::string_view::npos) break;
    rest.remove_prefix(start);
    auto end = std::min(rest.find_first_of(" \t\r\n"), rest.size());
    numbers.push_back(rest.substr(0, end));
    rest.remove_prefix(end);
  }
  auto number = [&](std::size_t i) -> std::int64_t {
    if (i >= numbers.size()) return 0;
    std::string_view n = numbers[i];
    return parse_count(n);
  };
  // The ref is on the left of the range, so git prints its own commits first: "3\t1" means 3
  // behind and 1 ahead, returned as (1, 3). A missing number reads as 0.
  return {number(1), number(0)};
}

records::GitDiffFiles read_git_status(const std::string& folder, bool branch_facts) {
  ChangeTable changes;
  StatusTable statuses;
  collect_numstat(folder, changes, &statuses, true);
  count_untracked_lines(folder, changes);
  mark_listed(git_output_text(folder, diff_args({"--cached", "--name-only", "--no-renames"})), changes,
              &ChangeRecord::staged);
  mark_listed(git_output_text(folder, diff_args({"--name-only", "--no-renames"})), changes, &ChangeRecord::unstaged);

  records::GitDiffFiles result;
  result.files.reserve(changes.size());
  for (auto& [relative, change] : changes) {
    records::GitDiffFile file;
    file.path = utf8_lossy((fs::path(folder) / relative).string());
    file.relative = relative;
    if (change.untracked) {
      file.status = "untracked";
    } else if (auto it = statuses.find(relative); it != statuses.end()) {
      file.status = it->second;
    } else {
      // Paths without a status word, such as unmerged ones, are judged by whether the file can be
      // found on disk.
      struct stat st {};
      file.status = ::stat(fs::path(file.path).c_str(), &st) != 0 ? "deleted" : "modified";
    }
    file.additions = change.additions;
    file.deletions = change.deletions;
    file.staged = change.staged;
    // A plain git diff does not list untracked files, so their unstaged mark is derived here.
    file.unstaged = change.unstaged || change.untracked;
    result.additions += file.additions;
    result.deletions += file.deletions;
    result.files.push_back(std::move(file));
  }
  // The table's own order is unspecified; sorting keeps the list steady between calls.
  std::sort(result.files.begin(), result.files.end(),
            [](const records::GitDiffFile& a, const records::GitDiffFile& b) { return a.relative < b.relative; });
  if (branch_facts) read_branch_facts(folder, result);
  auto branch = git_trimmed_output(folder, {"symbolic-ref", "--short", "HEAD"});
  // symbolic-ref fails on a detached HEAD, so the short commit id stands in for the branch name.
  if (!branch || *branch == "HEAD") branch = git_trimmed_output(folder, {"rev-parse", "--short", "HEAD"});
  result.branch = branch;
  result.head = git_trimmed_output(folder, {"rev-parse", "HEAD"});
  return result;
}

records::GitDiffStats read_git_diff_stats(const std::string& folder) {
  records::GitDiffStats stats;
  // Inside the .git directory git answers "false" rather than failing, so the text itself is
  // compared.
  if (git_trimmed_output(folder, {"rev-parse", "--is-inside-work-tree"}) != std::optional<std::string>("true"))
    return stats;
  ChangeTable changes;
  collect_numstat(folder, changes, nullptr, false);
  count_untracked_lines(folder, changes);
  // Binary and empty files count here although they add no lines.
  stats.files = static_cast<std::int64_t>(changes.size());
  for (auto& [path, change] : changes) {
    stats.additions += change.additions;
    stats.deletions += change.deletions;
  }
  return stats;
}

namespace {
using namespace commands;

// Leaves out the upstream and default branch facts, which saves several git runs; the branch name
// and head commit are filled in all the same.
ORVEX_COMMAND(git_diff_files, git_read, params(arg<std::string>("cwd")),
              [](std::string cwd) { return read_git_status(expand_home_path(cwd), false); });

ORVEX_COMMAND(git_diff_index, git_read, params(arg<std::string>("cwd")),
              [](std::string cwd) { return read_git_status(expand_home_path(cwd), true); });

ORVEX_COMMAND(git_diff_stats, git_read, params(arg<std::string>("cwd")),
              [](std::string cwd) { return read_git_diff_stats(expand_home_path(cwd)); });
}  // namespace

}  // namespace orvex::git
