// The Jira Cloud connection: the stored settings (jira-config.json with its
// token protected), the canonical site address, Basic authorisation, the two
// request operations and the one error text of every failed reply. Nothing
// is kept in memory: each call reads the settings afresh and makes its own
// HTTP client.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "common/result.h"
#include "json/record.h"
#include "json/value.h"
#include "records/tracker_settings.h"

namespace orvex::jira {

using records::JiraConfig;

struct JiraStatus {
  bool connected = false;
  std::string site;
  std::string email;
};
ORVEX_JSON_RECORD(JiraStatus,
    json::field("connected", &JiraStatus::connected),
    json::field("site", &JiraStatus::site),
    json::field("email", &JiraStatus::email));

inline constexpr std::string_view kJiraCloudDomain = "atlassian.net";
inline constexpr std::string_view kJiraExampleSite = "https://your-site.atlassian.net";

// An error text; nullopt for not connected; else the settings with the site
// canonical, the e-mail address and token trimmed.
Result<std::optional<JiraConfig>> jira_load_config();
// Writes the file with the token protected (never in the clear).
Status jira_save_config(const JiraConfig& config);
// Deletes the file; nothing there is no failure.
Status jira_remove_config();

Result<std::string> jira_normalize_site(std::string_view typed);
JiraStatus jira_status_from_config(const std::optional<JiraConfig>& config);
Result<JiraStatus> jira_read_status();

std::string jira_auth_header(const JiraConfig& config);
// `path` starts with "/" and is appended to the site unchanged.
Result<json::Value> jira_get(const JiraConfig& config, const std::string& path);
Result<json::Value> jira_post(const JiraConfig& config, const std::string& path, const json::Value& body);

std::string jira_error_message(int status, std::string_view body);
Result<std::string> jira_check_issue_key(std::string_view text);
// The member's string trimmed, when `value` is an object holding a string
// there; nothing otherwise.
std::optional<std::string> json_get_trimmed_string(const json::Value& value, std::string_view key);

inline constexpr std::string_view kConnectJira = "Connect Jira in Settings";
inline constexpr std::string_view kMissingJiraIssue = "Missing Jira issue";

}  // namespace orvex::jira
