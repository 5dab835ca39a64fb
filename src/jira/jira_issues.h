// Jira's replies as the Inbox's records, and the user's comment text as the
// rich-text document Jira accepts: the JQL of the issue list, issues,
// projects (paged to the end), details and comment threads.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "common/result.h"
#include "jira/jira_client.h"
#include "json/value.h"
#include "records/linear_records.h"
#include "records/tracker_records.h"

namespace orvex::jira {

using records::JiraIssue;
using records::JiraProject;
using JiraThread = records::WorkItemThread;
using JiraIssueDetails = records::LinearIssueDetails;

struct JiraPerson {
  std::optional<std::string> name;  // a display name that is not blank, trimmed
  std::string avatar_url;           // "avatarUrls" "48x48", unchanged
};

std::string jira_build_jql(bool assigned_to_me, std::string_view state, const std::vector<std::string>& project_ids);
std::optional<JiraIssue> jira_issue_from_json(const std::string& site, const json::Value& issue);
std::optional<JiraProject> jira_project_from_json(const json::Value& value);
Result<std::vector<JiraProject>> jira_list_projects_paged(const JiraConfig& config);
Result<JiraIssueDetails> jira_issue_details_from_json(const json::Value& reply);
Result<JiraThread> jira_thread_from_json(const json::Value& reply, const std::string& site, const std::string& key);
std::optional<records::WorkItemComment> jira_comment_from_json(const std::string& site, const std::string& key,
                                                               const json::Value& comment);
JiraPerson jira_person_from_json(const json::Value* value);
std::string jira_normalize_timestamp(std::string_view text);
json::Value jira_comment_document(std::string_view text);

}  // namespace orvex::jira
