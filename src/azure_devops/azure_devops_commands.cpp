// The nine Azure DevOps commands. Each reads the stored connection afresh
// ("Connect Azure DevOps in Settings" without one) before it checks its own
// arguments; connecting checks the token with the service before anything is
// stored.
#include "azure_devops/azure_devops_client.h"
#include "azure_devops/azure_devops_diff.h"
#include "azure_devops/azure_devops_repo.h"
#include "azure_devops/azure_devops_work_items.h"
#include "commands/command.h"
#include "common/home.h"
#include "common/utf8.h"

namespace orvex::azure_devops {

namespace {

using namespace orvex::commands;

// Being connected here means only that a connection is stored: the token is not tried against the
// service again. With nothing stored the default status goes back, while a settings file that
// cannot be read comes back as an error through TRY, not as "not connected".
Result<AzureDevOpsStatus> read_status() {
  auto loaded = TRY(azure_devops_load_config());
  if (!loaded) return AzureDevOpsStatus{};
  return azure_devops_status_of(true, loaded->url);
}

// Serves both connecting and disconnecting. The URL is normalised first in either case, so a URL
// that is refused also stops a disconnect and leaves the stored connection as it was.
Result<AzureDevOpsStatus> set_config(const std::string& url, const std::string& token) {
  std::string address = TRY(azure_devops_normalize_url(url));
  std::string key(trim_whitespace(token));
  // A token that is empty once trimmed asks for removal. The returned status still carries the
  // typed organisation address, although nothing is stored any more.
  if (key.empty()) {
    TRY_STATUS(azure_devops_remove_config());
    return azure_devops_status_of(false, address);
  }
  // The user id itself is dropped; the call matters for its failure. Because it comes before the
  // save, a token the service refuses leaves an earlier stored connection in place.
  TRY(azure_devops_current_user_id(AzureDevOpsConfig{address, key}));
  TRY_STATUS(azure_devops_save_config(address, key));
  return azure_devops_status_of(true, address);
}

// The repository reference was matched against this same connection's URL, so the two belong
// together and are handed on as a pair.
struct FolderRepo {
  AzureDevOpsConfig config;
  std::string repo;
};
// The connection is loaded before the folder is looked at, so a missing connection is reported
// ahead of a folder without a matching remote. The remotes can only be judged once the
// organisation URL is known.
Result<FolderRepo> folder_repo(const std::string& cwd) {
  AzureDevOpsConfig config = TRY(azure_devops_connected_config());
  std::string repo = TRY(azure_devops_repo_from_remotes(expand_tilde_slash(cwd), config.url));
  return FolderRepo{std::move(config), std::move(repo)};
}

}  // namespace

ORVEX_COMMAND(azure_devops_status, async, params(), [] { return read_status(); });

ORVEX_COMMAND(azure_devops_set_config, blocking, params(arg<std::string>("url"), arg<std::string>("token")),
              [](std::string url, std::string token) { return set_config(url, token); });

ORVEX_COMMAND(azure_devops_repo, blocking, params(arg<std::string>("cwd")), [](std::string cwd) -> Result<std::string> {
  FolderRepo found = TRY(folder_repo(cwd));
  return found.repo;
});

ORVEX_COMMAND(azure_devops_list_work_items, blocking,
              params(arg<std::string>("cwd"), arg<std::string>("kind"), arg<bool>("assignedToMe"),
                     arg<std::string>("state"), arg<std::optional<std::uint32_t>>("limit")),
              [](std::string cwd, std::string kind, bool mine, std::string state,
                 std::optional<std::uint32_t> limit) -> Result<std::vector<TrackerWorkItem>> {
                // The repository comes from the folder's git remotes, so a folder with no remote
                // in the configured organisation fails here, before any work items are requested.
                FolderRepo found = TRY(folder_repo(cwd));
                return azure_devops_fetch_work_items(found.config, found.repo, kind, mine, state, limit);
              });

// Takes no folder and resolves no repository: the stored connection alone decides where the items
// come from.
ORVEX_COMMAND(azure_devops_list_todos, blocking,
              params(arg<std::string>("kind"), arg<std::optional<std::uint32_t>>("limit")),
              [](std::string kind, std::optional<std::uint32_t> limit) -> Result<std::vector<TrackerWorkItem>> {
                AzureDevOpsConfig config = TRY(azure_devops_connected_config());
                return azure_devops_fetch_todos(config, kind, limit);
              });

// Unlike the listing above, this takes the repository reference from the caller and reads no git
// remotes. The reference, kind and number go on unchanged to the fetch.
ORVEX_COMMAND(azure_devops_work_item_details, blocking,
              params(arg<std::string>("repo"), arg<std::string>("kind"), arg<std::int64_t>("number")),
              [](std::string repo, std::string kind, std::int64_t number) -> Result<WorkItemDetails> {
                AzureDevOpsConfig config = TRY(azure_devops_connected_config());
                return azure_devops_fetch_item_details(config, repo, kind, number);
              });

ORVEX_COMMAND(azure_devops_work_item_thread, blocking,
              params(arg<std::string>("repo"), arg<std::string>("kind"), arg<std::int64_t>("number")),
              [](std::string repo, std::string kind, std::int64_t number) -> Result<WorkItemThread> {
                AzureDevOpsConfig config = TRY(azure_devops_connected_config());
                return azure_devops_fetch_item_thread(config, repo, kind, number);
              });

ORVEX_COMMAND(azure_devops_work_item_comment, blocking,
              params(arg<std::string>("repo"), arg<std::string>("kind"), arg<std::int64_t>("number"),
                     arg<std::string>("body")),
              [](std::string repo, std::string kind, std::int64_t number, std::string body) -> Result<std::string> {
                AzureDevOpsConfig config = TRY(azure_devops_connected_config());
                return azure_devops_post_comment(config, repo, kind, number, body);
              });

// The diff takes a split repository and expects a number already checked to be above 0, so both
// steps happen here. The kind is fixed to "pr" because only pull requests have a diff.
ORVEX_COMMAND(azure_devops_mr_diff, blocking, params(arg<std::string>("repo"), arg<std::int64_t>("number")),
              [](std::string repo, std::int64_t number) -> Result<WorkItemDiff> {
                AzureDevOpsConfig config = TRY(azure_devops_connected_config());
                RepoParts parts = TRY(azure_devops_split_repo(repo));
                TRY_STATUS(azure_devops_parse_kind("pr", number));
                return azure_devops_fetch_mr_diff(config, parts, number);
              });

}  // namespace orvex::azure_devops
