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
// The same through the temporary file `temp` (beside the target) instead of
// "{name}.tmp".
Status write_file_atomically(const std::filesystem::path& target, std::string_view text,
                             const std::filesystem::path& temp);

// The last steps of every atomic save, once the caller has created the
// temporary file `fd` exclusively beside `target`: writes all bytes, flushes
// them to disk, gives the temporary file the target's permissions when
// `keep_target_mode` (those of a file made afresh, 0666 less the umask,
// when there is no target yet), closes it, renames it over the
// target and flushes the folder (a failure of that last step is ignored).
// `fd` is closed in every case; the temporary file is left for the caller
// to remove when a step failed.
struct AtomicSaveFailure {
  enum class Step { Write, Replace } step;
  int error;  // errno of the failed step
};
std::optional<AtomicSaveFailure> finish_atomic_save(int fd, std::string_view bytes, const std::filesystem::path& temp,
                                                    const std::filesystem::path& target, bool keep_target_mode);

// Reads a whole file; nullopt when it does not exist (or, under /proc, when
// its process is gone). Never throws.
Result<std::optional<std::string>> read_file_if_exists(const std::filesystem::path& file);

// A whole file as UTF-8 text; nothing when it is missing, cannot be read or
// is not UTF-8.
std::optional<std::string> read_utf8_file(const std::filesystem::path& file);

}  // namespace orvex
