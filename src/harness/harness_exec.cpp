/*
 * Runs an agent tool once and returns its output, after two gates. The precheck compares the
 * arguments with a fixed list and decides on report mode; the run then confirms the command is the
 * provider's own executable and starts it. Code that calls the two halves separately must run the
 * precheck first, because harness_exec_run does not look at the argument list again.
 */
#include "harness/harness_exec.h"

#include "common/utf8.h"
#include "harness/cli_runner.h"
#include "harness/configured_binary.h"

namespace orvex::harness {
namespace {

using Args = std::vector<std::string>;

// Checks the 8-4-4-4-12 shape only, in either letter case, so an option such as "--all" cannot
// stand in for a session id.
bool is_uuid(const std::string& text) {
  if (text.size() != 36) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (i == 8 || i == 13 || i == 18 || i == 23) {
      if (c != '-') return false;
    } else if (!std::isxdigit(static_cast<unsigned char>(c))) {
      return false;
    }
  }
  return true;
}

}  // namespace

// Lists must match whole, in count and order: {"models", "--json", "x"} is refused. The general
// lists pass even without a provider.
bool harness_exec_args_allowed(const std::optional<std::string>& provider, const std::vector<std::string>& args) {
  static const std::vector<Args> general = {
      {"--version"},
      {"--list-models"},
      {"models", "--verbose"},
      {"models", "--json"},
      {"models"},
      {"models", "--output-format", "json"},
      {"--output-format", "json", "models"},
      {"status", "--json"},
      {"agent", "list"},
      {"--print", "/usage", "--print-timeout", "30s"},
      {"--print", "/quota", "--print-timeout", "30s"},
      {"--print", "/credits", "--print-timeout", "30s"},
  };
  for (const auto& allowed : general)
    if (args == allowed) return true;
  if (!provider) return false;
  if (*provider == "grok")
    return args.size() == 4 && args[0] == "--no-auto-update" && args[1] == "sessions" && args[2] == "delete" &&
           is_uuid(args[3]);
  if (*provider == "devin") return args == Args{"auth", "status"};
  if (*provider == "opencode")
    return args == Args{"service", "status"} || args == Args{"service", "start"} ||
           args == Args{"service", "get", "password"};
  return false;
}

Result<bool> harness_exec_precheck(const HarnessExecArgs& args) {
  if (!harness_exec_args_allowed(args.binary_provider, args.args))
    return make_error("harness_exec: unsupported arguments");
  bool report = !args.args.empty() && args.args.front() == "--print";
  // An absent provider also differs from the literal, so it is refused too.
  if (report && args.binary_provider != "antigravity-cli")
    return make_error("Read-only agy reports require the Antigravity CLI provider");
  return report;
}

Result<std::string> harness_exec_run(const HarnessExecArgs& args, bool report_mode) {
  if (!command_is_resolved_harness_cli(args.command, args.binary_provider, args.binary_path))
    return make_error("harness_exec: not a resolved harness CLI");
  if (!report_mode) return exec_harness_command(args.command, args.args, args.cwd);
  // The tool gets 30s through its own "--print-timeout"; the 35 seconds here leave it five to end
  // by itself.
  auto output = TRY(run_cli_command(args.command, args.args, args.cwd, kReportTimeout));
  if (output.exit_code != 0)
    return make_error("Antigravity CLI report failed: " +
                      std::string(trim_whitespace(utf8_lossy(output.stderr_bytes))));
  return utf8_lossy(output.stdout_bytes);
}

Result<std::string> harness_exec(const HarnessExecArgs& args) {
  bool report = TRY(harness_exec_precheck(args));
  return harness_exec_run(args, report);
}

}  // namespace orvex::harness
