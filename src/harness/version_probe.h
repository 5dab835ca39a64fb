// harness_probe_provider: which executable a provider uses and, for the tools
// spoken to through a child process, that it offers the protocol and which
// version it reports.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "common/result.h"
#include "json/record.h"

namespace orvex::harness {

struct HarnessProbe {
  std::string path;
  std::optional<std::string> version;  // at most 200 characters
};
ORVEX_JSON_RECORD(HarnessProbe, json::field("path", &HarnessProbe::path),
                  json::field("version", &HarnessProbe::version));

inline constexpr auto kCliProbeTimeout = std::chrono::seconds(8);

// Output (stdout then stderr) of one probe run. Errors: "Failed to run {}: {}",
// "{} probe timed out", "{} exited with exit code: {} while probing {args}".
Result<std::string> run_cli_probe(const std::string& program, const std::vector<std::string>& args,
                                  std::chrono::milliseconds timeout = kCliProbeTimeout);

Status check_cli_protocol(const std::string& program, const std::vector<std::string>& help_args,
                          const std::vector<std::string>& words);

// The first line `program --version` prints, if any.
Result<std::optional<std::string>> probe_cli_version(const std::string& program);

Result<HarnessProbe> probe_harness_provider(const std::string& provider,
                                            const std::optional<std::string>& override_path);

}  // namespace orvex::harness
