/*
 * Works out where a provider account keeps its configuration and brings folder texts into a form
 * that can be compared. The account lookup takes its environment as a function, and the shorter
 * overload supplies the process's own. Both parts work without changing anything on disk.
 */
#include "provider_sessions/account_home.h"

#include <cctype>
#include <cstdlib>

#include "json/record.h"

#include "harness/provider_accounts.h"

namespace orvex::provider_sessions {

Result<std::filesystem::path> provider_account_home(records::Provider provider, const std::string& account_id,
                                                    const EnvLookup& env) {
  // The environment variables and the home folder matter only to the default account.
  if (account_id != kDefaultAccount)
    return harness::provider_account_profile_path(std::string(json::enum_name(provider)), account_id);
  const char* variable = provider == records::Provider::codex ? "CODEX_HOME" : "CLAUDE_CONFIG_DIR";
  // A variable set to an empty text counts as unset and falls through to the home folder.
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

std::string normalize_conversation_folder(std::string_view folder) {
  auto separator = [](char c) { return c == '/' || c == '\\'; };
  const bool drive = folder.size() >= 3 && std::isalpha(static_cast<unsigned char>(folder[0])) && folder[1] == ':' &&
                     separator(folder[2]);
  // Both leading separators must be the same character, so "\\srv\Share\" becomes "//srv/share"
  // but "/\srv" is not treated this way.
  const bool unc = folder.size() >= 2 && separator(folder[0]) && separator(folder[1]) && folder[0] == folder[1];
  std::string out(folder);
  if (drive || unc) {
    for (char& c : out) {
      if (c == '\\') c = '/';
      else if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
  }
  while (out.size() > 1 && out.back() == '/' && !(drive && out.size() == 3)) out.pop_back();
  // "C:\" has become "c:/" here and ends as "c:", matching how "C:\Work\" ends as "c:/work"
  // without its slash.
  if (drive && out.size() == 3) out.pop_back();
  return out;
}

}  // namespace orvex::provider_sessions
