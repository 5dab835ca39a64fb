/*
 * Turns written paths into canonical text even when their tail does not exist yet. Both resolvers
 * climb from the full path until stat succeeds, collecting the missing names, then canonicalize
 * the existing part and put the names back. Scopes are relative and must stay inside the project
 * folder; reported paths are absolute and may lie anywhere.
 */
#include "control/write_scopes.h"

#include <sys/stat.h>

#include <filesystem>
#include <system_error>

#include "common/home.h"
#include "common/utf8.h"
#include "platform/os_error.h"
#include "worktrees/path_rules.h"

namespace orvex::control {

namespace fs = std::filesystem;

namespace {

std::string os_text(const std::error_code& ec) { return platform::os_error_text(ec.value()); }

// True when the path's metadata can be read with links followed.
bool exists_following_links(const fs::path& p) {
  struct stat info {};
  return ::stat(p.c_str(), &info) == 0;
}

// lstat succeeds for any entry, not only links. The answer means "dangling link" because the
// caller asks after stat has already failed on the same path.
bool is_link_itself(const fs::path& p) {
  struct stat info {};
  return ::lstat(p.c_str(), &info) == 0;
}

// The named pieces of a relative path: "." and empty pieces dropped.
std::vector<fs::path> named_pieces(const fs::path& p) {
  // A ".." stays in the list, since the scope resolver refuses it while the write path resolver
  // leaves it for the system to resolve.
  std::vector<fs::path> out;
  for (const fs::path& piece : p.relative_path())
    if (!piece.empty() && piece != ".") out.push_back(piece);
  return out;
}

// `missing` holds the last piece first, so it is walked backwards: base /p with {c, b} gives
// /p/b/c.
fs::path appended(fs::path base, const std::vector<fs::path>& missing) {
  for (auto it = missing.rbegin(); it != missing.rend(); ++it) base /= *it;
  return base;
}

Result<std::string> resolve_scope(const fs::path& project, const std::string& scope) {
  fs::path written(scope);
  if (scope.empty() || written.is_absolute() || written.has_root_path())
    return make_error(std::string(kScopeNotRelative));
  std::vector<fs::path> pieces = named_pieces(written);
  for (const fs::path& piece : pieces)
    if (piece == "..") return make_error(std::string(kScopeNotRelative));
  std::error_code ec;
  fs::path root = fs::canonical(project, ec);
  if (ec) return make_error(os_text(ec));
  fs::path candidate = root;
  for (const fs::path& piece : pieces) candidate /= piece;
  std::vector<fs::path> missing;  // last piece first
  // The climb ends at `root` at the latest, because canonical has just found it; failing there
  // means it vanished in between.
  while (!exists_following_links(candidate)) {
    if (candidate == root || !candidate.has_filename() || !candidate.has_parent_path())
      return make_error(std::string(kInvalidScope));
    missing.push_back(candidate.filename());
    candidate = candidate.parent_path();
  }
  fs::path existing = fs::canonical(candidate, ec);
  if (ec) return make_error(os_text(ec));
  // Checked on the resolved part, so a link inside the project that leads elsewhere is refused
  // even though the scope has no "..".
  if (!worktrees::path_is_within(root, existing)) return make_error(std::string(kScopeOutside));
  return utf8_lossy(appended(existing, missing).string());
}

}  // namespace

Result<std::vector<std::string>> resolve_write_scopes(const std::string& cwd, const std::vector<std::string>& files) {
  if (files.size() > kMaxWriteScopes) return make_error(std::string(kTooManyScopes));
  fs::path project(expand_home_path(cwd));
  std::vector<std::string> out;
  out.reserve(files.size());
  for (const std::string& file : files) {
    auto resolved = resolve_scope(project, file);
    if (!resolved) return make_error("Invalid write scope \"" + file + "\": " + resolved.error());
    out.push_back(std::move(resolved).value());
  }
  return out;
}

Result<std::string> resolve_write_path(const std::string& path) {
  fs::path written(path);
  if (!written.is_absolute()) return make_error(std::string(kWritePathNotAbsolute));
  fs::path candidate = written.root_path();
  for (const fs::path& piece : named_pieces(written)) candidate /= piece;
  std::vector<fs::path> missing;  // last piece first
  // With only /a existing, /a/b/new.txt collects new.txt, then b, and stops at /a.
  while (!exists_following_links(candidate)) {
    if (is_link_itself(candidate)) return make_error(std::string(kDanglingWritePath));
    // A ".." below a missing folder names no place the system could reach.
    if (!candidate.has_filename() || candidate.filename() == ".." || !candidate.has_parent_path() ||
        candidate.parent_path() == candidate)
      return make_error(std::string(kInvalidWritePath));
    missing.push_back(candidate.filename());
    candidate = candidate.parent_path();
  }
  std::error_code ec;
  fs::path existing = fs::canonical(candidate, ec);
  if (ec) return make_error(os_text(ec));
  return utf8_lossy(appended(existing, missing).string());
}

}  // namespace orvex::control
