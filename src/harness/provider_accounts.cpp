#include "harness/provider_accounts.h"

#include <algorithm>
#include <system_error>

#include "account_identity/account_identity.h"
#include "commands/command.h"
#include "harness/agent_launch.h"
#include "platform/app_paths.h"
#include "platform/managed_child.h"
#include "platform/os_error.h"

namespace orvex::harness {
namespace {

std::string folder_message(std::string_view what, const std::string& provider, const std::filesystem::path& path,
                           const std::error_code& ec) {
  return "Could not " + std::string(what) + " the " + provider + " account directory " + path_text(path) + ": " +
         platform::os_error_text(ec.value());
}

}  // namespace

bool valid_provider_account_id(std::string_view id) {
  if (id.empty() || id.size() > 80) return false;
  for (char c : id) {
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
    if (!ok) return false;
  }
  return true;
}

Result<std::filesystem::path> provider_account_profile_path(const std::string& provider, const std::string& account_id) {
  if (provider != "codex" && provider != "claude")
    return make_error("Provider account profiles are not supported for this provider");
  if (account_id == kDefaultAccountId) return make_error("The default provider account cannot be removed");
  if (!valid_provider_account_id(account_id)) return make_error("Invalid provider account id");
  std::filesystem::path data = TRY(platform::app_data_folder());
  return data / "provider-accounts" / provider / account_id;
}

Result<std::optional<std::filesystem::path>> ensure_provider_account_profile(
    const std::string& provider, const std::optional<std::string>& account_id) {
  if (!account_id || *account_id == kDefaultAccountId) return std::optional<std::filesystem::path>{};
  std::filesystem::path folder = TRY(provider_account_profile_path(provider, *account_id));
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  if (ec) return make_error(folder_message("create", provider, folder, ec));
  return std::optional<std::filesystem::path>(folder);
}

ProviderAccountVariables provider_account_variables(const std::string& provider, const std::filesystem::path& folder) {
  const std::string dir = folder.string();
  if (provider == "claude")
    return {{{"CLAUDE_CONFIG_DIR", dir}, {"CLAUDE_SECURESTORAGE_CONFIG_DIR", dir}},
            {"ANTHROPIC_API_KEY", "ANTHROPIC_AUTH_TOKEN", "CLAUDE_CODE_OAUTH_TOKEN"}};
  return {{{"CODEX_HOME", dir}}, {"OPENAI_API_KEY", "CODEX_API_KEY", "CODEX_ACCESS_TOKEN"}};
}

Status provider_account_env(platform::Environment& env, const std::optional<HarnessAccount>& account) {
  if (!account) return ok_status();
  auto folder = TRY(ensure_provider_account_profile(account->provider, account->id));
  if (!folder) return ok_status();
  ProviderAccountVariables variables = provider_account_variables(account->provider, *folder);
  for (auto& [name, value] : variables.set) env.set(name, value);
  for (const std::string& name : variables.remove) env.remove(name);
  return ok_status();
}

void install_provider_account_env() { launch_seams().provider_account_env = provider_account_env; }

std::vector<std::filesystem::path> claude_account_config_dirs() {
  std::vector<std::filesystem::path> out;
  auto data = platform::app_data_folder();
  if (!data.ok()) return out;
  std::error_code ec;
  for (std::filesystem::directory_iterator it(data.value() / "provider-accounts" / "claude", ec), end; !ec && it != end;
       it.increment(ec)) {
    std::filesystem::path file = it->path() / ".claude.json";
    std::error_code e;
    if (std::filesystem::is_regular_file(file, e)) out.push_back(file);
  }
  std::sort(out.begin(), out.end());
  return out;
}

Status provider_account_remove(HarnessHost& host, const std::string& provider, const std::string& account_id) {
  std::filesystem::path folder = TRY(provider_account_profile_path(provider, account_id));
  auto taken = host.take_account_processes(provider, account_id);
  for (const auto& [session_id, record] : taken) host.close_sse_stream(session_id);
  for (const auto& [session_id, record] : taken)
    kill_process_record_tree(*record);
  taken.clear();

  std::error_code ec;
  auto status = std::filesystem::symlink_status(folder, ec);
  if (ec) {
    if (ec == std::errc::no_such_file_or_directory) return ok_status();
    return make_error(folder_message("inspect", provider, folder, ec));
  }
  if (status.type() == std::filesystem::file_type::not_found) return ok_status();
  if (status.type() == std::filesystem::file_type::directory) std::filesystem::remove_all(folder, ec);
  else std::filesystem::remove(folder, ec);
  if (ec) return make_error(folder_message("remove", provider, folder, ec));
  return ok_status();
}

using namespace commands;

ORVEX_COMMAND(provider_account_identity, blocking,
              params(arg<std::string>("provider"), arg<std::optional<std::string>>("accountId")),
              [](std::string provider, std::optional<std::string> account_id)
                  -> Result<std::optional<records::AccountIdentity>> {
                auto folder = TRY(ensure_provider_account_profile(provider, account_id));
                if (provider == "codex") return account_identity::read_codex_account_identity(folder);
                if (provider == "claude") return account_identity::read_claude_account_identity(folder);
                return make_error("Account identity is not supported for this provider");
              });

ORVEX_COMMAND(provider_account_remove, async,
              params(state<HarnessHost>("host"), arg<std::string>("provider"), arg<std::string>("accountId")),
              [](HarnessHost& host, std::string provider, std::string account_id) -> Status {
                return provider_account_remove(host, provider, account_id);
              });

}  // namespace orvex::harness
