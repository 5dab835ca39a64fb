/*
 * Loads and saves the connection settings of three trackers, keeping the token in protected form
 * on disk. Loading reads the text, parses it into a config and then turns the token back into
 * plain form; a failure at any of these steps ends the load with an error. Saving runs through one
 * template shared by the three config types, and loading calls it too when it finds a token still
 * stored in plain form.
 */
#include "records/tracker_settings.h"

#include <system_error>

#include "common/atomic_file.h"
#include "common/text.h"
#include "json/codec.h"
#include "records/protected_token.h"

namespace orvex::records {

Result<std::optional<JiraConfig>> load_jira_settings(const std::optional<std::string>& file_text) {
  if (!file_text) return std::optional<JiraConfig>();
  auto config = json::from_json<JiraConfig>(*file_text);
  // The reader's own message is replaced by a fixed one, unlike the Azure DevOps path, which
  // passes it on.
  if (!config.ok()) return make_error(std::string(kJiraSettingsInvalid));
  config->email = std::string(trim_unicode_space(config->email));
  config->token = std::string(trim_unicode_space(config->token));
  // The token tested here is the stored form, so `with_plain_token` tests again once it is plain.
  // An email of only blanks counts as not connected; an empty `site` does not.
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

namespace {

template <class Config>
Status save_protected(const std::filesystem::path& file, Config config) {
  // `config` is a copy, so the caller keeps its plain token. A failure returns here, before the
  // folder or the file is touched.
  config.token = TRY(protect_token(config.token));
  std::string text = TRY(json::to_json(config));
  std::error_code ec;
  // The error code is not looked at, since a folder that could not be made shows up as a failure
  // of the write below.
  if (file.has_parent_path()) std::filesystem::create_directories(file.parent_path(), ec);
  return write_file_atomically(file, text);
}

// The loaded settings with their token made plain; `trim` drops blanks
// around it and takes an empty one as not connected.
template <class Config>
Result<std::optional<Config>> with_plain_token(const std::filesystem::path& file, std::optional<Config> loaded,
                                               bool trim) {
  if (!loaded) return loaded;
  // A token that cannot be unprotected is an error, not "not connected", so the caller can tell
  // the two apart.
  StoredToken token = TRY(unprotect_token(loaded->token));
  loaded->token = trim ? std::string(trim_unicode_space(token.plain)) : std::move(token.plain);
  if (trim && loaded->token.empty()) return std::optional<Config>();
  // Runs after trimming and the empty check, so for Jira and GitLab the rewritten file holds the
  // trimmed token. If the write fails the file stays plain and the next load tries again.
  if (token.was_plain) (void)save_protected(file, *loaded);
  return loaded;
}

}  // namespace

Result<std::optional<JiraConfig>> load_jira_settings_file(const std::filesystem::path& file) {
  auto text = TRY(read_file_if_exists(file));
  return with_plain_token(file, TRY(load_jira_settings(text)), true);
}

Result<std::optional<GitlabConfig>> load_gitlab_settings_file(const std::filesystem::path& file) {
  auto text = TRY(read_file_if_exists(file));
  return with_plain_token(file, TRY(load_gitlab_settings(text)), true);
}

Result<std::optional<AzureDevOpsConfig>> load_azure_devops_settings_file(const std::filesystem::path& file) {
  auto text = TRY(read_file_if_exists(file));
  if (!text) return std::optional<AzureDevOpsConfig>();
  // With `trim` false a token of only blanks still gives settings, where Jira and GitLab would
  // report none.
  return with_plain_token(file, std::optional<AzureDevOpsConfig>(TRY(json::from_json<AzureDevOpsConfig>(*text))),
                          false);
}

Status save_tracker_settings(const std::filesystem::path& file, JiraConfig config) {
  return save_protected(file, std::move(config));
}
Status save_tracker_settings(const std::filesystem::path& file, GitlabConfig config) {
  return save_protected(file, std::move(config));
}
Status save_tracker_settings(const std::filesystem::path& file, AzureDevOpsConfig config) {
  return save_protected(file, std::move(config));
}

}  // namespace orvex::records
