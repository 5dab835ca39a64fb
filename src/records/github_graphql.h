// GitHub's GraphQL answers to the issue and pull-request thread queries, as
// read from the tool's output. Keys are GitHub's field names; every record
// is read only.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "json/record.h"

namespace orvex::records {

struct GithubGraphqlActor {
  std::string login;
};
ORVEX_JSON_RECORD(GithubGraphqlActor, json::field("login", &GithubGraphqlActor::login, json::defaulted));

// One connection: how many items GitHub holds and the ones it sent.
template <class T>
struct GithubGraphqlNodes {
  // Compared with the number of nodes by truncated(): 120 against 100 nodes is true, 100 against
  // 100 is false. The size is cast to signed there so that both sides of the comparison have the
  // same type. A query should select both keys, or the comparison means nothing.
  std::int64_t total_count = 0;
  std::vector<T> nodes;
  // GitHub holds more than it sent.
  bool truncated() const { return static_cast<std::int64_t>(nodes.size()) < total_count; }
};
// A function template takes the place of the macro used for the plain records, giving a mapping
// for whichever T a connection holds. The unnamed pointer parameter only selects the type and is
// never read.
template <class T>
constexpr auto orvex_json_record(const GithubGraphqlNodes<T>*) {
  return json::record<GithubGraphqlNodes<T>>("GithubGraphqlNodes",
      json::field("totalCount", &GithubGraphqlNodes<T>::total_count),
      json::field("nodes", &GithubGraphqlNodes<T>::nodes));
}

// One type serves conversation comments and the comments inside review threads. The path and line
// members matter for the latter; a conversation comment leaves them empty.
struct GithubGraphqlComment {
  std::string id;
  // GitHub sends null for the author when the account has been deleted, so test it before reading
  // the login.
  std::optional<GithubGraphqlActor> author;
  std::string body;
  std::string created_at;
  std::string url;
  // A minimized comment is dropped from the thread altogether, not shown as hidden.
  bool is_minimized = false;
  std::string path;
  // Null when the comment no longer maps to a line of the current diff. The thread code then takes
  // original_line: a null line with an original line of 42 gives 42.
  std::optional<std::int64_t> line;
  std::optional<std::int64_t> original_line;
};
ORVEX_JSON_RECORD(GithubGraphqlComment,
    json::field("id", &GithubGraphqlComment::id, json::defaulted),
    json::field("author", &GithubGraphqlComment::author, json::defaulted),
    json::field("body", &GithubGraphqlComment::body, json::defaulted),
    json::field("createdAt", &GithubGraphqlComment::created_at, json::defaulted),
    json::field("url", &GithubGraphqlComment::url, json::defaulted),
    json::field("isMinimized", &GithubGraphqlComment::is_minimized, json::defaulted),
    json::field("path", &GithubGraphqlComment::path, json::defaulted),
    json::field("line", &GithubGraphqlComment::line, json::defaulted),
    json::field("originalLine", &GithubGraphqlComment::original_line, json::defaulted));

struct GithubGraphqlReview {
  std::string id;
  std::optional<GithubGraphqlActor> author;
  std::string body;
  // Kept as sent; the thread code trims and capitalizes it before comparing it with GitHub's
  // review states.
  std::string state;
  // Null for a review that hasn't been submitted. Such a review can't be placed in time and is
  // left out of the thread.
  std::optional<std::string> submitted_at;
  std::string url;
};
ORVEX_JSON_RECORD(GithubGraphqlReview,
    json::field("id", &GithubGraphqlReview::id, json::defaulted),
    json::field("author", &GithubGraphqlReview::author, json::defaulted),
    json::field("body", &GithubGraphqlReview::body, json::defaulted),
    json::field("state", &GithubGraphqlReview::state, json::defaulted),
    json::field("submittedAt", &GithubGraphqlReview::submitted_at, json::defaulted),
    json::field("url", &GithubGraphqlReview::url, json::defaulted));

struct GithubGraphqlReviewThread {
  std::string id;
  bool is_resolved = false;
  // Stands in for the path of a comment in this thread whose own path is blank.
  std::string path;
  GithubGraphqlNodes<GithubGraphqlComment> comments;
};
ORVEX_JSON_RECORD(GithubGraphqlReviewThread,
    json::field("id", &GithubGraphqlReviewThread::id, json::defaulted),
    json::field("isResolved", &GithubGraphqlReviewThread::is_resolved, json::defaulted),
    json::field("path", &GithubGraphqlReviewThread::path, json::defaulted),
    json::field("comments", &GithubGraphqlReviewThread::comments, json::defaulted));

struct GithubGraphqlCommitAuthor {
  std::string name;
  // Null when the commit's author is not linked to a GitHub account; the name recorded in the
  // commit is then used.
  std::optional<GithubGraphqlActor> user;
};
ORVEX_JSON_RECORD(GithubGraphqlCommitAuthor,
    json::field("name", &GithubGraphqlCommitAuthor::name, json::defaulted),
    json::field("user", &GithubGraphqlCommitAuthor::user, json::defaulted));

struct GithubGraphqlCommit {
  std::string oid;
  std::string message_headline;
  std::string committed_date;
  std::string url;
  std::optional<GithubGraphqlCommitAuthor> author;
};
ORVEX_JSON_RECORD(GithubGraphqlCommit,
    json::field("oid", &GithubGraphqlCommit::oid, json::defaulted),
    json::field("messageHeadline", &GithubGraphqlCommit::message_headline, json::defaulted),
    json::field("committedDate", &GithubGraphqlCommit::committed_date, json::defaulted),
    json::field("url", &GithubGraphqlCommit::url, json::defaulted),
    json::field("author", &GithubGraphqlCommit::author, json::defaulted));

// GitHub wraps the commit in a node of its own inside a pull request's commit connection, and this
// extra level mirrors that shape so that the keys line up.
struct GithubGraphqlCommitNode {
  GithubGraphqlCommit commit;
};
ORVEX_JSON_RECORD(GithubGraphqlCommitNode, json::field("commit", &GithubGraphqlCommitNode::commit));

struct GithubGraphqlIssue {
  GithubGraphqlNodes<GithubGraphqlComment> comments;
};
ORVEX_JSON_RECORD(GithubGraphqlIssue, json::field("comments", &GithubGraphqlIssue::comments, json::defaulted));

struct GithubGraphqlPullRequest {
  // Null when GitHub reports no decision; the thread result turns that into an empty string.
  std::optional<std::string> review_decision;
  std::string base_ref_name;
  std::string head_ref_name;
  // This connection and the next three are counted separately, and one of them being cut short is
  // enough to mark the whole thread as truncated.
  GithubGraphqlNodes<GithubGraphqlCommitNode> commits;
  GithubGraphqlNodes<GithubGraphqlComment> comments;
  GithubGraphqlNodes<GithubGraphqlReview> reviews;
  GithubGraphqlNodes<GithubGraphqlReviewThread> review_threads;
};
ORVEX_JSON_RECORD(GithubGraphqlPullRequest,
    json::field("reviewDecision", &GithubGraphqlPullRequest::review_decision, json::defaulted),
    json::field("baseRefName", &GithubGraphqlPullRequest::base_ref_name, json::defaulted),
    json::field("headRefName", &GithubGraphqlPullRequest::head_ref_name, json::defaulted),
    json::field("commits", &GithubGraphqlPullRequest::commits, json::defaulted),
    json::field("comments", &GithubGraphqlPullRequest::comments, json::defaulted),
    json::field("reviews", &GithubGraphqlPullRequest::reviews, json::defaulted),
    json::field("reviewThreads", &GithubGraphqlPullRequest::review_threads, json::defaulted));

// The thread code looks at just the member that matches the kind asked for, so the other may be
// null. A null in the wanted one means the item was not found.
struct GithubGraphqlRepository {
  std::optional<GithubGraphqlIssue> issue;
  std::optional<GithubGraphqlPullRequest> pull_request;
};
ORVEX_JSON_RECORD(GithubGraphqlRepository,
    json::field("issue", &GithubGraphqlRepository::issue),
    json::field("pullRequest", &GithubGraphqlRepository::pull_request));

struct GithubGraphqlData {
  // Null is treated like absent data: the answer is turned into an error.
  std::optional<GithubGraphqlRepository> repository;
};
ORVEX_JSON_RECORD(GithubGraphqlData, json::field("repository", &GithubGraphqlData::repository));

struct GithubGraphqlError {
  std::string message;
};
ORVEX_JSON_RECORD(GithubGraphqlError, json::field("message", &GithubGraphqlError::message, json::defaulted));

// GraphQL allows data and errors in the same answer, so a non-empty error list doesn't mean
// failure by itself. The data decides, and the errors supply the message when the item isn't
// there.
struct GithubGraphqlEnvelope {
  std::optional<GithubGraphqlData> data;
  std::vector<GithubGraphqlError> errors;
};
ORVEX_JSON_RECORD(GithubGraphqlEnvelope,
    json::field("data", &GithubGraphqlEnvelope::data, json::defaulted),
    json::field("errors", &GithubGraphqlEnvelope::errors, json::defaulted));

}  // namespace orvex::records
