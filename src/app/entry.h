// The process entry: picks the role (askpass helper, control client, app
// client or the desktop program) and runs it. The clients run in the
// executable itself; the desktop program is a shared library beside it,
// loaded only for that role, so a client call never maps GTK or WebKit.
#pragma once

#include <string>
#include <vector>

namespace orvex::app {

enum class Role { Control, App, Desktop };

// The role the arguments (program path first) select, and the arguments the
// client gets (those after the mode word). The askpass check comes before.
Role choose_role(const std::vector<std::string>& args, std::vector<std::string>& client_args);

int main_entry(int argc, char** argv);

// The desktop program's library, found in the executable's own folder, and
// its entry (`void()`, never returning; it reads the process's arguments).
inline constexpr const char* kDesktopLibrary = "liborvex-desktop.so";
inline constexpr const char* kDesktopEntry = "orvex_desktop_run";

}  // namespace orvex::app
