// One-shot runs of agent tools: the command builder shared with the agent
// launch, a runner with a time-out and process-tree kill, and a variant that
// answers the standard output as text.
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/result.h"
#include "platform/environment.h"
#include "platform/managed_child.h"

namespace orvex::harness {

struct CliCommand {
  std::string program;
  std::vector<std::string> args;
};

struct CliOutput {
  int exit_code = 0;   // 128 + n for a child ended by signal n
  int signal = 0;      // that n, else 0
  std::string stdout_bytes;
  std::string stderr_bytes;
};

// A ".ps1" script runs through pwsh ("PowerShell shim {path} cannot be
// launched: no powershell host found" without it); anything else directly.
Result<CliCommand> build_cli_command(const std::string& program, const std::vector<std::string>& args);

// The child command of a one-shot run: input from the null device, output
// and error into pipes, the given environment.
platform::ChildCommand one_shot_command(const CliCommand& built, const platform::Environment& env);

// How waiting for a started child ended.
struct ChildRun {
  enum class Outcome { Finished, TimedOut, WaitFailed } outcome = Outcome::Finished;
  CliOutput output;
};

// Closes the child's input, reads its stdout and stderr to their ends on a
// waiter thread and waits for its exit, at most `timeout`. On a time-out the
// child's process tree is killed and the waiter's late result is dropped.
ChildRun wait_child_output(std::unique_ptr<platform::ChildProcess> child, std::chrono::milliseconds timeout);

// Runs the tool once: input at end at once, the agent tool environment
// (after the extra variables), the folder when it exists. Errors: "Failed to
// run {program}: {error}", "{program} timed out".
Result<CliOutput> run_cli_command(const std::string& program, const std::vector<std::string>& args,
                                  const std::optional<std::string>& cwd, std::chrono::milliseconds timeout,
                                  const std::vector<std::pair<std::string, std::string>>& extra_vars = {});

inline constexpr auto kExecTimeout = std::chrono::seconds(15);

// 15 s run; the stdout text, or for a non-zero exit with blank stdout an
// error holding the trimmed stderr.
Result<std::string> exec_harness_command(const std::string& program, const std::vector<std::string>& args,
                                         const std::optional<std::string>& cwd);

}  // namespace orvex::harness
