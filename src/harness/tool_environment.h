// The search path and environment every external tool gets, and the one
// probe per run of the user's login shell that reports its search path and
// a fixed set of credential variables.
#pragma once

#include <array>
#include <chrono>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "platform/environment.h"

namespace orvex::harness {

// The eleven variables the probe asks the user's shell for.
inline constexpr std::array<std::string_view, 11> kProbeVariables = {
    "PATH",          "AI_GATEWAY_API_KEY",    "FX_AI_GATEWAY_API_KEY", "VERCEL_OIDC_TOKEN",
    "XAI_API_KEY",   "GROK_CODE_XAI_API_KEY", "ANTHROPIC_API_KEY",     "CLAUDE_CODE_OAUTH_TOKEN",
    "CLAUDE_CONFIG_DIR", "OPENAI_API_KEY",    "CODEX_HOME"};

inline constexpr std::string_view kProbeMarker = "__ORVEX_ENV__";
inline constexpr auto kProbeTimeout = std::chrono::seconds(5);

// Appends the new entries of a ":"-separated value (trimmed, outer double
// quotes removed, empty ones skipped; entries compare exactly).
void append_search_path_entries(std::vector<std::string>& entries, std::unordered_set<std::string>& seen,
                                const std::optional<std::string>& value);

// The usual per-user and system install folders of the agent tools.
std::vector<std::string> fixed_install_folders();

// The shell probe's PATH, the program's own PATH, the fixed folders; first
// occurrence wins; joined with ":". Built afresh on every call.
std::string tool_search_path();

// The first executable file of that name in a ":"-separated folder list.
// This system has no executable extensions, so the name is looked up as it
// is.
std::optional<std::string> find_in_search_path(const std::string& path_list, const std::string& name);

// The file names a command may have on a system with executable extensions
// (".COM", ".EXE", ...): the name followed by each extension with its ASCII
// letters lowered, in the extensions' order. Other letters stay unchanged.
std::vector<std::string> executable_name_candidates(std::string_view name, std::vector<std::string> extensions);


// The script /bin/sh runs inside the user's shell to print the variables.
std::string probe_marker_script();
// Reads the "__ORVEX_ENV__NAME=value" lines of the probe's output.
std::map<std::string, std::string> parse_probe_output(std::string_view output);
// One run of the probe with the given shell (uncached): empty on any failure
// or after the time-out, when the shell's process tree is killed.
std::map<std::string, std::string> run_shell_environment_probe(
    const std::string& shell, std::chrono::milliseconds timeout = kProbeTimeout);

// The value of a probe variable as the user's shell sees it. The probe runs
// once per program run (the first call), whatever it answers.
std::optional<std::string> shell_environment_probe(std::string_view name);
// Forgets the probe's answers so that the next call probes again (tests).
void forget_shell_environment_probe();

// PATH, HOME, USER and LANG for an external tool's child.
void apply_tool_environment(platform::Environment& env);
// ORVEX_HARNESS_PARENT = the program's pid.
void mark_harness_child(platform::Environment& env);
// The tool environment, the tool's credential variables from the probe (for
// claude, codex, fx and grok) and the parent mark.
void apply_agent_cli_environment(platform::Environment& env, const std::string& program);
// Probe values of the names the program's own environment lacks (an empty
// value counts as present).
void import_user_env_vars(platform::Environment& env, std::span<const std::string_view> names);

}  // namespace orvex::harness
