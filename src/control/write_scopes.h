// The canonical forms the orchestration front end compares a worker's writes
// with: the folders a task may write (its write scopes, resolved inside the
// project) and the paths a worker reports writing. Parts that do not exist
// yet are kept as written below their nearest existing ancestor.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"

namespace orvex::control {

inline constexpr std::size_t kMaxWriteScopes = 64;
inline constexpr std::string_view kTooManyScopes = "At most 64 write scopes per task";
inline constexpr std::string_view kScopeNotRelative = "Write scopes must be project-relative paths without '..'";
inline constexpr std::string_view kScopeOutside = "Write scope points outside the project";
inline constexpr std::string_view kInvalidScope = "Invalid scope";
inline constexpr std::string_view kWritePathNotAbsolute = "Reported write paths must be absolute";
inline constexpr std::string_view kDanglingWritePath = "Reported write path contains a dangling symlink";
inline constexpr std::string_view kInvalidWritePath = "Invalid write path";

// Each scope of `files` as the canonical project folder (`cwd`, "~"
// expanded) with the scope below it; the first bad scope fails the whole list
// with "Invalid write scope \"{file}\": {reason}".
Result<std::vector<std::string>> resolve_write_scopes(const std::string& cwd, const std::vector<std::string>& files);

// An absolute reported path in canonical form.
Result<std::string> resolve_write_path(const std::string& path);

}  // namespace orvex::control
