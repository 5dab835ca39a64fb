// The agent-state files of the orvo threads' private Codex home: one
// "{thread}.json" per thread in ".orvex-agent-state", an array of the spawn
// links of the thread's subtree, entered back into Codex's
// thread_spawn_edges table on restore (codex_thread_edge_upsert).
#pragma once

#include <filesystem>
#include <vector>

#include "common/result.h"
#include "records/control_records.h"

namespace orvex::records {

// The links of one file; none when the file does not exist. A file that
// cannot be read or does not read (any element) is the error to report.
Result<std::vector<AgentEdge>> read_agent_state(const std::filesystem::path& file);

Status write_agent_state(const std::filesystem::path& file, const std::vector<AgentEdge>& edges);

}  // namespace orvex::records
