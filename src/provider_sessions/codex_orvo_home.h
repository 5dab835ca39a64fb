// The private Codex home of an account's orvo runs, under the application
// data folder's "codex-orvos/{account}". Its threads, history, logs and
// state databases stay its own; every other entry of the account's normal
// Codex home is shared into it (folders as symbolic links, files as hard
// links), "secrets" always.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "common/result.h"

namespace orvex::provider_sessions {

inline constexpr const char* kInvalidCodexAccountId = "Invalid Codex account id";

struct CodexOrvoHomes {
  std::filesystem::path normal;
  std::filesystem::path orvo;
};

// Nothing means "default". Creates only a missing profile folder of a
// non-default account.
Result<CodexOrvoHomes> codex_orvo_homes(const std::optional<std::string>& account_id);

// Creates, checks and links; running it again changes nothing but renews
// the hard links.
Status prepare_codex_orvo_home(const std::filesystem::path& normal, const std::filesystem::path& orvo);
Status share_into_orvo_home(const std::filesystem::path& source, const std::filesystem::path& destination);

// Whether an entry of the normal home is shared (names in their UTF-8 form).
bool is_shared_codex_entry(std::string_view name);

}  // namespace orvex::provider_sessions
