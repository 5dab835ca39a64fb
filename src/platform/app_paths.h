// Where the program keeps its data on this system.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "common/result.h"

namespace orvex::platform {

// The application's bundle identifier; names its data folder.
inline constexpr const char* kBundleIdentifier = "com.orvex.desktop";

// `$XDG_DATA_HOME/com.orvex.desktop`, or `~/.local/share/com.orvex.desktop`
// when XDG_DATA_HOME is unset, empty or not absolute. The folder may not exist.
Result<std::filesystem::path> app_data_folder();

// The user's home folder: USERPROFILE when set and not empty, else HOME when
// not empty, else HOMEDRIVE followed by HOMEPATH; none when nothing fits.
std::optional<std::string> resolve_home_dir();

// A path with a leading "~", "~/" or "~\" replaced by the home folder; any
// other path, or a tilde without a known home folder, comes back unchanged.
std::string expand_home_path(const std::string& path);

}  // namespace orvex::platform
