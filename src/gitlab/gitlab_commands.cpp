// The nine GitLab commands. Each reads the stored settings afresh; the
// project, kind, number and comment checks come before any request.
#include "commands/command.h"
#include "common/home.h"
#include "common/utf8.h"
#include "gitlab/gitlab_client.h"
#include "gitlab/gitlab_work_items.h"

namespace orvex::gitlab {

namespace {

using namespace orvex::commands;

// Turns missing settings into the kConnectGitlab error, so code after TRY holds a real config. A
// failure to load keeps its own error instead of looking like "not connected".
Result<GitlabConfig> connected_config() {
  auto loaded = TRY(gitlab_load_config());
  if (!loaded) return make_error(std::string(kConnectGitlab));
  return std::move(*loaded);
}

// The address is normalized first, so a bad one fails before anything is removed or stored. A
// blank token means disconnect: the stored settings go, and the reply still carries the address
// for display. Any other token is tried against /user, and the settings are saved only once that
// answer passes, so a failed attempt leaves the earlier ones in place.
Result<GitlabStatus> set_config(const std::string& url, const std::string& token) {
  std::string address = TRY(gitlab_normalize_url(url));
  std::string key(trim_whitespace(token));
  if (key.empty()) {
    TRY_STATUS(gitlab_remove_config());
    return GitlabStatus{false, address};
  }
  GitlabConfig candidate{address, key};
  GitlabReply me = TRY(gitlab_send(gitlab_carry_out(gitlab_request(candidate, "/user"))));
  const json::Value* id = me.value.is_object() ? me.value.find("id") : nullptr;
  // The id must be an integer that fits a signed 64-bit value. Valid JSON of another shape, such
  // as [] or {"id":"7"}, ends in the error below and nothing is saved.
  bool integer = id && (id->kind() == json::Kind::Int ||
                        (id->kind() == json::Kind::UInt && id->as_uint() <= static_cast<std::uint64_t>(INT64_MAX)));
  if (!integer) return make_error("GitLab did not return the current user");
  TRY_STATUS(gitlab_save_config(candidate));
  return GitlabStatus{true, address};
}

struct FolderProject {
  GitlabConfig config;
  std::string project;
};
// The settings come first because the remote lookup needs the configured address as well as the
// folder.
Result<FolderProject> folder_project(const std::string& cwd) {
  GitlabConfig config = TRY(connected_config());
  std::string project = TRY(gitlab_repo_from_remotes(expand_tilde_slash(cwd), config.url));
  return FolderProject{std::move(config), std::move(project)};
}

struct CheckedItem {
  GitlabConfig config;
  std::string project;
};
// For commands that name their project directly rather than by folder. The result carries the text
// returned by gitlab_check_project, not the raw `repo`, and later request paths are built from
// that.
Result<CheckedItem> checked_item(const std::string& repo) {
  GitlabConfig config = TRY(connected_config());
  std::string project = TRY(gitlab_check_project(repo));
  return CheckedItem{std::move(config), std::move(project)};
}

}  // namespace

ORVEX_COMMAND(gitlab_status, async, params(), [] { return gitlab_read_status(); });

ORVEX_COMMAND(gitlab_set_config, blocking, params(arg<std::string>("url"), arg<std::string>("token")),
              [](std::string url, std::string token) { return set_config(url, token); });

// Needs a connection too: without stored settings it fails before the folder's remotes are looked
// at.
ORVEX_COMMAND(gitlab_repo, blocking, params(arg<std::string>("cwd")), [](std::string cwd) -> Result<std::string> {
  FolderProject found = TRY(folder_project(cwd));
  return found.project;
});

ORVEX_COMMAND(gitlab_list_work_items, blocking,
              params(arg<std::string>("cwd"), arg<std::string>("kind"), arg<bool>("assignedToMe"),
                     arg<std::string>("state"), arg<std::optional<std::uint32_t>>("limit")),
              [](std::string cwd, std::string kind, bool mine, std::string state,
                 std::optional<std::uint32_t> limit) -> Result<std::vector<TrackerWorkItem>> {
                FolderProject found = TRY(folder_project(cwd));
                // A missing limit means 40 rows. A given one is passed on as it is and brought
                // into 1 to 100 when the request path is built.
                return gitlab_fetch_work_items(found.config, found.project, kind, mine, state, limit.value_or(40));
              });

// Takes no folder, since to-dos span projects; each row gets its project from the to-do itself.
ORVEX_COMMAND(gitlab_list_todos, blocking, params(arg<std::string>("kind"), arg<std::optional<std::uint32_t>>("limit")),
              [](std::string kind, std::optional<std::uint32_t> limit) -> Result<std::vector<TrackerWorkItem>> {
                GitlabConfig config = TRY(connected_config());
                return gitlab_fetch_todos(config, kind, limit.value_or(40));
              });

ORVEX_COMMAND(gitlab_work_item_details, blocking,
              params(arg<std::string>("repo"), arg<std::string>("kind"), arg<std::int64_t>("number")),
              [](std::string repo, std::string kind, std::int64_t number) -> Result<WorkItemDetails> {
                CheckedItem item = TRY(checked_item(repo));
                return gitlab_fetch_item_details(item.config, item.project, kind, number);
              });

ORVEX_COMMAND(gitlab_work_item_thread, blocking,
              params(arg<std::string>("repo"), arg<std::string>("kind"), arg<std::int64_t>("number")),
              [](std::string repo, std::string kind, std::int64_t number) -> Result<WorkItemThread> {
                CheckedItem item = TRY(checked_item(repo));
                return gitlab_fetch_item_thread(item.config, item.project, kind, number);
              });

// The returned string is the web address of the new note, ready to open, not the comment text.
ORVEX_COMMAND(gitlab_work_item_comment, blocking,
              params(arg<std::string>("repo"), arg<std::string>("kind"), arg<std::int64_t>("number"),
                     arg<std::string>("body")),
              [](std::string repo, std::string kind, std::int64_t number, std::string body) -> Result<std::string> {
                CheckedItem item = TRY(checked_item(repo));
                return gitlab_post_comment(item.config, item.project, kind, number, body);
              });

// Has no `kind` argument because only merge requests have a diff; the fetch fixes it to "pr".
ORVEX_COMMAND(gitlab_mr_diff, blocking, params(arg<std::string>("repo"), arg<std::int64_t>("number")),
              [](std::string repo, std::int64_t number) -> Result<WorkItemDiff> {
                CheckedItem item = TRY(checked_item(repo));
                return gitlab_fetch_mr_diff(item.config, item.project, number);
              });

}  // namespace orvex::gitlab
