// The unified diff of an Azure DevOps pull request, built with the local git
// from the two versions of each changed file of its latest iteration.
#pragma once

#include <cstdint>
#include <string>

#include "azure_devops/azure_devops_client.h"
#include "records/tracker_records.h"

namespace orvex::azure_devops {

using records::WorkItemDiff;

inline constexpr std::size_t kDiffFileLimit = 40;
inline constexpr std::size_t kDiffPatchLimit = 2'097'152;

// One version of one file.
struct AzureDevOpsItemContent {
  enum class Kind { missing, too_large, binary, text } kind = Kind::missing;
  std::string text;
};
Result<AzureDevOpsItemContent> azure_devops_fetch_item_content(const AzureDevOpsConfig& config, const RepoParts& repo,
                                                               const std::string& path, const std::string& commit);

// The diff of pull request `number` (checked above 0) of `repo`; a problem
// with one file leaves that file without a patch.
Result<WorkItemDiff> azure_devops_fetch_mr_diff(const AzureDevOpsConfig& config, const RepoParts& repo,
                                                std::int64_t number);

}  // namespace orvex::azure_devops
