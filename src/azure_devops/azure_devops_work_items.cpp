/*
 * Turns Azure DevOps REST replies into the shared tracker records and sends new comments the other
 * way. Each public operation that takes a kind first checks it, then splits into a Boards work
 * item branch and a pull request branch, because the two live under different endpoints and JSON
 * shapes. Work item lists take two requests, a WIQL query for the ids and a batch read for the
 * fields, while pull request lists come back complete in one. The two from_json converters drop
 * entries without a usable id, and the sort helpers fix the order before lists are cut or
 * returned. No state is kept between calls.
 */
#include "azure_devops/azure_devops_work_items.h"

#include <algorithm>

#include "common/utf8.h"
#include "trackers/tracker_json.h"

namespace orvex::azure_devops {

namespace {

using trackers::json_at;
using trackers::json_int64;
using trackers::json_text;

// Project and repository are encoded separately, so a reserved character inside a name cannot be
// taken for a path separator. The result begins with a slash and is appended to by the list,
// details and thread requests.
std::string repository_path(const RepoParts& repo) {
  return "/" + percent_encode_segment(repo.project) + "/_apis/git/repositories/" + percent_encode_segment(repo.repository);
}

// Case and surrounding blanks are ignored, so " All " lifts the state filter. Every other value,
// the empty string included, keeps the lists limited to unfinished items.
bool is_all(const std::string& state) { return ascii_lower(trim_whitespace(state)) == "all"; }

// The match is exact and case-sensitive: "PR" is refused. The list operations run this before any
// request, so a wrong kind costs no network call.
Status check_kind(const std::string& kind) {
  if (kind != "pr" && kind != "issue") return make_error("Unknown Azure DevOps task kind");
  return ok_status();
}

// A reviewer, creator or assignee; none without a display name.
std::optional<records::WorkItemPerson> person_from_json(const json::Value* identity) {
  std::string name = json_text(identity, {"displayName"});
  if (name.empty()) return std::nullopt;
  return records::WorkItemPerson{std::move(name), json_text(identity, {"imageUrl"})};
}

// The first member of `keys` that is a string (trimmed), else "".
std::string first_string(const json::Value* node, std::initializer_list<std::string_view> keys) {
  // Presence decides, not content: a key holding a blank string still ends the search, while a
  // missing or null one lets the next key be tried.
  for (std::string_view key : keys)
    if (const json::Value* v = json_at(node, {key}); v && v->is_string()) return json_text(node, {key});
  return {};
}

// Maps the service's pull request status to the shared open, merged and closed words. A status
// outside the three is passed on in lower case, so callers can meet other values.
std::string pull_request_state(std::string status) {
  status = ascii_lower(status);
  if (status == "active") return "open";
  if (status == "completed") return "merged";
  if (status == "abandoned") return "closed";
  return status;
}

// Boards state names depend on the process a project uses, hence the lists of names. "Resolved"
// counts as open, in line with the WIQL filter, which does not exclude it. A name in neither list
// is returned in lower case: "Testing" gives "testing".
std::string work_item_state(const std::string& text) {
  std::string state = ascii_lower(text);
  for (const char* open : {"new", "to do", "doing", "active", "in progress", "committed", "proposed", "approved", "resolved"})
    if (state == open) return "open";
  for (const char* closed : {"cut", "done", "closed", "removed", "abandoned"})
    if (state == closed) return "closed";
  return state;
}

// A missing or non-array value is an error, whereas an empty array is a success with no rows.
// Entries the converter rejects are left out, so there can be fewer rows than entries.
Result<std::vector<TrackerWorkItem>> pull_request_rows(const AzureDevOpsReply& reply, const std::string& repo,
                                                      const std::string& org_url) {
  const json::Value* value = json_at(&reply.value, {"value"});
  if (!value || !value->is_array()) return make_error("Azure DevOps did not return pull requests");
  std::vector<TrackerWorkItem> rows;
  for (const json::Value& item : value->as_array())
    if (auto row = azure_devops_pull_request_from_json(item, repo, org_url)) rows.push_back(std::move(*row));
  return rows;
}

// Oldest first, the reverse of the row order. The dates are compared as text, so an empty date
// sorts to the front, and the stable sort keeps comments with equal dates in the order they
// arrived.
void sort_by_created_at(std::vector<records::WorkItemComment>& comments) {
  std::stable_sort(comments.begin(), comments.end(),
                   [](const records::WorkItemComment& a, const records::WorkItemComment& b) { return a.created_at < b.created_at; });
}

// Shared by reading and posting, which differ only in the HTTP call made on it. The comments
// endpoint names its own preview API version instead of kApiVersion.
std::string work_item_comments_path(const std::string& project, std::int64_t number) {
  return "/" + percent_encode_segment(project) + "/_apis/wit/workitems/" + std::to_string(number) +
         "/comments?api-version=7.1-preview.4";
}

// Pull request comments are grouped in threads, so this path serves both to read a conversation
// and to start a new thread.
std::string threads_path(const RepoParts& repo, std::int64_t number) {
  return repository_path(repo) + "/pullrequests/" + std::to_string(number) + "/threads?api-version=" + kApiVersion;
}

// The status belongs to the thread, not to a single comment. A missing status, or one that is not
// a string, counts as unresolved.
bool thread_is_resolved(const json::Value& thread) {
  const json::Value* status = json_at(&thread, {"status"});
  if (!status || !status->is_string()) return false;
  std::string s = ascii_lower(trim_whitespace(status->as_string()));
  return s == "resolved" || s == "closed" || s == "fixed";
}

}  // namespace

// The default is put in before clamping: absent gives 40, 0 gives 1 and 500 gives 100. Callers can
// therefore rely on a non-zero page size.
std::uint32_t effective_limit(std::optional<std::uint32_t> limit) {
  return std::clamp<std::uint32_t>(limit.value_or(40), 1, 100);
}

void sort_by_updated_at(std::vector<TrackerWorkItem>& rows) {
  std::stable_sort(rows.begin(), rows.end(),
                   [](const TrackerWorkItem& a, const TrackerWorkItem& b) { return a.updated_at > b.updated_at; });
}

// Builds a pull request row from one JSON object, or nothing when the id is missing or below 1.
// The other fields are optional and stay empty when absent. The caller supplies repo, which is
// stored as given and also used for the last address fallback.
std::optional<TrackerWorkItem> azure_devops_pull_request_from_json(const json::Value& item, const std::string& repo,
                                                                  const std::string& org_url) {
  auto id = json_int64(json_at(&item, {"pullRequestId"}));
  if (!id || *id < 1) return std::nullopt;
  TrackerWorkItem row;
  row.kind = "pr";
  row.number = *id;
  row.title = json_text(&item, {"title"});
  // The address has three sources in falling order of preference: the web link in the reply, the
  // repository's remote address, and one built from the organisation address and repo. Each later
  // source is tried only while the address is still empty.
  row.url = json_text(&item, {"_links", "web", "href"});
  if (row.url.empty()) {
    // Trailing slashes go first so that joining does not double them: a remote ending in "web/"
    // with id 12 ends in "web/pullrequest/12".
    std::string remote = json_text(&item, {"repository", "remoteUrl"});
    while (!remote.empty() && remote.back() == '/') remote.pop_back();
    if (!json_text(&item, {"repository", "remoteUrl"}).empty()) row.url = remote + "/pullrequest/" + std::to_string(*id);
  }
  if (row.url.empty()) {
    std::string org = org_url;
    while (!org.empty() && org.back() == '/') org.pop_back();
    org = std::string(trim_whitespace(org));
    // The last fallback needs both an organisation address and a repo that splits into project and
    // repository. Without them the row is kept with an empty address instead of being dropped.
    if (auto parts = azure_devops_split_repo(repo); !org.empty() && parts.ok())
      row.url = azure_devops_url(org, parts->project, parts->repository, *id);
  }
  row.state = pull_request_state(json_text(&item, {"status"}));
  // The closing date wins over the creation date, so a finished pull request sorts by when it
  // ended and an open one by when it was opened. Later activity on an open one does not move it.
  row.updated_at = first_string(&item, {"closedDate", "creationDate"});
  if (const json::Value* labels = json_at(&item, {"labels"}); labels && labels->is_array())
    for (const json::Value& label : labels->as_array())
      if (std::string name = json_text(&label, {"name"}); !name.empty()) row.labels.push_back({std::move(name), ""});
  if (const json::Value* reviewers = json_at(&item, {"reviewers"}); reviewers && reviewers->is_array())
    for (const json::Value& reviewer : reviewers->as_array())
      if (auto person = person_from_json(&reviewer)) row.assignees.push_back(std::move(*person));
  // Assignees hold the reviewers followed by the creator. The comparison by login keeps a creator
  // who is also a reviewer from appearing twice.
  if (auto creator = person_from_json(json_at(&item, {"createdBy"}))) {
    bool listed = std::any_of(row.assignees.begin(), row.assignees.end(),
                              [&](const records::WorkItemPerson& p) { return p.login == creator->login; });
    if (!listed) row.assignees.push_back(std::move(*creator));
  }
  row.draft = trackers::json_true(&item, "isDraft");
  row.repo = repo;
  return row;
}

// Builds a work item row, or nothing without a positive id and a fields object. Names such as
// "System.Title" are single keys containing a dot, not nested paths; nested steps are written as
// separate list entries.
std::optional<TrackerWorkItem> azure_devops_work_item_from_json(const json::Value& item) {
  auto id = json_int64(json_at(&item, {"id"}));
  const json::Value* fields = json_at(&item, {"fields"});
  if (!id || *id < 1 || !fields) return std::nullopt;
  TrackerWorkItem row;
  row.kind = "issue";
  row.number = *id;
  row.title = json_text(fields, {"System.Title"});
  row.url = json_text(&item, {"_links", "html", "href"});
  row.state = work_item_state(json_text(fields, {"System.State"}));
  row.updated_at = first_string(fields, {"System.ChangedDate", "System.CreatedDate"});
  if (const json::Value* tags = json_at(fields, {"System.Tags"}); tags && tags->is_string()) {
    std::string_view text = tags->as_string();
    // Tags arrive as one string separated by semicolons. For "a; b" the first pass cuts at 1 and
    // adds "a", the second starts at 2, cuts at the end, 4, and adds "b" once trimmed; pos becomes
    // 5 and the loop stops. Capping the cut at the text size handles the last tag, which has no
    // separator after it.
    for (std::size_t pos = 0; pos <= text.size();) {
      std::size_t cut = std::min(text.find(';', pos), text.size());
      if (std::string_view tag = trim_whitespace(text.substr(pos, cut - pos)); !tag.empty())
        row.labels.push_back({std::string(tag), ""});
      pos = cut + 1;
    }
  }
  if (auto person = person_from_json(json_at(fields, {"System.AssignedTo"}))) row.assignees.push_back(std::move(*person));
  // A work item belongs to a project, not a repository, so repo holds only the project name here,
  // unlike the "project/repository" of a pull request row.
  row.repo = json_text(fields, {"System.TeamProject"});
  return row;
}

Result<std::vector<TrackerWorkItem>> azure_devops_fetch_pull_requests(const AzureDevOpsConfig& config,
                                                                     const RepoParts& repo, const std::string& status,
                                                                     std::uint32_t top,
                                                                     const std::optional<std::string>& reviewer) {
  // The status goes into the query as it stands, so it must be a plain status word; the callers
  // here pass fixed ones. The reviewer id is encoded.
  std::string path = repository_path(repo) + "/pullrequests?searchCriteria.status=" + status;
  if (reviewer) path += "&searchCriteria.reviewerId=" + percent_encode_segment(*reviewer);
  // The cap at 100 applies here as well because the caller may ask for twice its own limit: 80
  // stays 80, while 200 becomes 100.
  path += "&$top=" + std::to_string(std::min<std::uint32_t>(top, 100)) + "&api-version=" + kApiVersion;
  AzureDevOpsReply reply = TRY(azure_devops_get(config, path));
  return pull_request_rows(reply, repo.project + "/" + repo.repository, config.url);
}

// Collects the conditions that apply and joins them with AND, newest change first. For project
// "Web", assigned to me and state "open", all three conditions appear; with state "all" the state
// condition is left out.
std::string azure_devops_wiql(const std::optional<std::string>& project, bool assigned_to_me, const std::string& state) {
  std::vector<std::string> clauses;
  if (project) {
    // A blank project is treated like an absent one, so the query then spans the whole
    // organisation.
    std::string_view name = trim_whitespace(*project);
    if (!name.empty()) {
      std::string quoted;
      // WIQL strings are delimited by single quotes, and a quote inside one is written twice:
      // O'Neil becomes 'O''Neil'. Without the doubling, the name would end the literal early.
      for (char c : name) quoted += c == '\'' ? std::string("''") : std::string(1, c);
      clauses.push_back("[System.TeamProject] = '" + quoted + "'");
    }
  }
  // @me is a WIQL macro that the service resolves to the signed-in user, so no separate user
  // lookup is needed, unlike for pull requests.
  if (assigned_to_me) clauses.push_back("[System.AssignedTo] = @me");
  if (!is_all(state)) clauses.push_back("[System.State] NOT IN ('Closed', 'Done', 'Removed')");
  // WHERE must be followed by a condition. Ids are positive, so this one matches every work item
  // when nothing else restricts the query.
  if (clauses.empty()) clauses.push_back("[System.Id] > 0");
  std::string wiql = "SELECT [System.Id] FROM WorkItems WHERE ";
  for (std::size_t i = 0; i < clauses.size(); ++i) wiql += (i ? " AND " : "") + clauses[i];
  return wiql + " ORDER BY [System.ChangedDate] DESC";
}

// The WIQL reply identifies the matching items without their fields, so a second request reads
// those for the ids collected here. The limit is used as given; the callers in this document pass
// it through effective_limit first.
Result<std::vector<TrackerWorkItem>> azure_devops_query_work_items(const AzureDevOpsConfig& config,
                                                                  const std::optional<std::string>& project,
                                                                  bool assigned_to_me, const std::string& state,
                                                                  std::uint32_t limit) {
  constexpr const char* kNoWorkItems = "Azure DevOps did not return work items";
  json::Object query{{"query", azure_devops_wiql(project, assigned_to_me, state)}};
  AzureDevOpsReply found = TRY(azure_devops_send(
      config, "/_apis/wit/wiql?$top=" + std::to_string(limit) + "&api-version=" + kApiVersion, json::Value(query)));
  const json::Value* items = json_at(&found.value, {"workItems"});
  if (!items || !items->is_array()) return make_error(kNoWorkItems);
  std::string ids;
  std::uint32_t taken = 0;
  for (const json::Value& item : items->as_array()) {
    // The count covers accepted ids only. With a limit of 2 and ids 5, 0, 9, 11, the 0 is skipped,
    // the list becomes "5,9", and the loop stops before 11.
    if (taken == limit) break;
    auto id = json_int64(json_at(&item, {"id"}));
    if (!id || *id < 1) continue;
    ids += (taken++ ? "," : "") + std::to_string(*id);
  }
  // No match is a success with no rows. Returning here also avoids a batch request with an empty
  // id list.
  if (taken == 0) return std::vector<TrackerWorkItem>();
  AzureDevOpsReply batch = TRY(azure_devops_get(
      config, "/_apis/wit/workitems?ids=" + ids +
                  "&fields=System.Id,System.Title,System.State,System.ChangedDate,System.CreatedDate,System.AssignedTo,"
                  "System.Tags,System.TeamProject&$expand=relations&api-version=" + kApiVersion));
  const json::Value* value = json_at(&batch.value, {"value"});
  if (!value || !value->is_array()) return make_error(kNoWorkItems);
  std::vector<TrackerWorkItem> rows;
  for (const json::Value& item : value->as_array())
    if (auto row = azure_devops_work_item_from_json(item)) rows.push_back(std::move(*row));
  // Sorting again by the change date means the result does not depend on the order in which the
  // batch reply lists the items.
  sort_by_updated_at(rows);
  return rows;
}

Result<std::vector<TrackerWorkItem>> azure_devops_fetch_work_items(const AzureDevOpsConfig& config,
                                                                  const std::string& repo, const std::string& kind,
                                                                  bool assigned_to_me, const std::string& state,
                                                                  std::optional<std::uint32_t> limit) {
  TRY_STATUS(check_kind(kind));
  RepoParts parts = TRY(azure_devops_split_repo(repo));
  std::uint32_t n = effective_limit(limit);
  // Only the project half of repo matters for work items, since they are not tied to a repository.
  if (kind == "issue") return azure_devops_query_work_items(config, parts.project, assigned_to_me, state, n);
  std::optional<std::string> reviewer;
  // For pull requests, "assigned to me" means being a reviewer. That filter takes a user id, which
  // is looked up only when it is needed.
  if (assigned_to_me) reviewer = TRY(azure_devops_current_user_id(config));
  // Any state other than "all" lists active pull requests only. One status means one request, and
  // the rows keep the service's order.
  if (!is_all(state)) return azure_devops_fetch_pull_requests(config, parts, "active", n, reviewer);
  std::vector<TrackerWorkItem> rows;
  for (const char* status : {"active", "completed", "abandoned"}) {
    // Each status is asked for separately, with twice the limit, to give the merged sort more to
    // choose from. With a limit of 40, up to 240 rows are gathered, sorted by date and cut to 40.
    // Cutting before the sort would favour active rows, which come first.
    auto some = TRY(azure_devops_fetch_pull_requests(config, parts, status, n * 2, reviewer));
    std::move(some.begin(), some.end(), std::back_inserter(rows));
  }
  sort_by_updated_at(rows);
  if (rows.size() > n) rows.resize(n);
  return rows;
}

// Lists the user's own open items across the organisation, so no repo is taken. Work items are
// those assigned to the user; pull requests are the active ones with the user as reviewer. Each
// row carries a reason saying why it needs attention.
Result<std::vector<TrackerWorkItem>> azure_devops_fetch_todos(const AzureDevOpsConfig& config, const std::string& kind,
                                                             std::optional<std::uint32_t> limit) {
  TRY_STATUS(check_kind(kind));
  std::uint32_t n = effective_limit(limit);
  if (kind == "issue") {
    auto rows = TRY(azure_devops_query_work_items(config, std::nullopt, true, "open", n));
    for (TrackerWorkItem& row : rows)
      if (row.attention_reason.empty()) row.attention_reason = "assigned";
    return rows;
  }
  std::string user = TRY(azure_devops_current_user_id(config));
  AzureDevOpsReply reply = TRY(azure_devops_get(
      config, "/_apis/git/pullrequests?searchCriteria.status=active&searchCriteria.reviewerId=" +
                  percent_encode_segment(user) + "&$top=" + std::to_string(n) + "&api-version=" + kApiVersion));
  const json::Value* value = json_at(&reply.value, {"value"});
  if (!value || !value->is_array()) return make_error("Azure DevOps did not return pull requests");
  std::vector<TrackerWorkItem> rows;
  for (const json::Value& item : value->as_array()) {
    const json::Value* project = json_at(&item, {"repository", "project", "name"});
    const json::Value* name = json_at(&item, {"repository", "name"});
    // The rows come from different repositories, so each one's "project/repository" is read from
    // the entry itself. An entry lacking either name is skipped because its repo could not be
    // formed.
    if (!project || !project->is_string() || !name || !name->is_string()) continue;
    std::string repo = json_text(&item, {"repository", "project", "name"}) + "/" + json_text(&item, {"repository", "name"});
    auto row = azure_devops_pull_request_from_json(item, repo, config.url);
    if (!row) continue;
    if (row->attention_reason.empty()) row->attention_reason = "review_requested";
    rows.push_back(std::move(*row));
  }
  return rows;
}

Result<WorkItemDetails> azure_devops_fetch_item_details(const AzureDevOpsConfig& config, const std::string& repo,
                                                        const std::string& kind, std::int64_t number) {
  TRY_STATUS(azure_devops_parse_kind(kind, number));
  WorkItemDetails details;
  // A work item is addressed by number alone across the organisation, so repo is not used in this
  // branch, and the branch names are left untouched.
  if (kind == "issue") {
    AzureDevOpsReply reply = TRY(azure_devops_get(
        config, "/_apis/wit/workitems/" + std::to_string(number) + "?$expand=relations&api-version=" + kApiVersion));
    const json::Value* fields = json_at(&reply.value, {"fields"});
    if (!reply.value.is_object() || !fields) return make_error("Azure DevOps did not return that work item");
    details.body = json_text(fields, {"System.Description"});
    details.author = json_text(fields, {"System.CreatedBy", "displayName"});
    details.author_avatar_url = json_text(fields, {"System.CreatedBy", "imageUrl"});
    return details;
  }
  RepoParts parts = TRY(azure_devops_split_repo(repo));
  AzureDevOpsReply reply = TRY(azure_devops_get(
      config, repository_path(parts) + "/pullrequests/" + std::to_string(number) + "?api-version=" + kApiVersion));
  if (!reply.value.is_object()) return make_error("Azure DevOps did not return that pull request");
  const json::Value* creator = json_at(&reply.value, {"createdBy"});
  details.body = json_text(&reply.value, {"description"});
  details.author = json_text(creator, {"displayName"});
  const json::Value* image = json_at(creator, {"imageUrl"});
  // The creator's picture address is taken directly when it is a string; otherwise the avatar link
  // nested under the creator is used.
  details.author_avatar_url = image && image->is_string() ? json_text(creator, {"imageUrl"})
                                                          : json_text(creator, {"_links", "avatar", "href"});
  details.base_ref_name = strip_refs_heads(json_text(&reply.value, {"targetRefName"}));
  details.head_ref_name = strip_refs_heads(json_text(&reply.value, {"sourceRefName"}));
  return details;
}

// Returns a conversation as one flat list, oldest first. Work item comments are already flat; pull
// request comments are lifted out of their threads, each keeping its thread's id and resolved
// flag.
Result<WorkItemThread> azure_devops_fetch_item_thread(const AzureDevOpsConfig& config, const std::string& repo,
                                                      const std::string& kind, std::int64_t number) {
  constexpr const char* kNoComments = "Azure DevOps did not return comments";
  TRY_STATUS(azure_devops_parse_kind(kind, number));
  WorkItemThread thread;
  if (kind == "issue") {
    std::string project = TRY(azure_devops_project_segment(repo));
    AzureDevOpsReply reply = TRY(azure_devops_get(config, work_item_comments_path(project, number)));
    const json::Value* comments = json_at(&reply.value, {"comments"});
    if (!comments || !comments->is_array()) return make_error(kNoComments);
    for (const json::Value& element : comments->as_array()) {
      const json::Value* id_value = json_at(&element, {"commentId"});
      // The fallback to "id" applies only when "commentId" is absent. A comment without an integer
      // id or without text is skipped.
      auto id = json_int64(id_value ? id_value : json_at(&element, {"id"}));
      std::string text = json_text(&element, {"text"});
      if (!id || text.empty()) continue;
      records::WorkItemComment c;
      c.id = std::to_string(*id);
      c.kind = "comment";
      c.author = json_text(&element, {"createdBy", "displayName"});
      c.author_avatar_url = json_text(&element, {"createdBy", "imageUrl"});
      c.body = std::move(text);
      c.created_at = json_text(&element, {"createdDate"});
      c.url = json_text(&element, {"url"});
      thread.comments.push_back(std::move(c));
    }
    sort_by_created_at(thread.comments);
    auto total = json_int64(json_at(&reply.value, {"totalCount"}));
    // Truncated means the service signalled more data or reported a higher total than was kept: a
    // total of 5 with 3 comments in the list sets it.
    thread.truncated = reply.more || (total && *total > static_cast<std::int64_t>(thread.comments.size()));
    return thread;
  }
  RepoParts parts = TRY(azure_devops_split_repo(repo));
  AzureDevOpsReply reply = TRY(azure_devops_get(config, threads_path(parts, number)));
  // All comments of a pull request share its own address, so it is built once before the loop.
  std::string address = azure_devops_url(config.url, parts.project, parts.repository, number);
  const json::Value* threads = json_at(&reply.value, {"value"});
  if (!threads || !threads->is_array()) return make_error(kNoComments);
  for (const json::Value& t : threads->as_array()) {
    auto thread_id = json_int64(json_at(&t, {"id"}));
    std::string tid = thread_id ? std::to_string(*thread_id) : std::string();
    bool resolved = thread_is_resolved(t);
    const json::Value* comments = json_at(&t, {"comments"});
    if (!comments || !comments->is_array()) continue;
    for (const json::Value& element : comments->as_array()) {
      if (trackers::json_true(&element, "isDeleted")) continue;
      std::string text = json_text(&element, {"content"});
      if (text.empty()) continue;
      auto comment_id = json_int64(json_at(&element, {"id"}));
      std::string cid = comment_id ? std::to_string(*comment_id) : std::string();
      records::WorkItemComment c;
      // The thread id is put in front to tell apart comments of different threads: comment 2 of
      // thread 7 becomes "7-2". Without a thread id, the comment id stands alone.
      c.id = tid.empty() ? cid : tid + "-" + cid;
      c.kind = "comment";
      c.author = json_text(&element, {"author", "displayName"});
      c.author_avatar_url = json_text(&element, {"author", "imageUrl"});
      c.body = std::move(text);
      c.created_at = first_string(&element, {"publishedDate", "lastUpdatedDate"});
      c.url = address;
      c.resolved = resolved;
      c.thread_id = tid;
      thread.comments.push_back(std::move(c));
    }
  }
  // Sorting by date interleaves the threads, so thread_id is what still groups a discussion
  // afterwards.
  sort_by_created_at(thread.comments);
  thread.truncated = reply.more;
  return thread;
}

Result<std::string> azure_devops_post_comment(const AzureDevOpsConfig& config, const std::string& repo,
                                              const std::string& kind, std::int64_t number, const std::string& body) {
  TRY_STATUS(azure_devops_parse_kind(kind, number));
  // The trimmed text is both what is tested and what is sent, so a body of blanks is refused
  // before any request and outer blanks never reach the service.
  std::string text(trim_whitespace(body));
  if (text.empty()) return make_error("Comment cannot be empty");
  if (kind == "issue") {
    std::string project = TRY(azure_devops_project_segment(repo));
    AzureDevOpsReply reply = TRY(azure_devops_send(config, work_item_comments_path(project, number),
                                                   json::Value(json::Object{{"text", text}})));
    return json_text(&reply.value, {"url"});
  }
  RepoParts parts = TRY(azure_devops_split_repo(repo));
  json::Object comment{{"commentType", 1}, {"content", text}, {"parentCommentId", 0}};
  json::Object thread{{"comments", json::Value::array({json::Value(comment)})}, {"status", 1}};
  // The comment is sent as the sole entry of a new thread. The reply's content is not used, since
  // the address returned is that of the pull request.
  TRY(azure_devops_send(config, threads_path(parts, number), json::Value(thread)));
  return azure_devops_url(config.url, parts.project, parts.repository, number);
}

}  // namespace orvex::azure_devops
