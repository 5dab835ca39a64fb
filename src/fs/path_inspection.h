// Read-only facts about paths: modification times for the open files'
// change watch, and name, size and kind of picked or dropped paths.
#pragma once

#include <string>
#include <vector>

#include "common/result.h"
#include "records/file_records.h"

namespace orvex::fs {

inline constexpr std::size_t kMaxStatPaths = 64;

// One entry per path, in order, each path echoed as sent; `mtimeMs` only for
// a file whose metadata can be read. More than 64 paths: "Too many paths".
Result<std::vector<records::PathStat>> stat_files(const std::vector<std::string>& paths);

// Name, size and kind of every path whose metadata can be read, in order;
// the others are left out.
std::vector<records::PathInfo> inspect_paths(const std::vector<std::string>& paths);

}  // namespace orvex::fs
