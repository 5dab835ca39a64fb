// Isolated sign-ins of Claude Code and Codex: one configuration folder per
// account under "provider-accounts/<provider>/<id>" in the application-data
// folder, the launch environment that points a tool at it, and removal.
// The account "default" is the tool's own folder and has none.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/result.h"
#include "harness/harness_host.h"
#include "platform/environment.h"

namespace orvex::harness {

inline constexpr const char* kDefaultAccountId = "default";

// 1 to 80 bytes of ASCII letters, digits, "-" and "_".
bool valid_provider_account_id(std::string_view id);

// The account's folder; creates nothing.
Result<std::filesystem::path> provider_account_profile_path(const std::string& provider, const std::string& account_id);

// None for no id and for "default"; else the folder, created when missing.
Result<std::optional<std::filesystem::path>> ensure_provider_account_profile(
    const std::string& provider, const std::optional<std::string>& account_id);

// What a launch under an account's own folder changes: the folder variables
// set in order, then the credential variables that would override the
// folder's sign-in removed in order.
struct ProviderAccountVariables {
  std::vector<std::pair<std::string, std::string>> set;
  std::vector<std::string> remove;
};
ProviderAccountVariables provider_account_variables(const std::string& provider, const std::filesystem::path& folder);

// Sets the folder variables and removes the credential variables that would
// override the folder's sign-in; the default account changes nothing.
Status provider_account_env(platform::Environment& env, const std::optional<HarnessAccount>& account);

// Fills the launch's account seam; called at start-up.
void install_provider_account_env();

// The ".claude.json" files of the Claude account folders, sorted.
std::vector<std::filesystem::path> claude_account_config_dirs();

// Stops the account's agents and launches, then deletes its folder (a link
// there is removed, its target kept).
Status provider_account_remove(HarnessHost& host, const std::string& provider, const std::string& account_id);

}  // namespace orvex::harness
