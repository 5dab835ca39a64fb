/*
 * Turns a project folder into a flat list of files. collect_project_files expands and checks the
 * folder, answers an empty list for refused ones, then asks git for a listing. A complete listing
 * goes to parse_project_listing, while a missing or cut-off one sends the folder to walk_folder
 * instead. Both routes share the skipped names and the file limit, and both give paths in
 * forward-slash form. A cancel flag is polled between steps, so stopping takes effect at the next
 * poll.
 */
#include "search/project_files.h"

#include <dirent.h>
#include <sys/stat.h>

#include <array>
#include <filesystem>
#include <memory>
#include <optional>

#include "commands/command.h"
#include "common/home.h"
#include "common/text.h"
#include "common/utf8.h"
#include "fs/folder_listing.h"
#include "git/git_runner.h"

namespace orvex::search {

namespace {

namespace stdfs = std::filesystem;
using records::ProjectFile;

// The size is part of the type and must equal the number of names. A larger size would leave empty
// entries at the end, and those would match the empty component of a path such as "a//b".
constexpr std::array<std::string_view, 28> kSkippedNames = {
    "out",         "dist",        ".git",        "venv",         ".tox",          "Pods",          "build",
    ".next",       ".nuxt",       ".venv",       ".idea",        ".yarn",         "target",        ".cache",
    ".turbo",      "vendor",      ".output",     ".vercel",      ".gradle",       "coverage",      ".svelte-kit",
    "__pycache__", ".mypy_cache", ".pnpm-store", "node_modules", ".parcel-cache", ".pytest_cache", "bower_components",
};

// A null pointer means the caller cannot cancel. Relaxed order is enough because the flag guards
// no other data.
bool cancelled(const std::atomic<bool>* cancel) { return cancel && cancel->load(std::memory_order_relaxed); }

// The components of a path, empty ones (repeated or trailing separators) left out.
std::vector<std::string_view> components(std::string_view path) {
  // The parts are views into `path`, so they must not outlive the string behind it.
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    if (end > start) parts.push_back(path.substr(start, end - start));
    start = end + 1;
  }
  return parts;
}

// The last component is tested too: "web/dist/a.js" is left out for its folder, and a plain file
// named "build" for its own name.
bool has_skipped_component(std::string_view path) {
  for (std::size_t start = 0; start <= path.size();) {
    std::size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    if (is_skipped_project_folder(path.substr(start, end - start))) return true;
    start = end + 1;
  }
  return false;
}

// Looks at the last dot alone: "Notes.app" counts, "Notes.app.bak" does not, and neither does
// ".app", whose dot at position 0 makes it a hidden name without an extension.
bool has_app_extension(std::string_view name) {
  std::size_t dot = name.rfind('.');
  return dot != std::string_view::npos && dot != 0 && name.substr(dot + 1) == "app";
}

std::string_view last_component(std::string_view path) {
  std::size_t slash = path.find_last_of("/\\");
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

}  // namespace

std::vector<ProjectFile> parse_project_listing(const std::string& folder, std::string_view output,
                                               const std::atomic<bool>* cancel) {
  std::vector<ProjectFile> files;
  std::size_t start = 0;
  while (start < output.size() && files.size() < kProjectFileLimit) {
    std::size_t end = output.find('\0', start);
    if (end == std::string_view::npos) end = output.size();
    std::string_view piece = output.substr(start, end - start);
    // Steps over the NUL. After a last piece without one, this lands past the end and the loop
    // stops.
    start = end + 1;
    if (piece.empty()) continue;
    // Gives up what was gathered, unlike walk_folder, which returns its partial list.
    if (cancelled(cancel)) return {};
    std::string relative = path_to_slash_string(piece);
    if (relative.ends_with('/')) continue;  // a nested repository
    if (has_skipped_component(relative)) continue;
    std::string_view name = last_component(relative);
    if (name.empty() || name == ".DS_Store") continue;
    files.push_back(ProjectFile{std::string(name), join_project_path(folder, relative), relative});
  }
  return files;
}

namespace {

struct DirCloser {
  void operator()(DIR* dir) const { ::closedir(dir); }
};

// Depth first, the subfolder found last read first; links neither listed nor
// followed.
std::vector<ProjectFile> walk_folder(const std::string& folder, const std::atomic<bool>* cancel) {
  // Loaded once from the top folder, then matched against bare entry names at every depth.
  const SimpleIgnoreRules rules = fs::load_simple_ignore_rules(folder);
  std::vector<ProjectFile> files;
  std::vector<std::string> stack{folder};
  std::size_t folders_read = 0;
  // Every path on the stack starts with this text, so cutting its length off gives the relative
  // path: with "/p" it is "/p/", and "/p/src/a.c" becomes "src/a.c".
  const std::string root = folder.ends_with('/') ? folder : folder + "/";
  while (!stack.empty() && !cancelled(cancel) && files.size() < kProjectFileLimit) {
    if (folders_read == kProjectFolderLimit) break;
    std::string current = std::move(stack.back());
    stack.pop_back();
    // Counted before the open, so folders that cannot be read use up the folder limit as well.
    ++folders_read;
    // The owner closes the handle on each way out of the loop body, including the returns in the
    // middle of a folder.
    std::unique_ptr<DIR, DirCloser> dir(::opendir(current.c_str()));
    if (!dir) continue;
    const std::string prefix = current.ends_with('/') ? current : current + "/";
    while (dirent* entry = ::readdir(dir.get())) {
      if (cancelled(cancel)) return files;
      std::string_view name = entry->d_name;
      if (name == "." || name == "..") continue;
      if (!is_valid_utf8(name) || name == ".DS_Store") continue;
      std::string full = prefix + std::string(name);
      unsigned char type = entry->d_type;
      // Some file systems do not report an entry's type. lstat is used since stat would follow a
      // link and hide that it is one.
      if (type == DT_UNKNOWN) {
        struct stat st {};
        if (::lstat(full.c_str(), &st) != 0) continue;
        type = S_ISLNK(st.st_mode) ? DT_LNK : S_ISDIR(st.st_mode) ? DT_DIR : DT_REG;
      }
      // Following links could lead out of the project or round in a circle.
      if (type == DT_LNK) continue;
      if (type == DT_DIR) {
        // Tested before the push, so nothing below such a folder is ever read.
        if (is_skipped_project_folder(name) || matches_simple_ignore_rules(name, rules) || has_app_extension(name))
          continue;
        stack.push_back(std::move(full));
        continue;
      }
      if (matches_simple_ignore_rules(name, rules)) continue;
      std::string relative = path_to_slash_string(std::string_view(full).substr(root.size()));
      files.push_back(ProjectFile{std::string(name), path_to_slash_string(full), std::move(relative)});
      if (files.size() == kProjectFileLimit) return files;
    }
  }
  return files;
}

}  // namespace

std::string join_project_path(std::string_view folder, std::string_view relative) {
  std::string joined(folder);
  if (!joined.ends_with('/')) joined += '/';
  joined += relative;
  return path_to_slash_string(joined);
}

bool is_skipped_project_folder(std::string_view component) {
  for (std::string_view name : kSkippedNames)
    if (name == component) return true;
  return false;
}

// The leading slash is compared apart because components() drops it: "/a/b" and "a/b" differ,
// while "/Users//" and "/Users" agree.
bool same_folder_components(std::string_view a, std::string_view b) {
  bool a_root = a.starts_with('/'), b_root = b.starts_with('/');
  return a_root == b_root && components(a) == components(b);
}

bool is_refused_project_folder(const std::string& folder) {
  std::vector<std::string_view> parts = components(folder);
  if (!parts.empty() && has_app_extension(parts.back())) return true;
  if (parts.empty()) return true;  // "/" (a relative empty path never reaches here)
  // When no home folder can be resolved this test is passed over and the fixed names below still
  // apply. The match is exact, so a project inside the home folder is accepted.
  if (std::optional<std::string> home = resolve_home_dir(); home && same_folder_components(folder, *home)) return true;
  for (std::string_view account : {"/Users", "/Applications", "/Volumes", "/home"})
    if (same_folder_components(folder, account)) return true;
  return false;
}

Result<std::vector<ProjectFile>> collect_project_files(const std::string& folder_text,
                                                      const std::atomic<bool>* cancel) {
  const std::string folder = expand_home_path(folder_text);
  std::error_code ec;
  // The error_code form reports a missing or unreadable path as false instead of throwing.
  if (folder.empty() || !stdfs::is_directory(folder, ec)) return make_error(folder + ": Not a directory");
  if (is_refused_project_folder(folder)) return std::vector<ProjectFile>{};
  if (cancelled(cancel)) return std::vector<ProjectFile>{};
  // Asks for tracked (-c) and other (-o) files under the standard ignore rules. With -z, names
  // come unquoted and end in NUL, the form parse_project_listing splits on.
  std::optional<git::LimitedGitOutput> listing = git::git_output_limited(
      folder, {"ls-files", "-co", "--exclude-standard", "-z"}, kProjectListingOutputLimit, cancel);
  // A truncated listing may end inside a path and lacks files, so it is dropped whole in favour of
  // the walk.
  if (listing && !listing->truncated) return parse_project_listing(folder, listing->bytes, cancel);
  // A cancel during git's run must not start a walk.
  if (cancelled(cancel)) return std::vector<ProjectFile>{};
  return walk_folder(folder, cancel);
}

using namespace commands;

// No cancel flag is passed, so a listing started here ends by finishing or by reaching a limit.
ORVEX_COMMAND(list_project_files, git_read, params(arg<std::string>("cwd")),
              [](std::string cwd) { return collect_project_files(cwd); });

}  // namespace orvex::search
