// What every move of a Codex thread between homes shares: the thread id rule,
// finding a thread's rollout file, where a rollout lands in another home, the
// atomic file copy, the history base of a rollout, the state database and
// its spawn edges, and the agent-state file of a home.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "common/result.h"
#include "common/sqlite.h"
#include "records/control_records.h"

namespace orvex::provider_sessions {

using records::AgentEdge;

inline constexpr const char* kInvalidCodexThreadId = "Invalid Codex thread id";

// 1 to 128 bytes of ASCII letters, digits, "-" and "_".
bool is_valid_thread_id(std::string_view id);

// The text of a file-system error as the system words it.
std::string fs_error_text(const std::error_code& error);
// Whether the entry itself (not what it points at) is a symbolic link.
bool is_link_entry(const std::filesystem::path& path);
// The path's last name as text, invalid UTF-8 replaced.
std::string file_name_text(const std::filesystem::path& path);
// Whether `path` equals or lies inside `root`, by whole components.
bool path_within(const std::filesystem::path& path, const std::filesystem::path& root);

// A depth-first search, links neither followed nor matched, for the first
// file whose name belongs to the thread; a folder that cannot be listed
// (a missing one too) is an error.
Result<std::optional<std::filesystem::path>> find_codex_rollout_file(const std::filesystem::path& folder,
                                                                     std::string_view thread_id);
// The name ends with "-{id}.jsonl" or "-{id}.jsonl.zst".
bool rollout_file_matches_thread(const std::filesystem::path& path, std::string_view thread_id);
// The same name in the target's "sessions/YYYY/MM/DD", that folder created.
Result<std::filesystem::path> codex_rollout_destination(const std::filesystem::path& target_home,
                                                        const std::filesystem::path& source);
// X.jsonl for X.jsonl.zst and the other way round.
std::filesystem::path rollout_twin(const std::filesystem::path& file);

// Copies through "{destination}.{uuid}.tmp" beside the destination, flushed
// and renamed over it; a failure leaves no temporary file.
std::optional<std::error_code> copy_file_atomically(const std::filesystem::path& source,
                                                    const std::filesystem::path& destination);

// The thread named at /payload/history_base/thread_id of the first line;
// ".zst" rollouts are decompressed only as far as that line.
Result<std::optional<std::string>> read_codex_history_base(const std::filesystem::path& rollout);

// The "state_{n}.sqlite" file with the greatest n; nothing when the folder
// is missing or holds none.
Result<std::optional<std::filesystem::path>> find_codex_state_database(const std::filesystem::path& folder);
Result<sqlite::Connection> codex_state_db_open_readonly(const std::filesystem::path& database);
// The threads below `thread_id` in thread_spawn_edges (not the thread); an
// empty list without a database or table.
Result<std::vector<std::string>> codex_spawned_threads(const std::filesystem::path& state_folder,
                                                       std::string_view thread_id);
// The edges into that subtree whose status is not "open".
Result<std::vector<AgentEdge>> codex_closed_subtree_edges(const std::filesystem::path& state_folder,
                                                          std::string_view thread_id);
// One transaction: a new child gets its row, a child of the same parent the
// new status, a child of another parent keeps its row; any bad id or failure
// writes nothing.
Status codex_thread_edge_upsert(const std::filesystem::path& database, const std::vector<AgentEdge>& edges);

// "{home}/.orvex-agent-state/{thread}.json".
std::filesystem::path agent_state_file_path(const std::filesystem::path& home, std::string_view thread_id);

}  // namespace orvex::provider_sessions
