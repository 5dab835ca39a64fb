// Copying one Claude chat (its ".jsonl" and its companion folder) into
// another account's folder so that Claude Code there can resume it. A
// different version already in the target is never overwritten; the chat
// file is written last and appears whole.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "common/result.h"

namespace orvex::provider_sessions {

// The first folder of `projects`, in listing order, holding the file
// `chat_name` (links followed); entries that cannot be read are skipped.
Result<std::optional<std::filesystem::path>> find_project_holding(const std::filesystem::path& projects,
                                                                  const std::string& chat_name);

// Every character other than an ASCII letter or digit becomes one "-".
std::string claude_project_folder_name(std::string_view working_folder);

Status claude_copy_session(const std::filesystem::path& source_home, const std::filesystem::path& target_home,
                           std::string_view session_id, std::string_view working_folder);

// A folder copied whole (links skipped).
Status copy_folder_tree(const std::filesystem::path& source, const std::filesystem::path& destination);
// Only the files the destination lacks are added, each through
// "{name}.tmp-{token}".
Status merge_folder_tree(const std::filesystem::path& source, const std::filesystem::path& destination,
                         std::string_view token);

}  // namespace orvex::provider_sessions
