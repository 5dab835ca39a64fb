// The repositories that sit side by side directly inside a project folder
// which is no repository itself (a folder of checkouts).
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "records/file_records.h"

namespace orvex::nested_repos {

// The most repositories a listing holds; a folder with more gives none.
inline constexpr std::size_t kMaxNestedRepos = 24;

// The entry as a repository record: a folder (links followed) holding a
// ".git" of any kind, whose name neither begins with "." nor is
// "node_modules"; none otherwise.
std::optional<records::NestedRepo> nested_repo_entry(const std::filesystem::directory_entry& entry);

// The repositories directly inside `folder`, sorted by their lower-cased
// names (stable). Empty when the folder is missing or no folder, lies in a
// repository or is one, cannot be listed, or holds more than 24 of them.
// Never fails.
std::vector<records::NestedRepo> nested_repos_list(const std::filesystem::path& folder);

}  // namespace orvex::nested_repos
