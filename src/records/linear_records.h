// Linear's own results and the readers that take its GraphQL answers apart.
// The readers never fail: a node without an id gives nothing, a missing or
// non-string member reads as empty text.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "json/record.h"
#include "json/value.h"
#include "records/work_item_records.h"

namespace orvex::records {

struct LinearStatus {
  bool connected = false;
};
ORVEX_JSON_RECORD(LinearStatus, json::field("connected", &LinearStatus::connected));

struct LinearIssueThread {
  std::vector<WorkItemComment> comments;
  bool truncated = false;
  std::string review_decision;
  std::string base_ref_name;
  std::string head_ref_name;
};
ORVEX_JSON_RECORD(LinearIssueThread,
    json::field("comments", &LinearIssueThread::comments),
    json::field("truncated", &LinearIssueThread::truncated),
    json::field("reviewDecision", &LinearIssueThread::review_decision),
    json::field("baseRefName", &LinearIssueThread::base_ref_name),
    json::field("headRefName", &LinearIssueThread::head_ref_name));

struct LinearIssueDetails {
  std::string body;
  std::string author;
  std::string author_avatar_url;
};
ORVEX_JSON_RECORD(LinearIssueDetails,
    json::field("body", &LinearIssueDetails::body),
    json::field("author", &LinearIssueDetails::author),
    json::field("authorAvatarUrl", &LinearIssueDetails::author_avatar_url));

// The member's string value trimmed of white space; empty when missing or
// not a string.
std::string linear_text(const json::Value& node, std::string_view key);

struct LinearPerson {
  std::optional<std::string> name;  // displayName, else name, when not empty
  std::string avatar_url;
};
LinearPerson linear_person_from_json(const json::Value& node);

std::optional<WorkItemLabel> linear_label_from_json(const json::Value& node);
std::optional<LinearTeam> linear_team_from_json(const json::Value& node);
std::optional<LinearIssue> linear_issue_from_json(const json::Value& node);

struct LinearComment {
  WorkItemComment comment;
  std::string parent_id;  // empty without a parent; never written
};
std::optional<LinearComment> linear_comment_from_json(const json::Value& node);

// Orders comments by `createdAt` text (stable) and nests every descendant in
// the `replies` of its top-level comment; a parent cycle ends the walk.
std::vector<WorkItemComment> nest_linear_comments(std::vector<LinearComment> comments);

// The details of an issue node: trimmed description, and the creator's name
// and avatar, else the assignee's.
LinearIssueDetails linear_issue_details_from_json(const json::Value& issue);

}  // namespace orvex::records
