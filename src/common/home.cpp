#include "common/home.h"

#include <cstdlib>
#include <string>
#include <string_view>

#include "common/text.h"
#include "common/utf8.h"

namespace orvex {

std::optional<std::filesystem::path> resolve_home_dir(const EnvLookup& env) {
  auto text = [&](const char* name) -> std::optional<std::string> {
    const char* v = env(name);
    if (!v) return std::nullopt;
    return utf8_lossy(v);
  };
  for (const char* name : {"USERPROFILE", "HOME"}) {
    auto v = text(name);
    if (v && !v->empty()) return std::filesystem::path(*v);
  }
  auto drive = text("HOMEDRIVE");
  auto path = text("HOMEPATH");
  if (!drive || !path || trim_unicode_space(*drive).empty() || trim_unicode_space(*path).empty())
    return std::nullopt;
  auto is_sep = [](char c) { return c == '/' || c == '\\'; };
  bool joined = is_sep(drive->back()) || is_sep(path->front());
  return std::filesystem::path(*drive + (joined ? "" : "\\") + *path);
}

std::optional<std::filesystem::path> resolve_home_dir() {
  return resolve_home_dir([](const char* name) -> const char* { return std::getenv(name); });
}

}  // namespace orvex
