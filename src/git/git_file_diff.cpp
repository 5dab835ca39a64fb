#include "git/git_file_diff.h"

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <optional>

#include "commands/command.h"
#include "common/home.h"
#include "common/text.h"
#include "git/git_runner.h"
#include "records/git_log.h"

namespace orvex::git {

namespace fs = std::filesystem;

std::string normalize_change_path(std::string_view text) {
  std::string_view s = trim_unicode_space(text);
  if (s.empty()) return {};
  if (auto arrow = s.find(" => "); arrow != std::string_view::npos) {
    s = s.substr(arrow + 4);
    while (!s.empty() && s.back() == '}') s.remove_suffix(1);
  }
  return path_to_slash_string(s);
}

Result<std::string> validate_repo_relative_path(const std::string& root, std::string_view text) {
  const Error invalid = make_error("Invalid path");
  std::string path = normalize_change_path(text);
  if (path.empty() || path.front() == '/') return invalid;
  std::size_t start = 0;
  while (true) {
    std::size_t end = path.find('/', start);
    std::string_view part =
        std::string_view(path).substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (part.empty() || part == "..") return invalid;
    if (end == std::string::npos) break;
    start = end + 1;
  }
  fs::path base(root);
  fs::path joined = base / path;
  auto b = base.begin(), j = joined.begin();
  for (; b != base.end(); ++b, ++j) {
    if (b->empty()) continue;  // a trailing separator of the root
    if (j == joined.end() || *b != *j) return invalid;
  }
  return path;
}

namespace {

std::optional<std::string> read_worktree_file(const fs::path& file) {
  struct stat st {};
  if (::stat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::string();
  std::string bytes;
  bytes.resize(static_cast<std::size_t>(st.st_size));
  in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  bytes.resize(static_cast<std::size_t>(in.gcount()));
  // A file that grew while it was read: take the rest too.
  char more[65536];
  while (in.read(more, sizeof more) || in.gcount() > 0) bytes.append(more, static_cast<std::size_t>(in.gcount()));
  return bytes;
}

}  // namespace

Result<records::GitFileDiff> read_git_file_diff(const std::string& folder, std::string_view relative, bool staged) {
  std::string path = TRY(validate_repo_relative_path(folder, relative));
  if (git_trimmed_output(folder, {"rev-parse", "--is-inside-work-tree"}) != std::optional<std::string>("true"))
    return make_error("Not a git repository");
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
  std::string status =
      !original ? (current ? (staged ? "added" : "untracked") : "modified") : (current ? "modified" : "deleted");
  return records::make_git_file_diff(path_to_slash_string((fs::path(folder) / path).string()), path, std::move(status),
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
