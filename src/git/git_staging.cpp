/*
 * Carries out the staging, discarding and commit commands, mostly by way of run_git, and finds the
 * repository a file belongs to. Single-file changes first pass their path through
 * listed_change_path, while a commit of chosen files passes its list through
 * validate_selected_paths, which in turn asks git_repository_root about each file. No state is
 * kept between calls: what is tracked, staged or on disk is asked of git and the file system each
 * time. A failing step ends the call with its error text, and steps already done are not undone.
 * The commands at the end expand the home folder in the path and pass on to these functions.
 */
#include "git/git_staging.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include "commands/command.h"
#include "common/home.h"
#include "common/text.h"
#include "common/utf8.h"
#include "git/git_file_diff.h"
#include "git/git_runner.h"
#include "git/git_status.h"
#include "platform/os_error.h"

namespace orvex::git {

namespace fs = std::filesystem;

namespace {

// Empty parts are kept: "a//b" gives "a", "" and "b", and "a/" ends with "".
// validate_selected_paths relies on this to refuse such paths.
std::vector<std::string> split_slash(std::string_view s) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (true) {
    std::size_t end = s.find('/', start);
    parts.emplace_back(s.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return parts;
}

// `path` below `base`, component by component; nothing when it is not.
std::optional<fs::path> strip_prefix(const fs::path& path, const fs::path& base) {
  auto p = path.begin();
  for (auto b = base.begin(); b != base.end(); ++b) {
    // A trailing slash in `base` shows up as an empty last component and must not count as a
    // mismatch.
    if (b->empty()) continue;
    // Whole components are compared, so /a/bc is not below /a/b as it would be in a comparison of
    // text.
    if (p == path.end() || *p != *b) return std::nullopt;
    ++p;
  }
  fs::path rest;
  for (; p != path.end(); ++p)
    if (!p->empty()) rest /= *p;
  // Equal paths give an empty path, which is still a match.
  return rest;
}

// Resolves links, and fails when any part of the path does not exist.
Result<fs::path> canonical_path(const fs::path& path) {
  std::error_code ec;
  fs::path c = fs::canonical(path, ec);
  if (ec) return make_error(platform::os_error_text(ec.value()));
  return c;
}

std::string trim_message(std::string_view message) { return std::string(trim_unicode_space(message)); }

// The parent of root/path, links resolved, must lie inside the root.
Status check_inside_root(const std::string& folder, const std::string& path) {
  fs::path root = TRY(canonical_path(folder));
  std::error_code ec;
  // weakly_canonical accepts missing parts, so a file whose folder is gone can be checked too. The
  // last component is left out, so a link is judged by where it lies, not by where it points.
  fs::path parent = fs::weakly_canonical((root / path).parent_path(), ec);
  if (ec || !strip_prefix(parent, root)) return make_error("Invalid path");
  return ok_status();
}

}  // namespace

std::string commit_signing_error_text(std::string text) {
  if (text.find("failed to sign") != std::string::npos || text.find("ssh-keygen") != std::string::npos)
    text += kCommitSigningHint;
  return text;
}

Status git_stage_path(const std::string& folder, std::string_view relative) {
  std::string path = TRY(listed_change_path(folder, relative));
  // Literal pathspecs make git take "*", "?" or a leading ":" in a file name as plain characters.
  return run_git(folder, {"--literal-pathspecs", "add", "--", path});
}

Status git_unstage_path(const std::string& folder, std::string_view relative) {
  std::string path = TRY(listed_change_path(folder, relative));
  // Sets the index entry back to HEAD and leaves the working file as it is.
  return run_git(folder, {"--literal-pathspecs", "restore", "--staged", "--", path});
}

// Tracked files go back to their index version, so staged changes survive. An untracked file is
// deleted, and an untracked folder is cleaned.
Status git_discard_path(const std::string& folder, std::string_view relative) {
  std::string path = TRY(listed_change_path(folder, relative));
  // A path of nothing but "." would name the whole folder and discard far more than one file.
  bool only_dots = true;
  for (const auto& part : split_slash(path)) only_dots = only_dots && part == ".";
  if (only_dots) return make_error("Invalid path");
  TRY_STATUS(check_inside_root(folder, path));
  // --error-unmatch makes ls-files fail for a path that is not in the index; this tells tracked
  // from untracked.
  if (run_git(folder, {"--literal-pathspecs", "ls-files", "--error-unmatch", "--", path}))
    return run_git(folder, {"--literal-pathspecs", "restore", "--worktree", "--", path});
  fs::path full = fs::path(folder) / path;
  struct stat st {};
  if (::stat(full.c_str(), &st) != 0) return ok_status();  // nothing there
  if (S_ISREG(st.st_mode)) {
    if (::unlink(full.c_str()) != 0) return make_error(platform::last_os_error_text());
    return ok_status();
  }
  // -d is needed for git to go into untracked folders. Ignored files stay, as -x is not given.
  return run_git(folder, {"--literal-pathspecs", "clean", "-fd", "--", path});
}

Status git_discard_unstaged(const std::string& folder) {
  records::GitDiffFiles status = read_git_status(folder, true);
  for (const auto& file : status.files) {
    if (!file.unstaged) continue;
    // The first failure ends the loop; files discarded before it stay discarded.
    TRY_STATUS(git_discard_path(folder, file.relative));
  }
  return ok_status();
}

// Stages a text that need not match the file on disk: hash-object stores it as a blob, then
// update-index points the path's entry at that blob. The working file is not written.
Status git_stage_path_contents(const std::string& folder, std::string_view relative, const std::string& contents) {
  std::string path = TRY(listed_change_path(folder, relative));
  if (contents.size() > kStageContentsMaxBytes) return make_error("File too large");
  DirectGitRun hash;
  // -w stores the object instead of just computing its id. --path applies the filters that the
  // attributes set for this path, such as line ending conversion, as git add would.
  hash.args = {"--no-pager", "-C", folder, "hash-object", "-w", "--path", path, "--stdin"};
  hash.env = {{"GIT_OPTIONAL_LOCKS", "0"}};
  hash.input = contents;
  DirectGitOutcome ran = TRY(run_git_direct(hash));
  if (ran.timed_out)
    return make_error(git_timed_out_text({"hash-object"}, std::chrono::milliseconds(git_timeouts().change_ms.load())));
  if (ran.code != 0) {
    if (auto err = trim_whitespace(utf8_lossy(ran.err)); !err.empty()) return make_error(std::string(err));
    if (auto out = trim_whitespace(utf8_lossy(ran.out)); !out.empty()) return make_error(std::string(out));
    return make_error("git hash-object failed");
  }
  std::string id(trim_whitespace(utf8_lossy(ran.out)));
  // 40 hex digits for a SHA-1 repository, 64 for SHA-256.
  if (id.size() != 40 && id.size() != 64) return make_error("git hash-object returned an invalid hash");
  std::string mode(kDefaultIndexMode);
  // Keeps the mode the index already has, so an executable file stays executable. A line starting
  // "100755 " gives 100755; a path not in the index gives no line, and the default mode stands.
  if (auto listed = git_output_text(folder, {"--literal-pathspecs", "ls-files", "--stage", "--", path})) {
    std::string_view line = std::string_view(*listed).substr(0, listed->find('\n'));
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    line = trim_whitespace(line);
    std::string_view token = line.substr(0, line.find_first_of(" \t"));
    if (token.size() == 6 && token.find_first_not_of("0123456789") == std::string_view::npos) mode = token;
  }
  // --add lets update-index take a path that has no entry yet.
  return run_git(folder, {"update-index", "--add", "--cacheinfo", mode, id, path});
}

// Commits what is in the index at this moment; nothing is staged here. The message may not be
// blank, even when amending.
Status git_commit_all(const std::string& folder, std::string_view message, bool amend) {
  std::string text = trim_message(message);
  if (text.empty()) return make_error("Commit message cannot be empty");
  std::vector<std::string> args = {"commit"};
  if (amend) args.emplace_back("--amend");
  // With -m git would keep lines that start with its comment character; strip removes them, along
  // with surplus blank lines.
  args.insert(args.end(), {"--cleanup=strip", "-m", text});
  Status done = run_git(folder, args);
  if (!done) return make_error(commit_signing_error_text(done.error()));
  return done;
}

Status git_commit_paths(const std::string& folder, std::string_view message, const std::vector<std::string>& paths) {
  std::string text = trim_message(message);
  if (text.empty()) return make_error("Commit message cannot be empty");
  std::vector<std::string> selected = TRY(validate_selected_paths(folder, paths));
  std::vector<std::string> add = {"--literal-pathspecs", "add", "-A", "--"};
  for (const auto& p : selected) {
    struct stat st {};
    // Files gone from disk are left out, because add fails on a path that is neither on disk nor
    // in the index. The commit below still gets them and records the deletion. lstat lets a link
    // with a missing target count as present.
    if (::lstat((fs::path(folder) / p).c_str(), &st) == 0) add.push_back(p);
  }
  // The first four entries are fixed, so a size of 4 means that none of the chosen files is on
  // disk. An untracked file has to be added first, since commit does not accept a path git does
  // not know.
  if (add.size() > 4) TRY_STATUS(run_git(folder, add));
  // --only takes the chosen paths alone; other staged changes stay out of this commit and remain
  // staged.
  std::vector<std::string> commit = {"--literal-pathspecs", "commit", "--only", "--cleanup=strip", "-m", text, "--"};
  commit.insert(commit.end(), selected.begin(), selected.end());
  Status done = run_git(folder, commit);
  if (!done) return make_error(commit_signing_error_text(done.error()));
  return done;
}

Status git_commit(const std::string& folder, std::string_view message, bool amend,
                  const std::optional<std::vector<std::string>>& paths) {
  // A missing list means the whole index, while an empty list goes on to git_commit_paths and is
  // refused there.
  if (!paths) return git_commit_all(folder, message, amend);
  if (amend) return make_error("Selected-file commits cannot amend HEAD");
  return git_commit_paths(folder, message, *paths);
}

Result<std::string> git_head_message(const std::string& folder) {
  auto message = git_trimmed_output(folder, {"log", "-1", "--pretty=%B"});
  if (!message) return make_error("No commits yet");
  return *message;
}

// Accepts paths relative to `folder`, which must be the top of its repository, and returns them in
// the order given. A file passes when it is on disk, in the index or in HEAD, so a deleted file
// can be chosen as well.
Result<std::vector<std::string>> validate_selected_paths(const std::string& folder,
                                                         const std::vector<std::string>& paths) {
  if (paths.empty()) return make_error("Select at least one file");
  fs::path root = TRY(canonical_path(folder));
  // Shared by three checks, since a directory may exist on disk, in the index or in HEAD alone.
  const Error directories = make_error("Select files rather than directories");
  std::vector<std::string> selected;
  for (const auto& given : paths) {
    std::string s = path_to_slash_string(given);
    bool bad = s.find('\0') != std::string::npos || s.empty() || s.front() == '/';
    for (const auto& part : split_slash(s))
      bad = bad || part.empty() || part == "." || part == ".." || ascii_lower(part) == ".git";
    if (bad) return make_error("Invalid selected file path");

    fs::path full = root / s;
    struct stat st {};
    bool on_disk = false;
    // lstat looks at a link itself, so a link to a folder counts as a file. ENOENT is no error
    // yet, as the file may be a deletion.
    if (::lstat(full.c_str(), &st) != 0) {
      if (errno != ENOENT) return make_error(platform::last_os_error_text());
    } else if (S_ISDIR(st.st_mode)) {
      return directories;
    } else {
      on_disk = true;
    }
    auto located = TRY(git_repository_root(full.string()));
    if (!located) return make_error("Selected file is outside Git");
    fs::path top = TRY(canonical_path(located->root));
    // Refuses a file of a nested repository, whose nearest top is deeper than `root`.
    if (top != root) return make_error("Selected files must belong to this repository");

    // -z separates names with NUL and leaves them unquoted, so they can be compared byte for byte.
    auto listed = git_output(folder, {"--literal-pathspecs", "ls-files", "-z", "--", s});
    if (!listed) return make_error("Could not validate selected files");
    bool tracked = false;
    for (std::size_t start = 0; start < listed->size();) {
      std::size_t end = listed->find('\0', start);
      if (end == std::string::npos) end = listed->size();
      if (end > start) {
        // For a directory ls-files names the files below it: asking for "src" gives "src/a.cpp",
        // which differs from "src".
        if (std::string_view(*listed).substr(start, end - start) != s) return directories;
        tracked = true;
      }
      start = end + 1;
    }
    // Asks what HEAD holds under this path: "blob" for a file, "tree" for a directory, nothing
    // when the path or HEAD is missing. This finds a file whose deletion is already staged and a
    // directory that is gone from disk and index.
    auto kind = git_trimmed_output(folder, {"cat-file", "-t", "HEAD:" + s});
    if (kind == std::optional<std::string>("tree")) return directories;
    if (!on_disk && !tracked && kind != std::optional<std::string>("blob"))
      return make_error("Selected file does not exist in this repository");
    // A path given twice is kept once, at its first place.
    if (std::find(selected.begin(), selected.end(), s) == selected.end()) selected.push_back(s);
  }
  return selected;
}

// Three results: the repository root with the path inside it, an empty optional when git finds no
// repository, or an error. The file itself need not exist.
Result<std::optional<records::LocatedFile>> git_repository_root(const std::string& path) {
  if (path.empty() || path.front() != '/' || path.find('\0') != std::string::npos || path == "/")
    return make_error("Invalid file path");
  fs::path file(path);
  fs::path folder = file.parent_path();
  while (true) {
    struct stat st {};
    if (::stat(folder.c_str(), &st) == 0) break;
    if (!folder.has_parent_path() || folder.parent_path() == folder) return make_error("File has no existing parent");
    folder = folder.parent_path();
  }
  fs::path canon = TRY(canonical_path(folder));
  // The part below the existing folder, "b/c.txt" in that case; it is put back after links in the
  // folder are resolved.
  auto rest = strip_prefix(file, folder);
  if (!rest) return make_error("prefix not found");
  DirectGitRun lookup;
  lookup.args = {"-C", canon.string(), "rev-parse", "--show-toplevel"};
  DirectGitOutcome ran = TRY(run_git_direct(lookup));
  if (ran.timed_out)
    return make_error(git_timed_out_text({"rev-parse"}, std::chrono::milliseconds(git_timeouts().change_ms.load())));
  if (ran.code != 0) {
    std::string err = utf8_lossy(ran.err);
    if (err.find("not a git repository") != std::string::npos) return std::optional<records::LocatedFile>();
    return make_error(std::string(trim_whitespace(err)));
  }
  if (auto bad = utf8_error_text(ran.out)) return make_error(*bad);
  // Only line ends are cut off, because a folder name may itself end in a space.
  std::string top = ran.out;
  while (!top.empty() && (top.back() == '\n' || top.back() == '\r')) top.pop_back();
  // Both sides must be canonical, or a link on the way to the repository would make the prefix
  // test fail. With the top at /r the result is "a/b/c.txt".
  fs::path canon_top = TRY(canonical_path(top));
  auto inside = strip_prefix(canon / *rest, canon_top);
  if (!inside) return make_error("prefix not found");
  return std::optional<records::LocatedFile>(
      records::LocatedFile{path_to_slash_string(top), path_to_slash_string(inside->string())});
}

namespace {
using namespace commands;

ORVEX_COMMAND(git_stage_file, blocking, params(arg<std::string>("cwd"), arg<std::string>("relative")),
              [](std::string cwd, std::string relative) { return git_stage_path(expand_home_path(cwd), relative); });

ORVEX_COMMAND(git_unstage_file, blocking, params(arg<std::string>("cwd"), arg<std::string>("relative")),
              [](std::string cwd, std::string relative) { return git_unstage_path(expand_home_path(cwd), relative); });

ORVEX_COMMAND(git_discard_file, blocking, params(arg<std::string>("cwd"), arg<std::string>("relative")),
              [](std::string cwd, std::string relative) { return git_discard_path(expand_home_path(cwd), relative); });

ORVEX_COMMAND(git_stage_all, blocking, params(arg<std::string>("cwd")), [](std::string cwd) {
  // "." limits this to the given folder and below; -A takes in new and deleted files too.
  return run_git(expand_home_path(cwd), {"add", "-A", "--", "."});
});

ORVEX_COMMAND(git_unstage_all, blocking, params(arg<std::string>("cwd")), [](std::string cwd) {
  return run_git(expand_home_path(cwd), {"restore", "--staged", "--", "."});
});

ORVEX_COMMAND(git_discard_all, blocking, params(arg<std::string>("cwd")),
              [](std::string cwd) { return git_discard_unstaged(expand_home_path(cwd)); });

ORVEX_COMMAND(git_stage_contents, blocking,
              params(arg<std::string>("cwd"), arg<std::string>("relative"), arg<std::string>("contents")),
              [](std::string cwd, std::string relative, std::string contents) {
                return git_stage_path_contents(expand_home_path(cwd), relative, contents);
              });

ORVEX_COMMAND(git_commit, blocking,
              params(arg<std::string>("cwd"), arg<std::string>("message"), arg<bool>("amend"),
                     arg<std::optional<std::vector<std::string>>>("paths")),
              [](std::string cwd, std::string message, bool amend, std::optional<std::vector<std::string>> paths) {
                return git_commit(expand_home_path(cwd), message, amend, paths);
              });

ORVEX_COMMAND(git_head_message, blocking, params(arg<std::string>("cwd")),
              [](std::string cwd) { return git_head_message(expand_home_path(cwd)); });

ORVEX_COMMAND(git_locate_files, blocking, params(arg<std::vector<std::string>>("paths")),
              [](std::vector<std::string> paths) -> Result<std::vector<std::optional<records::LocatedFile>>> {
                std::vector<std::optional<records::LocatedFile>> located;
                // Results line up with `paths`: a file outside git leaves an empty entry, while an
                // error for one path fails the whole call.
                for (const auto& p : paths) located.push_back(TRY(git_repository_root(expand_home_path(p))));
                return located;
              });
}  // namespace

}  // namespace orvex::git
