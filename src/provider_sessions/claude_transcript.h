// Reading one Claude Code project transcript (JSON Lines) into its summary.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "json/value.h"
#include "provider_sessions/transcript_summary.h"

namespace orvex::provider_sessions {

// The last bytes of a long transcript that are read again for title records.
inline constexpr std::size_t kClaudeTitleTailBytes = 65536;

// One kind of title (custom, ai or summary): the latest value of records
// without a session id, and per session id the latest value naming it.
struct TitleCandidate {
  std::uint64_t position = 0;
  std::optional<std::string> text;
};
struct TitleSlot {
  TitleCandidate general;
  std::map<std::string, TitleCandidate, std::less<>> by_session;
  // The later of the session's entry and the general value.
  std::optional<std::string> text_for(std::string_view session_id) const;
};
struct ClaudeTitleSlots {
  TitleSlot custom;
  TitleSlot ai;
  TitleSlot summary;
};

// The transcript's summary; `folder_name` is the name of the project folder
// that holds it (the working folder when no record names one). Nothing for a
// file that cannot be read or shows no usable record.
std::optional<TranscriptSummary> summarize_claude_transcript(const std::filesystem::path& file,
                                                            std::string_view folder_name);
// The same, reading through the caller's buffer.
std::optional<TranscriptSummary> summarize_claude_transcript(const std::filesystem::path& file,
                                                            std::string_view folder_name, LineBuffer& buffer);

// The raw text after the first `"timestamp":"` up to the next quote.
std::optional<std::string_view> find_raw_timestamp(std::string_view line);

// A "summary", "ai-title" or "custom-title" record into the slots; whether it
// gave any title text.
bool apply_claude_title_record(const json::Value& record, std::uint64_t position, ClaudeTitleSlots& slots);

// The record's non-blank string under `key` into the slot; whether it gave one.
bool record_title_candidate(const json::Value& record, std::string_view key, TitleSlot& slot,
                            const std::optional<std::string>& session_id, std::uint64_t position);

// The working folder a project folder's name encodes: "C--Users-ann-x" gives
// "C:\Users\ann\x"; other names turn every '-' into '/'.
std::string claude_folder_name_cwd(std::string_view folder_name);

}  // namespace orvex::provider_sessions
