#include "platform/app_paths.h"

#include <glib.h>

#include <cstdlib>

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

}  // namespace orvex::platform
