/*
 * Turns a project's text into a file key and keeps that project's logo image in the logo folder
 * under it. A logo comes from an explicit save or from detection, which tries a fixed list of
 * usual places inside the project; both check the image against the same rules and end in
 * save_checked. Removal works by key, while forgetting works on one given path. The webview
 * commands at the end look up the logo folder and pass it in.
 */
#include "project_logo/project_logo.h"

#include <array>
#include <system_error>

#include "commands/command.h"
#include "common/home.h"
#include "common/text.h"
#include "common/utf8.h"
#include "fs/file_helpers.h"
#include "fs/stored_images.h"

namespace orvex::project_logo {

namespace stdfs = std::filesystem;

namespace {

const fs::ImageRules kLogoRules{kMaxLogoBytes,
                                "Logo is too large (maximum 2 MB).",
                                {"png", "jpg", "jpeg", "gif", "webp", "svg", "ico"},
                                "Logo must be a PNG, JPG, GIF, WebP, SVG, or ICO image."};

// Each prefix except the empty one must end in "/", because the candidate is appended to it as
// plain text.
constexpr std::array<const char*, 8> kPrefixes = {"", "apps/web/", "apps/desktop/", "apps/mobile/", "web/", "frontend/",
                                                  "client/", "mobile/"};

// The native-shell source folder of desktop-application projects, where
// their generated icons live.
#define NATIVE_SHELL "src-tauri/"

// Order is preference: the first acceptable entry wins. The stated size must equal the number of
// entries, since a shortfall would leave null pointers at the end and project_logo_detect builds a
// std::string from every element it reaches.
constexpr std::array<const char*, 41> kCandidates = {
    "logo.svg", "logo.png", "icon.svg", "icon.png", "public/logo.svg", "public/logo.png", "public/icon.svg",
    "public/icon.png", "assets/logo.svg", "assets/logo.png", "src/assets/logo.svg", "src/assets/logo.png",
    "static/logo.svg", "static/logo.png", "docs/logo.svg", "docs/logo.png", ".github/logo.svg", ".github/logo.png",
    "app/icon.svg", "app/icon.png", "src/app/icon.svg", "src/app/icon.png", "app/apple-icon.png",
    "src/app/apple-icon.png", "public/apple-touch-icon.png", "assets/icon.png", "assets/images/icon.png",
    NATIVE_SHELL "icons/128x128@2x.png", NATIVE_SHELL "icons/icon.png", "build/icon.png", "resources/icon.png",
    "public/favicon.svg", "static/favicon.svg", "favicon.svg", "public/favicon.png", "favicon.png",
    "public/favicon.ico", "app/favicon.ico", "src/app/favicon.ico", "static/favicon.ico", "favicon.ico"};

#undef NATIVE_SHELL

bool kept_char(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '_' || c == '-';
}

std::string stored_name(const std::string& key, const std::string& extension) {
  return extension.empty() ? key : key + "." + extension;
}

// The extension without its dot and with ASCII letters lowered, so "Logo.PNG" gives "png"; a name
// without an extension gives an empty text.
std::string lower_extension(const stdfs::path& file) {
  std::string ext = file.extension().string();
  if (!ext.empty()) ext.erase(0, 1);
  for (char& c : ext)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return ext;
}

// A regular file of 1 to 2 MiB inside the project, reached without links.
bool acceptable_candidate(const stdfs::path& root, const std::string& relative) {
  std::error_code ec;
  stdfs::path at = root;
  // Each step of the path is tested, not just the last one, so a linked folder such as "public"
  // rules out everything below it. A missing part ends in false as well.
  for (const auto& part : stdfs::path(relative)) {
    at /= part;
    if (stdfs::is_symlink(stdfs::symlink_status(at, ec)) || ec) return false;
  }
  const auto status = stdfs::status(at, ec);
  if (ec || !stdfs::is_regular_file(status)) return false;
  const auto size = stdfs::file_size(at, ec);
  if (ec || size == 0 || size > kMaxLogoBytes) return false;
  const stdfs::path real = stdfs::canonical(at, ec);
  return !ec && fs::path_starts_with(real, root);
}

}  // namespace

// The hash covers the whole trimmed text, so texts whose readable parts coincide still differ: "a
// b" and "a-b" both start with "a-b-" but hash different bytes.
std::string project_logo_key(const std::string& project) {
  const std::string_view trimmed = trim_unicode_space(project);
  if (trimmed.empty()) return "project";
  std::string name;
  for (std::size_t i = 0; i < trimmed.size();) {
    const auto c = static_cast<unsigned char>(trimmed[i]);
    if (c < 0x80) {
      name.push_back(kept_char(c) ? static_cast<char>(c) : '-');
      ++i;
      continue;
    }
    // One "-" for the whole character, however many bytes it takes.
    std::size_t length = utf8_sequence_length(trimmed, i);
    name.push_back('-');
    // A length of zero still moves on by one byte; otherwise the loop would never end.
    i += length ? length : 1;
  }
  // A name of 79 characters stays whole, while one of 100 loses its first 21. The name is pure
  // ASCII by now, so the cut cannot split a character.
  if (name.size() >= 80) name = name.substr(name.size() - 79);
  return name + "-" + fs::fnv1a64_hex(trimmed);
}

Result<stdfs::path> project_logos_dir() { return fs::app_data_subfolder("project-logos"); }

Status project_logo_remove_files(const stdfs::path& folder, const std::string& project) {
  return fs::prune_stored_files(folder, project_logo_key(project), true);
}

namespace {

// Expects an image that has passed check_image_source. The temporary name, the final name and the
// clean-up callback all derive from the same key, so they concern this project's files.
Result<std::string> save_checked(const stdfs::path& folder, const std::string& project, const fs::CheckedImage& image) {
  const std::string key = project_logo_key(project);
  return fs::store_image_copy(folder, image, "." + key + "-upload", stored_name(key, image.extension), key,
                              [&] { return project_logo_remove_files(folder, project); });
}

}  // namespace

Result<std::string> project_logo_save_file(const stdfs::path& folder, const std::string& project, const std::string& source) {
  const fs::CheckedImage image = TRY(fs::check_image_source(source, kLogoRules));
  return save_checked(folder, project, image);
}

// Finding nothing is a success with an empty optional; an error means that a logo was found but
// could not be checked or stored.
Result<std::optional<records::ProjectLogoResult>> project_logo_detect(const stdfs::path& folder, const std::string& project,
                                                                       const std::string& project_path) {
  std::error_code ec;
  const stdfs::path expanded = expand_home_path(project_path);
  if (!stdfs::is_directory(expanded, ec)) return std::optional<records::ProjectLogoResult>{};
  // Resolved once here, so that acceptable_candidate can compare canonical paths even when the
  // project folder itself is reached through a link.
  const stdfs::path root = stdfs::canonical(expanded, ec);
  if (ec) return std::optional<records::ProjectLogoResult>{};
  // All 41 names are tried under one prefix before the next prefix, at most 8 x 41 = 328 paths. A
  // "favicon.ico" at the project's top therefore wins over "apps/web/logo.svg".
  for (const char* prefix : kPrefixes) {
    for (const char* candidate : kCandidates) {
      const std::string relative = std::string(prefix) + candidate;
      if (!acceptable_candidate(root, relative)) continue;
      const stdfs::path found = root / relative;
      const stdfs::path stored = folder / stored_name(project_logo_key(project), lower_extension(found));
      std::error_code a, b;
      const auto stored_real = stdfs::canonical(stored, a);
      const auto found_real = stdfs::canonical(found, b);
      // When the stored entry already resolves to the found file, copying it onto itself is
      // avoided and the result carries false. If nothing is stored yet, `a` is set and the copy
      // goes ahead.
      if (!a && !b && stored_real == found_real)
        return std::optional<records::ProjectLogoResult>{records::ProjectLogoResult{stored.string(), false}};
      const fs::CheckedImage image = TRY(fs::check_image_source(found.string(), kLogoRules));
      std::string path = TRY(save_checked(folder, project, image));
      return std::optional<records::ProjectLogoResult>{records::ProjectLogoResult{std::move(path), true}};
    }
  }
  return std::optional<records::ProjectLogoResult>{};
}

Status project_logo_forget_file(const stdfs::path& folder, const std::string& path) {
  const stdfs::path file = expand_home_path(path);
  // The comparison is on the path text only, so a file in a subfolder, or the logo folder itself,
  // is left alone and still reported as success.
  if (!file.has_parent_path() || file.parent_path().lexically_normal() != folder.lexically_normal()) return ok_status();
  std::error_code ec;
  // The entry itself is examined, not what it points to, so links and folders are never removed
  // here; a missing file also ends in success.
  if (!stdfs::is_regular_file(stdfs::symlink_status(file, ec))) return ok_status();
  stdfs::remove(file, ec);
  if (ec && ec != std::errc::no_such_file_or_directory) return make_error(fs::io_error_string(ec));
  return ok_status();
}

namespace {

using commands::arg;
using Detected = std::optional<records::ProjectLogoResult>;

ORVEX_COMMAND(detect_project_logo, commands::blocking, commands::params(arg<std::string>("project"), arg<std::string>("projectPath")),
              [](std::string project, std::string project_path) -> Result<Detected> {
                // A path that is no folder needs no logo folder.
                std::error_code ec;
                if (!stdfs::is_directory(expand_home_path(project_path), ec)) return Detected{};
                return project_logo_detect(TRY(project_logos_dir()), project, project_path);
              });

ORVEX_COMMAND(save_project_logo, commands::blocking, commands::params(arg<std::string>("project"), arg<std::string>("sourcePath")),
              [](std::string project, std::string source) -> Result<std::string> {
                // The image is checked before project_logos_dir runs, so a refused image does not
                // cause the logo folder to be made.
                const fs::CheckedImage image = TRY(fs::check_image_source(source, kLogoRules));
                return save_checked(TRY(project_logos_dir()), project, image);
              });

ORVEX_COMMAND(remove_project_logo, commands::blocking, commands::params(arg<std::string>("project")),
              [](std::string project) -> Status { return project_logo_remove_files(TRY(project_logos_dir()), project); });

ORVEX_COMMAND(forget_logo_file, commands::blocking, commands::params(arg<std::string>("path")),
              [](std::string path) -> Status { return project_logo_forget_file(TRY(project_logos_dir()), path); });

}  // namespace

}  // namespace orvex::project_logo
