#include "fs/folder_listing.h"

#include <unistd.h>

#include <cerrno>
#include <optional>
#include <string>

#include "commands/command.h"
#include "common/home.h"
#include "common/text.h"

namespace orvex::fs {

namespace {

std::optional<std::string> current_folder() {
  std::string buffer(256, '\0');
  for (;;) {
    if (::getcwd(buffer.data(), buffer.size())) {
      buffer.resize(std::char_traits<char>::length(buffer.c_str()));
      return buffer;
    }
    if (errno != ERANGE) return std::nullopt;
    buffer.resize(buffer.size() * 2);
  }
}

}  // namespace

std::string default_cwd() {
  if (std::optional<std::string> cwd = current_folder()) return path_to_slash_string(*cwd);
  if (std::optional<std::string> home = resolve_home_dir()) return path_to_slash_string(*home);
  return "~";
}

namespace {

ORVEX_COMMAND(default_cwd, commands::sync, commands::params(), [] { return default_cwd(); });

}  // namespace

}  // namespace orvex::fs
