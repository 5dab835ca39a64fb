// Path rules shared by the worktree code, the working-copy claims and the
// checks on terminals and agent processes: containment, sameness, links on
// the way and the folder name of a branch.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace orvex::worktrees {

// True when `path` is `folder` or lies below it. Both are resolved through
// the file system when they exist (links followed) and used as written when
// not, so an existing entry and a missing one never match; comparison is
// exact, by path components.
bool path_is_within(const std::filesystem::path& folder, const std::filesystem::path& path);

// The text `path_is_within` compares: the canonical form of a path that
// resolves, else the path as written. For callers that test many pairs.
std::string resolved_path_text(const std::filesystem::path& path);
// `path_is_within` on two texts `resolved_path_text` gave.
bool resolved_text_within(std::string_view folder, std::string_view path);

// True when both name the same entry: each is resolved as `path_is_within`
// resolves it and the texts compare exactly.
bool same_path(const std::filesystem::path& first, const std::filesystem::path& second);

// The folder name of a branch: every character that is neither a Unicode
// letter or number nor "_" becomes "-" ("feature/login.next" gives
// "feature-login-next"); nothing is collapsed or trimmed.
std::string worktree_folder_name(std::string_view branch);

// True when the walk root/c1, root/c1/c2, ... over the "/"-separated parts
// of `relative` meets a symbolic link, or a part that cannot be looked at
// for a reason other than its absence. A missing part ends the walk: false.
bool path_has_link(const std::filesystem::path& root, std::string_view relative);

// True when any listed relative path has other content under `first` than
// under `second`. A path through a link (or an unreadable step) under either
// root counts as equal; missing in both is equal, missing in one differs; a
// folder or a link at the path itself differs; files compare byte by byte.
// Never fails.
bool listed_files_differ(const std::filesystem::path& first, const std::filesystem::path& second,
                         const std::vector<std::string>& relatives);

}  // namespace orvex::worktrees
