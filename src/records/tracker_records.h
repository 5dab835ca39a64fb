// Results of the Jira, GitLab and Azure DevOps clients in the shared
// work-item vocabulary: list items, threads, details, diffs and connection
// states. Written only; every key always present.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "json/record.h"
#include "records/work_item_records.h"

namespace orvex::records {

// `LinearIssue`'s fields, written without `projectId` and `projectName`.
struct JiraIssue : LinearIssue {
  // The base's initialisers run first and set both strings to "linear"; this body then replaces
  // them, so a Jira item is not written as a Linear one.
  JiraIssue() { provider = kind = "jira"; }
};
// `&JiraIssue::member` names an inherited member, so its type is a pointer into LinearIssue and
// deduction would pick that class. The explicit template arguments bind the field to JiraIssue,
// and the pointer converts from base to derived.
#define ORVEX_JIRA_FIELD(key, member) json::field<JiraIssue, decltype(LinearIssue::member)>(key, &JiraIssue::member)
// The keys are listed by hand, so a field added to LinearIssue is inherited here but not written
// until it gets a line of its own. `project_id` and `project_name` can still be set on a JiraIssue
// without any effect on its JSON.
ORVEX_JSON_RECORD(JiraIssue,
    ORVEX_JIRA_FIELD("provider", provider),
    ORVEX_JIRA_FIELD("kind", kind),
    ORVEX_JIRA_FIELD("id", id),
    ORVEX_JIRA_FIELD("identifier", identifier),
    ORVEX_JIRA_FIELD("number", number),
    ORVEX_JIRA_FIELD("title", title),
    ORVEX_JIRA_FIELD("url", url),
    ORVEX_JIRA_FIELD("state", state),
    ORVEX_JIRA_FIELD("stateType", state_type),
    ORVEX_JIRA_FIELD("updatedAt", updated_at),
    ORVEX_JIRA_FIELD("labels", labels),
    ORVEX_JIRA_FIELD("assignees", assignees),
    ORVEX_JIRA_FIELD("draft", draft),
    ORVEX_JIRA_FIELD("repo", repo),
    ORVEX_JIRA_FIELD("teamId", team_id),
    ORVEX_JIRA_FIELD("teamName", team_name),
    ORVEX_JIRA_FIELD("projectPath", project_path));
#undef ORVEX_JIRA_FIELD

// Has the same three keys as LinearTeam but is a separate type, so either can gain a key without
// changing the other.
struct JiraProject {
  std::string id;
  std::string key;
  std::string name;
};
ORVEX_JSON_RECORD(JiraProject,
    json::field("id", &JiraProject::id),
    json::field("key", &JiraProject::key),
    json::field("name", &JiraProject::name));

// Unlike LinearIssue this has no provider, id or identifier, which leaves `kind`, `number`, `repo`
// and `url` to tell items apart. `kind` has no default, so the code that fills the record must set
// it.
struct TrackerWorkItem {
  std::string kind;  // "pr" or "issue"
  // Not optional: an item whose number is not filled in is written with 0.
  std::int64_t number = 0;
  std::string title;
  std::string url;
  std::string state;
  std::string updated_at;
  std::vector<WorkItemLabel> labels;
  std::vector<WorkItemPerson> assignees;
  bool draft = false;
  std::string repo;
  // Empty when not set; the key is written all the same, so readers test for an empty string and
  // not for a missing key.
  std::string attention_reason;
};
// Keys are tied to members by pointer: renaming a member leaves the JSON as it is, while changing
// a string here changes what readers receive.
ORVEX_JSON_RECORD(TrackerWorkItem,
    json::field("kind", &TrackerWorkItem::kind),
    json::field("number", &TrackerWorkItem::number),
    json::field("title", &TrackerWorkItem::title),
    json::field("url", &TrackerWorkItem::url),
    json::field("state", &TrackerWorkItem::state),
    json::field("updatedAt", &TrackerWorkItem::updated_at),
    json::field("labels", &TrackerWorkItem::labels),
    json::field("assignees", &TrackerWorkItem::assignees),
    json::field("draft", &TrackerWorkItem::draft),
    json::field("repo", &TrackerWorkItem::repo),
    json::field("attentionReason", &TrackerWorkItem::attention_reason));

// Comments carry their answers in `replies`, so the size of `comments` counts only the outer
// entries.
struct WorkItemThread {
  std::vector<WorkItemComment> comments;
  // Starts as false and is not worked out from `comments`; the code that fills the list has to set
  // it.
  bool truncated = false;
  std::string review_decision;
  std::string base_ref_name;
  std::string head_ref_name;
};
ORVEX_JSON_RECORD(WorkItemThread,
    json::field("comments", &WorkItemThread::comments),
    json::field("truncated", &WorkItemThread::truncated),
    json::field("reviewDecision", &WorkItemThread::review_decision),
    json::field("baseRefName", &WorkItemThread::base_ref_name),
    json::field("headRefName", &WorkItemThread::head_ref_name));

// Shares `reviewDecision`, `baseRefName` and `headRefName` with WorkItemThread under the same
// keys, so a change to one of them has to be weighed for both records.
struct WorkItemDetails {
  std::string body;
  std::string author;
  std::string author_avatar_url;
  std::string base_ref_name;
  std::string head_ref_name;
  std::string review_decision;
};
ORVEX_JSON_RECORD(WorkItemDetails,
    json::field("body", &WorkItemDetails::body),
    json::field("author", &WorkItemDetails::author),
    json::field("authorAvatarUrl", &WorkItemDetails::author_avatar_url),
    json::field("baseRefName", &WorkItemDetails::base_ref_name),
    json::field("headRefName", &WorkItemDetails::head_ref_name),
    json::field("reviewDecision", &WorkItemDetails::review_decision));

struct WorkItemDiffFile {
  std::string path;
  std::int64_t additions = 0;
  std::int64_t deletions = 0;
};
ORVEX_JSON_RECORD(WorkItemDiffFile,
    json::field("path", &WorkItemDiffFile::path),
    json::field("additions", &WorkItemDiffFile::additions),
    json::field("deletions", &WorkItemDiffFile::deletions));

// The totals are values of their own, not sums taken from `files`: two files with 3 and 4
// additions give a total of 7 only if the filler sets it.
struct WorkItemDiff {
  std::int64_t additions = 0;
  std::int64_t deletions = 0;
  std::vector<WorkItemDiffFile> files;
  // One text for the whole diff; the entries in `files` hold a path and counts but no patch of
  // their own.
  std::string patch;
  bool truncated = false;
};
ORVEX_JSON_RECORD(WorkItemDiff,
    json::field("additions", &WorkItemDiff::additions),
    json::field("deletions", &WorkItemDiff::deletions),
    json::field("files", &WorkItemDiff::files),
    json::field("patch", &WorkItemDiff::patch),
    json::field("truncated", &WorkItemDiff::truncated));

// A default record means not connected with an empty `url`. The fallback address is not a default
// of the struct, so whoever builds the record has to put it in.
struct GitlabStatus {
  bool connected = false;
  std::string url;  // the public service's address when none is stored
};
ORVEX_JSON_RECORD(GitlabStatus,
    json::field("connected", &GitlabStatus::connected),
    json::field("url", &GitlabStatus::url));

struct AzureDevOpsStatus {
  bool connected = false;
  std::string url;
  // Neither derived from `url` nor lower-cased by this record; the filler must do both.
  std::string organization;  // lower case; empty when none
};
ORVEX_JSON_RECORD(AzureDevOpsStatus,
    json::field("connected", &AzureDevOpsStatus::connected),
    json::field("url", &AzureDevOpsStatus::url),
    json::field("organization", &AzureDevOpsStatus::organization));

}  // namespace orvex::records
