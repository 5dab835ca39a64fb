// Reading one Codex rollout file (JSON Lines) into its summary.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "json/value.h"
#include "provider_sessions/transcript_summary.h"

namespace orvex::provider_sessions {

// The rollout's id, folder, first typed user text as title, message count and
// latest record time, from its first 200,000 lines; nothing for a file that
// cannot be read or shows no rollout record.
std::optional<TranscriptSummary> summarize_codex_rollout(const std::filesystem::path& file);
// The same, reading through the caller's buffer.
std::optional<TranscriptSummary> summarize_codex_rollout(const std::filesystem::path& file, LineBuffer& buffer);

// The first non-blank "input_text" part of a message payload, trimmed.
std::optional<std::string> codex_first_input_text(const json::Value& payload);

}  // namespace orvex::provider_sessions
