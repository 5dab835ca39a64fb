/*
 * Reads and writes a list of agent links as JSON; encoding finishes before the file is touched, so
 * a failed encoding leaves the old file in place.
 */
#include "records/agent_state_file.h"

#include "common/atomic_file.h"

namespace orvex::records {

Result<std::vector<AgentEdge>> read_agent_state(const std::filesystem::path& file) {
  auto text = TRY(read_file_if_exists(file));
  if (!text) return std::vector<AgentEdge>{};
  return json::from_json<std::vector<AgentEdge>>(*text);
}

Status write_agent_state(const std::filesystem::path& file, const std::vector<AgentEdge>& edges) {
  std::string text = TRY(json::to_json(edges));
  return write_file_atomically(file, text);
}

}  // namespace orvex::records
