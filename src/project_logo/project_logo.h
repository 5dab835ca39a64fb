// Project logos: one private copy of each project's logo in the
// application-data folder's "project-logos", named after the project's key
// text; a logo picked by the user, or one found among the project's files.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "common/result.h"
#include "records/file_records.h"

namespace orvex::project_logo {

inline constexpr std::uint64_t kMaxLogoBytes = 2'097'152;

// The project text's file key: the trimmed text with every character
// outside [A-Za-z0-9._-] as "-" (its last 79 characters when 80 or more),
// "-" and the FNV-1a hash of the trimmed text; "project" for a blank text.
std::string project_logo_key(const std::string& project);

// "project-logos" under the application-data folder, made when missing.
Result<std::filesystem::path> project_logos_dir();

// Makes the source image the project's logo; the stored file's path.
Result<std::string> project_logo_save_file(const std::filesystem::path& folder, const std::string& project,
                                           const std::string& source);

// Deletes the project's stored logo files; a failure ends the pass.
Status project_logo_remove_files(const std::filesystem::path& folder, const std::string& project);

// Looks for a logo among the project's own files and stores it; nothing
// when the path is no folder or holds none. Follows no links: a candidate
// that is a link, or lies outside the project once resolved, is passed over.
Result<std::optional<records::ProjectLogoResult>> project_logo_detect(const std::filesystem::path& folder,
                                                                       const std::string& project,
                                                                       const std::string& project_path);

// Deletes one stored logo file directly inside the logo folder; any other
// path is left alone. A file already gone is no error.
Status project_logo_forget_file(const std::filesystem::path& folder, const std::string& path);

}  // namespace orvex::project_logo
