// The tracker connection settings files (jira-config.json,
// gitlab-config.json, azure-devops-config.json) and what loading them gives.
#pragma once

#include <filesystem>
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

// The settings files themselves, their tokens protected at rest (see
// records/protected_token.h). Loading gives the outcomes above with the plain
// token; a token the file still held in plain form is written back protected
// at once (best effort: the settings load either way), and a protected token
// that does not decrypt fails with kTokenUnreadable. A system failure to read
// the file is an error with the system's message. azure-devops-config.json
// passes the reader's message on and keeps its token untrimmed.
Result<std::optional<JiraConfig>> load_jira_settings_file(const std::filesystem::path& file);
Result<std::optional<GitlabConfig>> load_gitlab_settings_file(const std::filesystem::path& file);
Result<std::optional<AzureDevOpsConfig>> load_azure_devops_settings_file(const std::filesystem::path& file);

// Writes the settings as compact JSON with the token protected, making the
// folder first, through "{name}.tmp" and a rename. Fails, writing nothing,
// when the token cannot be protected (no Secret Service).
Status save_tracker_settings(const std::filesystem::path& file, JiraConfig config);
Status save_tracker_settings(const std::filesystem::path& file, GitlabConfig config);
Status save_tracker_settings(const std::filesystem::path& file, AzureDevOpsConfig config);

}  // namespace orvex::records
