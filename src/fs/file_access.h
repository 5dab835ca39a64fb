// Whole files for the page: text for the editor, raw bytes for previews,
// base64 for inline attachments, and safe saves. Every path has "~"
// expanded first; every failure is one sentence the page shows unchanged.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "common/result.h"

namespace orvex::fs {

inline constexpr std::uint64_t kMiB = 1024 * 1024;
inline constexpr std::uint64_t kTextEditLimit = 8 * kMiB;      // read_text_file, write_text_file
inline constexpr std::uint64_t kInlineAttachLimit = 20 * kMiB;  // read_file_base64
inline constexpr std::uint64_t kPreviewLimit = 25 * kMiB;       // read_binary_file

// The bytes of a regular file of at most `limit` bytes. Failures: "{path}:
// {error}", "Not a file", or "File is too large to {action} (maximum {MB}
// MB)." with `action` "edit", "attach inline" or "preview". `path` is used
// as given (no "~" expansion) and is the {path} of messages.
Result<std::string> read_limited_file(const std::string& path, std::uint64_t limit, std::string_view action);

// A text file for the editor: read_limited_file within 8 MiB, then
// "Binary files cannot be edited." for a zero byte and "File is not valid
// UTF-8." otherwise. `path` is used as given.
Result<std::string> read_text_at(const std::string& path);

Result<std::string> read_text_file(const std::string& path);
Result<std::string> read_file_bytes(const std::string& path);
Result<std::string> read_file_as_base64(const std::string& path);

// Saves without ever leaving a torn target: the bytes go to a new
// ".{name}.orvex-{pid}-{stamp}-{attempt}.tmp" beside the target, flushed,
// then renamed over it. An existing path is saved at its real path, so a
// link stays a link. `folder_message` answers a folder target.
Status save_file_atomically(const std::string& expanded_path, std::string_view bytes,
                            std::string_view folder_message);
// The same with a given save stamp (nanoseconds since the epoch).
Status save_file_atomically(const std::string& expanded_path, std::string_view bytes, std::string_view folder_message,
                            std::uint64_t stamp);

// save_file_atomically after the 8 MiB content check (which comes before
// "~" is expanded).
Status save_text_file(const std::string& path, std::string_view content);

// Decodes strict padded base64 (the decoder's message on failure; nothing
// written), refuses a folder, then saves the bytes as save_file_atomically.
Status write_base64_file(const std::string& path, std::string_view data);

// A name safe as a file name: the last component of `name`, every character
// other than ASCII letters, digits, "_", "-" and "." replaced by "-", dots
// then dashes stripped at both ends, "attachment" when nothing is left, at
// most 80 characters.
std::string sanitize_file_name(std::string_view name);

}  // namespace orvex::fs
