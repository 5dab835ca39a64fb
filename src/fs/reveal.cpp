/*
 * Expands "~" in a path, confirms that the target exists and passes it to the platform layer. The
 * checks come first so that a bad path yields an error before anything is launched.
 */
#include "fs/reveal.h"

#include <sys/stat.h>

#include <cerrno>

#include "commands/command.h"
#include "common/home.h"
#include "fs/file_helpers.h"
#include "platform/opener.h"

namespace orvex::fs {

Status reveal_path(const std::string& path) {
  const std::string expanded = expand_home_path(path);
  // Checked after expansion, so the test covers the very string that is handed on.
  TRY_STATUS(refuse_parent_steps(expanded));
  struct stat st {};
  if (::stat(expanded.c_str(), &st) != 0) return make_error(expanded + ": No such file or directory");
  return platform::reveal_items_in_dir({expanded});
}

Status open_path_with_default_app(const std::string& path) {
  const std::string expanded = expand_home_path(path);
  // Expansion comes first so that a "~/" path can count as absolute; the empty test guards
  // front().
  if (expanded.empty() || expanded.front() != '/') return make_error("Expected an absolute file path");
  struct stat st {};
  if (::stat(expanded.c_str(), &st) != 0) return make_error(path_io_error_text(expanded, errno));
  return platform::open_path(expanded, std::nullopt);
}

namespace {

using commands::arg;

ORVEX_COMMAND(reveal_path, commands::blocking, params(arg<std::string>("path")),
              [](std::string path) { return reveal_path(path); });

ORVEX_COMMAND(open_path_with_default_app, commands::blocking, params(arg<std::string>("path")),
              [](std::string path) { return open_path_with_default_app(path); });

}  // namespace

}  // namespace orvex::fs
