// The Codex login of an orvo's private Codex home when Codex keeps it in the
// system keyring: its entries are copied from the account's normal home
// before a run (the forward sync) and a login the run refreshed flows back
// (the return sync). Values are secrets: copied between entries only, never
// logged, shown or put into an error text.
#pragma once

#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "common/result.h"

namespace orvex::provider_sessions {

// The first 16 hex digits of the SHA-256 of the folder's canonical path.
Result<std::string> codex_credential_store_key(const std::filesystem::path& folder);

Result<std::optional<std::string>> codex_credential_read(const std::string& service, const std::string& user);
Status codex_credential_write(const std::string& service, const std::string& user, const std::string& secret);

// True when `candidate` is a login of the same `tokens.account_id` as
// `current` with a later `last_refresh`.
bool codex_auth_account_id(const std::optional<std::string>& candidate, const std::optional<std::string>& current);

struct CodexCredentialLink {
  std::string normal_user;
  std::string orvo_user;
  std::optional<std::string> value;
  std::string service;
};

// An orvo Codex run's home and the entries linked to the normal home's.
struct CodexOrvoHome {
  std::filesystem::path home;
  std::mutex lock;
  std::vector<CodexCredentialLink> links;
};

// Prepares the homes, then copies the keyring entries when the normal home
// keeps its login there ("auto"/"keyring" in config.toml, or a non-empty
// "secrets" folder).
Result<std::shared_ptr<CodexOrvoHome>> codex_orvo_home_sync_auth(const std::optional<std::string>& account_id);

// The return sync; reports nothing.
void codex_orvo_sync_credentials(CodexOrvoHome& home);

// Fills the launch seam of private-storage Codex runs; called at start-up.
void install_codex_orvo_home();

}  // namespace orvex::provider_sessions
