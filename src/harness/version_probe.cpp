/*
 * Finds the executable of an agent tool and, for some tools, runs it to learn its version and
 * whether its help text shows the expected protocol. probe_harness_provider looks the provider up
 * in two constant tables: the first must contain it and supplies the locator, the second decides
 * whether the tool is run for a version and a protocol check. Both of those runs go through
 * run_cli_probe, version first and help second, and the first failure ends the probe. No probe
 * result is kept between calls.
 */
#include "harness/version_probe.h"

#include <cstdio>

#include "common/utf8.h"
#include "harness/cli_locator.h"
#include "harness/cli_runner.h"
#include "harness/tool_environment.h"
#include "platform/environment.h"

namespace orvex::harness {
namespace {

struct ProbeProvider {
  const char* id;
  Locator locator;
  const char* not_found;
};

const ProbeProvider kProbeProviders[] = {
    {"pi", locate_pi_cli, "Pi CLI not found"},
    {"fx", locate_fx_cli, "fx CLI not found"},
    {"omp", locate_omp_cli, "omp CLI not found"},
    {"grok", locate_grok_cli, "Grok Build CLI not found"},
    {"codex", locate_codex_cli, "Codex CLI not found"},
    {"cline", locate_cline_cli, "Cline CLI not found"},
    {"claude", locate_claude_cli, "Claude Code CLI not found"},
    {"cursor", locate_cursor_agent_cli, "Cursor CLI not found"},
    {"opencode", locate_opencode_cli, "OpenCode CLI not found"},
    {"command-code", locate_command_code_cli, "Command Code CLI (cmdc) not found"},
    {"antigravity-cli", locate_antigravity_cli, "Antigravity CLI (agy) not found"},
};

// The words must be written in lower case: check_cli_protocol lowers the help text but compares
// the words as they stand.
struct ProtocolRule {
  const char* id;
  std::vector<std::string> help_args;
  std::vector<std::string> words;
};

// Built on the first call and kept until exit, so probe_harness_provider may hold a pointer into
// it.
const std::vector<ProtocolRule>& protocol_rules() {
  static const std::vector<ProtocolRule> rules = {
      {"codex", {"app-server", "--help"}, {"app-server"}},
      {"cline", {"--help"}, {"--acp"}},
      {"claude", {"--help"}, {"--input-format", "--output-format", "stream-json"}},
      {"opencode", {"serve", "--help"}, {"serve", "--hostname", "--port"}},
      {"antigravity-cli", {"--help"}, {"--input-format", "--output-format", "stream-json", "--conversation"}},
  };
  return rules;
}

std::string joined(const std::vector<std::string>& args) {
  std::string out;
  for (const auto& arg : args) out += (out.empty() ? "" : " ") + arg;
  return out;
}

// A signal takes precedence over the code. Negative codes are printed as unsigned hex, so -1 reads
// 0xffffffff; with the prefix and the terminator that takes 11 of the 16 bytes.
std::string exit_status_text(int code, int signal) {
  if (signal) return "signal: " + std::to_string(signal);
  if (code < 0) {
    char hex[16];
    std::snprintf(hex, sizeof hex, "0x%x", static_cast<unsigned>(code));
    return std::string("exit code: ") + hex;
  }
  return "exit code: " + std::to_string(code);
}

// The first non-empty trimmed line, cut to 200 characters.
std::optional<std::string> version_line(const std::string& output) {
  for (std::string_view raw : split_lines(output)) {
    std::string_view line = trim_whitespace(raw);
    if (line.empty()) continue;
    // Advances by whole UTF-8 sequences, judged by their lead byte, so the cut never splits a
    // character. The limit counts code points: 200 two-byte characters keep 400 bytes. The min
    // below covers a last sequence whose lead byte promises more bytes than the line has.
    std::size_t chars = 0, i = 0;
    while (i < line.size() && chars < 200) {
      unsigned char c = static_cast<unsigned char>(line[i]);
      i += c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
      ++chars;
    }
    return std::string(line.substr(0, std::min(i, line.size())));
  }
  return std::nullopt;
}

}  // namespace

Result<std::string> run_cli_probe(const std::string& program, const std::vector<std::string>& args,
                                  std::chrono::milliseconds timeout) {
  auto built = TRY(build_cli_command(program, args));
  platform::Environment env = platform::Environment::current();
  apply_agent_cli_environment(env, program);
  auto child = platform::spawn_managed_child(one_shot_command(built, env));
  if (!child.ok()) return make_error("Failed to run " + program + ": " + child.error());
  auto run = wait_child_output(std::move(child).value(), timeout);
  if (run.outcome == ChildRun::Outcome::TimedOut) return make_error(program + " probe timed out");
  if (run.outcome == ChildRun::Outcome::WaitFailed)
    return make_error("Failed to probe " + program + ": the exit status could not be read");
  std::string text = utf8_lossy(run.output.stdout_bytes) + utf8_lossy(run.output.stderr_bytes);
  // A non-zero exit is an error only when nothing but whitespace was printed. A tool that prints
  // its help and exits with 1 still succeeds here, so callers can't read success as exit code 0.
  if (run.output.exit_code != 0 && trim_whitespace(text).empty())
    return make_error(program + " exited with " + exit_status_text(run.output.exit_code, run.output.signal) + " while probing " +
                      joined(args));
  return text;
}

Status check_cli_protocol(const std::string& program, const std::vector<std::string>& help_args,
                          const std::vector<std::string>& words) {
  std::string help = ascii_lower(TRY(run_cli_probe(program, help_args)));
  // Each word has to occur somewhere in the help, in whatever order; one missing word fails the
  // check.
  for (const auto& word : words)
    if (help.find(word) == std::string::npos)
      return make_error(program + " does not expose the expected " + joined(help_args) + " protocol");
  return ok_status();
}

// An empty optional means that the run succeeded but printed only blank lines; a run that failed
// or timed out is an error instead.
Result<std::optional<std::string>> probe_cli_version(const std::string& program) {
  return version_line(TRY(run_cli_probe(program, {"--version"})));
}

Result<HarnessProbe> probe_harness_provider(const std::string& provider,
                                            const std::optional<std::string>& override_path) {
  const ProbeProvider* entry = nullptr;
  for (const auto& candidate : kProbeProviders)
    if (provider == candidate.id) entry = &candidate;
  if (!entry) return make_error("Unknown harness provider: " + provider);
  std::string path = TRY(resolve_cli_with_override(override_path, entry->locator, entry->not_found));
  const ProtocolRule* rule = nullptr;
  for (const auto& candidate : protocol_rules())
    if (provider == candidate.id) rule = &candidate;
  // Without a rule the tool is not run for its version. An empty version in the result therefore
  // means either "not asked", as for "pi", or "printed nothing".
  if (!rule) return HarnessProbe{path, std::nullopt};
  // Each of the two runs has its own 8 s default timeout, so a slow tool can hold the caller for
  // about 16 s.
  std::optional<std::string> version = TRY(probe_cli_version(path));
  TRY_STATUS(check_cli_protocol(path, rule->help_args, rule->words));
  return HarnessProbe{path, std::move(version)};
}

}  // namespace orvex::harness
