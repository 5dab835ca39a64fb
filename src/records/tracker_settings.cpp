#include "records/tracker_settings.h"

#include "common/text.h"
#include "json/codec.h"

namespace orvex::records {

Result<std::optional<JiraConfig>> load_jira_settings(const std::optional<std::string>& file_text) {
  if (!file_text) return std::optional<JiraConfig>();
  auto config = json::from_json<JiraConfig>(*file_text);
  if (!config.ok()) return make_error(std::string(kJiraSettingsInvalid));
  config->email = std::string(trim_unicode_space(config->email));
  config->token = std::string(trim_unicode_space(config->token));
  if (config->email.empty() || config->token.empty()) return std::optional<JiraConfig>();
  return std::optional<JiraConfig>(std::move(config).value());
}

Result<std::optional<GitlabConfig>> load_gitlab_settings(const std::optional<std::string>& file_text) {
  if (!file_text) return std::optional<GitlabConfig>();
  auto config = json::from_json<GitlabConfig>(*file_text);
  if (!config.ok()) return make_error(std::string(kGitlabSettingsInvalid));
  config->token = std::string(trim_unicode_space(config->token));
  if (config->token.empty()) return std::optional<GitlabConfig>();
  return std::optional<GitlabConfig>(std::move(config).value());
}

}  // namespace orvex::records
