// Reading a whole file, and writing one whole or not at all (the text goes
// to a temporary file beside the target, which is then renamed over it).
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "common/result.h"

namespace orvex {

// The file's bytes; none when it does not exist. Any other failure (a
// folder, no permission) is an error "{path}: {system message}".
Result<std::optional<std::string>> read_file_if_exists(const std::filesystem::path& file);

// Writes `text` to `temp` and renames it over `target`. On failure the
// target is as it was and the temporary file is removed; the error names the
// file that failed.
Status write_file_atomically(const std::filesystem::path& target, const std::filesystem::path& temp,
                             std::string_view text);

}  // namespace orvex
