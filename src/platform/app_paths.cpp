#include "platform/app_paths.h"

#include <cstdlib>

namespace orvex::platform {

static std::optional<std::string> env_value(const char* name) {
  const char* value = std::getenv(name);
  if (!value || !*value) return std::nullopt;
  return std::string(value);
}

std::optional<std::string> resolve_home_dir() {
  if (auto profile = env_value("USERPROFILE")) return profile;
  if (auto home = env_value("HOME")) return home;
  const char* drive = std::getenv("HOMEDRIVE");
  const char* path = std::getenv("HOMEPATH");
  if (drive && path) {
    std::string d = drive, p = path;
    auto is_sep = [](char c) { return c == '/' || c == '\\'; };
    if ((!d.empty() && is_sep(d.back())) || (!p.empty() && is_sep(p.front()))) return d + p;
    return d + "\\" + p;
  }
  return std::nullopt;
}

Result<std::filesystem::path> app_data_folder() {
  std::filesystem::path base;
  auto xdg = env_value("XDG_DATA_HOME");
  if (xdg && std::filesystem::path(*xdg).is_absolute()) {
    base = *xdg;
  } else {
    auto home = resolve_home_dir();
    if (!home) return make_error("could not resolve the home folder for the application data folder");
    base = std::filesystem::path(*home) / ".local" / "share";
  }
  return base / kBundleIdentifier;
}

std::string expand_home_path(const std::string& path) {
  bool tilde = path == "~" || path.rfind("~/", 0) == 0 || path.rfind("~\\", 0) == 0;
  if (!tilde) return path;
  auto home = resolve_home_dir();
  if (!home) return path;
  if (path.size() == 1) return *home;
  return (std::filesystem::path(*home) / path.substr(2)).string();
}

}  // namespace orvex::platform
