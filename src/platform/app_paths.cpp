#include "platform/app_paths.h"

#include <glib.h>

#include <cstdlib>
#include <filesystem>

#include "common/home.h"

namespace orvex::platform {

static std::optional<std::string> env_value(const char* name) {
  const char* value = std::getenv(name);
  if (!value || !*value) return std::nullopt;
  return std::string(value);
}

namespace {

Result<std::filesystem::path> xdg_folder(const char* variable, const char* below_home) {
  auto xdg = env_value(variable);
  if (xdg && std::filesystem::path(*xdg).is_absolute()) return std::filesystem::path(*xdg) / kBundleIdentifier;
  auto home = resolve_home_dir();
  if (!home) return make_error("could not resolve the home folder for the application data folder");
  return std::filesystem::path(*home) / below_home / kBundleIdentifier;
}

}  // namespace

Result<std::filesystem::path> app_data_folder() { return xdg_folder("XDG_DATA_HOME", ".local/share"); }

Result<std::filesystem::path> app_cache_folder() { return xdg_folder("XDG_CACHE_HOME", ".cache"); }

Result<std::filesystem::path> downloads_folder() {
  const char* special = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD);
  if (special && *special && std::filesystem::path(special).is_absolute()) return std::filesystem::path(special);
  auto home = resolve_home_dir();
  if (!home) return make_error("could not resolve the home folder for the Downloads folder");
  return std::filesystem::path(*home) / "Downloads";
}

std::string unique_download_path(const std::string& suggested) {
  auto folder = downloads_folder();
  std::filesystem::path dir = folder ? *folder : std::filesystem::temp_directory_path();
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  std::string name = std::filesystem::path(suggested).filename().string();
  if (name.empty() || name == "." || name == "..") name = "download";
  std::filesystem::path candidate = dir / name;
  std::filesystem::path stem = std::filesystem::path(name).stem(), ext = std::filesystem::path(name).extension();
  for (int n = 1; std::filesystem::exists(candidate, ec); ++n)
    candidate = dir / (stem.string() + " (" + std::to_string(n) + ")" + ext.string());
  return candidate.string();
}

}  // namespace orvex::platform
