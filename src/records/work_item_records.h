// The work-item vocabulary every tracker client answers in (labels, people,
// conversation entries) and Linear's issue and team records.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "json/record.h"

namespace orvex::records {

// Used by both LinearIssue and TrackerWorkItem, so a changed key here reaches the lists of each
// tracker that answers with them.
struct WorkItemLabel {
  std::string name;
  // A reader has to test for empty before adding the "#": "ff0000" becomes "#ff0000", but an empty
  // value would become a bare "#".
  std::string color;  // hexadecimal digits without "#"; empty when none
};
ORVEX_JSON_RECORD(WorkItemLabel, json::field("name", &WorkItemLabel::name), json::field("color", &WorkItemLabel::color));

struct WorkItemPerson {
  std::string login;
  std::string avatar_url;
};
ORVEX_JSON_RECORD(WorkItemPerson,
    json::field("login", &WorkItemPerson::login),
    json::field("avatarUrl", &WorkItemPerson::avatar_url));

// One record serves all kinds of conversation entry, with `kind` telling them apart. Strings that
// an entry has no use for stay empty.
struct WorkItemComment {
  std::string id;
  std::string kind;
  std::string author;
  std::string author_avatar_url;
  std::string body;
  std::string created_at;
  std::string url;
  std::string state;
  std::string path;
  std::optional<std::int64_t> line;
  bool resolved = false;
  std::string thread_id;
  // A vector may hold the type still being defined, which lets replies nest to any depth. Copying
  // a comment copies its whole tree of replies.
  std::vector<WorkItemComment> replies;
};
// The record contains itself through `replies`, so a reply is written with the same keys as the
// comment it answers, and a key added here appears at each level.
ORVEX_JSON_RECORD(WorkItemComment,
    json::field("id", &WorkItemComment::id),
    json::field("kind", &WorkItemComment::kind),
    json::field("author", &WorkItemComment::author),
    json::field("authorAvatarUrl", &WorkItemComment::author_avatar_url),
    json::field("body", &WorkItemComment::body),
    json::field("createdAt", &WorkItemComment::created_at),
    json::field("url", &WorkItemComment::url),
    json::field("state", &WorkItemComment::state),
    json::field("path", &WorkItemComment::path),
    json::field("line", &WorkItemComment::line),
    json::field("resolved", &WorkItemComment::resolved),
    json::field("threadId", &WorkItemComment::thread_id),
    json::field("replies", &WorkItemComment::replies));

// Also the base of JiraIssue, whose field list names these members one by one. Renaming or
// removing a member that list uses breaks its build, and a new member stays out of Jira's JSON
// until it is listed there.
struct LinearIssue {
  // `provider` and `kind` are defaults, not constants; JiraIssue's constructor overwrites both.
  std::string provider = "linear";
  std::string kind = "linear";
  std::string id;
  std::string identifier;
  std::int64_t number = 0;
  std::string title;
  std::string url;
  std::string state;
  std::string state_type;
  std::string updated_at;
  std::vector<WorkItemLabel> labels;
  std::vector<WorkItemPerson> assignees;
  bool draft = false;
  std::string repo;
  // The issue carries its team's id and name but not the team's `key`, which only LinearTeam has.
  std::string team_id;
  std::string team_name;
  std::string project_id;
  std::string project_name;
  std::string project_path;
};
// Ten of these keys, such as `kind`, `number`, `labels` and `repo`, have the same names in
// TrackerWorkItem, so readers can treat both alike; keep them in step.
ORVEX_JSON_RECORD(LinearIssue,
    json::field("provider", &LinearIssue::provider),
    json::field("kind", &LinearIssue::kind),
    json::field("id", &LinearIssue::id),
    json::field("identifier", &LinearIssue::identifier),
    json::field("number", &LinearIssue::number),
    json::field("title", &LinearIssue::title),
    json::field("url", &LinearIssue::url),
    json::field("state", &LinearIssue::state),
    json::field("stateType", &LinearIssue::state_type),
    json::field("updatedAt", &LinearIssue::updated_at),
    json::field("labels", &LinearIssue::labels),
    json::field("assignees", &LinearIssue::assignees),
    json::field("draft", &LinearIssue::draft),
    json::field("repo", &LinearIssue::repo),
    json::field("teamId", &LinearIssue::team_id),
    json::field("teamName", &LinearIssue::team_name),
    json::field("projectId", &LinearIssue::project_id),
    json::field("projectName", &LinearIssue::project_name),
    json::field("projectPath", &LinearIssue::project_path));

struct LinearTeam {
  std::string id;
  std::string key;
  std::string name;
};
ORVEX_JSON_RECORD(LinearTeam,
    json::field("id", &LinearTeam::id),
    json::field("key", &LinearTeam::key),
    json::field("name", &LinearTeam::name));

}  // namespace orvex::records
