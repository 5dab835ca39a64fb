// The three short-lived roles of the executable besides the desktop program.
// The control and app clients live in control_cli/, the askpass helper in
// remote_ssh/.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace orvex::app {

// Askpass helper: nothing when ORVEX_SSH_ASKPASS_ADDRESS is absent or not
// valid text; otherwise the exit code of the exchange.
std::optional<int> askpass_client_main(const std::vector<std::string>& args);

// The control and app command-line clients, with the arguments after the mode
// word; each returns the process exit code.
int control_cli_main(const std::vector<std::string>& args);
int app_cli_main(const std::vector<std::string>& args);

}  // namespace orvex::app
