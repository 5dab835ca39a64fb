// The configuration folder of one provider account: the tool's own folder
// for "default", else the account's profile folder. Computed only; nothing
// is created or checked.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "common/home.h"
#include "common/result.h"
#include "records/provider_records.h"

namespace orvex::provider_sessions {

inline constexpr const char* kDefaultAccount = "default";
inline constexpr const char* kNoProviderHome = "Cannot locate provider home";

// "default": `CODEX_HOME` / `CLAUDE_CONFIG_DIR` when set and not empty (it
// must be absolute: "{VAR} must be an absolute path"), else the home folder
// joined with ".codex" / ".claude" ("Cannot locate provider home" without
// one). Any other id: the profile folder, or "Invalid provider account id".
Result<std::filesystem::path> provider_account_home(records::Provider provider, const std::string& account_id);
Result<std::filesystem::path> provider_account_home(records::Provider provider, const std::string& account_id,
                                                    const EnvLookup& env);

// A folder's comparable form: a Windows path (drive and separator, or a
// leading double separator) gets forward slashes, no trailing ones (a bare
// drive keeps its colon) and lower case; any other text only loses its
// trailing slashes (nothing but slashes gives "/").
std::string normalize_conversation_folder(std::string_view folder);

}  // namespace orvex::provider_sessions
