// Every file of a project folder in one answer: git's listing of tracked and
// unignored untracked files when git can give it within its output limit,
// else a bounded walk of the folder. Folders that stand for a whole disk or a
// whole user account answer an empty list, so no listing ever walks them.
#pragma once

#include <atomic>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"
#include "records/file_records.h"

namespace orvex::search {

inline constexpr std::size_t kProjectFileLimit = 20'000;
inline constexpr std::size_t kProjectFolderLimit = 4'000;
inline constexpr std::size_t kProjectListingOutputLimit = 8'388'608;

// Whether one path component is a build, cache, dependency or tool folder
// name that listings leave out ("node_modules", "dist", ".git", ...; exact,
// case-sensitive).
bool is_skipped_project_folder(std::string_view component);

// The files of `folder` ("~" expanded). Fails only with
// "{folder}: Not a directory". `cancel`, when given, is read before git
// starts, before each piece of git's output and before each folder and
// entry of the walk: set during git's run or parse it answers an empty list,
// set during the walk the files gathered so far.
Result<std::vector<records::ProjectFile>> collect_project_files(const std::string& folder,
                                                               const std::atomic<bool>* cancel = nullptr);

// The entries of git's NUL-separated listing of `folder`: nested
// repositories ("name/"), paths with a skipped component and ".DS_Store"
// passed over, at most 20,000; an empty list once `cancel` is set.
std::vector<records::ProjectFile> parse_project_listing(const std::string& folder, std::string_view output,
                                                        const std::atomic<bool>* cancel = nullptr);

// The folder joined with a relative path, in forward-slash form.
std::string join_project_path(std::string_view folder, std::string_view relative);

// Whether listings refuse `folder` (already expanded) with an empty list: a
// folder without parent, an ".app" bundle, the home folder, "/home",
// "/Users", "/Applications" or "/Volumes".
bool is_refused_project_folder(const std::string& folder);

// Two paths name the same folder when their components agree (repeated and
// trailing separators aside).
bool same_folder_components(std::string_view a, std::string_view b);

}  // namespace orvex::search
