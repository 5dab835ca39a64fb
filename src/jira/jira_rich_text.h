// Jira's rich text (the Atlassian Document Format, a JSON tree of nodes) as
// the plain text the Inbox shows: headings with "#", lists with "- " and
// numbers, quotes with "> ", tables with "|", code between backticks and
// links in square brackets. Pure; what it does not know it renders from the
// node's children or leaves out.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "json/value.h"

namespace orvex::jira {

// A JSON string trimmed; an object's "content" blocks joined by blank lines
// and trimmed; anything else (null included) the empty text.
std::string jira_document_to_text(const json::Value* value);

// Blocks under an indent (the blanks that continuation lines of a list item
// carry), joined with blank lines; empty results dropped.
std::string jira_blocks_to_text(const json::Value& blocks, std::string_view indent);
std::string jira_block_to_text(const json::Value& node, std::string_view indent);
std::string jira_list_to_text(const json::Value& list, std::string_view indent, bool ordered, std::int64_t start);
std::string jira_inline_to_text(const json::Value& nodes);

}  // namespace orvex::jira
