/*
 * Lists the git checkouts that lie directly inside a folder, and serves that list as a command. A
 * folder that is in a repository itself gives nothing, which is found by climbing to the root. The
 * remaining entries are filtered one by one and then sorted by lower-cased name.
 */
#include "nested_repos/nested_repos.h"

#include <algorithm>
#include <system_error>

#include "commands/command.h"
#include "common/home.h"
#include "common/unicode.h"
#include "common/utf8.h"

namespace orvex::nested_repos {

namespace fs = std::filesystem;

namespace {

// A ".git" file counts as well as a folder, as linked worktrees and submodules have one. An error
// while looking counts as no ".git".
bool holds_git(const fs::path& folder) {
  std::error_code ec;
  return fs::exists(folder / ".git", ec);
}

bool inside_repository(const fs::path& folder) {
  std::error_code ec;
  // The path is made absolute so that a relative one such as "." still has parents to climb. For
  // /home/a the loop tests /home/a, /home and /, then stops because the root is its own parent.
  fs::path at = fs::absolute(folder, ec);
  if (ec) at = folder;
  for (;;) {
    if (holds_git(at)) return true;
    fs::path parent = at.parent_path();
    if (parent.empty() || parent == at) return false;
    at = std::move(parent);
  }
}

}  // namespace

std::optional<records::NestedRepo> nested_repo_entry(const fs::directory_entry& entry) {
  const std::string name = utf8_lossy(entry.path().filename().native());
  if (name.empty() || name.front() == '.' || name == "node_modules") return std::nullopt;
  std::error_code ec;
  if (!fs::is_directory(entry.path(), ec) || !holds_git(entry.path())) return std::nullopt;
  std::string path = utf8_lossy(entry.path().native());
  std::replace(path.begin(), path.end(), '\\', '/');
  return records::NestedRepo{std::move(path), name};
}

std::vector<records::NestedRepo> nested_repos_list(const fs::path& folder) {
  std::error_code ec;
  if (!fs::is_directory(folder, ec) || inside_repository(folder)) return {};
  fs::directory_iterator it(folder, ec);
  if (ec) return {};
  std::vector<records::NestedRepo> repos;
  for (const fs::directory_iterator end; it != end; it.increment(ec)) {
    if (ec) break;
    if (auto repo = nested_repo_entry(*it)) repos.push_back(std::move(*repo));
    // The 25th repository ends the scan at once, and the result is empty rather than a cut list.
    if (repos.size() > kMaxNestedRepos) return {};
  }
  // A failed increment turns the iterator into the end, so the loop may finish as if complete.
  // This test drops the partial list.
  if (ec) return {};
  std::vector<std::pair<std::string, records::NestedRepo>> keyed;
  keyed.reserve(repos.size());
  // Each key is computed once, before the record is moved into its pair. Names that differ only in
  // case keep the order in which the folder listed them.
  for (auto& repo : repos) keyed.emplace_back(unicode_lower(repo.name), std::move(repo));
  std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<records::NestedRepo> sorted;
  sorted.reserve(keyed.size());
  for (auto& [key, repo] : keyed) sorted.push_back(std::move(repo));
  return sorted;
}

namespace {

using commands::arg;

ORVEX_COMMAND(git_nested_repos, commands::git_read, commands::params(arg<std::string>("cwd")),
              [](std::string cwd) { return nested_repos_list(expand_home_path(cwd)); });

}  // namespace

}  // namespace orvex::nested_repos
