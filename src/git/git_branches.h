// Branches and remotes from the changes panel, the branch picker and the
// clone dialog: listing, checkout, creation, push, pull, sync, stash, clone.
// No value from the page is read by git as an option: branch names pass
// `check-ref-format --branch` (never a leading "-"), checkouts end with "--",
// a remote is checked as part of a ref name, a message goes only as -m's
// value and a clone URL after "--".
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "common/result.h"
#include "records/git_records.h"

namespace orvex::git {

bool is_work_tree(const std::string& folder);
// The checked-out branch; nothing when detached or unknown.
std::optional<std::string> current_branch_name(const std::string& folder);
bool has_upstream(const std::string& folder);

// The name as git normalises it, or "Branch name cannot be empty" /
// "'<name>' is not a valid branch name".
Result<std::string> validate_branch_name(const std::string& folder, std::string_view name);

records::GitBranches read_git_branches(const std::string& folder);
Result<std::string> checkout_git_branch(const std::string& folder, std::string_view name,
                                        const std::optional<std::string>& remote);
Result<std::string> create_and_checkout_branch(const std::string& folder, std::string_view name);
Status git_push_current_branch(const std::string& folder);
Status sync_with_upstream(const std::string& folder);
Status stash_working_tree(const std::string& folder, const std::optional<std::string>& message);

// Clones into `parent` joined with the URL's repository name; answers the
// new folder's path.
Result<std::string> clone_repository(std::string_view url, const std::string& parent);

}  // namespace orvex::git
