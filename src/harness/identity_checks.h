// Checks that a file with a short, generic name (pi, fx, omp, grok, agent)
// really is the agent tool it is taken for. A check never fails: anything
// that goes wrong counts as no.
#pragma once

#include <chrono>
#include <span>
#include <string>
#include <string_view>

namespace orvex::harness {

bool is_fx_binary(const std::string& path);
bool is_grok_binary(const std::string& path);
bool is_pi_binary(const std::string& path);
bool is_omp_binary(const std::string& path);
bool is_cursor_agent_binary(const std::string& path);

// The tool's "--help" mentions "--mode" and "rpc".
bool help_offers_rpc_mode(const std::string& path);

// One component of the path is exactly `name`.
bool path_has_component(const std::string& path, std::string_view name);

// Scans the whole file in 1 MiB reads with a 64-byte overlap for any of the
// markers (case-sensitive).
bool file_contains_marker(const std::string& path, std::span<const std::string_view> markers);

inline constexpr auto kHelpProbeTimeout = std::chrono::seconds(2);

// "--help" output (stdout then stderr), lower-cased; empty after a failure or
// the 2 s time-out (the tree is killed).
std::string help_probe_text(const std::string& path);

}  // namespace orvex::harness
