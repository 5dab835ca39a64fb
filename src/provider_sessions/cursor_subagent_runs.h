// Subagent runs of a Cursor chat: each subagent a tool call started keeps a
// store of its own whose metadata names the parent chat and tool call; a run
// is rebuilt from that store's newest records.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "common/result.h"
#include "records/control_records.h"

namespace orvex::provider_sessions {

using KnownRevisions = std::map<std::string, std::string>;

// Visits ".cursor/acp-sessions/*" and then ".cursor/chats/*/*" below
// `cursor_folder` and returns the run of every subagent store whose parent is
// `session_id` and whose tool call matches one of `tool_call_ids` (the first
// in their order), one per agent id, leaving out the agents whose known
// revision is still current. Anything unreadable is passed over.
std::vector<records::CursorSubagentRun> cursor_read_subagent_runs(const std::string& cursor_folder,
                                                                  const std::string& session_id,
                                                                  const std::vector<std::string>& tool_call_ids,
                                                                  const KnownRevisions& known_revisions);

// The command's body: checks the ids; no ids read nothing; then scans the
// home folder's ".cursor" folder.
Result<std::vector<records::CursorSubagentRun>> cursor_subagent_runs(const std::string& session_id,
                                                                     const std::vector<std::string>& tool_call_ids,
                                                                     const std::optional<KnownRevisions>& known);

}  // namespace orvex::provider_sessions
