// Small facts about the repository around a folder: its current branch and
// its repository name, served from a process-wide cache.
#pragma once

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

// The repository name in a remote URL ("https://host/team/app.git" gives "app").
std::optional<std::string> repository_name_from_url(std::string_view url);

GitConfigOrigin parse_git_config_sections(std::string_view text);

// Reads the facts from the repository's files alone; `complete` tells whether
// they can be trusted without asking git.
GitInfo read_git_info_from_files(const std::string& folder, bool* complete);

// Asks git itself (a few short runs, 5 s each).
GitInfo read_git_info(const std::string& folder);

// The facts of a folder: fresh cache entries (under 3 s) from memory, else from
// the repository files, with a background "git-info-refresh" thread when the
// files are not enough. Never fails.
GitInfo cached_git_info(const std::string& folder);

}  // namespace orvex::git
