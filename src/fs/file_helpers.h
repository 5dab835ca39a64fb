// Small pieces every file command shares: the texts of system failures, a
// folder's identity, and the final name of a path as text.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include "common/result.h"

namespace orvex::fs {

// The system's text of an I/O failure: "No such file or directory (os error 2)".
std::string io_error_string(int error);
std::string io_error_string(const std::error_code& error);
// "{path}: {system text} (os error {n})".
std::string path_io_error_text(std::string_view path, int error);
std::string path_io_error_text(std::string_view path, const std::error_code& error);

inline constexpr std::string_view kTempSaveFileError = "Could not create a temporary save file.";

// A folder's identity, "linux:{device}:{inode}", which stays the same while
// the folder is moved or renamed within its file system (links followed);
// else the system's text of the failure.
Result<std::string> folder_identity(const std::string& path);

// The path's final name (trailing slashes aside) when it has one and it is
// valid UTF-8 ("." and ".." are no names); nothing otherwise.
std::optional<std::string> final_name_text(const std::filesystem::path& path);

// True when `path` is `folder` or lies below it, compared component by
// component as written (callers pass canonical paths): "/a/bc" is not
// inside "/a/b".
bool path_starts_with(const std::filesystem::path& path, const std::filesystem::path& folder);

// Refuses, naming the path, one that steps up through a ".." component: a
// path from a listing never holds one, and after normalisation it would
// name something outside the folder it was listed in.
Status refuse_parent_steps(const std::string& path);

// The real path of an existing entry (every link resolved), or the system's
// text of the failure alone.
Result<std::filesystem::path> canonical_path(const std::filesystem::path& path);

}  // namespace orvex::fs
