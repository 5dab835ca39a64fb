// The process monitor's stop button: ends one tool process that an agent or
// a terminal started, with everything below it (deepest first), after
// checking that the list the user saw still matches the machine. Every check
// compares "pid:start time" identities, never bare pids.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/result.h"

namespace orvex::process_stop {

// An agent process or terminal session the program runs.
struct ProcessRoot {
  std::string id;
  uint32_t pid = 0;
  std::optional<std::string> identity;
};

struct StopRequest {
  std::string root_id;
  uint32_t root_pid = 0;
  std::string root_identity;
  uint32_t pid = 0;          // the tool process to stop
  std::string identity;      // as the user saw it
};

// Stops the target and its subtree, leaving alone whatever lies below a
// nearer root. `roots` are the agent processes followed by the terminals.
Status process_stop_tool(const std::vector<ProcessRoot>& roots, const StopRequest& request);

// Ends the process only while it is still the one `identity` names.
Status terminate_process_with_identity(uint32_t pid, const std::string& identity);

}  // namespace orvex::process_stop
