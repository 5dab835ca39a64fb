// The resources list: every process inside the running agents' process
// trees, read from the system's process table (/bin/ps), and the check that
// a stop request for one of them still names the same process.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "common/result.h"
#include "records/resource_rows.h"

namespace orvex::resources {

// An agent process the harness host started, with the identity recorded then.
struct OwnerRecord {
  std::string session_id;
  std::string cwd;
  std::optional<std::string> identity;
  std::uint32_t pid = 0;
};

// The records whose process still carries the recorded identity.
std::vector<OwnerRecord> live_owner_records(const std::vector<OwnerRecord>& records);

// "pid ppid %cpu rss(KiB) command…"; nothing for a line of another form.
std::optional<records::ProcessTableEntry> parse_ps_line(std::string_view line);

// Runs /bin/ps (LC_ALL=C, at most `timeout_ms`); pid → row. The launch error,
// or "Could not read process usage" for a failure exit or a hang.
Result<std::vector<records::ProcessTableEntry>> read_process_usage_table(const std::string& program = "/bin/ps",
                                                                        int timeout_ms = 10'000);

// The rows of the owned trees; [] without running the tool when no owner
// is alive.
Result<std::vector<records::ResourceProcess>> resource_processes(const std::vector<OwnerRecord>& records,
                                                                 const std::string& program = "/bin/ps");

// The stop check: always an error text, and nothing is stopped.
std::string resources_verify_stop_target(std::uint32_t pid, const std::string& identity,
                                         const std::vector<OwnerRecord>& records,
                                         const std::string& program = "/bin/ps");

}  // namespace orvex::resources
