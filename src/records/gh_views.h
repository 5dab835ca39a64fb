// The single objects the GitHub command-line tool prints for a "view" with a
// `--json` field list, the pull-request rows of the branch's list, and the
// field lists those invocations ask for. Keys are the tool's own.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "json/record.h"
#include "records/gh_rows.h"

namespace orvex::records {

// Field lists passed after "--json".
inline constexpr std::string_view kGhIssueListFields =
    "number,title,url,state,stateReason,createdAt,updatedAt,labels,assignees";
// Asks for `isDraft` where the issue list asks for `stateReason`. `GhIssueRow` defaults both keys,
// so the same row type reads either list.
inline constexpr std::string_view kGhPrListFields = "number,title,url,state,createdAt,updatedAt,labels,assignees,isDraft";
// Must name each key of `GhPrStatusRow`, since none of them has a default there.
inline constexpr std::string_view kGhPrStatusFields = "number,title,url,state";
inline constexpr std::string_view kGhRepoViewFields = "nameWithOwner";
inline constexpr std::string_view kGhRepositoriesFields = "nameWithOwner,parent";
inline constexpr std::string_view kGhPrDiffFields = "files,additions,deletions";
// Adds the two commit ids to the shorter list above. `GhPrDiffRefsRow` has no defaults for them,
// so it can be read only from an answer to this list, while `GhPrDiffRow` fits both.
inline constexpr std::string_view kGhPrDiffFullFields = "files,additions,deletions,baseRefOid,headRefOid";
inline constexpr std::string_view kGhPrChecksFields = "headRefOid,statusCheckRollup";
inline constexpr std::string_view kGhPrDetailsFields = "body,author,baseRefName,headRefName,reviewDecision";
// Leaves out the branch names and the review decision, which issues do not have;
// `GhWorkItemDetailsRow` defaults those keys, so it reads this answer as well as the pull-request
// one.
inline constexpr std::string_view kGhIssueDetailsFields = "body,author";

// One pull request of `pr list --head owner:branch`.
struct GhPrStatusRow {
  std::int64_t number = 0;
  std::string title;
  std::string url;
  std::string state;
};
ORVEX_JSON_RECORD_NAMED(GhPrStatusRow, "Row",
    json::field("number", &GhPrStatusRow::number),
    json::field("title", &GhPrStatusRow::title),
    json::field("url", &GhPrStatusRow::url),
    json::field("state", &GhPrStatusRow::state));

struct GhRepoView {
  std::string name_with_owner;
};
ORVEX_JSON_RECORD_NAMED(GhRepoView, "View", json::field("nameWithOwner", &GhRepoView::name_with_owner));

struct GhRepositoriesView {
  std::string name_with_owner;
  // Empty for a repository that is not a fork, and also when the key was not asked for, as with
  // `kGhRepoViewFields`.
  std::optional<Parent> parent;
};
ORVEX_JSON_RECORD_NAMED(GhRepositoriesView, "View",
    json::field("nameWithOwner", &GhRepositoriesView::name_with_owner),
    json::field("parent", &GhRepositoriesView::parent, json::defaulted));

struct FileRow {
  std::string path;
  std::int64_t additions = 0;
  std::int64_t deletions = 0;
};
ORVEX_JSON_RECORD(FileRow,
    json::field("path", &FileRow::path),
    json::field("additions", &FileRow::additions, json::defaulted),
    json::field("deletions", &FileRow::deletions, json::defaulted));

// The totals are taken as printed, not summed from `files`, and nothing checks that they agree.
// All keys are defaulted, so an answer without them reads as zero changes and no files.
struct GhPrDiffRow {
  std::int64_t additions = 0;
  std::int64_t deletions = 0;
  std::vector<FileRow> files;
};
ORVEX_JSON_RECORD_NAMED(GhPrDiffRow, "Row",
    json::field("additions", &GhPrDiffRow::additions, json::defaulted),
    json::field("deletions", &GhPrDiffRow::deletions, json::defaulted),
    json::field("files", &GhPrDiffRow::files, json::defaulted));

// Kept apart from the counts because both ids are required here: an answer without them should
// fail rather than yield empty ids.
struct GhPrDiffRefsRow {
  std::string base_ref_oid;
  std::string head_ref_oid;
};
ORVEX_JSON_RECORD_NAMED(GhPrDiffRefsRow, "Row",
    json::field("baseRefOid", &GhPrDiffRefsRow::base_ref_oid),
    json::field("headRefOid", &GhPrDiffRefsRow::head_ref_oid));

// Serves issues and pull requests alike. For an issue the branch names stay empty and
// `review_decision` has no value, so empty names are normal and not a sign of a failed read.
struct GhWorkItemDetailsRow {
  std::string body;
  std::optional<Author> author;
  std::string base_ref_name;
  std::string head_ref_name;
  std::optional<std::string> review_decision;
};
ORVEX_JSON_RECORD_NAMED(GhWorkItemDetailsRow, "Row",
    json::field("body", &GhWorkItemDetailsRow::body, json::defaulted),
    json::field("author", &GhWorkItemDetailsRow::author, json::defaulted),
    json::field("baseRefName", &GhWorkItemDetailsRow::base_ref_name, json::defaulted),
    json::field("headRefName", &GhWorkItemDetailsRow::head_ref_name, json::defaulted),
    json::field("reviewDecision", &GhWorkItemDetailsRow::review_decision, json::defaulted));

// A `view` of one work item prints a single object; bracketing it lets the
// list reader serve both outputs.
Result<std::vector<GhIssueRow>> read_gh_work_item_view(std::string_view printed);

}  // namespace orvex::records
