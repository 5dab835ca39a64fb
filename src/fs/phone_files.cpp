/*
 * Answers listings and text reads for paths relative to a project root, and refuses those that
 * lead outside it. Both requests first go through the same resolver, which turns root and target
 * into real paths and compares them; the result then goes to the shared folder listing or text
 * reader. A failed step ends the request with its error.
 */
#include "fs/phone_files.h"

#include <cstdlib>
#include <filesystem>

#include "background_work/background_work.h"
#include "commands/command.h"
#include "common/home.h"
#include "common/text.h"
#include "fs/file_access.h"
#include "fs/folder_listing.h"

namespace orvex::fs {

namespace stdfs = std::filesystem;

namespace {

// realpath allocates its result, so it is freed here after the copy. It fails for a path that does
// not exist, which makes existence part of the check.
std::optional<stdfs::path> real_path(const stdfs::path& path) {
  char* resolved = ::realpath(path.c_str(), nullptr);
  if (!resolved) return std::nullopt;
  stdfs::path out(resolved);
  std::free(resolved);
  return out;
}

// Comparing components rather than text keeps "/p/app2" from passing as inside "/p/app".
bool starts_with_components(const stdfs::path& path, const stdfs::path& root) {
  auto p = path.begin();
  for (auto r = root.begin(); r != root.end(); ++r, ++p) {
    if (r->empty()) continue;
    if (p == path.end() || *p != *r) return false;
  }
  return true;
}

}  // namespace

Result<std::string> resolve_within_root(const std::string& root, const std::string& relative) {
  std::optional<stdfs::path> real_root = real_path(expand_home_path(root));
  if (!real_root) return make_error("Project folder is unavailable");
  // The phone may write either separator.
  std::string rel = relative;
  for (char& c : rel)
    if (c == '\\') c = '/';
  // An absolute `rel` replaces the root in this join, and ".." or links may lead out of it, so the
  // comparison must come after the path is resolved. An empty `rel` gives the root itself.
  std::optional<stdfs::path> target = real_path(*real_root / rel);
  if (!target) return make_error("No such file or folder");
  if (!starts_with_components(*target, *real_root)) return make_error("That is outside the project");
  return target->string();
}

Result<std::vector<records::DirEntry>> mobile_list_dir(const std::string& root, const std::string& relative) {
  std::string folder = TRY(resolve_within_root(root, relative));
  std::vector<records::DirEntry> entries = TRY(list_folder_entries(folder));
  std::erase_if(entries, [](const records::DirEntry& e) { return e.name == ".git"; });
  return entries;
}

Result<std::string> mobile_read_text_file(const std::string& root, const std::string& relative) {
  std::string file = TRY(resolve_within_root(root, relative));
  return read_text_at(path_to_slash_string(file));
}

namespace {

using commands::arg;
using records::DirEntry;

ORVEX_COMMAND(mobile_list_dir, commands::async, params(arg<std::string>("root"), arg<std::string>("relative")),
              [](std::string root, std::string relative) -> asio::awaitable<Result<std::vector<DirEntry>>> {
                return background_work::run_blocking_work(
                    [root = std::move(root), relative = std::move(relative)] {
                      return mobile_list_dir(root, relative);
                    });
              });

ORVEX_COMMAND(mobile_read_text_file, commands::blocking, params(arg<std::string>("root"), arg<std::string>("relative")),
              [](std::string root, std::string relative) { return mobile_read_text_file(root, relative); });

}  // namespace

}  // namespace orvex::fs
