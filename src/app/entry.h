// The process entry: picks the role (askpass helper, control client, app
// client or the desktop program) and runs it.
#pragma once

namespace orvex::app {

int main_entry(int argc, char** argv);

}  // namespace orvex::app
