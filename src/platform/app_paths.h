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

// `$XDG_CACHE_HOME/com.orvex.desktop`, or `~/.cache/com.orvex.desktop`.
Result<std::filesystem::path> app_cache_folder();

// The user's Downloads folder: XDG_DOWNLOAD_DIR from user-dirs.dirs (through
// GLib), else `~/Downloads`.
Result<std::filesystem::path> downloads_folder();

// Where a download suggested as `suggested` is saved: its bare file name
// (path parts dropped, "download" when nothing is left) in the Downloads
// folder (the temporary folder when there is none), made first, with
// " (1)", " (2)", … before the extension while the name is taken.
std::string unique_download_path(const std::string& suggested);

}  // namespace orvex::platform
