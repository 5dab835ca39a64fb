// The seven Linear commands. Every one but the connect command loads the key
// before it looks at an argument; the status never contacts Linear.
#include <algorithm>

#include "commands/command.h"
#include "common/utf8.h"
#include "linear/linear_client.h"

namespace orvex::linear {

namespace {

using namespace orvex::commands;

// Gives nullptr when the answer, the list's holder or "nodes" has the wrong shape, so callers can
// tell a malformed answer from an empty list. The result points into `data`, which must outlive
// it.
const json::Value* at_nodes(const json::Value& data, std::string_view list) {
  const json::Value* holder = data.is_object() ? data.find(list) : nullptr;
  const json::Value* nodes = holder && holder->is_object() ? holder->find("nodes") : nullptr;
  return nodes && nodes->is_array() ? nodes : nullptr;
}

// For commands that cannot go on without a key. list_issues calls linear_load_token itself,
// because there a missing key means an empty list and not an error.
Result<std::string> connected_key() {
  auto key = TRY(linear_load_token());
  if (!key) return make_error("Connect Linear in Settings");
  return std::move(*key);
}

Result<records::LinearStatus> set_token(const std::string& token) {
  std::string key(trim_whitespace(token));
  // A blank token is the way to disconnect: the stored key is removed and no request is made.
  if (key.empty()) {
    TRY_STATUS(linear_remove_token());
    return records::LinearStatus{false};
  }
  // The new key is tried with a minimal query before it is stored. If Linear refuses it or cannot
  // be reached, TRY returns here and the key stored earlier stays in place.
  TRY(linear_graphql(key, kViewerDocument, json::Object{}));
  TRY_STATUS(linear_save_token(key));
  return records::LinearStatus{true};
}

Result<std::vector<records::LinearIssue>> list_issues(bool mine, const std::string& state,
                                                     const std::vector<std::string>& teams,
                                                     std::optional<std::uint32_t> limit) {
  auto key = TRY(linear_load_token());
  if (!key) return std::vector<records::LinearIssue>{};
  // No limit gives 40, 0 gives 1 and 500 gives 100. The explicit template argument is needed
  // because the bounds are int literals while the limit is unsigned, and deduction would fail on
  // the mix.
  unsigned first = std::clamp<std::uint32_t>(limit.value_or(40), 1, 100);
  json::Value data = TRY(linear_graphql(*key, kInboxIssuesDocument,
                                        json::Object{{"first", first}, {"filter", linear_issue_filter(mine, state, teams)}}));
  const json::Value* nodes = at_nodes(data, "issues");
  if (!nodes) return make_error("Linear did not return issues");
  std::vector<records::LinearIssue> issues;
  // Nodes that cannot be read as an issue are skipped, so one odd entry does not fail the whole
  // list.
  for (const json::Value& node : nodes->as_array())
    if (auto issue = records::linear_issue_from_json(node)) issues.push_back(std::move(*issue));
  return issues;
}

// Hands back the trimmed id, since validation ignores surrounding white space but the request must
// not carry it.
Result<std::string> checked_id(const std::string& id) {
  if (!linear_is_valid_id(id)) return make_error("Missing Linear issue");
  return std::string(trim_whitespace(id));
}

// The key, issue id, body and parent are checked in that order, and the first failure decides the
// message. Nothing is sent until all four have passed.
Result<std::string> post_comment(const std::string& id_text, const std::string& body_text, const std::string& parent_text) {
  std::string key = TRY(connected_key());
  std::string id = TRY(checked_id(id_text));
  std::string body(trim_whitespace(body_text));
  if (body.empty()) return make_error("Comment cannot be empty");
  std::string parent(trim_whitespace(parent_text));
  // A blank parent is no error: it means a top-level comment, and parentId is then left out of the
  // input altogether, not sent as an empty string.
  if (!parent.empty() && !linear_is_valid_id(parent)) return make_error("Invalid Linear comment");
  json::Object input{{"issueId", id}, {"body", body}};
  if (!parent.empty()) input.set("parentId", parent);
  json::Value data = TRY(linear_graphql(key, kInboxCommentCreateDocument, json::Object{{"input", std::move(input)}}));
  return linear_comment_url_from_answer(data);
}

}  // namespace

// A true status says that a non-blank key is stored, not that Linear still accepts it.
ORVEX_COMMAND(linear_status, async, params(), []() -> Result<records::LinearStatus> {
  auto key = TRY(linear_load_token());
  return records::LinearStatus{key.has_value()};
});

ORVEX_COMMAND(linear_set_token, blocking, params(arg<std::string>("token")),
              [](std::string token) { return set_token(token); });

ORVEX_COMMAND(linear_list_teams, blocking, params(), []() -> Result<std::vector<records::LinearTeam>> {
  std::string key = TRY(connected_key());
  json::Value data = TRY(linear_graphql(key, kTeamsDocument, json::Object{}));
  const json::Value* nodes = at_nodes(data, "teams");
  if (!nodes) return make_error("Linear did not return teams");
  std::vector<records::LinearTeam> teams;
  // As with issues, unreadable nodes are skipped; only a missing or misshapen "nodes" array makes
  // the command fail.
  for (const json::Value& node : nodes->as_array())
    if (auto team = records::linear_team_from_json(node)) teams.push_back(std::move(*team));
  return teams;
});

ORVEX_COMMAND(linear_list_issues, blocking,
              params(arg<bool>("assignedToMe"), arg<std::string>("state"), arg<std::vector<std::string>>("teamIds"),
                     arg<std::optional<std::uint32_t>>("limit")),
              [](bool mine, std::string state, std::vector<std::string> teams, std::optional<std::uint32_t> limit) {
                return list_issues(mine, state, teams, limit);
              });

ORVEX_COMMAND(linear_issue_details, blocking, params(arg<std::string>("id")),
              [](std::string id_text) -> Result<records::LinearIssueDetails> {
                std::string key = TRY(connected_key());
                std::string id(trim_whitespace(id_text));
                if (id.empty()) return make_error("Missing Linear issue");
                // The id travels as a GraphQL variable, so its text does not become part of the
                // query document.
                json::Value data = TRY(linear_graphql(key, kInboxIssueDocument, json::Object{{"id", id}}));
                return linear_details_from_answer(data);
              });

ORVEX_COMMAND(linear_issue_thread, blocking, params(arg<std::string>("id")),
              [](std::string id_text) -> Result<records::LinearIssueThread> {
                std::string key = TRY(connected_key());
                std::string id = TRY(checked_id(id_text));
                json::Value data = TRY(linear_graphql(key, kInboxIssueCommentsDocument, json::Object{{"id", id}}));
                return linear_thread_from_answer(data);
              });

ORVEX_COMMAND(linear_issue_comment, blocking,
              params(arg<std::string>("id"), arg<std::string>("body"), arg<std::string>("parentId")),
              [](std::string id, std::string body, std::string parent) { return post_comment(id, body, parent); });

}  // namespace orvex::linear
