// The front end's view of the command table: TypeScript declarations of
// every command name with its argument object, written from the same table
// the dispatcher is checked against (ui/src/bridge/commands.generated.ts).
#pragma once

#include <string>

namespace orvex::commands {

std::string command_types_typescript();

}  // namespace orvex::commands
