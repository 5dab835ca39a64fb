// The program's private copies of images the user picked (project logos,
// chat backgrounds): the source is checked, copied to a dot-named upload
// file in the target folder, the owner's older copies are deleted, and the
// upload is renamed over the final name. Saves of one owner take one lock.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>

#include "common/result.h"

namespace orvex::fs {

// The 64-bit FNV-1a hash of the bytes as 16 lower-case hexadecimal digits.
std::string fnv1a64_hex(std::string_view bytes);

struct ImageRules {
  std::uint64_t max_bytes = 0;
  std::string too_large;  // the message past max_bytes
  std::initializer_list<std::string_view> extensions;  // lower case
  std::string bad_type;   // the message for another extension or none
};

struct CheckedImage {
  std::filesystem::path path;  // "~" expanded
  std::string extension;       // lower case (ASCII)
};

// "{path}: {error}" when its metadata cannot be read (links followed), "Not
// a file", the rules' size message, then their type message.
Result<CheckedImage> check_image_source(const std::string& source, const ImageRules& rules);

// Whether the folder entry's name (UTF-8) is `key` or begins with `key` + ".".
bool is_stored_name(const std::filesystem::path& name, std::string_view key);

// Deletes every stored file of `key` in `folder`. Listing and deletion
// failures give the system's text alone; a file already gone is passed over
// unless `missing_is_error`.
Status prune_stored_files(const std::filesystem::path& folder, std::string_view key, bool missing_is_error);

// Copies the checked image to `upload_name`, runs `prune`, then renames the
// upload to `stored_name` (all in `folder`); the stored file's full path.
// One save of `lock_key` runs at a time.
Result<std::string> store_image_copy(const std::filesystem::path& folder, const CheckedImage& image,
                                     const std::string& upload_name, const std::string& stored_name,
                                     const std::string& lock_key, const std::function<Status()>& prune);

// The folder `name` under the application-data folder, made with its parents.
Result<std::filesystem::path> app_data_subfolder(const std::string& name);

}  // namespace orvex::fs
