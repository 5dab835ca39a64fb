/*
 * Resolves the data and cache folders from the XDG variable, then HOME, then the user database.
 * Nothing is created on disk, so a returned folder may not exist yet.
 */
#include "framework/paths.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace orvex::framework {

namespace {

Result<std::filesystem::path> xdg_dir(const char* variable, const char* fallback_below_home,
                                      std::string_view identifier) {
  const char* xdg = std::getenv(variable);
  // A relative value such as "data" is ignored like an unset one; it would depend on the working
  // directory.
  if (xdg && *xdg == '/') return std::filesystem::path(xdg) / std::string(identifier);
  const char* home = std::getenv("HOME");
  std::string home_text = home && *home ? home : "";
  if (home_text.empty()) {
    // Copied at once, since a later getpwuid call may overwrite the entry.
    if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir) home_text = pw->pw_dir;
  }
  if (home_text.empty()) return make_error("unknown path: no home folder");
  return std::filesystem::path(home_text) / fallback_below_home / std::string(identifier);
}

}  // namespace

Result<std::filesystem::path> app_data_dir(std::string_view identifier) {
  return xdg_dir("XDG_DATA_HOME", ".local/share", identifier);
}

Result<std::filesystem::path> app_cache_dir(std::string_view identifier) {
  return xdg_dir("XDG_CACHE_HOME", ".cache", identifier);
}

}  // namespace orvex::framework
