// Large tool details of conversation blocks: left out of loads, put back on
// saves, and fetched one at a time straight out of the stored transcript.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "common/result.h"
#include "common/sqlite.h"
#include "json/value.h"

namespace orvex::tool_detail {

inline constexpr size_t kToolDetailInlineMax = 512;

// In every block's "tool" object and in every step at "/agentRun/steps", a
// string "detail" over 512 bytes is removed and "detailOmitted" set to true.
void omit_large_tool_details(json::Value& blocks);

// Puts back the details a sender left out, from the stored block (and step)
// with the same "id". Returns whether anything changed.
bool restore_omitted_tool_details(const json::Value& stored_blocks, json::Value& blocks);

// The detail of one block (or of one step of its sub-agent run) of a stored
// session, or nothing.
Result<std::optional<std::string>> tool_detail_read_block(sqlite::Connection& conn, const std::string& session_id,
                                                          const std::string& block_id,
                                                          const std::optional<std::string>& step_id);

}  // namespace orvex::tool_detail
