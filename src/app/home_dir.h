// The user's home folder, as every feature that reads the agent tools'
// files or expands "~" finds it.
#pragma once

#include <optional>
#include <string>

namespace orvex::app {

// USERPROFILE, else HOME (each when set and not empty, unchanged), else
// HOMEDRIVE joined with HOMEPATH when both are non-blank; else nothing.
std::optional<std::string> resolve_home_dir();

// A leading "~", "~/" or "~\" becomes the home folder; anything else, or any
// path when no home folder is known, is returned unchanged.
std::string expand_home_path(const std::string& path);

}  // namespace orvex::app
