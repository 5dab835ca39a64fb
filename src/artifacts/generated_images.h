// Image files the program generated for conversations, kept in the
// application-data folder's "generated-images" folder.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"
#include "records/file_records.h"

namespace orvex::artifacts {

inline constexpr std::uint64_t kGeneratedImageLimit = 25 * 1024 * 1024;

// Saves base64 PNG bytes (white space ignored) as "{uuid}-{safe name}.png"
// in the data folder's generated images, made when missing.
Result<records::GeneratedImage> save_generated_image(const std::filesystem::path& app_data_dir, std::string_view data,
                                                     std::string_view name);

// Removes the given files. The folder must exist ("Generated image directory
// is unavailable: {error}", even for an empty list); a path that does not
// exist is skipped; one outside the folder, or not a file, stops with
// "Invalid generated image path"; a removal failure stops with the system's
// text. Files removed before a failure stay removed.
Status delete_generated_image_files(const std::filesystem::path& app_data_dir, const std::vector<std::string>& paths);

}  // namespace orvex::artifacts
