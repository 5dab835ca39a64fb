/*
 * Reads the environment afresh on each call, with nothing cached, and puts the home folder in
 * place of a leading "~".
 */
#include "app/home_dir.h"

#include <cstdlib>
#include <string_view>

namespace orvex::app {

namespace {

std::optional<std::string> non_empty_env(const char* name) {
  const char* value = std::getenv(name);
  if (!value || !*value) return std::nullopt;
  return std::string(value);
}

bool is_blank(std::string_view text) { return text.find_first_not_of(" \t\r\n\f\v") == std::string_view::npos; }

}  // namespace

std::optional<std::string> resolve_home_dir() {
  if (auto profile = non_empty_env("USERPROFILE")) return profile;
  if (auto home = non_empty_env("HOME")) return home;
  const char* drive = std::getenv("HOMEDRIVE");
  const char* path = std::getenv("HOMEPATH");
  // The blank check also rejects empty strings, on which back() and front() below would be
  // undefined.
  if (!drive || !path || is_blank(drive) || is_blank(path)) return std::nullopt;
  std::string_view d(drive), p(path);
  // "C:" and "\Users\me" are joined as they stand; "C:" and "Users\me" get a backslash between
  // them.
  bool joined = d.back() == '/' || d.back() == '\\' || p.front() == '/' || p.front() == '\\';
  return std::string(d) + (joined ? "" : "\\") + std::string(p);
}

std::string expand_home_path(const std::string& path) {
  if (path.empty() || path[0] != '~') return path;
  if (path.size() > 1 && path[1] != '/' && path[1] != '\\') return path;
  auto home = resolve_home_dir();
  if (!home) return path;
  // "~" and "~/" both give the folder with no separator added.
  if (path.size() <= 2) return *home;
  return *home + "/" + path.substr(2);
}

}  // namespace orvex::app
