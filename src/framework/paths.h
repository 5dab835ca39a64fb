// The framework's path resolver: the folders the program keeps its data in.
#pragma once

#include <filesystem>
#include <string_view>

#include "common/result.h"

namespace orvex::framework {

// $XDG_DATA_HOME/{identifier} (default ~/.local/share/{identifier}).
Result<std::filesystem::path> app_data_dir(std::string_view identifier);
// $XDG_CACHE_HOME/{identifier} (default ~/.cache/{identifier}).
Result<std::filesystem::path> app_cache_dir(std::string_view identifier);

}  // namespace orvex::framework
