/*
 * Keeps copies of wallpaper pictures in one folder and cleans that folder up. Saving and reading
 * both start with validate_wallpaper_source, so they accept the same files. Saving adds a new file
 * and leaves earlier ones in place; retain_managed_wallpaper_in removes those afterwards, and
 * clear_managed_wallpaper_in removes the whole folder. The functions ending in "_in" work on the
 * folder they are given, and the commands pass the one from wallpaper_folder.
 */
#include "fs/wallpapers.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>

#include "commands/command.h"
#include "common/base64.h"
#include "common/home.h"
#include "common/utf8.h"
#include "fs/file_access.h"
#include "fs/file_helpers.h"
#include "platform/app_paths.h"

namespace orvex::fs {

namespace stdfs = std::filesystem;

namespace {

constexpr std::array<std::string_view, 7> kExtensions = {"png", "jpg", "jpeg", "gif", "bmp", "webp", "avif"};

// Shared by the saves of this process, so two of them get different names even when the clock
// gives both the same time.
std::atomic<std::uint64_t> g_counter{0};

std::string ascii_lower(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

// The text after the last dot of the name; none without a dot or when the
// only dot comes first.
std::optional<std::string> extension_of(const std::string& path) {
  std::string name = stdfs::path(path).filename().string();
  auto dot = name.rfind('.');
  // A name such as ".png" has no extension here, while "a.b.PNG" gives "PNG". A trailing dot gives
  // an empty text, which the list of formats then refuses.
  if (dot == std::string::npos || dot == 0 || !is_valid_utf8(name)) return std::nullopt;
  return name.substr(dot + 1);
}

Result<stdfs::path> wallpaper_folder() { return TRY(platform::app_data_folder()) / "wallpaper"; }

std::string nanos_text() {
  auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch());
  // A clock set before 1970 gives a negative count, which is written as 0 to keep a minus sign out
  // of the name.
  return std::to_string(ns.count() < 0 ? 0 : static_cast<std::uint64_t>(ns.count()));
}

}  // namespace

// The format is tested before the size, so a huge file of another type gets the format message. A
// file of exactly 67108864 bytes is still accepted.
Result<WallpaperSource> validate_wallpaper_source(const std::string& path) {
  std::string expanded = expand_home_path(path);
  struct stat st {};
  if (::stat(expanded.c_str(), &st) != 0) return make_error(path_io_error_text(expanded, errno));
  if (!S_ISREG(st.st_mode)) return make_error("Not a file");
  auto extension = extension_of(expanded);
  std::string lower = extension ? ascii_lower(*extension) : std::string();
  if (!extension || std::find(kExtensions.begin(), kExtensions.end(), lower) == kExtensions.end())
    return make_error("Unsupported wallpaper image format");
  if (static_cast<std::uint64_t>(st.st_size) > kWallpaperLimit)
    return make_error("Wallpaper image is too large (maximum 64 MB).");
  return WallpaperSource{expanded, lower};
}

Result<std::string> persist_wallpaper_in(const stdfs::path& folder, const std::string& path) {
  // Validation comes before the folder is made, so a refused picture leaves no empty folder
  // behind.
  WallpaperSource source = TRY(validate_wallpaper_source(path));
  std::error_code ec;
  stdfs::create_directories(folder, ec);
  if (ec) return make_error(path_io_error_text(folder.string(), ec));
  std::string nanos = nanos_text();
  std::uint64_t counter = g_counter.fetch_add(1);
  // The process id separates programs running at the same time, whose counters each start at 0.
  std::string stem = "wallpaper-" + nanos + "-" + std::to_string(::getpid()) + "-" + std::to_string(counter);
  // The temporary copy sits in the target folder, so the rename stays on one file system and the
  // final name never shows a half-written picture.
  stdfs::path temp = folder / ("." + stem + ".tmp");
  stdfs::path target = folder / (stem + "." + source.extension);
  stdfs::copy_file(source.path, temp, stdfs::copy_options::overwrite_existing, ec);
  if (ec) {
    // A separate error code keeps the cleanup from overwriting `ec`, which the message below still
    // needs.
    std::error_code ignored;
    stdfs::remove(temp, ignored);
    return make_error(source.path + " -> " + temp.string() + ": " + io_error_string(ec));
  }
  stdfs::rename(temp, target, ec);
  if (ec) {
    std::error_code ignored;
    stdfs::remove(temp, ignored);
    return make_error(temp.string() + " -> " + target.string() + ": " + io_error_string(ec));
  }
  return utf8_lossy(target.string());
}

Result<std::string> read_wallpaper_base64(const std::string& path) {
  WallpaperSource source = TRY(validate_wallpaper_source(path));
  // The limit is passed again because the file can grow between the validation and the read.
  return base64_encode(TRY(read_limited_file(source.path, kWallpaperLimit, "read")));
}

// Works out the file to keep first, then walks the folder. Without a path, or with one that does
// not resolve to a managed file here, nothing is kept and the regular files are deleted.
Status retain_managed_wallpaper_in(const stdfs::path& folder, const std::optional<std::string>& path) {
  std::optional<stdfs::path> kept;
  if (path) {
    auto canonical_folder = canonical_path(folder);
    auto canonical = canonical_path(*path);
    // Comparing the parent accepts only direct children; a file in a subfolder does not count as
    // managed.
    if (canonical_folder.ok() && canonical.ok() && canonical->parent_path() == *canonical_folder) {
      std::string name = canonical->filename().string();
      if (is_valid_utf8(name) && (name.starts_with("wallpaper-") || name.starts_with("current.")))
        kept = folder / name;
    }
  }
  struct stat st {};
  if (::stat(folder.c_str(), &st) != 0) return ok_status();
  std::error_code ec;
  stdfs::directory_iterator it(folder, ec);
  if (ec) return make_error(path_io_error_text(folder.string(), ec));
  for (; it != stdfs::directory_iterator(); it.increment(ec)) {
    if (ec) return make_error(io_error_string(ec));
    const stdfs::path& entry = it->path();
    if (kept && entry == *kept) continue;
    // Subfolders stay, while a leftover ".tmp" copy is a regular file and goes too.
    if (!stdfs::is_regular_file(entry, ec)) continue;
    // A file that vanished in the meantime makes remove return false with no error, and the walk
    // goes on.
    if (!stdfs::remove(entry, ec) && ec) return make_error(path_io_error_text(entry.string(), ec));
  }
  // Catches a failed increment that ended the loop before its own check could run.
  if (ec) return make_error(io_error_string(ec));
  return ok_status();
}

// Unlike retain_managed_wallpaper_in, this also takes subfolders and the folder itself;
// persist_wallpaper_in makes the folder again when needed.
Status clear_managed_wallpaper_in(const stdfs::path& folder) {
  struct stat st {};
  if (::stat(folder.c_str(), &st) != 0) return ok_status();
  std::error_code ec;
  stdfs::remove_all(folder, ec);
  if (ec) return make_error(path_io_error_text(folder.string(), ec));
  return ok_status();
}

namespace {

using commands::arg;
using commands::params;

ORVEX_COMMAND(persist_wallpaper, commands::blocking, params(arg<std::string>("path")),
              [](std::string path) -> Result<std::string> { return persist_wallpaper_in(TRY(wallpaper_folder()), path); });

ORVEX_COMMAND(read_wallpaper_base64, commands::blocking, params(arg<std::string>("path")),
              [](std::string path) { return read_wallpaper_base64(path); });

// A missing path is a valid request: it keeps no wallpaper but leaves the folder in place.
ORVEX_COMMAND(retain_managed_wallpaper, commands::blocking, params(arg<std::optional<std::string>>("path")),
              [](std::optional<std::string> path) -> Status {
                return retain_managed_wallpaper_in(TRY(wallpaper_folder()), path);
              });

ORVEX_COMMAND(clear_managed_wallpaper, commands::blocking, params(),
              []() -> Status { return clear_managed_wallpaper_in(TRY(wallpaper_folder())); });

}  // namespace

}  // namespace orvex::fs
