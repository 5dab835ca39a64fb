#include "provider_sessions/account_home.h"

#include <cstdlib>

#include "json/record.h"

#if __has_include("harness/provider_accounts.h")
#include "harness/provider_accounts.h"
#define ORVEX_HAVE_PROVIDER_ACCOUNTS 1
#endif

namespace orvex::provider_sessions {

namespace {

// The profile folder of a non-default account, as the provider accounts own it.
Result<std::filesystem::path> account_profile_folder(records::Provider provider, const std::string& account_id) {
#ifdef ORVEX_HAVE_PROVIDER_ACCOUNTS
  return harness::provider_account_profile_path(std::string(json::enum_name(provider)), account_id);
#else
  (void)provider;
  (void)account_id;
  return make_error("Provider account profiles are not available in this build");
#endif
}

}  // namespace

Result<std::filesystem::path> provider_account_home(records::Provider provider, const std::string& account_id,
                                                    const EnvLookup& env) {
  if (account_id != kDefaultAccount) return account_profile_folder(provider, account_id);
  const char* variable = provider == records::Provider::codex ? "CODEX_HOME" : "CLAUDE_CONFIG_DIR";
  if (const char* value = env(variable); value && *value) {
    if (value[0] != '/') return make_error(std::string(variable) + " must be an absolute path");
    return std::filesystem::path(value);
  }
  std::optional<std::string> home = resolve_home_dir(env);
  if (!home || home->empty()) return make_error(kNoProviderHome);
  return std::filesystem::path(*home) / (provider == records::Provider::codex ? ".codex" : ".claude");
}

Result<std::filesystem::path> provider_account_home(records::Provider provider, const std::string& account_id) {
  return provider_account_home(provider, account_id, [](const char* name) { return std::getenv(name); });
}

}  // namespace orvex::provider_sessions
