// Binaries the user picked by hand: checked (absolute, executable, the
// tool's file name and identity, a version from "--version") before anything
// runs them, with a cache of binaries that passed, and the test that a
// command is the very executable its harness provider resolves to.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <vector>

#include "common/result.h"
#include "json/record.h"

namespace orvex::harness {

// "v1.2.3", "0.14.2-beta.1", "1.2.3-rc+5" are version words.
bool is_version_word(std::string_view word);

Result<std::string> check_configured_harness_binary(const std::string& provider, const std::string& configured_path);

bool command_is_resolved_harness_cli(const std::string& command, const std::optional<std::string>& provider,
                                     const std::optional<std::string>& configured_path);

struct HarnessResolved {
  std::string path;
  std::optional<std::vector<std::string>> args;  // always null here
};
ORVEX_JSON_RECORD(HarnessResolved, json::field("path", &HarnessResolved::path),
                  json::field("args", &HarnessResolved::args));

Result<HarnessResolved> harness_resolve_configured(const std::string& provider, const std::string& binary_path);

// Entries in the configured-binary cache (for checks).
std::size_t configured_binary_cache_size();

}  // namespace orvex::harness
