/*
 * Brings titles, line breaks and tags into one normal form and converts tag lists to and from JSON
 * text. The functions share no state. The JSON pair falls back to an empty list instead of
 * reporting an error.
 */
#include "notes/note_text.h"

#include <algorithm>

#include "common/text.h"
#include "common/unicode.h"
#include "json/codec.h"

namespace orvex::notes {

std::string normalize_title(std::string_view title, std::string_view fallback) {
  std::string cut = first_chars(trim_unicode_space(title), kTitleMaxChars);
  // The cut can end just after a space inside the title, hence the second trim.
  std::string_view kept = trim_unicode_space(cut);
  return kept.empty() ? std::string(fallback) : std::string(kept);
}

std::string normalize_line_breaks(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\r') {
      out += text[i];
      continue;
    }
    out += '\n';
    // The LF of a pair is skipped because its CR already wrote one: "a\r\nb\rc" becomes "a\nb\nc".
    if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
  }
  return out;
}

std::vector<std::string> normalize_tags(const std::vector<std::string>& tags) {
  std::vector<std::string> kept;
  for (const std::string& tag : tags) {
    // The limit counts kept tags, so empty and repeated ones use up no place.
    if (kept.size() >= kMaxTags) break;
    std::string_view rest = trim_unicode_space(tag);
    while (!rest.empty() && rest.front() == '#') rest.remove_prefix(1);
    std::string joined = collapse_whitespace(rest);
    std::replace(joined.begin(), joined.end(), ' ', '-');
    // The cut can fall right after a joining dash, so trailing dashes are removed afterwards.
    // "##Big Idea" ends as "big-idea".
    std::string normalized = first_chars(unicode_lower(joined), kTagMaxChars);
    while (!normalized.empty() && normalized.back() == '-') normalized.pop_back();
    // Repeats are compared in normal form, so "#Work" and "work" count as one.
    if (normalized.empty() || std::find(kept.begin(), kept.end(), normalized) != kept.end()) continue;
    kept.push_back(std::move(normalized));
  }
  return kept;
}

std::string tags_to_json(const std::vector<std::string>& tags) {
  auto text = json::to_json(tags);
  return text.ok() ? std::move(text).value() : std::string("[]");
}

std::vector<std::string> tags_from_json(std::string_view text) {
  auto tags = json::from_json<std::vector<std::string>>(text);
  return tags.ok() ? std::move(tags).value() : std::vector<std::string>{};
}

}  // namespace orvex::notes
