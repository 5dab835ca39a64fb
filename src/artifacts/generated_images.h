// Image files the program generated for conversations, kept in the
// application-data folder's "generated-images" folder.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "common/result.h"

namespace orvex::artifacts {

// Removes the given files. A path that does not exist is skipped; one outside
// the generated-images folder, or not a file, stops with "Invalid generated
// image path"; a removal failure stops with the file system's text.
Status delete_generated_image_files(const std::filesystem::path& app_data_dir, const std::vector<std::string>& paths);

}  // namespace orvex::artifacts
