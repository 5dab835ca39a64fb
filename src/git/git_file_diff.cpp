/*
 * Builds the two sides of one changed file for a diff. read_git_file_diff has the requested path
 * checked by listed_change_path, then reads HEAD and the index for a staged change, or the index
 * and the file on disk otherwise. A side that doesn't exist stays distinct from an empty one until
 * the status word has been chosen from the two.
 */
#include "git/git_file_diff.h"

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <optional>

#include "commands/command.h"
#include "common/home.h"
#include "common/text.h"
#include "common/utf8.h"
#include "git/git_runner.h"
#include "records/git_log.h"

namespace orvex::git {

namespace fs = std::filesystem;

std::string normalize_change_path(std::string_view text) {
  std::string_view s = trim_unicode_space(text);
  if (s.empty()) return {};
  // A rename written "a.c => b.c" is reduced to its new path "b.c". Blank text stays empty, which
  // checked_relative_path then refuses.
  if (auto arrow = s.find(" => "); arrow != std::string_view::npos) {
    s = s.substr(arrow + 4);
    while (!s.empty() && s.back() == '}') s.remove_suffix(1);
  }
  return path_to_slash_string(s);
}

namespace {

// The path as it stands, unless it is empty, absolute, holds a NUL, an empty
// or ".." component (a ".git" one too when asked), or leaves the root when
// joined to it.
Result<std::string> checked_relative_path(const std::string& root, std::string path, bool refuse_git_folder) {
  const Error invalid = make_error("Invalid path");
  if (path.empty() || path.front() == '/' || path.find('\0') != std::string::npos) return invalid;
  std::size_t start = 0;
  while (true) {
    std::size_t end = path.find('/', start);
    std::string_view part =
        std::string_view(path).substr(start, end == std::string::npos ? std::string::npos : end - start);
    // Since each part is tested, "a//b" and a trailing slash as in "a/" are refused as well.
    if (part.empty() || part == "..") return invalid;
    // Compared in lower case, because ".GIT" is the same folder on a file system that ignores
    // case.
    if (refuse_git_folder && ascii_lower(part) == ".git") return invalid;
    if (end == std::string::npos) break;
    start = end + 1;
  }
  fs::path base(root);
  fs::path joined = base / path;
  // Compares whole components, so "/a/bc" wouldn't pass as lying inside "/a/b" the way a plain
  // text prefix would.
  auto b = base.begin(), j = joined.begin();
  for (; b != base.end(); ++b, ++j) {
    if (b->empty()) continue;  // a trailing separator of the root
    if (j == joined.end() || *b != *j) return invalid;
  }
  return path;
}

// The new path of a rename git reports in the folder's status whose
// "old => new" form is `text`.
std::optional<std::string> reported_rename_target(const std::string& folder, std::string_view text) {
  // With -z, entries end in NUL and paths are not quoted, so names with spaces or special
  // characters compare byte for byte.
  std::optional<std::string> listed = git_output(folder, {"status", "--porcelain=v1", "-z", "--untracked-files=no"});
  if (!listed) return std::nullopt;
  std::string_view rest(*listed);
  auto next = [&rest]() {
    std::size_t end = rest.find('\0');
    std::string_view piece = rest.substr(0, end);
    rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
    return piece;
  };
  while (!rest.empty()) {
    std::string_view entry = next();
    // The shortest entry is two status letters, a space and one path byte; this also makes the
    // indexing below valid.
    if (entry.size() < 4) continue;
    const bool renamed = entry[0] == 'R' || entry[0] == 'C' || entry[1] == 'R' || entry[1] == 'C';
    if (!renamed) continue;
    // With -z the new path comes first and the old one follows as a record of its own: "R  new.c",
    // then "old.c", matches "old.c => new.c". That second record must be consumed even without a
    // match, or it would be read as an entry.
    std::string_view target = entry.substr(3), source = next();
    if (text == std::string(source) + " => " + std::string(target)) return std::string(target);
  }
  return std::nullopt;
}

}  // namespace

Result<std::string> validate_repo_relative_path(const std::string& root, std::string_view text) {
  // Accepts the display form of a rename and lets ".git" components through; listed_change_path
  // does neither.
  return checked_relative_path(root, normalize_change_path(text), false);
}

Result<std::string> listed_change_path(const std::string& folder, std::string_view text) {
  std::string path = TRY(checked_relative_path(folder, std::string(text), true));
  struct stat st {};
  // The arrow may be part of a real file name, so an existing file of that name wins over reading
  // the text as a rename.
  if (path.find(" => ") == std::string::npos || ::lstat((fs::path(folder) / path).c_str(), &st) == 0) return path;
  if (std::optional<std::string> target = reported_rename_target(folder, path))
    return checked_relative_path(folder, std::move(*target), true);
  return path;
}

namespace {

std::optional<std::string> read_worktree_file(const fs::path& file) {
  struct stat st {};
  // No value means there is no regular file, which the caller can report as deleted. A file that
  // exists but can't be opened gives empty text instead.
  if (::stat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::string();
  std::string bytes;
  bytes.resize(static_cast<std::size_t>(st.st_size));
  in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // The size came from stat, so a file that shrank since then is cut to the bytes really read.
  bytes.resize(static_cast<std::size_t>(in.gcount()));
  // A file that grew while it was read: take the rest too.
  char more[65536];
  while (in.read(more, sizeof more) || in.gcount() > 0) bytes.append(more, static_cast<std::size_t>(in.gcount()));
  return bytes;
}

}  // namespace

Result<records::GitFileDiff> read_git_file_diff(const std::string& folder, std::string_view relative, bool staged) {
  std::string path = TRY(listed_change_path(folder, relative));
  if (git_trimmed_output(folder, {"rev-parse", "--is-inside-work-tree"}) != std::optional<std::string>("true"))
    return make_error("Not a git repository");
  // git counts the path after the colon from the top of the work tree, while `path` is relative to
  // `folder`. With `folder` at "src" and the path "a.c", the prefix is "src/" and the index name
  // ":src/a.c".
  std::string prefix = git_trimmed_output(folder, {"rev-parse", "--show-prefix"}).value_or("");
  const std::string index_name = ":" + prefix + path;
  const std::string head_name = "HEAD:" + prefix + path;
  std::optional<std::string> original, current;
  if (staged) {
    original = git_output(folder, {"cat-file", "-p", head_name});
    current = git_output(folder, {"cat-file", "-p", index_name});
  } else {
    current = read_worktree_file(fs::path(folder) / path);
    original = git_output(folder, {"cat-file", "-p", index_name});
  }
  // No original but a current side means "added" when staged, else "untracked". An original
  // without a current side means "deleted". Both present, or neither, gives "modified".
  std::string status =
      !original ? (current ? (staged ? "added" : "untracked") : "modified") : (current ? "modified" : "deleted");
  return records::make_git_file_diff(utf8_lossy((fs::path(folder) / path).string()), path, std::move(status),
                                     original.value_or(""), current.value_or(""));
}

namespace {
using namespace commands;

ORVEX_COMMAND(git_file_diff, git_read,
              params(arg<std::string>("cwd"), arg<std::string>("relative"), arg<bool>("staged")),
              [](std::string cwd, std::string relative, bool staged) {
                return read_git_file_diff(expand_home_path(cwd), relative, staged);
              });
}  // namespace

}  // namespace orvex::git
