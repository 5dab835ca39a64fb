// Path rules shared by the worktree code, the working-copy claims and the
// checks on terminals and agent processes.
#pragma once

#include <filesystem>

namespace orvex::worktrees {

// True when `path` is `folder` or lies below it. Both are resolved through
// the file system when they exist (links followed) and used as written when
// not, so an existing entry and a missing one never match; comparison is
// exact, by path components.
bool path_is_within(const std::filesystem::path& folder, const std::filesystem::path& path);

}  // namespace orvex::worktrees
