// The seven Jira commands: connection, lists and one issue. Each reads the
// stored settings afresh; local checks come before any request.
#include <algorithm>

#include "commands/command.h"
#include "common/utf8.h"
#include "jira/jira_client.h"
#include "jira/jira_issues.h"

namespace orvex::jira {

namespace {

using namespace orvex::commands;

// Turns the not-connected case into an error, for the commands that can do nothing without an
// account. list_issues calls jira_load_config itself because it answers that case with an empty
// list.
Result<JiraConfig> connected_config() {
  auto loaded = TRY(jira_load_config());
  if (!loaded) return make_error(std::string(kConnectJira));
  return std::move(*loaded);
}

// Connecting and disconnecting share this function: a token that is blank after trimming removes
// the stored settings and returns a default status, whatever the site and address say. Otherwise
// the candidate is tried against Jira first and written only once the reply has named an account,
// so a failed attempt leaves the earlier settings in place.
Result<JiraStatus> set_config(const std::string& site, const std::string& email, const std::string& token) {
  std::string_view key = trim_whitespace(token);
  if (key.empty()) {
    TRY_STATUS(jira_remove_config());
    return JiraStatus{};
  }
  std::string address(trim_whitespace(email));
  if (address.find('@') == std::string::npos) return make_error("Enter the email address of your Atlassian account");
  JiraConfig candidate{TRY(jira_normalize_site(site)), address, std::string(key)};
  json::Value me = TRY(jira_get(candidate, "/rest/api/3/myself"));
  auto account = json_get_trimmed_string(me, "accountId");
  if (!account || account->empty()) return make_error("Jira did not return the current user");
  TRY_STATUS(jira_save_config(candidate));
  return jira_status_from_config(candidate);
}

Result<std::vector<JiraIssue>> list_issues(bool mine, const std::string& state, const std::vector<std::string>& ids,
                                          std::optional<std::uint32_t> limit) {
  auto loaded = TRY(jira_load_config());
  if (!loaded) return std::vector<JiraIssue>{};
  // A missing limit becomes 40 and a given one is held to 1..100, so 0 asks for 1 and 500 asks for
  // 100.
  std::uint32_t size = std::clamp<std::uint32_t>(limit.value_or(40), 1, 100);
  json::Array fields{"summary", "status", "updated", "labels", "assignee", "project"};
  json::Value body = json::Object{{"jql", jira_build_jql(mine, state, ids)},
                                  {"maxResults", static_cast<unsigned>(size)},
                                  {"fields", std::move(fields)}};
  json::Value reply = TRY(jira_post(*loaded, "/rest/api/3/search/jql", body));
  // The kind is tested before find is called. A reply without an `issues` array is an error, while
  // an empty array is a valid empty list.
  const json::Value* issues = reply.is_object() ? reply.find("issues") : nullptr;
  if (!issues || !issues->is_array()) return make_error("Jira did not return issues");
  std::vector<JiraIssue> items;
  // An entry without an id or key is dropped instead of failing the list, so the result can be
  // shorter than what Jira sent.
  for (const json::Value& issue : issues->as_array())
    if (auto item = jira_issue_from_json(loaded->site, issue)) items.push_back(std::move(*item));
  return items;
}

// The checks run in the order connection, key, text, and the first that fails is the one reported.
// The checked key, not the typed text, goes into the request path and the returned link, which
// ends in "/browse/ABC-7?focusedCommentId=10012" for key ABC-7 and id 10012.
Result<std::string> post_comment(const std::string& key_text, const std::string& text) {
  JiraConfig config = TRY(connected_config());
  std::string key = TRY(jira_check_issue_key(key_text));
  std::string_view body = trim_whitespace(text);
  if (body.empty()) return make_error("Comment cannot be empty");
  json::Value reply = TRY(jira_post(config, "/rest/api/3/issue/" + key + "/comment",
                                    json::Object{{"body", jira_comment_document(body)}}));
  // The link needs the new comment's id, so a reply without one is an error even though the
  // request itself succeeded.
  auto id = json_get_trimmed_string(reply, "id");
  if (!id || id->empty()) return make_error("Could not post Jira comment");
  return config.site + "/browse/" + key + "?focusedCommentId=" + *id;
}

}  // namespace

ORVEX_COMMAND(jira_status, async, params(), [] { return jira_read_status(); });

ORVEX_COMMAND(jira_set_config, blocking,
              params(arg<std::string>("site"), arg<std::string>("email"), arg<std::string>("token")),
              [](std::string site, std::string email, std::string token) { return set_config(site, email, token); });

ORVEX_COMMAND(jira_list_projects, blocking, params(), []() -> Result<std::vector<JiraProject>> {
  JiraConfig config = TRY(connected_config());
  return jira_list_projects_paged(config);
});

ORVEX_COMMAND(jira_list_issues, blocking,
              params(arg<bool>("assignedToMe"), arg<std::string>("state"), arg<std::vector<std::string>>("projectIds"),
                     arg<std::optional<std::uint32_t>>("limit")),
              [](bool mine, std::string state, std::vector<std::string> ids, std::optional<std::uint32_t> limit) {
                return list_issues(mine, state, ids, limit);
              });

ORVEX_COMMAND(jira_issue_details, blocking, params(arg<std::string>("key")),
              [](std::string key_text) -> Result<JiraIssueDetails> {
                JiraConfig config = TRY(connected_config());
                std::string key = TRY(jira_check_issue_key(key_text));
                json::Value reply =
                    TRY(jira_get(config, "/rest/api/3/issue/" + key + "?fields=description,reporter,creator,assignee"));
                return jira_issue_details_from_json(reply);
              });

ORVEX_COMMAND(jira_issue_thread, blocking, params(arg<std::string>("key")),
              [](std::string key_text) -> Result<JiraThread> {
                JiraConfig config = TRY(connected_config());
                std::string key = TRY(jira_check_issue_key(key_text));
                // Newest first, so that an issue with more than 50 comments yields its latest
                // ones. jira_thread_from_json sorts them back into ascending order and uses the
                // reply's total to set `truncated`.
                json::Value reply =
                    TRY(jira_get(config, "/rest/api/3/issue/" + key + "/comment?maxResults=50&orderBy=-created"));
                return jira_thread_from_json(reply, config.site, key);
              });

ORVEX_COMMAND(jira_issue_comment, blocking, params(arg<std::string>("key"), arg<std::string>("body")),
              [](std::string key, std::string body) { return post_comment(key, body); });

}  // namespace orvex::jira
