// Folders only this user may enter: made 0700, and checked to be a real
// folder (never a link) owned by this user with no rights for others.
#pragma once

#include <filesystem>

#include "common/result.h"

namespace orvex::platform {

// Makes the folder (its parent must exist) or accepts it when it already is
// a private folder of this user; refuses anything else.
Status ensure_private_folder(const std::filesystem::path& dir);

// The user's own temporary folder: $TMPDIR (else the system's default)
// joined with "orvex-<uid>", made private.
Result<std::filesystem::path> user_temp_folder();
// The same folder's path, without creating or checking it.
std::filesystem::path user_temp_folder_path();

}  // namespace orvex::platform
