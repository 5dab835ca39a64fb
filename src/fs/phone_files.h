// The paired phone's view of a project: listings and text reads that never
// leave the project folder, whatever ".." or links the phone's path holds.
#pragma once

#include <string>
#include <vector>

#include "common/result.h"
#include "records/file_records.h"

namespace orvex::fs {

// The real path of `relative` below the real `root` ("~" expanded in the
// root only). Failures: "Project folder is unavailable", "No such file or
// folder", "That is outside the project".
Result<std::string> resolve_within_root(const std::string& root, const std::string& relative);

// The folder's listing as list_dir gives it, without ".git".
Result<std::vector<records::DirEntry>> mobile_list_dir(const std::string& root, const std::string& relative);

// The file's text as read_text_file gives it.
Result<std::string> mobile_read_text_file(const std::string& root, const std::string& relative);

}  // namespace orvex::fs
