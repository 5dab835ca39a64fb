// Results of the GitHub commands: work items, an item's conversation with a
// pull request's commits, the tool's state and the star on the program's
// own repository. Written only; optional values as null.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "json/record.h"
#include "records/work_item_records.h"

namespace orvex::records {

struct GithubWorkItem {
  std::string kind;  // "pr" or "issue"
  std::int64_t number = 0;
  std::string title;
  std::string url;
  std::string state;
  std::string state_reason;
  std::string created_at;
  std::string updated_at;
  std::vector<WorkItemLabel> labels;
  std::vector<WorkItemPerson> assignees;
  bool draft = false;
  std::string repo;  // "owner/name"
};
ORVEX_JSON_RECORD(GithubWorkItem,
    json::field("kind", &GithubWorkItem::kind),
    json::field("number", &GithubWorkItem::number),
    json::field("title", &GithubWorkItem::title),
    json::field("url", &GithubWorkItem::url),
    json::field("state", &GithubWorkItem::state),
    json::field("stateReason", &GithubWorkItem::state_reason),
    json::field("createdAt", &GithubWorkItem::created_at),
    json::field("updatedAt", &GithubWorkItem::updated_at),
    json::field("labels", &GithubWorkItem::labels),
    json::field("assignees", &GithubWorkItem::assignees),
    json::field("draft", &GithubWorkItem::draft),
    json::field("repo", &GithubWorkItem::repo));

struct GithubPrCommit {
  std::string oid;
  std::string message_headline;
  std::string author;
  std::string committed_date;
  std::string url;
};
ORVEX_JSON_RECORD(GithubPrCommit,
    json::field("oid", &GithubPrCommit::oid),
    json::field("messageHeadline", &GithubPrCommit::message_headline),
    json::field("author", &GithubPrCommit::author),
    json::field("committedDate", &GithubPrCommit::committed_date),
    json::field("url", &GithubPrCommit::url));

struct GithubWorkItemThread {
  std::vector<WorkItemComment> comments;
  std::vector<GithubPrCommit> commits;
  bool truncated = false;
  std::string review_decision;
  std::string base_ref_name;
  std::string head_ref_name;
};
ORVEX_JSON_RECORD(GithubWorkItemThread,
    json::field("comments", &GithubWorkItemThread::comments),
    json::field("commits", &GithubWorkItemThread::commits),
    json::field("truncated", &GithubWorkItemThread::truncated),
    json::field("reviewDecision", &GithubWorkItemThread::review_decision),
    json::field("baseRefName", &GithubWorkItemThread::base_ref_name),
    json::field("headRefName", &GithubWorkItemThread::head_ref_name));

struct GithubStatus {
  bool connected = false;
  bool installed = false;
  bool authenticated = false;
};
ORVEX_JSON_RECORD(GithubStatus,
    json::field("connected", &GithubStatus::connected),
    json::field("installed", &GithubStatus::installed),
    json::field("authenticated", &GithubStatus::authenticated));

enum class GithubStarStatus { starred, notStarred, unavailable };
ORVEX_JSON_ENUM(GithubStarStatus,
    {GithubStarStatus::starred, "starred"}, {GithubStarStatus::notStarred, "notStarred"},
    {GithubStarStatus::unavailable, "unavailable"});

// The star status of the tool's request: starred when it succeeded,
// notStarred when its error text holds "HTTP 404", else unavailable (also
// when the tool is missing: `succeeded` false with no error text).
inline GithubStarStatus github_star_status(bool succeeded, std::string_view error_text) {
  if (succeeded) return GithubStarStatus::starred;
  if (error_text.find("HTTP 404") != std::string_view::npos) return GithubStarStatus::notStarred;
  return GithubStarStatus::unavailable;
}

}  // namespace orvex::records
