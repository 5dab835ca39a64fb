// The legacy orvo agents' index (index.json of the orvos folder) and the
// carry-over of a legacy agent folder to an orvo.
#pragma once

#include <filesystem>
#include <string_view>

#include "common/result.h"
#include "records/control_records.h"

namespace orvex::records {

// The index read from `index_path`; a missing or unreadable file, or text
// that does not read as an index, is an empty index.
AgentIndex read_agent_index_or_empty(const std::filesystem::path& index_path);

// Writes the index indented to "index.json.tmp" beside `index_path`, then
// renames it over `index_path`.
Status write_agent_index(const std::filesystem::path& index_path, const AgentIndex& index);

// True for an id of one or more ASCII letters, digits and "-".
bool valid_agent_id(std::string_view id);

// Under a process-wide lock: takes the first entry of `orvos_dir`/index.json
// with a valid id whose projects hold `legacy_project` byte for byte, moves
// its folder to `orvos_dir`/`orvo_id` when that does not exist yet (and the
// entry's folder does), and writes the index back without the entry; the
// entry is removed also when nothing moved. A blank project, or no fitting
// entry, changes nothing. A failed move names the orvo's folder and leaves
// the index as it was.
Status carry_over_legacy_agent(const std::filesystem::path& orvos_dir, std::string_view orvo_id,
                               std::string_view legacy_project);

}  // namespace orvex::records
