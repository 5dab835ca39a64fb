/*
 * Keeps the Linear API key and carries out single GraphQL requests with it. Callers in the
 * commands load the key, pass it to linear_graphql with a document and its variables, and get back
 * the "data" member or a short message. The *_from_answer functions then read records or a URL out
 * of that "data" value, not out of the whole answer. linear_graphql does not read the key store
 * itself, and the functions share no state beyond the stored key and the constant documents.
 */
#include "linear/linear_client.h"

#include <algorithm>
#include <system_error>

#include "common/atomic_file.h"
#include "common/http_client.h"
#include "common/utf8.h"
#include "json/reader.h"
#include "json/writer.h"
#include "platform/app_paths.h"
#include "platform/secret_service.h"
#include "trackers/tracker_endpoints.h"

namespace orvex::linear {

const std::string_view kViewerDocument = "query { viewer { id } }";
const std::string_view kTeamsDocument = R"(
query {
  teams(first: 50) {
    nodes { id key name }
  }
}
)";
const std::string_view kInboxIssuesDocument = R"(
query InboxIssues($first: Int!, $filter: IssueFilter) {
  issues(first: $first, filter: $filter, orderBy: updatedAt) {
    nodes {
      id
      identifier
      number
      title
      url
      updatedAt
      state { name type }
      team { id key name }
      project { id name }
      labels { nodes { name color } }
      assignee { name displayName avatarUrl }
    }
  }
}
)";
// The 50 here must stay in step with kLinearThreadComments, the most nodes
// linear_thread_from_answer reads. That function uses hasNextPage to mark a thread that goes on
// beyond this page.
const std::string_view kInboxIssueCommentsDocument = R"(
query InboxIssueComments($id: String!) {
  issue(id: $id) {
    comments(first: 50) {
      pageInfo { hasNextPage }
      nodes {
        id
        body
        createdAt
        url
        user { name displayName avatarUrl }
        parent { id }
      }
    }
  }
}
)";
const std::string_view kInboxCommentCreateDocument = R"(
mutation InboxCommentCreate($input: CommentCreateInput!) {
  commentCreate(input: $input) {
    success
    comment { id url }
  }
}
)";
const std::string_view kInboxIssueDocument = R"(
query InboxIssue($id: String!) {
  issue(id: $id) {
    description
    creator { name displayName avatarUrl }
    assignee { name displayName avatarUrl }
  }
}
)";

Result<std::filesystem::path> linear_token_path() {
  auto folder = TRY(platform::app_data_folder());
  return folder / "linear-token";
}

// The older file is read only while the lookup finds no entry; an entry that is blank gives
// nullopt without a look at the file. A failing lookup or read is returned as an error, not as "no
// key".
Result<std::optional<std::string>> linear_load_token() {
  auto stored = TRY(platform::secret_lookup(kLinearKeyEntry));
  if (!stored) {
    auto file = TRY(linear_token_path());
    stored = TRY(read_file_if_exists(file));
    if (!stored) return std::optional<std::string>();
  }
  std::string key(trim_whitespace(*stored));
  if (key.empty()) return std::optional<std::string>();
  return std::optional<std::string>(std::move(key));
}

namespace {

// This overload of remove leaves ec clear when the file does not exist, so a missing file counts
// as success and only a real failure to delete becomes an error.
Status remove_legacy_file() {
  auto file = TRY(linear_token_path());
  std::error_code ec;
  std::filesystem::remove(file, ec);
  if (ec) return make_error(ec.message());
  return ok_status();
}

// The key is stored as typed apart from trimming, so a pasted prefix is dropped at each request: "
// Bearer abc " becomes "abc". The second trim removes extra blanks after the prefix.
std::string normalized_key(std::string_view key) {
  std::string_view k = trim_whitespace(key);
  if (k.size() >= 7 && (k.substr(0, 7) == "Bearer " || k.substr(0, 7) == "bearer ")) k = trim_whitespace(k.substr(7));
  return std::string(k);
}

using json::member_of;

}  // namespace

// Storing comes first: if it fails, the function returns before the older file is touched.
Status linear_save_token(std::string_view key) {
  TRY_STATUS(platform::secret_store(kLinearKeyEntry, "Orvex Linear API key", key));
  // The key is in the keyring now; an older plain copy must not outlive it.
  return remove_legacy_file();
}

Status linear_remove_token() {
  TRY_STATUS(platform::secret_clear(kLinearKeyEntry));
  return remove_legacy_file();
}

// GraphQL can report a failure inside a 200 answer, as an "errors" array. Only its first entry is
// read; an empty array or a blank message counts as no message.
std::optional<std::string> linear_first_error_message(const json::Value& answer) {
  const json::Value* errors = member_of(&answer, "errors");
  if (!errors || !errors->is_array() || errors->as_array().empty()) return std::nullopt;
  const json::Value* message = member_of(&errors->as_array().front(), "message");
  if (!message || !message->is_string() || trim_whitespace(message->as_string()).empty()) return std::nullopt;
  return std::string(trim_whitespace(message->as_string()));
}

std::string linear_http_error_message(int status, std::string_view body) {
  if (auto parsed = json::parse(body); parsed.ok())
    if (auto message = linear_first_error_message(*parsed)) return *message;
  return "Linear request failed (" + std::to_string(status) + ")";
}

Result<json::Value> linear_graphql(std::string_view key, std::string_view document, const json::Value& variables) {
  trackers::TrackerEndpoints endpoints = trackers::tracker_endpoints();
  http::Request request;
  request.method = "POST";
  request.url = endpoints.linear + "/graphql";
  request.headers = {{"Authorization", normalized_key(key)}, {"Content-Type", "application/json"}};
  request.body = json::to_text(json::Object{{"query", std::string(document)}, {"variables", variables}});
  request.ca_bundle = endpoints.ca_bundle;
  auto outcome = http::send(request);
  if (!outcome.ok()) return make_error("Could not reach Linear");
  const http::Response& reply = outcome.value();
  if (reply.status == 401 || reply.status == 403) return make_error("Linear API key is invalid");
  // An oversized body is treated as empty while the status is judged: a 500 with one still reports
  // "Linear request failed (500)", and a 200 with one gets the unreadable-response message.
  std::string body = reply.too_large ? std::string() : utf8_lossy(reply.body);
  if (reply.status >= 400) return make_error(linear_http_error_message(reply.status, body));
  if (reply.too_large) return make_error("Linear returned an unreadable response");
  if (reply.status < 200 || reply.status > 299) return make_error(linear_http_error_message(reply.status, body));
  auto answer = json::parse(body);
  if (!answer.ok()) return make_error("Linear returned invalid JSON");
  // Errors win over data: an answer that holds both is reported as failed and its partial data is
  // dropped.
  if (auto message = linear_first_error_message(*answer)) {
    if (ascii_lower(*message).find("auth") != std::string::npos) return make_error("Linear API key is invalid");
    return make_error(*message);
  }
  const json::Value* data = member_of(&answer.value(), "data");
  if (!data) return make_error("Linear returned no data");
  return *data;
}

// Conditions that do not apply are left out, so no restriction at all gives an empty object. For
// example (true, "open", {" t1 ", ""}) gives assignee isMe, team id in ["t1"] and state type not
// in completed or canceled. Any state text but "all", the empty one included, hides finished
// issues.
json::Value linear_issue_filter(bool assigned_to_me, std::string_view state, const std::vector<std::string>& team_ids) {
  json::Object filter;
  if (assigned_to_me) filter.set("assignee", json::Object{{"isMe", json::Object{{"eq", true}}}});
  json::Array ids;
  for (const std::string& id : team_ids)
    if (std::string_view t = trim_whitespace(id); !t.empty()) ids.emplace_back(std::string(t));
  if (!ids.empty()) filter.set("team", json::Object{{"id", json::Object{{"in", std::move(ids)}}}});
  if (ascii_lower(trim_whitespace(state)) != "all")
    filter.set("state", json::Object{{"type", json::Object{{"nin", json::Value::array({"completed", "canceled"})}}}});
  return filter;
}

// The result is a bare yes or no about the trimmed text, so callers must trim the id themselves
// before sending it, as checked_id and post_comment do.
bool linear_is_valid_id(std::string_view id) {
  std::string_view t = trim_whitespace(id);
  if (t.empty() || t.size() > 127) return false;
  for (char c : t)
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_')) return false;
  return true;
}

Result<records::LinearIssueThread> linear_thread_from_answer(const json::Value& data) {
  const json::Value* issue = member_of(&data, "issue");
  if (!issue) return make_error("Linear did not return that issue");
  const json::Value* comments = member_of(issue, "comments");
  if (!comments) return make_error("Linear did not return comments");
  records::LinearIssueThread thread;
  if (const json::Value* more = member_of(member_of(comments, "pageInfo"), "hasNextPage"); more && more->is_bool())
    thread.truncated = more->as_bool();
  const json::Value* nodes = member_of(comments, "nodes");
  if (!nodes || !nodes->is_array()) return make_error("Linear did not return comments");
  const json::Array& all = nodes->as_array();
  // With 60 nodes, count is 50 and the thread is marked truncated even if hasNextPage was false.
  // Nodes that cannot be read are dropped without setting that mark.
  std::size_t count = std::min(all.size(), kLinearThreadComments);
  if (all.size() > count) thread.truncated = true;
  std::vector<records::LinearComment> read;
  read.reserve(count);
  for (std::size_t i = 0; i < count; ++i)
    if (auto c = records::linear_comment_from_json(all[i])) read.push_back(std::move(*c));
  thread.comments = records::nest_linear_comments(std::move(read));
  return thread;
}

Result<records::LinearIssueDetails> linear_details_from_answer(const json::Value& data) {
  const json::Value* issue = member_of(&data, "issue");
  if (!issue) return make_error("Linear did not return that issue");
  return records::linear_issue_details_from_json(*issue);
}

Result<std::string> linear_comment_url_from_answer(const json::Value& data) {
  const json::Value* result = member_of(&data, "commentCreate");
  if (!result) return make_error("Linear did not return a comment");
  const json::Value* success = member_of(result, "success");
  if (!success || !success->is_bool() || !success->as_bool()) return make_error("Could not post Linear comment");
  const json::Value* comment = member_of(result, "comment");
  // Success was already confirmed, so a missing "comment" gives an empty URL; an error here would
  // suggest that nothing was posted.
  return comment ? records::linear_text(*comment, "url") : std::string();
}

}  // namespace orvex::linear
