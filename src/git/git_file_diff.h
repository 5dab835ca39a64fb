// The two whole texts of one file's change (the diff view computes the diff
// itself), and the checks of every repository-relative path a command gets.
#pragma once

#include <string>
#include <string_view>

#include "common/result.h"
#include "records/git_records.h"

namespace orvex::git {

// A path as the changes list shows it made plain: trimmed, the new name of
// a rename ("old => new", also inside braces), backslashes made "/".
std::string normalize_change_path(std::string_view text);

// The normalised path, or "Invalid path" when it is empty, absolute, has an
// empty or ".." component, or leaves the root when joined to it.
Result<std::string> validate_repo_relative_path(const std::string& root, std::string_view text);

// The path a per-file operation acts on: exactly the path git listed (no
// trimming, a backslash an ordinary character), refused as
// validate_repo_relative_path refuses, and also for a NUL or any ".git"
// component. Only where no such entry exists and git's own status reports
// a rename written "old => new" as the text does, the new path stands for it.
Result<std::string> listed_change_path(const std::string& folder, std::string_view text);

// HEAD against the index (`staged`), or the index against the working tree.
Result<records::GitFileDiff> read_git_file_diff(const std::string& folder, std::string_view relative, bool staged);

}  // namespace orvex::git
