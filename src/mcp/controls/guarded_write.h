// How agent-tool configuration files are changed: a read-modify-write of the
// whole file under an exclusive lock on ".{name}.lock" beside it (made when
// missing, left in place), the new text written to ".{name}.{uuid}.tmp",
// flushed, checked against the file as read, and renamed over it.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "common/result.h"
#include "platform/unique_fd.h"

namespace orvex::mcp {

// The file's name as the lock and temporary names use it: "mcp" when it has
// none or it is not UTF-8.
std::string config_file_name(const std::filesystem::path& file);

// Opens ".{name}.lock" beside the file and waits for its exclusive lock; the
// lock lasts as long as the handle. Failures are the system's error text.
Result<platform::UniqueFd> lock_config_file(const std::filesystem::path& file);

// Creates `temp` new, with the target's permission bits when the target
// exists (owner-only for a new file, which may hold secrets), writes and flushes `text`, closes it; then reads the target again:
// with `old_text` it must still hold exactly that, without it it must not
// exist, else "Configuration changed while saving; refresh and try again";
// then renames `temp` over the target. The temporary file is removed on any
// failure.
Status write_file_synced(const std::filesystem::path& temp, const std::filesystem::path& target,
                         std::string_view text, const std::optional<std::string>& old_text);

// The edit gets the file's text ("{}" when the file is missing, with
// `exists` false) and gives the new text.
using ConfigEdit = std::function<Result<std::string>(const std::string& text, bool exists)>;

struct GuardedEditOptions {
  // Refuse a file whose owner write bit is clear.
  bool refuse_read_only = true;
  // Create the file's folder (and its parents) when missing.
  bool create_folder = false;
};

// The whole guarded edit of one file: a file that exists is replaced by its
// canonical path (a linked file stays a link, its target is written); a path
// without folder or name fails with "Invalid config path"; the lock; the
// read-only check ("Configuration is read-only; make it writable before
// toggling"); the read; the edit; no write when the text is unchanged; then
// `write_file_synced`.
Status guarded_config_edit(const std::filesystem::path& file, const ConfigEdit& edit,
                           GuardedEditOptions options = {});

}  // namespace orvex::mcp
