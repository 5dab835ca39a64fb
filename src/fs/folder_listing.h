// A folder's contents for the file explorer and the phone's file browser, in
// the order people count names, with the entries git ignores marked; the
// checks on a typed name for a new entry; and the two folder look-ups of the
// workspace: the starting folder for new work and a project folder found
// again after it took a new name within its parent.
#pragma once

#include <chrono>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"
#include "common/text.h"
#include "records/file_records.h"

namespace orvex::fs {

// Natural order on UTF-8 bytes: digit runs compare by value (leading zeros
// aside), other bytes with A-Z folded to lower case; on a tie the plain
// bytes decide, so only identical strings are equal. Below zero, zero or
// above zero, as a three-way comparison. Allocates nothing.
int natural_compare(std::string_view a, std::string_view b);

// The nearest ".gitignore" rules of a folder: the folder or its nearest
// ancestor that holds ".git" or ".gitignore" is the root; its ".gitignore"
// gives plain names and "*.ext" endings (lines with "/" inside, "!" and "#"
// lines are passed over). ".git" is always a name. Never fails.
SimpleIgnoreRules load_simple_ignore_rules(const std::string& folder);

// How long the one check-ignore run of a listing may take before the simple
// rules stand in.
inline constexpr std::chrono::seconds kCheckIgnoreTimeout{30};

// The names of `names` that `git -C folder check-ignore --stdin -z` reports
// as ignored; nothing when git is not on the tool search path, fails
// (outside a repository) or takes longer than `timeout`.
std::optional<std::set<std::string>> git_ignored_names(const std::string& folder, const std::vector<std::string>& names,
                                                      std::chrono::milliseconds timeout = kCheckIgnoreTimeout);

// The folder's entries (folder already "~"-expanded): folders first, then
// by natural_compare; ".git" and what git ignores marked (the simple rules
// when git cannot answer); ".DS_Store", unreadable entries and names that
// are not UTF-8 left out. An empty folder starts no git. Fails with
// "{folder}: {error}".
Result<std::vector<records::DirEntry>> list_folder_entries(const std::string& folder);

// list_folder_entries of the "~"-expanded path.
Result<std::vector<records::DirEntry>> list_dir(const std::string& path);

// The path of a new entry `name` (which may hold inner slashes, making a
// nested path) below `parent`, or one of "A file or folder name cannot
// start with a slash.", "A file or folder name must be provided.", "The name
// {name} is not valid as a file or folder name. Please choose a different
// name.", "Invalid path".
Result<std::string> resolve_child_path(const std::string& parent, std::string_view name);

// The process's current folder in slash form; else the home folder in slash
// form; else "~". Never fails.
std::string default_cwd();

// The project folder at `path` ("~" expanded) with its identity; else, with
// an identity given, the sibling folder that carries it (a folder renamed
// within its parent); else nothing. Fails with the system's text when the
// folder's identity or the parent cannot be read.
Result<std::optional<records::ProjectLocation>> resolve_project_location(const std::string& path,
                                                                         const std::optional<std::string>& identity);

}  // namespace orvex::fs
