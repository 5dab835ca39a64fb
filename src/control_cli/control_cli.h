// The command-line clients of the local control endpoint: `orvex control …`
// for an orchestration lead and `orvex app …` for a session with app access.
// One invocation sends one request and prints one line of JSON (keys sorted
// at every depth); the exit code is 0 when the reply's "ok" is true.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace orvex::control_cli {

// The actions each namespace accepts, in the order its messages list them.
std::span<const std::string_view> control_actions();
std::span<const std::string_view> app_actions();

// The whole client for the namespace "control" or "app"; the exit code.
int control_cli_run(const std::vector<std::string>& args, std::string_view ns);
int control_cli_main(const std::vector<std::string>& args);
int app_cli_main(const std::vector<std::string>& args);

// The help texts with the program's quoted path in place of {exe}.
std::string control_cli_help();
std::string app_cli_help();

// The text as a shell shows it: a plain "/" path bare, any other "/" path in
// single quotes; other texts in double quotes when they hold a blank, a tab
// or a double quote.
std::string shell_quote(std::string_view text);

}  // namespace orvex::control_cli
