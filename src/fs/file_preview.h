// A few lines of a text file for short previews, read no further than the
// lines answered.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"

namespace orvex::fs {

inline constexpr std::size_t kPreviewMaxLines = 12;
inline constexpr std::size_t kPreviewLineBytes = 200;

// A line of more than 200 bytes: its first 199 bytes (fewer when that would
// split a character) and "…".
std::string cut_preview_line(std::string_view line);

// Up to `max_lines` (at most 12, 0 counting as 1) lines of the file from
// line `start_line` (counted from 1; 0 or nothing is 1), without their line
// ends. Failures: "{path}: {error}", "Not a file", the system's text when the
// file cannot be opened, "stream did not contain valid UTF-8" and "Binary
// file" for a line inside the range; nothing outside it is looked at.
Result<std::vector<std::string>> read_file_preview(const std::string& path, std::uint64_t max_lines,
                                                   std::optional<std::uint64_t> start_line);

}  // namespace orvex::fs
