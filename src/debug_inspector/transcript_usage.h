// The line reader of the debug inspector: cuts one region of a Claude Code or
// Codex transcript (JSON Lines) into complete lines and turns its token-usage
// records into measurements, counting what it has to skip. It never fails.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "records/agent_tool_records.h"
#include "records/provider_records.h"

namespace orvex::debug_inspector {

inline constexpr std::uint64_t kLineLimit = 50'000;
inline constexpr std::size_t kMaxLineBytes = 131'072;
inline constexpr std::size_t kMeasurementLimit = 1'000;

// One region of the file.
struct TranscriptChunk {
  std::string_view bytes;
  bool has_previous_byte = false;
  unsigned char previous_byte = 0;
  bool at_file_start = false;
};

using CodexKey = std::tuple<std::optional<std::uint64_t>, std::optional<std::uint64_t>, std::optional<std::uint64_t>,
                            std::optional<std::uint64_t>, std::optional<std::string>, records::UsageScope>;

// Shared by the chunks of one read.
struct TranscriptScanState {
  std::vector<records::UsageMeasurement> measurements;
  std::map<std::string, std::size_t> message_index;
  std::map<std::string, std::size_t> result_index;
  std::set<CodexKey> codex_seen;
  std::uint64_t lines = 0;
  std::set<std::string> diagnostics;
  std::uint64_t token_count_seq = 0;
  std::uint64_t result_seq = 0;
  std::uint32_t malformed_lines = 0;
  std::uint32_t partial_lines = 0;
  bool stopped = false;
};

// 1–128 ASCII letters, digits, '-' or '_'.
bool debug_inspector_strict_id(std::string_view text);
// 1–128 of letters, digits, '.', '-', '_' (model names).
std::optional<std::string> debug_inspector_check_id(std::string_view text);
// 1–64 of letters, digits, '+', '-', '.', ':'.
std::optional<std::string> debug_inspector_check_timestamp(std::string_view text);
// A hyphenated 8-4-4-4-12 hexadecimal UUID, given in lower case.
std::optional<std::string> debug_inspector_canonical_uuid(std::string_view text);

void debug_inspector_read_lines(records::Provider provider, std::string_view native_id, const TranscriptChunk& chunk,
                                TranscriptScanState& state);

}  // namespace orvex::debug_inspector
