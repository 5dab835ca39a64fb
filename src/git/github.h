// The GitHub commands' bodies: the tool's state, a folder's repositories,
// the star on the program's own repository, pull requests of the current
// branch, checks, pull request diffs, issues and pull requests with their
// threads, comments and actions. Every body reaches GitHub through run_gh;
// folders are already expanded (expand_home_path).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"
#include "records/git_records.h"
#include "records/github_checks.h"
#include "records/github_records.h"
#include "records/tracker_records.h"

namespace orvex::git {

// The sign-in check outside the pause: all false without gh.
records::GithubStatus github_cli_status();
Result<std::string> github_repo_name(const std::string& folder);
// The folder's repository, then the repository it was forked from.
Result<std::vector<std::string>> github_repositories(const std::string& folder);
records::GithubStarStatus github_star_status();
Status github_star_own_repository();

// The new pull request's web address.
Result<std::string> create_pull_request(const std::string& folder, std::string_view title, std::string_view body,
                                        std::string_view base, std::string_view head);
// The current branch's open pull request, else its first listed one.
std::optional<records::PullRequestSummary> current_pull_request(const std::string& folder);

// The items of `gh {kind} list` as work items.
Result<std::vector<records::GithubWorkItem>> parse_github_work_items(std::string_view printed, std::string_view kind,
                                                                     std::string_view repo);
Result<std::vector<records::GithubWorkItem>> github_list_work_items(const std::string& folder, std::string_view repo,
                                                                    std::string_view kind, bool assigned_to_me,
                                                                    std::string_view state, std::string_view search,
                                                                    std::optional<std::uint32_t> limit);
Result<records::GithubWorkItem> github_read_work_item(const std::string& folder, std::string_view repo,
                                                      std::string_view kind, std::int64_t number);
Result<records::WorkItemDetails> github_read_work_item_details(const std::string& folder, std::string_view repo,
                                                               std::string_view kind, std::int64_t number);
Result<records::GithubWorkItemThread> github_read_work_item_thread(const std::string& folder, std::string_view repo,
                                                                   std::string_view kind, std::int64_t number);
Result<std::string> github_post_work_item_comment(const std::string& folder, std::string_view repo,
                                                  std::string_view kind, std::int64_t number, std::string_view body,
                                                  std::string_view in_reply_to);
Result<records::GithubWorkItem> github_pull_request_action(const std::string& folder, std::string_view repo,
                                                           std::int64_t number, std::string_view action);

Result<records::GithubPrChecks> github_pr_checks(const std::string& folder, std::string_view repo, std::int64_t number);
Result<records::GithubCheckDetails> github_check_details_of_job(const std::string& folder, std::string_view repo,
                                                                std::string_view job_id);

inline constexpr std::size_t kPrPatchLimit = 2'097'152;
Result<records::WorkItemDiff> github_pr_diff(const std::string& folder, std::string_view repo, std::int64_t number,
                                             bool full_context);
// The remote that points at the folder's GitHub repository.
std::optional<std::string> resolve_github_remote(const std::string& folder);
std::string normalize_github_remote_url(std::string_view address);

}  // namespace orvex::git
