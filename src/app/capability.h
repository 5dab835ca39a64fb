// The framework commands the program's pages may call: the fixed list every
// window of the program holds; any other "plugin:" command is refused.
#pragma once

#include <string>
#include <vector>

namespace orvex::app {

// The 118 allowed commands, "plugin:{plugin}|{command}".
const std::vector<std::string>& allowed_plugin_commands();

}  // namespace orvex::app
