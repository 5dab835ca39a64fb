// Results of the worktree commands and of the local git commands the git
// views call. None of their fields is ever left out: absent values are null.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "json/record.h"

namespace orvex::records {

// The optional members keep "no value" apart from a real one: branch, dirty and unpushed can be
// null, while path and head are plain strings and are at worst empty. A reader should therefore
// not take a null for false or zero.
struct WorktreeRecord {
  std::string path;
  std::optional<std::string> branch;
  std::string head;
  bool is_main = false;
  bool locked = false;
  bool prunable = false;
  bool missing = false;
  // Three states: null, false and true. Testing the optional itself asks whether a value is held,
  // so `if (record.dirty)` is taken for a held false as well; test `record.dirty == true` to ask
  // for a dirty tree.
  std::optional<bool> dirty;
  // Zero and null differ here: a held 0 is a count that came out as none, an empty optional is no
  // count at all.
  std::optional<std::uint64_t> unpushed;
  std::vector<std::string> session_ids;
};
// Keys are spelled out beside the member pointers, so renaming a C++ member leaves the JSON key as
// it was (is_main stays "isMain"). A new member needs its own entry here to reach the JSON.
ORVEX_JSON_RECORD(WorktreeRecord,
    json::field("path", &WorktreeRecord::path),
    json::field("branch", &WorktreeRecord::branch),
    json::field("head", &WorktreeRecord::head),
    json::field("isMain", &WorktreeRecord::is_main),
    json::field("locked", &WorktreeRecord::locked),
    json::field("prunable", &WorktreeRecord::prunable),
    json::field("missing", &WorktreeRecord::missing),
    json::field("dirty", &WorktreeRecord::dirty),
    json::field("unpushed", &WorktreeRecord::unpushed),
    json::field("sessionIds", &WorktreeRecord::session_ids));

struct WorktreeList {
  std::vector<WorktreeRecord> worktrees;
  // A plain string, so an unset root shows as "" and not as null.
  std::string default_root;
};
ORVEX_JSON_RECORD(WorktreeList,
    json::field("worktrees", &WorktreeList::worktrees),
    json::field("defaultRoot", &WorktreeList::default_root));

struct WorktreeRemoval {
  std::vector<std::string> session_ids;
  std::string project_cwd;
};
ORVEX_JSON_RECORD(WorktreeRemoval,
    json::field("sessionIds", &WorktreeRemoval::session_ids),
    json::field("projectCwd", &WorktreeRemoval::project_cwd));

struct GitCommitRef {
  std::string name;
  std::string kind;  // "local", "remote", "tag"
  // Compares name and kind together, so a local branch and a tag both named "v1" are different
  // refs. A member added to the struct joins the comparison by itself.
  friend bool operator==(const GitCommitRef&, const GitCommitRef&) = default;
};
ORVEX_JSON_RECORD(GitCommitRef,
    json::field("name", &GitCommitRef::name),
    json::field("kind", &GitCommitRef::kind));

struct GitCommit {
  std::string sha;
  std::string short_sha;
  // Holds as many entries as Git records: none for a root commit, one for an ordinary commit, two
  // or more for a merge. Code that takes the first parent must check for an empty list.
  std::vector<std::string> parents;
  std::string author;
  std::int64_t timestamp = 0;  // Unix seconds
  std::string subject;
  std::vector<GitCommitRef> refs;
  // A flag on the commit. The same key "head" in GitHistory carries a string or null, so the two
  // can't share reading code.
  bool head = false;
};
ORVEX_JSON_RECORD(GitCommit,
    json::field("sha", &GitCommit::sha),
    json::field("shortSha", &GitCommit::short_sha),
    json::field("parents", &GitCommit::parents),
    json::field("author", &GitCommit::author),
    json::field("timestamp", &GitCommit::timestamp),
    json::field("subject", &GitCommit::subject),
    json::field("refs", &GitCommit::refs),
    json::field("head", &GitCommit::head));

struct GitHistory {
  // Null is possible beside an empty commit list, so both have to be handled by a reader that
  // looks for the head among the commits.
  std::optional<std::string> head;
  std::vector<GitCommit> commits;
};
ORVEX_JSON_RECORD(GitHistory,
    json::field("head", &GitHistory::head),
    json::field("commits", &GitHistory::commits));

struct GitBranch {
  std::string name;
  bool current = false;
  std::optional<std::string> remote;  // null for local branches
};
ORVEX_JSON_RECORD(GitBranch,
    json::field("name", &GitBranch::name),
    json::field("current", &GitBranch::current),
    json::field("remote", &GitBranch::remote));

struct GitBranches {
  // Null says that no branch name is held, not why. The separate detached flag tells whether HEAD
  // points straight at a commit.
  std::optional<std::string> current;
  bool detached = false;
  std::vector<GitBranch> branches;
};
ORVEX_JSON_RECORD(GitBranches,
    json::field("current", &GitBranches::current),
    json::field("detached", &GitBranches::detached),
    json::field("branches", &GitBranches::branches));

struct GitDiffFile {
  std::string path;
  std::string relative;
  std::string status;  // "untracked", "added", "deleted", "modified"
  std::int64_t additions = 0;
  std::int64_t deletions = 0;
  // Independent of unstaged, since Git tracks the index and the working tree apart: a file that is
  // edited, added and edited again has changes in both.
  bool staged = false;
  bool unstaged = false;
};
ORVEX_JSON_RECORD(GitDiffFile,
    json::field("path", &GitDiffFile::path),
    json::field("relative", &GitDiffFile::relative),
    json::field("status", &GitDiffFile::status),
    json::field("additions", &GitDiffFile::additions),
    json::field("deletions", &GitDiffFile::deletions),
    json::field("staged", &GitDiffFile::staged),
    json::field("unstaged", &GitDiffFile::unstaged));

// Carries the changed files together with the branch's standing. The additions and deletions here
// sit beside keys of the same name inside the files, so a reader must mind which level it takes
// them from.
struct GitDiffFiles {
  std::optional<std::string> branch;
  std::optional<std::string> head;
  std::vector<GitDiffFile> files;
  std::int64_t additions = 0;
  std::int64_t deletions = 0;
  std::optional<std::string> remote;
  std::optional<std::string> upstream;
  std::optional<std::string> default_branch;
  // A plain integer that can't be null, as is behind. A 0 alone doesn't tell a level branch from
  // one without an upstream, so read it together with upstream.
  std::int64_t ahead = 0;
  std::int64_t behind = 0;
  std::int64_t ahead_of_default = 0;
  bool head_pushed = false;
};
ORVEX_JSON_RECORD(GitDiffFiles,
    json::field("branch", &GitDiffFiles::branch),
    json::field("head", &GitDiffFiles::head),
    json::field("files", &GitDiffFiles::files),
    json::field("additions", &GitDiffFiles::additions),
    json::field("deletions", &GitDiffFiles::deletions),
    json::field("remote", &GitDiffFiles::remote),
    json::field("upstream", &GitDiffFiles::upstream),
    json::field("defaultBranch", &GitDiffFiles::default_branch),
    json::field("ahead", &GitDiffFiles::ahead),
    json::field("behind", &GitDiffFiles::behind),
    json::field("aheadOfDefault", &GitDiffFiles::ahead_of_default),
    json::field("headPushed", &GitDiffFiles::head_pushed));

// Neither text can be null, so an empty original or current doesn't explain itself; look at
// status, binary and too_large before treating it as an empty file.
struct GitFileDiff {
  std::string path;
  std::string relative;
  std::string status;
  std::string original;
  std::string current;
  bool binary = false;
  bool too_large = false;
};
ORVEX_JSON_RECORD(GitFileDiff,
    json::field("path", &GitFileDiff::path),
    json::field("relative", &GitFileDiff::relative),
    json::field("status", &GitFileDiff::status),
    json::field("original", &GitFileDiff::original),
    json::field("current", &GitFileDiff::current),
    json::field("binary", &GitFileDiff::binary),
    json::field("tooLarge", &GitFileDiff::too_large));

// Here "files" is a number, whereas GitDiffFiles uses the same key for a list. The two results are
// not interchangeable for a reader, although additions and deletions match.
struct GitDiffStats {
  std::int64_t files = 0;
  std::int64_t additions = 0;
  std::int64_t deletions = 0;
};
ORVEX_JSON_RECORD(GitDiffStats,
    json::field("files", &GitDiffStats::files),
    json::field("additions", &GitDiffStats::additions),
    json::field("deletions", &GitDiffStats::deletions));

struct GitStagedContext {
  // The one member here that can be null; summary and patch are empty strings when they hold
  // nothing.
  std::optional<std::string> branch;
  std::string summary;
  std::string patch;
};
ORVEX_JSON_RECORD(GitStagedContext,
    json::field("branch", &GitStagedContext::branch),
    json::field("summary", &GitStagedContext::summary),
    json::field("patch", &GitStagedContext::patch));

// Both ends are plain strings, unlike the optional branch of GitStagedContext, so this record has
// no way to express an absent base or head other than "".
struct GitRangeContext {
  std::string base;
  std::string head;
  std::string commit_summary;
  std::string diff_summary;
  std::string diff_patch;
};
ORVEX_JSON_RECORD(GitRangeContext,
    json::field("base", &GitRangeContext::base),
    json::field("head", &GitRangeContext::head),
    json::field("commitSummary", &GitRangeContext::commit_summary),
    json::field("diffSummary", &GitRangeContext::diff_summary),
    json::field("diffPatch", &GitRangeContext::diff_patch));

struct PullRequestSummary {
  // GitHub numbers pull requests from 1, so 0 marks a record that has not been filled.
  std::int64_t number = 0;
  std::string title;
  std::string url;
  std::string state;
};
ORVEX_JSON_RECORD(PullRequestSummary,
    json::field("number", &PullRequestSummary::number),
    json::field("title", &PullRequestSummary::title),
    json::field("url", &PullRequestSummary::url),
    json::field("state", &PullRequestSummary::state));

}  // namespace orvex::records
