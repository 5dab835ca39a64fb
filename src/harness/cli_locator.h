// Finding the thirteen agent tools without configuration, and the resolve
// commands that answer a tool's path or how to install it.
#pragma once

#include <optional>
#include <string>

#include "common/result.h"

namespace orvex::harness {

// The launchable file a fixed candidate path stands for.
std::optional<std::string> resolve_executable_file(const std::string& path);

std::optional<std::string> locate_claude_cli();
std::optional<std::string> locate_codex_cli();
std::optional<std::string> locate_cursor_agent_cli();
std::optional<std::string> locate_grok_cli();
std::optional<std::string> locate_opencode_cli();
std::optional<std::string> locate_pi_cli();
std::optional<std::string> locate_omp_cli();
std::optional<std::string> locate_fx_cli();
std::optional<std::string> locate_cline_cli();
std::optional<std::string> locate_hermes_cli();
std::optional<std::string> locate_devin_cli();
std::optional<std::string> locate_command_code_cli();
std::optional<std::string> locate_antigravity_cli();

// The locator of a provider id (exact match); nothing for other ids.
std::optional<std::string> locate_harness_cli(const std::string& provider);

using Locator = std::optional<std::string> (*)();

// A non-blank override (trimmed, "~" expanded) must be an executable file
// ("Selected harness binary is not a launchable file: {path}"); otherwise
// the locator's answer or the not-found message.
Result<std::string> resolve_cli_with_override(const std::optional<std::string>& override_path, Locator locator,
                                              const std::string& not_found);

// The not-found message of the resolve command of a provider id; empty for
// unknown ids.
std::string harness_not_found_message(const std::string& provider);

// Body of harness_resolve_<tool>: the override rule for the ten tools that
// take an `overridePath`, the locator alone for devin, hermes and
// command-code (an override is ignored).
Result<std::string> harness_resolve(const std::string& provider, const std::optional<std::string>& override_path);

Result<std::string> resolve_claude_cli(const std::optional<std::string>& override_path);

}  // namespace orvex::harness
