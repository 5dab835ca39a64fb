/*
 * Forwards the client roles to the modules that implement them, passing arguments and exit codes
 * through unchanged, so the entry code needs only one header.
 */
#include "app/clients.h"

#include "control_cli/control_cli.h"
#include "remote_ssh/askpass.h"

namespace orvex::app {

std::optional<int> askpass_client_main(const std::vector<std::string>& args) {
  return remote_ssh::askpass_client_main(args);
}

int control_cli_main(const std::vector<std::string>& args) { return control_cli::control_cli_main(args); }

int app_cli_main(const std::vector<std::string>& args) { return control_cli::app_cli_main(args); }

}  // namespace orvex::app
