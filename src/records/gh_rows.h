// Rows of the GitHub command-line tool's `--json` output and of the REST
// answers read through its "api" command: issue and pull-request rows, the
// status check rollup, a repository's parent, an item's author, an Actions
// job with its steps, and check-run annotations. Keys are the tool's own.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "json/record.h"

namespace orvex::records {

struct RowLabel {
  std::string name;
  std::string color;
};
ORVEX_JSON_RECORD(RowLabel,
    json::field("name", &RowLabel::name),
    json::field("color", &RowLabel::color, json::defaulted));

struct RowAssignee {
  std::string login;
};
ORVEX_JSON_RECORD(RowAssignee, json::field("login", &RowAssignee::login));

struct GhIssueRow {
  std::int64_t number = 0;
  std::string title;
  std::string url;
  std::string state;
  std::string state_reason;
  std::string created_at;
  std::string updated_at;
  std::vector<RowLabel> labels;
  std::vector<RowAssignee> assignees;
  bool is_draft = false;
};
ORVEX_JSON_RECORD_NAMED(GhIssueRow, "Row",
    json::field("number", &GhIssueRow::number),
    json::field("title", &GhIssueRow::title),
    json::field("url", &GhIssueRow::url),
    json::field("state", &GhIssueRow::state),
    json::field("stateReason", &GhIssueRow::state_reason, json::defaulted),
    json::field("createdAt", &GhIssueRow::created_at, json::defaulted),
    json::field("updatedAt", &GhIssueRow::updated_at, json::defaulted),
    json::field("labels", &GhIssueRow::labels, json::defaulted),
    json::field("assignees", &GhIssueRow::assignees, json::defaulted),
    json::field("isDraft", &GhIssueRow::is_draft, json::defaulted));

// One entry of a pull request's statusCheckRollup: a check run or a commit
// status context, each filling only its own keys.
struct GitHubStatusCheckRow {
  std::string typename_;
  std::string name;
  std::string context;
  std::string status;
  std::optional<std::string> conclusion;
  std::string state;
  std::string workflow_name;
  std::optional<std::string> details_url;
  std::optional<std::string> target_url;
  std::optional<std::string> created_at;
  std::optional<std::string> started_at;
  std::optional<std::string> completed_at;
};
ORVEX_JSON_RECORD(GitHubStatusCheckRow,
    json::field("__typename", &GitHubStatusCheckRow::typename_, json::defaulted),
    json::field("name", &GitHubStatusCheckRow::name, json::defaulted),
    json::field("context", &GitHubStatusCheckRow::context, json::defaulted),
    json::field("status", &GitHubStatusCheckRow::status, json::defaulted),
    json::field("conclusion", &GitHubStatusCheckRow::conclusion, json::defaulted),
    json::field("state", &GitHubStatusCheckRow::state, json::defaulted),
    json::field("workflowName", &GitHubStatusCheckRow::workflow_name, json::defaulted),
    json::field("detailsUrl", &GitHubStatusCheckRow::details_url, json::defaulted),
    json::field("targetUrl", &GitHubStatusCheckRow::target_url, json::defaulted),
    json::field("createdAt", &GitHubStatusCheckRow::created_at, json::defaulted),
    json::field("startedAt", &GitHubStatusCheckRow::started_at, json::defaulted),
    json::field("completedAt", &GitHubStatusCheckRow::completed_at, json::defaulted));

// The `pr view --json headRefOid,statusCheckRollup` answer; a null rollup
// means no entries.
struct GhPrChecksRow {
  std::string head_ref_oid;
  std::optional<std::vector<GitHubStatusCheckRow>> status_check_rollup;
};
ORVEX_JSON_RECORD_NAMED(GhPrChecksRow, "Row",
    json::field("headRefOid", &GhPrChecksRow::head_ref_oid, json::defaulted),
    json::field("statusCheckRollup", &GhPrChecksRow::status_check_rollup, json::defaulted));

struct Owner {
  std::string login;
};
ORVEX_JSON_RECORD(Owner, json::field("login", &Owner::login));

struct Parent {
  std::string name;
  Owner owner;
};
ORVEX_JSON_RECORD(Parent, json::field("name", &Parent::name), json::field("owner", &Parent::owner));

struct Author {
  std::string login;
};
ORVEX_JSON_RECORD(Author, json::field("login", &Author::login, json::defaulted));

struct Step {
  std::string name;
  std::string status;
  std::optional<std::string> conclusion;
  std::optional<std::string> started_at;
  std::optional<std::string> completed_at;
};
ORVEX_JSON_RECORD(Step,
    json::field("name", &Step::name),
    json::field("status", &Step::status),
    json::field("conclusion", &Step::conclusion),
    json::field("started_at", &Step::started_at),
    json::field("completed_at", &Step::completed_at));

// One GitHub Actions job from the REST interface.
struct Job {
  std::uint64_t id = 0;
  std::vector<Step> steps;
  std::optional<std::string> check_run_url;
};
ORVEX_JSON_RECORD(Job,
    json::field("id", &Job::id),
    json::field("steps", &Job::steps, json::defaulted),
    json::field("check_run_url", &Job::check_run_url));

// Read with GitHub's keys; the details view writes it with short ones.
struct GitHubCheckAnnotation {
  std::string path;
  std::uint64_t start_line = 0;
  std::string message;
  std::string annotation_level;
};
ORVEX_JSON_RECORD(GitHubCheckAnnotation,
    json::field("path", &GitHubCheckAnnotation::path, json::defaulted),
    json::field("start_line", &GitHubCheckAnnotation::start_line, json::defaulted),
    json::field("message", &GitHubCheckAnnotation::message, json::defaulted),
    json::field("annotation_level", &GitHubCheckAnnotation::annotation_level, json::defaulted));

}  // namespace orvex::records
