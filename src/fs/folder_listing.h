// A folder's contents for the file explorer and the phone's file browser, in
// the order people count names, and the two folder look-ups of the
// workspace: the starting folder for new work and a project folder found
// again after it took a new name within its parent.
#pragma once

#include <string>

namespace orvex::fs {

// The process's current folder in slash form; else the home folder in slash
// form; else "~". Never fails.
std::string default_cwd();

}  // namespace orvex::fs
