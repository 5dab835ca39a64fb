// The commands the bridge carries out itself, and the answer-time probes.
#include <filesystem>
#include <string>
#include <system_error>

#include "commands/command.h"
#include "common/text.h"
#include "common/home.h"
#include "platform/app_paths.h"

namespace orvex::commands {
namespace {

// The user's home folder with forward slashes, or "~" when none is known.
std::string home_dir_text() {
  std::optional<std::string> home = resolve_home_dir();
  if (!home) return "~";
  return path_to_slash_string(*home);
}

Result<std::string> command_code_helper_directory_text() {
  Result<std::filesystem::path> data = platform::app_data_folder();
  if (!data.ok()) return make_error("Could not locate Orvex's app data folder.");
  std::filesystem::path dir = data.value() / "command-code-helper";
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  if (ec || !std::filesystem::is_directory(dir, ec)) {
    return make_error("Could not create Orvex's Command Code helper folder.");
  }
  return path_to_slash_string(dir.string());
}

}  // namespace

ORVEX_COMMAND(home_dir, sync, params(), [] { return home_dir_text(); });

ORVEX_COMMAND(command_code_helper_directory, sync, params(app()),
              [](AppHandle) { return command_code_helper_directory_text(); });

// Answered at once on the main thread.
ORVEX_COMMAND(perf_ping_main, sync, params(), [] {});

// Answered from a command task on the asynchronous workers.
ORVEX_COMMAND(perf_ping_pool, async, params(), [] {});

}  // namespace orvex::commands
