// What has changed in a working copy: every changed, added, deleted and
// untracked file below a folder with its line counts and staged and unstaged
// marks, and (on request) where the branch stands against its upstream and
// the default branch. No git failure reaches the caller: it only leaves the
// facts it would have given empty.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "records/git_records.h"

namespace orvex::git {

struct ChangeRecord {
  std::int64_t additions = 0;
  std::int64_t deletions = 0;
  bool untracked = false;
  bool staged = false;
  bool unstaged = false;
};
// Repository path (forward slashes) to its change.
using ChangeTable = std::unordered_map<std::string, ChangeRecord>;
// Repository path to "added", "deleted" or "modified".
using StatusTable = std::unordered_map<std::string, std::string>;

// `git diff -z --numstat` records into the table; counts of a path add up,
// a binary file ("-") counts nothing, a rename counts for its new path.
void parse_numstat_z(std::string_view text, ChangeTable& table);
// `git diff -z --name-status` pairs into the table (A, D, M and T only).
void parse_name_status_z(std::string_view text, StatusTable& table);
// Marks the untracked files below the folder and counts their lines
// (regular text files of at most 1 MiB; others count 0).
void count_untracked_lines(const std::string& folder, ChangeTable& table);
// (ahead, behind) of HEAD against the ref; (0, 0) when git gives nothing.
std::pair<std::int64_t, std::int64_t> git_ahead_behind(const std::string& folder, const std::string& ref);

// The changed files, sorted by `relative` in byte order, and the branch
// facts when `branch_facts` is true (else null, 0 and false).
records::GitDiffFiles read_git_status(const std::string& folder, bool branch_facts);
// The totals alone; zeros outside a work tree, where no diff runs.
records::GitDiffStats read_git_diff_stats(const std::string& folder);

}  // namespace orvex::git
