// The tracker connection settings files (jira-config.json,
// gitlab-config.json, azure-devops-config.json) and what loading them gives.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "common/result.h"
#include "json/record.h"

namespace orvex::records {

struct JiraConfig {
  std::string site;
  std::string email;
  std::string token;
};
ORVEX_JSON_RECORD(JiraConfig,
    json::field("site", &JiraConfig::site),
    json::field("email", &JiraConfig::email),
    json::field("token", &JiraConfig::token));

struct GitlabConfig {
  std::string url;
  std::string token;
};
ORVEX_JSON_RECORD(GitlabConfig, json::field("url", &GitlabConfig::url), json::field("token", &GitlabConfig::token));

struct AzureDevOpsConfig {
  std::string url;
  std::string token;
};
ORVEX_JSON_RECORD(AzureDevOpsConfig,
    json::field("url", &AzureDevOpsConfig::url),
    json::field("token", &AzureDevOpsConfig::token));

inline constexpr std::string_view kJiraSettingsInvalid = "Jira settings are invalid";
inline constexpr std::string_view kGitlabSettingsInvalid = "GitLab settings are invalid";

// The file is read with `read_file_if_exists` (common/atomic_file.h). The
// loaded settings, none when the tracker is not connected (no file, or a
// credential that is empty once trimmed), or "Jira settings are invalid"
// when the text does not read. `site`/`url` are left as stored for the
// client to normalise; `email` and `token` come back trimmed.
Result<std::optional<JiraConfig>> load_jira_settings(const std::optional<std::string>& file_text);
Result<std::optional<GitlabConfig>> load_gitlab_settings(const std::optional<std::string>& file_text);

}  // namespace orvex::records
