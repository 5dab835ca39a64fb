// The text rules the note and task stores share: titles, line breaks and tags.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace orvex::notes {

inline constexpr std::size_t kTitleMaxChars = 200;
inline constexpr std::size_t kMaxTags = 20;
inline constexpr std::size_t kTagMaxChars = 48;
inline constexpr std::size_t kBodyMaxBytes = 1000000;

// Trimmed, cut to its first 200 characters and trimmed again; `fallback` when
// nothing is left.
std::string normalize_title(std::string_view title, std::string_view fallback);

// Every CR LF pair, then every lone CR, becomes LF.
std::string normalize_line_breaks(std::string_view text);

// Each tag in order: trimmed, leading '#' removed, its words joined by '-',
// lower-cased, cut to 48 characters, trailing '-' removed; empty tags and
// repeats are skipped, and at most 20 are kept.
std::vector<std::string> normalize_tags(const std::vector<std::string>& tags);

// The tags as a compact JSON array, and back (text that is not an array of
// strings gives no tags).
std::string tags_to_json(const std::vector<std::string>& tags);
std::vector<std::string> tags_from_json(std::string_view text);

}  // namespace orvex::notes
