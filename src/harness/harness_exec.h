// harness_exec: one quick run of an agent tool with an argument list from a
// fixed allow-list, only for the executable its provider resolves to.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "common/result.h"

namespace orvex::harness {

struct HarnessExecArgs {
  std::string command;
  std::vector<std::string> args;
  std::optional<std::string> cwd;
  std::optional<std::string> binary_provider;
  std::optional<std::string> binary_path;
};

inline constexpr auto kReportTimeout = std::chrono::seconds(35);

bool harness_exec_args_allowed(const std::optional<std::string>& provider, const std::vector<std::string>& args);

// The checks that run before anything touches the disk; true for report
// mode ("--print" for the Antigravity CLI).
Result<bool> harness_exec_precheck(const HarnessExecArgs& args);

// The blocking part: the resolved-CLI check, then the run.
Result<std::string> harness_exec_run(const HarnessExecArgs& args, bool report_mode);

// Both in one call.
Result<std::string> harness_exec(const HarnessExecArgs& args);

}  // namespace orvex::harness
