/*
 * Converts between Jira's JSON and the application's records in both directions: replies become
 * issues, projects, details and comment threads, and typed comment text becomes a document.
 * Reading is tolerant: a missing or wrongly typed field turns into an empty string or a default,
 * an entry without an id is skipped, and a reply lacking its main container is an error. The
 * readers share helpers for people and timestamps and leave rich text to jira_document_to_text.
 * Only the project list makes requests itself, page after page; the other functions work on the
 * values handed to them.
 */
#include "jira/jira_issues.h"

#include <algorithm>
#include <charconv>
#include <set>

#include "common/utf8.h"
#include "jira/jira_rich_text.h"

namespace orvex::jira {

namespace {

using json::member_of;

// Folds a missing member, a non-string and a blank string into one empty result. Callers pass the
// result of an earlier lookup untested, so a null `node` has to be acceptable here.
std::string trimmed(const json::Value* node, std::string_view key) {
  const json::Value* v = member_of(node, key);
  return v && v->is_string() ? std::string(trim_whitespace(v->as_string())) : std::string();
}

// A non-blank string member, trimmed.
std::optional<std::string> required_text(const json::Value& node, std::string_view key) {
  std::string text = trimmed(&node, key);
  if (text.empty()) return std::nullopt;
  return text;
}

std::optional<std::int64_t> non_negative(const json::Value* v) {
  // The range test has to precede the cast, which could otherwise produce a negative number. Any
  // other kind of value yields nothing, and the callers then use their own default.
  if (!v || v->kind() != json::Kind::UInt || v->as_uint() > static_cast<std::uint64_t>(INT64_MAX)) return std::nullopt;
  return static_cast<std::int64_t>(v->as_uint());
}

// Reads the number after the last dash: "ABC-123" gives 123, and a key without a dash is parsed
// whole. The entire remainder must be a number that fits, so "ABC-12x", "ABC-" and an overflowing
// number all give 0. from_chars does not accept a leading plus, so that is removed first.
std::int64_t key_number(std::string_view key) {
  std::size_t dash = key.rfind('-');
  std::string_view digits = dash == std::string_view::npos ? key : key.substr(dash + 1);
  if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
  std::int64_t n = 0;
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), n);
  if (digits.empty() || ec != std::errc() || end != digits.data() + digits.size()) return 0;
  return n;
}

bool all_digits(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

// For true, "open" and the ids "10001", "x" and " 10002 " the result is `assignee = currentUser()
// AND project in (10001, 10002) AND statusCategory != Done ORDER BY updated DESC`. Ids are pasted
// into the query text, so only those made of digits are let through; if none remain, the query is
// not limited by project.
std::string jira_build_jql(bool assigned_to_me, std::string_view state, const std::vector<std::string>& project_ids) {
  std::vector<std::string> clauses;
  if (assigned_to_me) clauses.emplace_back("assignee = currentUser()");
  std::string ids;
  for (const std::string& id : project_ids) {
    std::string_view t = trim_whitespace(id);
    if (!all_digits(t)) continue;
    if (!ids.empty()) ids += ", ";
    ids += t;
  }
  if (!ids.empty()) clauses.push_back("project in (" + ids + ")");
  // Only "all", in any letter case, includes finished issues; every other state, an empty one too,
  // filters them out.
  if (ascii_lower(trim_whitespace(state)) != "all") clauses.emplace_back("statusCategory != Done");
  // Reached only for "all" with no other filter. Jira's search endpoint refuses an unbounded
  // query, so one restriction must remain.
  if (clauses.empty()) clauses.emplace_back("updated >= -365d");
  std::string jql;
  for (std::size_t i = 0; i < clauses.size(); ++i) jql += (i ? " AND " : "") + clauses[i];
  return jql + " ORDER BY updated DESC";
}

// `name` stays unset for a missing, non-string or blank display name, which is how callers tell
// that nobody usable is there. The avatar is read independently and may be present without a name.
JiraPerson jira_person_from_json(const json::Value* value) {
  JiraPerson person;
  if (!value || !value->is_object()) return person;
  if (const json::Value* name = value->find("displayName"); name && name->is_string() && !trim_whitespace(name->as_string()).empty())
    person.name = std::string(trim_whitespace(name->as_string()));
  if (const json::Value* avatar = member_of(member_of(value, "avatarUrls"), "48x48"); avatar && avatar->is_string())
    person.avatar_url = avatar->as_string();
  return person;
}

std::string jira_normalize_timestamp(std::string_view text) {
  std::string out(text);
  std::size_t n = out.size();
  // Keeps n - 5 and end() - 4 inside the string. Beyond it, an ending such as "+0200" becomes
  // "+02:00"; one that already has the colon, or ends in "Z", fails the digit test and stays as it
  // is.
  if (n <= 5) return out;
  char sign = out[n - 5];
  bool digits = std::all_of(out.end() - 4, out.end(), [](char c) { return c >= '0' && c <= '9'; });
  if ((sign == '+' || sign == '-') && digits) out.insert(n - 2, ":");
  return out;
}

std::optional<JiraIssue> jira_issue_from_json(const std::string& site, const json::Value& issue) {
  auto id = required_text(issue, "id");
  auto key = required_text(issue, "key");
  if (!id || !key) return std::nullopt;
  const json::Value* fields = member_of(&issue, "fields");
  JiraIssue item;
  item.id = *id;
  item.identifier = *key;
  item.number = key_number(*key);
  item.title = trimmed(fields, "summary");
  item.url = site + "/browse/" + *key;
  const json::Value* status = member_of(fields, "status");
  const json::Value* state = member_of(status, "name");
  // "Open" replaces a name that is missing or not a string; a blank name stays empty.
  item.state = state && state->is_string() ? std::string(trim_whitespace(state->as_string())) : "Open";
  if (const json::Value* k = member_of(member_of(status, "statusCategory"), "key"); k && k->is_string()) item.state_type = k->as_string();
  item.updated_at = jira_normalize_timestamp(trimmed(fields, "updated"));
  if (const json::Value* labels = member_of(fields, "labels"); labels && labels->is_array())
    for (const json::Value& l : labels->as_array())
      if (l.is_string()) item.labels.push_back({l.as_string(), ""});
  JiraPerson assignee = jira_person_from_json(member_of(fields, "assignee"));
  if (assignee.name) item.assignees.push_back({*assignee.name, assignee.avatar_url});
  const json::Value* project = member_of(fields, "project");
  item.repo = trimmed(project, "key");
  item.team_id = trimmed(project, "id");
  item.team_name = trimmed(project, "name");
  return item;
}

std::optional<JiraProject> jira_project_from_json(const json::Value& value) {
  auto id = required_text(value, "id");
  if (!id) return std::nullopt;
  JiraProject project{*id, trimmed(&value, "key"), trimmed(&value, "name")};
  if (project.name.empty()) project.name = project.key;
  return project;
}

// Collects pages until isLast is true, the total is reached or a page brings no progress; a failed
// page discards the whole list. With a total of 230, a page at 100 holding 100 values leads to
// offset 200, and 30 more values reach 230 and end the loop.
Result<std::vector<JiraProject>> jira_list_projects_paged(const JiraConfig& config) {
  std::vector<JiraProject> projects;
  std::int64_t start_at = 0;
  for (;;) {
    json::Value page = TRY(jira_get(config, "/rest/api/3/project/search?maxResults=100&orderBy=name&startAt=" +
                                                std::to_string(start_at)));
    const json::Value* values = member_of(&page, "values");
    if (!values || !values->is_array()) return make_error("Jira did not return projects");
    for (const json::Value& v : values->as_array())
      if (auto p = jira_project_from_json(v)) projects.push_back(std::move(*p));
    const json::Value* is_last = member_of(&page, "isLast");
    if (is_last && is_last->is_bool() && is_last->as_bool()) break;
    // Counts the raw entries, including those skipped for lack of an id, because Jira's offsets
    // count them too.
    std::int64_t next = non_negative(member_of(&page, "startAt")).value_or(start_at) +
                        static_cast<std::int64_t>(values->as_array().size());
    if (auto total = non_negative(member_of(&page, "total")); total && next >= *total) break;
    if (!values->as_array().empty() && next > start_at) {
      start_at = next;
      continue;
    }
    // Without progress the same request would repeat forever. An explicit isLast of false says
    // more projects exist, so a partial list is not returned as complete; without that statement
    // the list is taken as finished.
    if (is_last && is_last->is_bool() && !is_last->as_bool()) return make_error("Jira project pagination did not advance");
    break;
  }
  // A project can move between pages while they are fetched and so arrive twice. The first
  // occurrence is kept, and the separate vector preserves Jira's order by name.
  std::set<std::string> seen;
  std::vector<JiraProject> unique;
  for (auto& p : projects)
    if (seen.insert(p.id).second) unique.push_back(std::move(p));
  return unique;
}

Result<JiraIssueDetails> jira_issue_details_from_json(const json::Value& reply) {
  const json::Value* fields = member_of(&reply, "fields");
  if (!fields) return make_error("Jira did not return that issue");
  JiraPerson author = jira_person_from_json(member_of(fields, "reporter"));
  // The whole person is replaced, not just the name, so that a name and an avatar never come from
  // two different people.
  if (!author.name) author = jira_person_from_json(member_of(fields, "creator"));
  if (!author.name) author = jira_person_from_json(member_of(fields, "assignee"));
  JiraIssueDetails details;
  details.body = jira_document_to_text(member_of(fields, "description"));
  details.author = author.name.value_or("");
  details.author_avatar_url = author.avatar_url;
  return details;
}

std::optional<records::WorkItemComment> jira_comment_from_json(const std::string& site, const std::string& key,
                                                               const json::Value& comment) {
  auto id = required_text(comment, "id");
  if (!id) return std::nullopt;
  JiraPerson author = jira_person_from_json(member_of(&comment, "author"));
  records::WorkItemComment c;
  c.id = *id;
  c.kind = "comment";
  c.author = author.name.value_or("");
  c.author_avatar_url = author.avatar_url;
  c.body = jira_document_to_text(member_of(&comment, "body"));
  c.created_at = jira_normalize_timestamp(trimmed(&comment, "created"));
  c.url = site + "/browse/" + key + "?focusedCommentId=" + *id;
  return c;
}

Result<JiraThread> jira_thread_from_json(const json::Value& reply, const std::string& site, const std::string& key) {
  const json::Value* comments = member_of(&reply, "comments");
  if (!comments || !comments->is_array()) return make_error("Jira did not return comments");
  // Taken before entries without an id are dropped, so a dropped one does not make the thread look
  // truncated. With 50 entries and a total of 73 `truncated` is true; a missing total counts as
  // complete.
  std::size_t count = comments->as_array().size();
  std::int64_t total = non_negative(member_of(&reply, "total")).value_or(static_cast<std::int64_t>(count));
  JiraThread thread;
  for (const json::Value& c : comments->as_array())
    if (auto comment = jira_comment_from_json(site, key, c)) thread.comments.push_back(std::move(*comment));
  // Compares the timestamps as text, which follows time as long as they share one format and
  // offset. Comments with equal stamps keep the order of the reply.
  std::stable_sort(thread.comments.begin(), thread.comments.end(),
                   [](const auto& a, const auto& b) { return a.created_at < b.created_at; });
  thread.truncated = static_cast<std::int64_t>(count) < total;
  return thread;
}

// Blank lines separate paragraphs and single line breaks become hardBreak nodes: "a\nb\n\nc" gives
// one paragraph of "a", a break and "b", then a second paragraph of "c". Parts that are blank
// after trimming produce no paragraph.
json::Value jira_comment_document(std::string_view text) {
  std::string body;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // CRLF has to be reduced to LF before the search for "\n\n", which "\r\n\r\n" would not match.
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    body += text[i];
  }
  json::Array paragraphs;
  std::size_t pos = 0;
  for (;;) {
    std::size_t cut = body.find("\n\n", pos);
    std::string_view part = trim_whitespace(std::string_view(body).substr(pos, cut == std::string::npos ? std::string::npos : cut - pos));
    if (!part.empty()) {
      json::Array inline_nodes;
      bool first = true;
      for (std::string_view line : split_lines(part)) {
        if (!first) inline_nodes.push_back(json::Object{{"type", "hardBreak"}});
        first = false;
        // The document format does not accept an empty text node, so an empty line contributes
        // only its break.
        if (!line.empty()) inline_nodes.push_back(json::Object{{"type", "text"}, {"text", std::string(line)}});
      }
      paragraphs.push_back(json::Object{{"type", "paragraph"}, {"content", std::move(inline_nodes)}});
    }
    if (cut == std::string::npos) break;
    pos = cut + 2;
  }
  return json::Object{{"type", "doc"}, {"version", 1}, {"content", std::move(paragraphs)}};
}

}  // namespace orvex::jira
