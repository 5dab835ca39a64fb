// The process entry: picks the role (askpass helper, control client, app
// client or the desktop program) and runs it.
#pragma once

#include <string>
#include <vector>

namespace orvex::app {

enum class Role { Control, App, Desktop };

// The role the arguments (program path first) select, and the arguments the
// client gets (those after the mode word). The askpass check comes before.
Role choose_role(const std::vector<std::string>& args, std::vector<std::string>& client_args);

int main_entry(int argc, char** argv);

}  // namespace orvex::app
