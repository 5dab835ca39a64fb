// Images that Markdown names by path, handed to the page only when they lie
// inside the project folder: containment is decided on canonical paths,
// component by component, and checked again after a chat image is read.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "common/result.h"
#include "records/file_records.h"

namespace orvex::fs {

inline constexpr std::uint64_t kDocumentImageLimit = 20 * 1024 * 1024;
inline constexpr std::uint64_t kChatImageLimit = 25 * 1024 * 1024;

// The bytes of `relative` (plain names and "." only) under `root`.
Result<std::string> read_image_within_root(const std::string& root, const std::string& relative);

struct ResolvedProjectImage {
  std::filesystem::path folder;
  std::filesystem::path image;
};
// The canonical project folder and image after every check: a local folder,
// an absolute path ("~" expanded) strictly inside it, a file of at most 25 MiB.
Result<ResolvedProjectImage> resolve_project_image_path(const std::string& path, const std::string& folder);

// The bytes of a chat image, its containment checked again after the read.
Result<std::string> read_resolved_project_image(const std::string& path, const std::string& folder);

// Both canonical paths with "/" separators.
Result<records::ProjectImagePath> canonical_project_image(const std::string& path, const std::string& folder);

}  // namespace orvex::fs
