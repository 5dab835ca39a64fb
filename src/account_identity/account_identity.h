// Who is signed in to a Codex or Claude Code configuration folder, read from
// the files the tool writes there, for display only.
#pragma once

#include <filesystem>
#include <optional>

#include "json/value.h"
#include "records/agent_tool_records.h"

namespace orvex::account_identity {

// The file as UTF-8 JSON; nothing when it cannot be read, is not UTF-8 or
// is not JSON.
std::optional<json::Value> read_json_file_value(const std::filesystem::path& path);

// From "auth.json" of the folder (else $CODEX_HOME, else ~/.codex): the
// claims of its `id_token`, whose signature is not checked.
std::optional<records::AccountIdentity> read_codex_account_identity(const std::optional<std::filesystem::path>& folder);

// From ".claude.json" of the folder (else of the home folder): its
// "oauthAccount".
std::optional<records::AccountIdentity> read_claude_account_identity(const std::optional<std::filesystem::path>& folder);

}  // namespace orvex::account_identity
