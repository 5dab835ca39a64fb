// Azure DevOps pull requests and Boards work items as the shared work-item
// records: the lists of a repository, the user's own open items across the
// organisation, an item's details, its conversation and new comments. Each
// operation takes a loaded connection and checks its own arguments first.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "azure_devops/azure_devops_client.h"
#include "records/tracker_records.h"

namespace orvex::azure_devops {

using records::TrackerWorkItem;
using records::WorkItemDetails;
using records::WorkItemThread;

// 40 when absent, then within 1..100.
std::uint32_t effective_limit(std::optional<std::uint32_t> limit);

Result<std::vector<TrackerWorkItem>> azure_devops_fetch_work_items(const AzureDevOpsConfig& config,
                                                                  const std::string& repo, const std::string& kind,
                                                                  bool assigned_to_me, const std::string& state,
                                                                  std::optional<std::uint32_t> limit);
Result<std::vector<TrackerWorkItem>> azure_devops_fetch_pull_requests(const AzureDevOpsConfig& config,
                                                                     const RepoParts& repo, const std::string& status,
                                                                     std::uint32_t top,
                                                                     const std::optional<std::string>& reviewer);
// The WIQL text of a query (project may be absent or blank).
std::string azure_devops_wiql(const std::optional<std::string>& project, bool assigned_to_me, const std::string& state);
Result<std::vector<TrackerWorkItem>> azure_devops_query_work_items(const AzureDevOpsConfig& config,
                                                                  const std::optional<std::string>& project,
                                                                  bool assigned_to_me, const std::string& state,
                                                                  std::uint32_t limit);
std::optional<TrackerWorkItem> azure_devops_pull_request_from_json(const json::Value& item, const std::string& repo,
                                                                  const std::string& org_url);
std::optional<TrackerWorkItem> azure_devops_work_item_from_json(const json::Value& item);
// Stable, newest `updatedAt` first (byte order; empty last).
void sort_by_updated_at(std::vector<TrackerWorkItem>& rows);

Result<std::vector<TrackerWorkItem>> azure_devops_fetch_todos(const AzureDevOpsConfig& config, const std::string& kind,
                                                             std::optional<std::uint32_t> limit);

Result<WorkItemDetails> azure_devops_fetch_item_details(const AzureDevOpsConfig& config, const std::string& repo,
                                                        const std::string& kind, std::int64_t number);
Result<WorkItemThread> azure_devops_fetch_item_thread(const AzureDevOpsConfig& config, const std::string& repo,
                                                      const std::string& kind, std::int64_t number);
// The new comment's address (work items) or the pull request's (pull requests).
Result<std::string> azure_devops_post_comment(const AzureDevOpsConfig& config, const std::string& repo,
                                              const std::string& kind, std::int64_t number, const std::string& body);

}  // namespace orvex::azure_devops
