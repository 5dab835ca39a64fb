/*
 * Turns GitLab's JSON replies into the shared tracker records, and posts comments. The fetch
 * functions check their input, build a path, send it through the client and hand the parsed value
 * to converters that work on JSON alone. A reply of the wrong outer shape is an error, while a
 * single entry that cannot be used is left out and the rest kept. Each list is read as one page,
 * so threads and diffs carry a truncated flag taken from the reply's paging. No state is kept
 * between calls.
 */
#include "gitlab/gitlab_work_items.h"

#include <algorithm>

#include "common/percent_encode.h"
#include "common/utf8.h"
#include "trackers/tracker_json.h"

namespace orvex::gitlab {

namespace {

using json::member_of;

std::string trimmed(const json::Value* node, std::string_view key) { return trackers::json_text(node, {key}); }
using trackers::json_true;
using trackers::json_int64;

// Whatever is not "pr" becomes "issues", so the kind has to be checked before a path is built, or
// a misspelt one would quietly query issues.
const char* collection(const std::string& kind) { return kind == "pr" ? "merge_requests" : "issues"; }

// Keeps per_page within 1 to 100: 0 becomes 1, 40 stays, 500 becomes 100.
std::uint32_t page_size(std::uint32_t limit) { return std::clamp<std::uint32_t>(limit, 1, 100); }

Result<GitlabReply> get(const GitlabConfig& config, const std::string& path) {
  return gitlab_send(gitlab_carry_out(gitlab_request(config, path)));
}

// The display name is used only when `username` is absent or not a string. A blank username still
// wins and gives an empty login, which gitlab_person_from_json then rejects.
std::string login_of(const json::Value* user) {
  const json::Value* username = member_of(user, "username");
  if (username && username->is_string()) return std::string(trim_whitespace(username->as_string()));
  return trimmed(user, "name");
}

// substr stops at the end of the text, so a text shorter than the prefix compares unequal and is
// never read past its end.
bool starts_with(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

}  // namespace

// Guards the operations on one item: the kind picks a URL segment and the number is written into
// the path, so both are settled before any request.
Status gitlab_check_item(const std::string& kind, std::int64_t number) {
  if (kind != "pr" && kind != "issue") return make_error("Unknown GitLab task kind");
  if (number <= 0) return make_error("Invalid GitLab item number");
  return ok_status();
}

// The project is encoded here, unlike in gitlab_note_url, because the REST route takes the whole
// project path as one segment. Kind "pr" with number 7 ends in "/merge_requests/7".
std::string gitlab_item_path(const std::string& project, const std::string& kind, std::int64_t number) {
  return "/projects/" + gitlab_encode_project(project) + "/" + collection(kind) + "/" + std::to_string(number);
}

// Builds a web page address, not a REST one, so the project keeps its slashes. Trailing slashes of
// the base are dropped to avoid a double one: group/app, issue 5 and note 9 give
// "/group/app/-/issues/5#note_9" after the base.
std::string gitlab_note_url(const std::string& base, const std::string& project, const std::string& kind,
                            std::int64_t number, std::int64_t note) {
  std::string url = base;
  while (!url.empty() && url.back() == '/') url.pop_back();
  return url + "/" + project + "/-/" + collection(kind) + "/" + std::to_string(number) + "#note_" + std::to_string(note);
}

// Without a login there is no person, so callers add nobody rather than a blank entry.
std::optional<records::WorkItemPerson> gitlab_person_from_json(const json::Value& user) {
  std::string login = login_of(&user);
  if (login.empty()) return std::nullopt;
  return records::WorkItemPerson{login, trimmed(&user, "avatar_url")};
}

// The kind and project come from the caller, not from the JSON. The number is `iid`, which counts
// within the project and is what item paths use, not the global `id`; an entry without an iid of
// at least 1 gives no row.
std::optional<TrackerWorkItem> gitlab_work_item_from_json(const json::Value& item, const std::string& kind,
                                                         const std::string& project) {
  auto iid = json_int64(member_of(&item, "iid"));
  if (!iid || *iid < 1) return std::nullopt;
  TrackerWorkItem row;
  row.kind = kind;
  row.number = *iid;
  row.title = trimmed(&item, "title");
  if (kind == "pr") {
    std::string lower = ascii_lower(row.title);
    // Either flag or a title prefix marks a draft. The title is lowered first, so "WIP: Cache"
    // counts, while "[Draft] Cache" does not without a flag.
    row.draft = json_true(&item, "draft") || json_true(&item, "work_in_progress") || starts_with(lower, "draft:") ||
                starts_with(lower, "wip:");
  }
  row.url = trimmed(&item, "web_url");
  row.state = ascii_lower(trimmed(&item, "state"));
  // Both open states become the shared "open"; others, such as "closed" or "merged", pass through
  // in lower case.
  if (row.state == "opened" || row.state == "reopened") row.state = "open";
  row.updated_at = trimmed(&item, "updated_at");
  if (const json::Value* labels = member_of(&item, "labels"); labels && labels->is_array())
    for (const json::Value& l : labels->as_array()) {
      records::WorkItemLabel label;
      // A label can be a bare string, which has no color, or an object with name and color. Other
      // kinds are skipped, and so are labels whose name is blank.
      if (l.is_string()) {
        label.name = std::string(trim_whitespace(l.as_string()));
      } else if (l.is_object()) {
        label.name = trimmed(&l, "name");
        label.color = trimmed(&l, "color");
        // Strips leading '#' signs, so "#ff0000" becomes "ff0000". When nothing else is left the
        // search gives npos and the whole text is erased.
        label.color.erase(0, label.color.find_first_not_of('#') == std::string::npos ? label.color.size()
                                                                                      : label.color.find_first_not_of('#'));
      } else {
        continue;
      }
      if (!label.name.empty()) row.labels.push_back(std::move(label));
    }
  const json::Value* assignees = member_of(&item, "assignees");
  // The plural list wins when it has entries. The single `assignee` is only a fallback for a
  // missing or empty list, so a person present in both is not added twice.
  if (assignees && assignees->is_array() && !assignees->as_array().empty()) {
    for (const json::Value& a : assignees->as_array())
      if (auto p = gitlab_person_from_json(a)) row.assignees.push_back(std::move(*p));
  } else if (const json::Value* one = member_of(&item, "assignee"); one && one->is_object()) {
    if (auto p = gitlab_person_from_json(*one)) row.assignees.push_back(std::move(*p));
  }
  row.repo = project;
  return row;
}

// The row is built from the to-do's `target`, under the project named by the to-do. That path is
// checked because it comes from the reply and becomes the row's `repo`, which later item requests
// can be built from.
std::optional<TrackerWorkItem> gitlab_todo_to_work_item(const json::Value& todo, const std::string& kind) {
  std::string project = trimmed(member_of(&todo, "project"), "path_with_namespace");
  if (!gitlab_project_path_is_valid(project)) return std::nullopt;
  const json::Value* target = member_of(&todo, "target");
  if (!target) return std::nullopt;
  auto row = gitlab_work_item_from_json(*target, kind, project);
  if (!row) return std::nullopt;
  // The target's own values come first; the to-do's link and creation time only fill blanks.
  if (row->url.empty()) row->url = trimmed(&todo, "target_url");
  if (row->updated_at.empty()) row->updated_at = trimmed(&todo, "created_at");
  row->attention_reason = trimmed(&todo, "action_name");
  return row;
}

Result<std::vector<TrackerWorkItem>> gitlab_fetch_work_items(const GitlabConfig& config, const std::string& project,
                                                            const std::string& kind, bool assigned_to_me,
                                                            const std::string& state, std::uint32_t limit) {
  if (kind != "pr" && kind != "issue") return make_error("Unknown GitLab task kind");
  // Only "all", in any case and with blanks around it, widens the list. Everything else means open
  // items, so "closed" also asks for "opened".
  std::string wanted = ascii_lower(trim_whitespace(state)) == "all" ? "all" : "opened";
  // Sorting by latest update, newest first, means that a short page leaves out the items untouched
  // for longest.
  std::string path = "/projects/" + gitlab_encode_project(project) + "/" + collection(kind) + "?state=" + wanted +
                     "&order_by=updated_at&sort=desc&per_page=" + std::to_string(page_size(limit)) +
                     "&with_labels_details=true" + (assigned_to_me ? "&scope=assigned_to_me" : "&scope=all");
  GitlabReply reply = TRY(get(config, path));
  if (!reply.value.is_array()) return make_error("GitLab did not return work items");
  std::vector<TrackerWorkItem> rows;
  // Entries without a usable iid are skipped, so fewer rows than the limit does not prove the list
  // has ended.
  for (const json::Value& item : reply.value.as_array())
    if (auto row = gitlab_work_item_from_json(item, kind, project)) rows.push_back(std::move(*row));
  return rows;
}

Result<std::vector<TrackerWorkItem>> gitlab_fetch_todos(const GitlabConfig& config, const std::string& kind,
                                                       std::uint32_t limit) {
  if (kind != "pr" && kind != "issue") return make_error("Unknown GitLab task kind");
  // The to-do filter wants GitLab's type names rather than the path segments given by
  // collection().
  std::string type = kind == "pr" ? "MergeRequest" : "Issue";
  GitlabReply reply = TRY(get(config, "/todos?state=pending&type=" + type + "&per_page=" + std::to_string(page_size(limit))));
  if (!reply.value.is_array()) return make_error("GitLab did not return to-do items");
  std::vector<TrackerWorkItem> rows;
  for (const json::Value& todo : reply.value.as_array())
    if (auto row = gitlab_todo_to_work_item(todo, kind)) rows.push_back(std::move(*row));
  return rows;
}

Result<WorkItemDetails> gitlab_fetch_item_details(const GitlabConfig& config, const std::string& project,
                                                  const std::string& kind, std::int64_t number) {
  TRY_STATUS(gitlab_check_item(kind, number));
  GitlabReply reply = TRY(get(config, gitlab_item_path(project, kind, number)));
  if (!reply.value.is_object()) return make_error("GitLab did not return that item");
  WorkItemDetails details;
  details.body = trimmed(&reply.value, "description");
  if (const json::Value* author = member_of(&reply.value, "author"); author && author->is_object()) {
    details.author = login_of(author);
    details.author_avatar_url = trimmed(author, "avatar_url");
  }
  // Only merge requests have branches; for an issue both names keep their defaults.
  if (kind == "pr") {
    details.base_ref_name = trimmed(&reply.value, "target_branch");
    details.head_ref_name = trimmed(&reply.value, "source_branch");
  }
  return details;
}

// Keeps the order of the input and makes no request; `base` serves only to build each note's link.
std::vector<records::WorkItemComment> collect_gitlab_notes(const json::Array& notes, const std::string& base,
                                                           const std::string& project, const std::string& kind,
                                                           std::int64_t number) {
  std::vector<records::WorkItemComment> comments;
  for (const json::Value& note : notes) {
    // System notes record events such as a label change, not something a person wrote.
    if (json_true(&note, "system")) continue;
    auto id = json_int64(member_of(&note, "id"));
    // The id is both the comment's id and the anchor in its link, so a note without one cannot be
    // shown.
    if (!id) continue;
    records::WorkItemComment c;
    c.id = std::to_string(*id);
    c.kind = "comment";
    if (const json::Value* author = member_of(&note, "author"); author && author->is_object()) {
      c.author = login_of(author);
      c.author_avatar_url = trimmed(author, "avatar_url");
    }
    c.body = trimmed(&note, "body");
    c.created_at = trimmed(&note, "created_at");
    c.url = gitlab_note_url(base, project, kind, number, *id);
    c.resolved = json_true(&note, "resolved");
    comments.push_back(std::move(c));
  }
  return comments;
}

Result<WorkItemThread> gitlab_fetch_item_thread(const GitlabConfig& config, const std::string& project,
                                                const std::string& kind, std::int64_t number) {
  TRY_STATUS(gitlab_check_item(kind, number));
  // Asks for the newest notes first, so a long thread loses its oldest part. With 130 notes the
  // page holds 130 down to 31, and the reversal below gives 31 to 130 in reading order. System
  // notes count towards the 100, so fewer comments may remain.
  GitlabReply reply = TRY(get(config, gitlab_item_path(project, kind, number) +
                                          "/notes?order_by=created_at&sort=desc&per_page=100"));
  if (!reply.value.is_array()) return make_error("GitLab did not return comments");
  WorkItemThread thread;
  thread.comments = collect_gitlab_notes(reply.value.as_array(), config.url, project, kind, number);
  std::reverse(thread.comments.begin(), thread.comments.end());
  thread.truncated = reply.more_pages;
  return thread;
}

// The item and the trimmed text are checked before anything is sent.
Result<std::string> gitlab_post_comment(const GitlabConfig& config, const std::string& project, const std::string& kind,
                                        std::int64_t number, const std::string& text) {
  TRY_STATUS(gitlab_check_item(kind, number));
  std::string body(trim_whitespace(text));
  if (body.empty()) return make_error("Comment cannot be empty");
  http::Request request = gitlab_request(config, gitlab_item_path(project, kind, number) + "/notes");
  request.method = "POST";
  request.headers.emplace_back("Content-Type", "application/x-www-form-urlencoded");
  // The text is percent-encoded because this is a form body: a raw '&' in the comment would begin
  // another field and cut it short.
  request.body = "body=" + percent_encode(body, "-._~");
  GitlabReply reply = TRY(gitlab_send(gitlab_carry_out(request)));
  auto id = json_int64(member_of(&reply.value, "id"));
  // The id is needed for the link. This error comes after the request was sent, so it does not
  // prove that nothing was posted.
  if (!id) return make_error("GitLab did not return a comment");
  return gitlab_note_url(config.url, project, kind, number, *id);
}

// Builds file list, line totals and one joined patch in a single pass. `truncated` starts from the
// caller's paging result and is only ever raised here, never cleared.
Result<WorkItemDiff> gitlab_build_mr_diff(const json::Value& changes, bool truncated) {
  if (!changes.is_array()) return make_error("GitLab did not return merge request diffs");
  WorkItemDiff diff;
  diff.truncated = truncated;
  for (const json::Value& change : changes.as_array()) {
    std::string old_path = trimmed(&change, "old_path");
    const json::Value* new_value = member_of(&change, "new_path");
    // A missing new path takes the old one. A blank string stays blank here and is replaced where
    // the file entry and `b` are made; only a change with neither path is dropped.
    std::string new_path = new_value && new_value->is_string() ? std::string(trim_whitespace(new_value->as_string())) : old_path;
    if (old_path.empty() && new_path.empty()) continue;
    const json::Value* text_value = member_of(&change, "diff");
    std::string text = text_value && text_value->is_string() ? text_value->as_string() : std::string();
    records::WorkItemDiffFile file{new_path.empty() ? old_path : new_path, 0, 0};
    for (std::string_view line : split_lines(text)) {
      if (line.size() >= 3 && (starts_with(line, "+++") || starts_with(line, "---"))) continue;
      if (starts_with(line, "+")) ++file.additions;
      else if (starts_with(line, "-")) ++file.deletions;
    }
    // Totals and the file entry are added before the size limit is tested, so a file whose patch
    // is left out still counts.
    diff.additions += file.additions;
    diff.deletions += file.deletions;
    diff.files.push_back(file);
    // GitLab withholds the text of such files, so the diff is marked incomplete even when every
    // page was read.
    if (json_true(&change, "too_large") || json_true(&change, "collapsed")) diff.truncated = true;
    // A file without text, such as a pure rename, stays in the list but gets no patch section.
    if (text.empty()) continue;
    std::string a = old_path.empty() ? new_path : old_path;
    std::string b = new_path.empty() ? old_path : new_path;
    bool added = json_true(&change, "new_file"), deleted = json_true(&change, "deleted_file");
    // GitLab's `diff` text starts at the hunks, so the git header lines are rebuilt. A new file
    // x.txt gets "--- /dev/null" and "+++ b/x.txt"; a deleted one has /dev/null on the other side.
    std::string section = "diff --git a/" + a + " b/" + b + "\n";
    if (added) section += "new file mode 100644\n";
    if (deleted) section += "deleted file mode 100644\n";
    if (json_true(&change, "renamed_file")) section += "rename from " + a + "\nrename to " + b + "\n";
    section += "--- " + (added ? std::string("/dev/null") : "a/" + a) + "\n";
    section += "+++ " + (deleted ? std::string("/dev/null") : "b/" + b) + "\n";
    section += text;
    // Without the closing newline the next "diff --git" would run on from this file's last line.
    if (text.back() != '\n') section += '\n';
    // Sections go in whole or not at all, so the patch never ends inside a hunk. With 2,000,000
    // bytes held, a 200,000-byte section is dropped, yet a later one of 50,000 still fits.
    if (diff.patch.size() + section.size() <= kPatchLimit) diff.patch += section;
    else diff.truncated = true;
  }
  return diff;
}

Result<WorkItemDiff> gitlab_fetch_mr_diff(const GitlabConfig& config, const std::string& project, std::int64_t number) {
  TRY_STATUS(gitlab_check_item("pr", number));
  // The raw outcome is kept so that its status can be read. On a 404 the /changes route is tried;
  // if the merge request itself does not exist, that second request reports the error.
  auto first = gitlab_carry_out(gitlab_request(
      config, "/projects/" + gitlab_encode_project(project) + "/merge_requests/" + std::to_string(number) + "/diffs?per_page=100"));
  if (first.ok() && first->status == 404) {
    GitlabReply reply = TRY(get(config, gitlab_item_path(project, "pr", number) + "/changes"));
    const json::Value* changes = member_of(&reply.value, "changes");
    if (!changes) return make_error("GitLab did not return merge request diffs");
    // /changes returns an object with the list inside and says through `overflow` that it was cut
    // short.
    return gitlab_build_mr_diff(*changes, reply.more_pages || json_true(&reply.value, "overflow"));
  }
  // Other outcomes, including a request that never got a response, go through gitlab_send for the
  // usual error text.
  GitlabReply reply = TRY(gitlab_send(first));
  return gitlab_build_mr_diff(reply.value, reply.more_pages);
}

}  // namespace orvex::gitlab
