// The file explorer's changes to the disk: create, rename, move, copy and
// delete. Paths may begin with "~"; results are the new paths as text.
// Nothing is ever replaced: moves and renames refuse a target that exists
// (also one that appears after the check), copies create exclusively.
#pragma once

#include <filesystem>
#include <string>

#include "common/result.h"

namespace orvex::fs {

// The new file (empty) or folder `name` below `parent`, with the folders
// above it; inner slashes in `name` make a nested path.
Result<std::string> create_path(const std::string& parent, const std::string& name, bool is_dir);

// `path` under the new name `name` in its own folder (inner slashes move it
// into sub-folders, made as needed).
Result<std::string> rename_path(const std::string& path, const std::string& name);

// `from` into the folder `dest_parent` under its own name.
Result<std::string> move_path(const std::string& from, const std::string& dest_parent);

// A copy of `from` in `dest_parent`: its own name when free, else
// "{stem} copy{ext}", "{stem} copy 2{ext}", ...
Result<std::string> copy_path(const std::string& from, const std::string& dest_parent);

// Copies a file, or a folder with everything in it (links to folders are
// followed, files and folders created exclusively); a link that leads back
// into a folder being copied, or into the copy, fails with the source's
// path and the system's text for a loop.
Status copy_recursively(const std::filesystem::path& from, const std::filesystem::path& to);

// Removes a file, a link (the link only) or a folder with everything in it,
// for good.
Status delete_path(const std::string& path);

// The copy name candidate `n` of `name` (0 is the name itself, 1 "{stem}
// copy{ext}", n "{stem} copy {n}{ext}"); the stem ends at the last dot that
// is not the first character.
std::string copy_name_candidate(const std::string& name, std::uint64_t n);

}  // namespace orvex::fs
