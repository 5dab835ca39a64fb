// Carrying one native conversation to another account of the same tool: a
// Codex thread with the threads it spawned and inherits from and its closed
// spawn edges, or a Claude conversation with its folders. Copies only; every
// file appears whole under its final name.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include "common/result.h"

namespace orvex::provider_sessions {

// Null, missing or "default": the tool's own folder ($CODEX_HOME or
// $CLAUDE_CONFIG_DIR, else ~/.codex or ~/.claude); any other id: its profile
// folder, created when missing.
Result<std::filesystem::path> provider_transfer_home(const std::string& provider,
                                                     const std::optional<std::string>& account_id);

// Nothing when both accounts name one folder (through links too).
Status transfer_provider_session(const std::string& provider, const std::optional<std::string>& from_account,
                                 const std::optional<std::string>& to_account, const std::string& session_id);

Status transfer_codex_thread(const std::filesystem::path& source_home, const std::filesystem::path& target_home,
                             std::string_view thread_id);
Status transfer_claude_conversation(const std::filesystem::path& source_home, const std::filesystem::path& target_home,
                                    std::string_view session_id);

// Copies a folder's files and folders (links skipped), each file atomically;
// a missing source copies nothing.
Status copy_directory_tree(const std::filesystem::path& source, const std::filesystem::path& destination);

std::string carry_codex_conversation_error(const std::error_code& error);
std::string carry_claude_conversation_error(const std::error_code& error);

}  // namespace orvex::provider_sessions
