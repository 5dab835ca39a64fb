// The Azure DevOps repository of a working folder, from its git remotes.
#pragma once

#include <string>
#include <string_view>

#include "common/result.h"

namespace orvex::azure_devops {

// "Project/repository" of the folder's first remote in the organisation of
// `configured_url` (origin first when it matches): the service host, its SSH
// short form, the legacy per-organisation host and server collections.
Result<std::string> azure_devops_repo_from_remotes(const std::string& folder, const std::string& configured_url);

// A path segment of a remote URL: "%XX" decoded (invalid UTF-8 replaced),
// trimmed, every trailing ".git" removed.
std::string decode_remote_segment(std::string_view text);

}  // namespace orvex::azure_devops
