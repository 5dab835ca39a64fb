// Files pasted or dropped into a composer without a path of their own: their
// bytes become a file in the pasted-attachments folder, which agents read by
// path. The two attachment folders the program owns are named here.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "common/result.h"

namespace orvex::attachment_storage {

inline constexpr std::uint64_t kAttachmentLimit = 20 * 1024 * 1024;
inline constexpr const char* kPastedFolderName = "orvex-attachments";
inline constexpr const char* kInteractiveFolderName = "interactive-attachments";

struct AttachmentRoots {
  std::filesystem::path pasted;       // the user's private temporary folder / "orvex-attachments"
  std::filesystem::path interactive;  // the application-data folder / "interactive-attachments"
};

// Both roots, creating neither; fails only when the application-data folder
// cannot be found, with that text.
Result<AttachmentRoots> attachment_roots();

// The name a pasted file is saved under: "{pid}-{nanos}-{safe name}".
std::string pasted_file_name(std::string_view name, std::uint64_t nanos);

// Decodes strict padded base64, holds it to 20 MiB, and saves it as a new
// file (0600) under `pasted_file_name` in `pasted_root` (made 0700 when
// missing). An existing name is never replaced, and the bytes reach their
// final name only complete. Gives the saved file's full path. `nanos` is the
// save time (nanoseconds since the epoch), the clock's when not given.
Result<std::string> save_pasted_attachment_in(const std::filesystem::path& pasted_root, std::string_view name,
                                              std::string_view data, std::optional<std::uint64_t> nanos = {});
// The same in the pasted root of `attachment_roots`.
Result<std::string> save_pasted_attachment(std::string_view name, std::string_view data);

}  // namespace orvex::attachment_storage
