// The program's own copies of the chosen wallpaper, in the application-data
// folder's "wallpaper" folder: checked, copied under a name never reused,
// read back as base64, and pruned to the current one.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "common/result.h"

namespace orvex::fs {

inline constexpr std::uint64_t kWallpaperLimit = 64ull * 1024 * 1024;

struct WallpaperSource {
  std::string path;       // "~" expanded
  std::string extension;  // lower case
};

// A regular file (links followed) named .png/.jpg/.jpeg/.gif/.bmp/.webp/.avif
// of at most 64 MiB: "{path}: {error}", "Not a file", "Unsupported wallpaper
// image format" or "Wallpaper image is too large (maximum 64 MB).".
Result<WallpaperSource> validate_wallpaper_source(const std::string& path);

// Copies the picture to "wallpaper-{nanos}-{pid}-{counter}.{ext}" in
// `folder` (made when missing) through a ".{stem}.tmp" copy; gives the path.
Result<std::string> persist_wallpaper_in(const std::filesystem::path& folder, const std::string& path);
// The picture's bytes in base64.
Result<std::string> read_wallpaper_base64(const std::string& path);
// Deletes every regular file of `folder` but the kept one: `path` when it is
// a "wallpaper-" or "current." file directly in the folder (links resolved),
// none otherwise. A missing folder is left missing.
Status retain_managed_wallpaper_in(const std::filesystem::path& folder, const std::optional<std::string>& path);
// Removes the folder with its content; a missing folder is no error.
Status clear_managed_wallpaper_in(const std::filesystem::path& folder);

}  // namespace orvex::fs
