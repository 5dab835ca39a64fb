// Small facts about the repository around a folder: its current branch and
// its repository name, served from a process-wide cache.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace orvex::git {

struct GitInfo {
  std::optional<std::string> branch;  // short branch name, or a short commit id when detached
  std::optional<std::string> name;    // repository name from origin's URL, else the top folder's name
};

// What a git config text says about the URL of the remote "origin".
struct GitConfigOrigin {
  enum class Kind { Unsupported, NoOrigin, Url } kind = Kind::NoOrigin;
  std::string url;
};

// A full commit id: 40 (SHA-1) or 64 (SHA-256) hexadecimal digits.
bool is_commit_id(std::string_view id);

// The repository name in a remote URL ("https://host/team/app.git" gives "app").
std::optional<std::string> repository_name_from_url(std::string_view url);

GitConfigOrigin parse_git_config_sections(std::string_view text);

// Reads the facts from the repository's files alone; `complete` tells whether
// they can be trusted without asking git.
GitInfo read_git_info_from_files(const std::string& folder, bool* complete);

// The branch checked out in the repository around a folder, read from its
// files by stricter rules than the facts above: the nearest ".git" (a
// directory, or a file naming the git directory with "gitdir:"; one that
// names none ends the search), then its HEAD: the name after "refs/heads/",
// any other ref whole, or the first 7 characters of a detached commit id.
std::optional<std::string> git_head_branch(const std::string& folder);

// Asks git itself (a few short runs, 5 s each).
GitInfo read_git_info(const std::string& folder);

// The facts of a folder: fresh cache entries (under 3 s) from memory, else from
// the repository files, with a background "git-info-refresh" thread when the
// files are not enough. Never fails.
GitInfo cached_git_info(const std::string& folder);

// Moves the cache's clock forward, for tests of freshness and eviction.
void advance_git_info_clock_for_tests(std::chrono::seconds by);

// The remote to use when none is named: "origin" when there is one, else
// the first remote git lists; nothing without remotes.
std::optional<std::string> git_default_remote(const std::string& folder);

// The repository's default branch: the remote's HEAD (its name without the
// remote), else "main" or "master" on the remote, else locally; nothing
// when none of them exists. The current branch is never used.
std::optional<std::string> git_default_branch(const std::string& folder, const std::optional<std::string>& remote);

// True when `show-ref --verify --quiet <ref>` accepts the full ref name.
bool git_ref_exists(const std::string& folder, const std::string& ref);

}  // namespace orvex::git
