#include "records/linear_records.h"

#include <algorithm>
#include <limits>
#include <unordered_map>

#include "common/text.h"

namespace orvex::records {

std::string linear_text(const json::Value& node, std::string_view key) {
  const json::Value* v = node.find(key);
  const std::string* s = v ? v->if_string() : nullptr;
  return s ? std::string(trim_unicode_space(*s)) : std::string();
}

LinearPerson linear_person_from_json(const json::Value& node) {
  LinearPerson p;
  if (!node.is_object()) return p;
  std::string display = linear_text(node, "displayName");
  std::string name = linear_text(node, "name");
  if (!display.empty()) p.name = display;
  else if (!name.empty()) p.name = name;
  p.avatar_url = linear_text(node, "avatarUrl");
  return p;
}

std::optional<WorkItemLabel> linear_label_from_json(const json::Value& node) {
  const json::Value* name = node.find("name");
  if (!name || !name->is_string()) return std::nullopt;
  WorkItemLabel label{linear_text(node, "name"), linear_text(node, "color")};
  std::size_t first = label.color.find_first_not_of('#');
  label.color.erase(0, first == std::string::npos ? label.color.size() : first);
  return label;
}

std::optional<LinearTeam> linear_team_from_json(const json::Value& node) {
  LinearTeam team{linear_text(node, "id"), linear_text(node, "key"), {}};
  if (team.id.empty()) return std::nullopt;
  const json::Value* name = node.find("name");
  team.name = name && name->is_string() ? linear_text(node, "name") : team.key;
  return team;
}

std::optional<LinearIssue> linear_issue_from_json(const json::Value& node) {
  LinearIssue issue;
  issue.id = linear_text(node, "id");
  if (issue.id.empty()) return std::nullopt;
  issue.identifier = linear_text(node, "identifier");
  const json::Value& number = node["number"];
  if (number.kind() == json::Kind::Int) issue.number = number.as_int();
  else if (number.kind() == json::Kind::UInt && number.as_uint() <= static_cast<std::uint64_t>(INT64_MAX))
    issue.number = static_cast<std::int64_t>(number.as_uint());
  if (const json::Value* team = node.find("team"); team && !team->is_null()) {
    issue.repo = linear_text(*team, "key");
    issue.team_id = linear_text(*team, "id");
    const json::Value* name = team->find("name");
    issue.team_name = name && name->is_string() ? linear_text(*team, "name") : issue.repo;
  }
  if (const json::Value* project = node.find("project"); project && !project->is_null()) {
    issue.project_id = linear_text(*project, "id");
    issue.project_name = linear_text(*project, "name");
  }
  issue.title = linear_text(node, "title");
  issue.url = linear_text(node, "url");
  issue.updated_at = linear_text(node, "updatedAt");
  const json::Value& state = node["state"];
  const json::Value* state_name = state.find("name");
  issue.state = state_name && state_name->is_string() ? linear_text(state, "name") : "Open";
  issue.state_type = linear_text(state, "type");
  if (const json::Array* labels = node["labels"]["nodes"].if_array())
    for (const json::Value& l : *labels)
      if (auto label = linear_label_from_json(l)) issue.labels.push_back(std::move(*label));
  LinearPerson assignee = linear_person_from_json(node["assignee"]);
  if (assignee.name) issue.assignees.push_back(WorkItemPerson{*assignee.name, assignee.avatar_url});
  return issue;
}

std::optional<LinearComment> linear_comment_from_json(const json::Value& node) {
  LinearComment c;
  c.comment.id = linear_text(node, "id");
  if (c.comment.id.empty()) return std::nullopt;
  c.comment.kind = "comment";
  LinearPerson user = linear_person_from_json(node["user"]);
  c.comment.author = user.name.value_or("");
  c.comment.author_avatar_url = user.avatar_url;
  c.comment.body = linear_text(node, "body");
  c.comment.created_at = linear_text(node, "createdAt");
  c.comment.url = linear_text(node, "url");
  c.parent_id = linear_text(node["parent"], "id");
  return c;
}

std::vector<WorkItemComment> nest_linear_comments(std::vector<LinearComment> comments) {
  std::stable_sort(comments.begin(), comments.end(), [](const LinearComment& a, const LinearComment& b) {
    return a.comment.created_at < b.comment.created_at;
  });
  std::unordered_map<std::string, std::size_t> index;
  for (std::size_t i = 0; i < comments.size(); ++i) index.emplace(comments[i].comment.id, i);
  // The top-level comment each one descends from, each comment's walk done
  // once: a walk stops at a comment whose top is known and hands that top
  // to every comment it passed. A cycle ends the walk; its earliest comment
  // stands at the top of the cycle and of what hangs from it.
  constexpr std::size_t kUnknown = std::numeric_limits<std::size_t>::max();
  constexpr std::size_t kOnWalk = kUnknown - 1;
  std::vector<std::size_t> top(comments.size(), kUnknown);
  std::vector<std::size_t> walk;
  for (std::size_t i = 0; i < comments.size(); ++i) {
    if (top[i] != kUnknown) continue;
    walk.clear();
    std::size_t at = i;
    std::size_t found = kUnknown;
    for (;;) {
      walk.push_back(at);
      top[at] = kOnWalk;
      auto it = comments[at].parent_id.empty() ? index.end() : index.find(comments[at].parent_id);
      if (it == index.end()) {
        found = at;
        break;
      }
      std::size_t parent = it->second;
      if (top[parent] == kOnWalk) {  // a cycle from `parent` to `at`
        found = parent;
        for (std::size_t k = walk.size(); k-- > 0 && walk[k] != parent;) found = std::min(found, walk[k]);
        break;
      }
      if (top[parent] != kUnknown) {
        found = top[parent];
        break;
      }
      at = parent;
    }
    for (std::size_t k : walk) top[k] = found;
  }
  std::vector<WorkItemComment> out;
  std::unordered_map<std::size_t, std::size_t> out_index;
  for (std::size_t i = 0; i < comments.size(); ++i) {
    if (top[i] != i) continue;
    out_index[i] = out.size();
    out.push_back(comments[i].comment);
  }
  for (std::size_t i = 0; i < comments.size(); ++i)
    if (top[i] != i) out[out_index.at(top[i])].replies.push_back(comments[i].comment);
  return out;
}

LinearIssueDetails linear_issue_details_from_json(const json::Value& issue) {
  LinearIssueDetails d;
  d.body = linear_text(issue, "description");
  LinearPerson creator = linear_person_from_json(issue["creator"]);
  if (creator.name) {
    d.author = *creator.name;
    d.author_avatar_url = creator.avatar_url;
    return d;
  }
  LinearPerson assignee = linear_person_from_json(issue["assignee"]);
  if (assignee.name) {
    d.author = *assignee.name;
    d.author_avatar_url = assignee.avatar_url;
  }
  return d;
}

}  // namespace orvex::records
