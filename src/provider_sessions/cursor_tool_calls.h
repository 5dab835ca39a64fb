// Tool calls of one Cursor chat as its own store records them: with which
// tool name and arguments Cursor's agent made each call.
#pragma once

#include <string>
#include <vector>

#include "common/result.h"
#include "records/control_records.h"

namespace orvex::provider_sessions {

// The newest record of each requested id (matched by
// texts_match_or_share_piece, reported under the requested id), newest
// blobs first. Blobs over 256 KiB, non-JSON rows and items without a string
// `toolName` or without `args` are passed over.
Result<std::vector<records::CursorToolCall>> cursor_read_tool_calls(const std::string& store_path,
                                                                    const std::vector<std::string>& tool_call_ids);

// The command's body: checks the ids, finds the chat's store, scans it.
Result<std::vector<records::CursorToolCall>> cursor_tool_calls(const std::string& session_id,
                                                               const std::vector<std::string>& tool_call_ids);

}  // namespace orvex::provider_sessions
