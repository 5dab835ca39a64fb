// Updates of the agent tools that update themselves (Claude Code, Codex,
// OpenCode, Pi) and the one-window claim of the automatic update check.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"

namespace orvex::harness_updates {

inline constexpr auto kUpdateTimeoutSeconds = 300;

// The tool's own update arguments; nothing for a harness without an updater.
std::optional<std::vector<std::string>> updater_arguments(const std::string& provider);

// The first non-empty trimmed line of stderr, else of stdout, else
// "Update failed".
std::string update_failure_message(std::string_view stdout_bytes, std::string_view stderr_bytes);

// Checks that `command` is the harness's resolved CLI, then runs its updater
// once (300 s). Errors: "No updater for harness: {id}", "harness_update: not
// a resolved harness CLI", the runner's messages, the failure message.
Status harness_update(const std::string& command, const std::string& provider,
                      const std::optional<std::string>& binary_path);

// The npm package that publishes a harness; nothing for the others.
std::optional<std::string> update_feed_package(const std::string& provider);

// The latest published version of the package: GET {origin}/{package}/latest
// (10 s, at most 5 redirects), its "version" trimmed. The command asks the
// registry the usage endpoints name ("npmRegistry", the public one by default).
Result<std::string> npm_latest_version(const std::string& package, const std::string& origin);

// True for the first call of the run only.
bool harness_update_check_claim();

}  // namespace orvex::harness_updates
