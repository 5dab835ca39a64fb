// Jira's rich text (the Atlassian Document Format, a JSON tree of nodes) as
// the plain text the Inbox shows: headings with "#", lists with "- " and
// numbers, quotes with "> ", tables with "|", code between backticks and
// links in square brackets. Pure; what it does not know it renders from the
// node's children or leaves out.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "json/value.h"

namespace orvex::jira {

// At most this many bytes of text come from one document; a longer one is
// cut there (at a character's boundary) and ends with the cut mark.
inline constexpr std::size_t kJiraTextLimit = 1024 * 1024;
inline constexpr std::string_view kJiraTextCutMark = "\u2026";

// A JSON string trimmed; an object's "content" blocks joined by blank lines
// and trimmed; anything else (null included) the empty text.
std::string jira_document_to_text(const json::Value* value);

}  // namespace orvex::jira
