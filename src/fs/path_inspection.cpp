/*
 * Looks up metadata for lists of paths with stat, so links are judged by their target. One
 * function keeps an entry per path and leaves the time empty where it has none; the other drops
 * paths it cannot read, so its answer may be shorter than the input. Both commands run as
 * background work, because stat can block on a slow disk.
 */
#include "fs/path_inspection.h"

#include <sys/stat.h>

#include "background_work/background_work.h"
#include "commands/command.h"
#include "common/home.h"
#include "common/text.h"
#include "common/utf8.h"
#include "fs/file_helpers.h"

namespace orvex::fs {

Result<std::vector<records::PathStat>> stat_files(const std::vector<std::string>& paths) {
  if (paths.size() > kMaxStatPaths) return make_error("Too many paths");
  std::vector<records::PathStat> out;
  out.reserve(paths.size());
  for (const std::string& path : paths) {
    records::PathStat entry{path, std::nullopt};
    struct stat st {};
    // 1700000000 seconds and 250900000 nanoseconds give 1700000000250; the part below a
    // millisecond is cut off. Times before 1970 are left out because a negative value would wrap
    // in the unsigned cast.
    if (::stat(expand_home_path(path).c_str(), &st) == 0 && !S_ISDIR(st.st_mode) && st.st_mtim.tv_sec >= 0)
      entry.mtime_ms = static_cast<std::uint64_t>(st.st_mtim.tv_sec) * 1000 +
                       static_cast<std::uint64_t>(st.st_mtim.tv_nsec) / 1000000;
    out.push_back(std::move(entry));
  }
  return out;
}

std::vector<records::PathInfo> inspect_paths(const std::vector<std::string>& paths) {
  std::vector<records::PathInfo> out;
  for (const std::string& path : paths) {
    const std::string expanded = expand_home_path(path);
    struct stat st {};
    if (::stat(expanded.c_str(), &st) != 0) continue;
    records::PathInfo info;
    info.path = path_to_slash_string(expanded);
    // A path without a final name (the root) is named by its whole text.
    std::optional<std::string> name = final_name_text(expanded);
    // So "/" is named "/"; when the whole text is not valid UTF-8 either, "attachment" stands in.
    if (!name && is_valid_utf8(expanded)) name = expanded;
    info.name = name.value_or("attachment");
    // For a folder this is the size of the directory itself, not of its contents.
    info.size = static_cast<std::uint64_t>(st.st_size);
    info.is_dir = S_ISDIR(st.st_mode);
    out.push_back(std::move(info));
  }
  return out;
}

namespace {

using commands::arg;
using records::PathInfo;
using records::PathStat;

ORVEX_COMMAND(stat_files, commands::async, params(arg<std::vector<std::string>>("paths")),
              [](std::vector<std::string> paths) -> asio::awaitable<Result<std::vector<PathStat>>> {
                return background_work::run_blocking_work(
                    [paths = std::move(paths)] { return stat_files(paths); });
              });

ORVEX_COMMAND(inspect_paths, commands::async, params(arg<std::vector<std::string>>("paths")),
              [](std::vector<std::string> paths) -> asio::awaitable<Result<std::vector<PathInfo>>> {
                return background_work::run_blocking_work(
                    [paths = std::move(paths)] { return inspect_paths(paths); });
              });

}  // namespace

}  // namespace orvex::fs
