#include "harness_updates/harness_update.h"

#include <atomic>
#include <chrono>

#include "commands/command.h"
#include "common/utf8.h"
#include "harness/cli_runner.h"
#include "harness/configured_binary.h"

namespace orvex::harness_updates {
namespace {

std::optional<std::string> first_non_empty_line(std::string_view bytes) {
  std::string text = utf8_lossy(bytes);
  for (std::string_view line : split_lines(text))
    if (!trim_whitespace(line).empty()) return std::string(trim_whitespace(line));
  return std::nullopt;
}

std::atomic<bool> g_check_claimed{false};

}  // namespace

std::optional<std::vector<std::string>> updater_arguments(const std::string& provider) {
  if (provider == "claude" || provider == "codex") return std::vector<std::string>{"update"};
  if (provider == "opencode") return std::vector<std::string>{"upgrade"};
  if (provider == "pi") return std::vector<std::string>{"update", "--self"};
  return std::nullopt;
}

std::string update_failure_message(std::string_view stdout_bytes, std::string_view stderr_bytes) {
  if (auto line = first_non_empty_line(stderr_bytes)) return *line;
  if (auto line = first_non_empty_line(stdout_bytes)) return *line;
  return "Update failed";
}

Status harness_update(const std::string& command, const std::string& provider,
                      const std::optional<std::string>& binary_path) {
  auto args = updater_arguments(provider);
  if (!args) return make_error("No updater for harness: " + provider);
  if (!harness::command_is_resolved_harness_cli(command, provider, binary_path))
    return make_error("harness_update: not a resolved harness CLI");
  auto output = TRY(harness::run_cli_command(command, *args, std::nullopt, std::chrono::seconds(kUpdateTimeoutSeconds)));
  if (output.exit_code != 0) return make_error(update_failure_message(output.stdout_bytes, output.stderr_bytes));
  return ok_status();
}

bool harness_update_check_claim() { return !g_check_claimed.exchange(true); }

using namespace commands;

ORVEX_COMMAND(harness_update, blocking,
              params(arg<std::string>("command"), arg<std::string>("binaryProvider"),
                     arg<std::optional<std::string>>("binaryPath")),
              [](std::string command, std::string provider, std::optional<std::string> binary_path) -> Status {
                return harness_update(command, provider, binary_path);
              });

ORVEX_COMMAND(harness_update_check_claim, sync, params(), [] { return harness_update_check_claim(); });

}  // namespace orvex::harness_updates
