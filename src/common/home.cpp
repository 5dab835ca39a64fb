/*
 * Finds the home folder from environment variables and puts it in place of a leading tilde.
 * expand_home_path only normalizes the separator and hands over to expand_tilde_slash, which looks
 * the folder up again on each call, so a changed environment takes effect at once.
 */
#include "common/home.h"

#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include "common/text.h"
#include "common/utf8.h"

namespace orvex {

std::optional<std::string> resolve_home_dir(const EnvLookup& env) {
  auto text = [&](const char* name) -> std::optional<std::string> {
    const char* v = env(name);
    if (!v) return std::nullopt;
    return utf8_lossy(v);
  };
  for (const char* name : {"USERPROFILE", "HOME"}) {
    auto v = text(name);
    if (v && !v->empty()) return v;
  }
  auto drive = text("HOMEDRIVE");
  auto path = text("HOMEPATH");
  // The blank checks also guarantee that back() and front() below have a character to read.
  if (!drive || !path || trim_unicode_space(*drive).empty() || trim_unicode_space(*path).empty())
    return std::nullopt;
  auto is_sep = [](char c) { return c == '/' || c == '\\'; };
  bool joined = is_sep(drive->back()) || is_sep(path->front());
  return *drive + (joined ? "" : "\\") + *path;
}

std::optional<std::string> resolve_home_dir() {
  return resolve_home_dir([](const char* name) -> const char* { return std::getenv(name); });
}

std::string expand_home_path(const std::string& path) {
  bool tilde = path == "~" || path.rfind("~/", 0) == 0 || path.rfind("~\\", 0) == 0;
  if (!tilde) return path;
  // Rewrites "~\docs" as "~/docs"; a lone "~" stays as it is, having no position 2 to cut from.
  return expand_tilde_slash(path.substr(0, 1) + (path.size() > 1 ? "/" + path.substr(2) : ""));
}

std::string expand_tilde_slash(const std::string& path) {
  bool tilde = path == "~" || path.rfind("~/", 0) == 0;
  if (!tilde) return path;
  auto home = resolve_home_dir();
  if (!home) return path;
  if (path.size() == 1) return *home;
  return (std::filesystem::path(*home) / path.substr(2)).string();
}

}  // namespace orvex
