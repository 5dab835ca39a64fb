// Writing a file whole: the text goes to a temporary file beside the target
// ("{name}.tmp"), is flushed to disk, and a rename moves it over the target,
// so a write cut short leaves the previous file as it was. The temp file is
// always created anew, readable and writable by the owner only, so the
// written file has mode 0600 whatever was there before.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "common/result.h"

namespace orvex {

Status write_file_atomically(const std::filesystem::path& target, std::string_view text);

// Reads a whole file; nullopt when it does not exist (or, under /proc, when
// its process is gone). Never throws.
Result<std::optional<std::string>> read_file_if_exists(const std::filesystem::path& file);

// A whole file as UTF-8 text; nothing when it is missing, cannot be read or
// is not UTF-8.
std::optional<std::string> read_utf8_file(const std::filesystem::path& file);

}  // namespace orvex
