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

Status restore_agent_edges(sqlite::Connection& db, const std::vector<AgentEdge>& edges) {
  return sqlite::in_transaction(db, [&]() -> Status {
    auto insert = TRY(db.prepare(
        "INSERT OR REPLACE INTO thread_spawn_edges (parent_thread_id, child_thread_id, status) VALUES (?, ?, ?)"));
    for (const AgentEdge& edge : edges) {
      TRY_STATUS(insert.bind_all(edge.parent, edge.child, edge.status));
      TRY_STATUS(insert.run());
      TRY_STATUS(insert.reset());
    }
    return ok_status();
  });
}

}  // namespace orvex::records
