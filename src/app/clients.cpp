#include "app/clients.h"

#include <cstdio>
#include <cstdlib>

#include "common/utf8.h"
#include "control_cli/control_cli.h"
#include "framework/bridge_script.h"

namespace orvex::app {

namespace {

int not_built(const char* client, const std::vector<std::string>& args) {
  std::string list = "[";
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (i) list += ", ";
    list += framework::json_quote(args[i]);
  }
  list += "]";
  std::fprintf(stderr, "orvex: the %s is not available in this build; arguments: %s\n", client, list.c_str());
  return 2;
}

}  // namespace

std::optional<int> askpass_client_main(const std::vector<std::string>& args) {
  const char* address = std::getenv("ORVEX_SSH_ASKPASS_ADDRESS");
  if (!address || !is_valid_utf8(address)) return std::nullopt;
  std::vector<std::string> rest(args.size() > 1 ? args.begin() + 1 : args.end(), args.end());
  return not_built("SSH askpass helper", rest);
}

int control_cli_main(const std::vector<std::string>& args) { return control_cli::control_cli_main(args); }

int app_cli_main(const std::vector<std::string>& args) { return control_cli::app_cli_main(args); }

}  // namespace orvex::app
