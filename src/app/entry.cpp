#include "app/entry.h"

#include "app/clients.h"
#include "app/lib.h"
#include "common/process_args.h"

namespace orvex::app {

Role choose_role(const std::vector<std::string>& args, std::vector<std::string>& client_args) {
  client_args.clear();
  if (args.size() >= 2 && (args[1] == "control" || args[1] == "app")) {
    client_args.assign(args.begin() + 2, args.end());
    return args[1] == "control" ? Role::Control : Role::App;
  }
  return Role::Desktop;
}

int main_entry(int argc, char** argv) {
  std::vector<std::string> args = args_from_argv(argc, argv);
  if (auto code = askpass_client_main(args)) return *code;
  std::vector<std::string> client_args;
  switch (choose_role(args, client_args)) {
    case Role::Control:
      return control_cli_main(client_args);
    case Role::App:
      return app_cli_main(client_args);
    case Role::Desktop:
      break;
  }
  run();
}

}  // namespace orvex::app
