// The rows of the resource monitor: every process that belongs to an agent
// process the program started, with an identity that proves, when the user
// stops it, that the id still names the same process.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "records/process_stats_records.h"

namespace orvex::records {

struct ProcessTableEntry {
  std::uint32_t pid = 0;
  std::uint32_t parent_pid = 0;
  std::string command;
  double cpu_percent = 0;
  std::uint64_t memory_bytes = 0;
};

struct OwnedAgentProcess {
  std::string session_id;
  std::string cwd;
  std::uint32_t pid = 0;
  bool identity_known = false;
};

// A process's creation time in 100-nanosecond intervals since 1601-01-01,
// from /proc (its start after boot plus the boot time); none when the
// process is gone or the time cannot be read.
std::optional<std::uint64_t> process_creation_time(std::uint32_t pid);

// The agent whose tree holds `pid` by the table's parent chains: the walk
// from `pid` stops at 0 or 1, at a loop and at a pid the table lacks, and
// answers the first agent with a known identity it meets. None outside
// every tree.
std::optional<OwnedAgentProcess> process_is_in_owned_tree(const std::vector<ProcessTableEntry>& table,
                                                          const std::vector<OwnedAgentProcess>& agents,
                                                          std::uint32_t pid);

// One row per entry whose parent chain reaches an owned agent process with a
// known identity (the chain stops at 0 or 1, at a loop and at a pid the table
// lacks), identified "{pid}:{creation time}"; entries whose creation time is
// none or 0 give no row. Sorted by CPU use, then memory, both descending
// (floats by their total order), stable.
std::vector<ResourceProcess> resource_rows(
    const std::vector<ProcessTableEntry>& table, const std::vector<OwnedAgentProcess>& agents,
    const std::function<std::optional<std::uint64_t>(std::uint32_t)>& creation_time = process_creation_time);

}  // namespace orvex::records
