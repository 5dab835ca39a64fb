/*
 * Holds the file and git operations under the checkpoints: naming folders and paths, copying files
 * into a session folder, comparing them and putting them back. A caller's path is first made
 * relative to the working folder, then used both to find the file and to place its copy under
 * "files" or "after". Each copy goes with a state kept in the manifest, and that state, not the
 * copy alone, says whether the file was there. Writes to working files check for links on the way
 * first. SessionHold gives each session its own lock, shared through a counted entry in the store.
 */
#include "checkpoint/checkpoint_store.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <iterator>
#include <memory>
#include <system_error>

#include "common/home.h"
#include "common/text.h"
#include "common/utf8.h"
#include "git/git_file_diff.h"
#include "git/git_runner.h"
#include "worktrees/path_rules.h"

namespace orvex::checkpoint {

namespace fs = std::filesystem;

namespace {

// Empty parts are dropped, so "a//b/" gives "a" and "b". The parts are views into the text, which
// must outlive them.
std::vector<std::string_view> parts_of(std::string_view text) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find('/', start);
    if (end == std::string_view::npos) end = text.size();
    if (end > start) parts.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return parts;
}

// The second code comes up when a parent in the path is a plain file, in which case nothing can
// exist below it.
bool is_missing(const std::error_code& ec) {
  return ec == std::errc::no_such_file_or_directory || ec == std::errc::not_a_directory;
}

// Pathspecs of the store's own git runs are taken literally: a recorded path
// holding "*" or ":" names that one file and nothing else.
Status git_in(const fs::path& root, std::vector<std::string> args) {
  // This is an option of git itself and has to stand before the subcommand.
  args.insert(args.begin(), "--literal-pathspecs");
  return git::run_git(path_text(root), args);
}

// The outcome is dropped because the reset has nothing to work from in a repository without a
// commit, and restoring the working file does not depend on it.
void unstage(const fs::path& root, const std::string& relative) {
  (void)git_in(root, {"reset", "-q", "HEAD", "--", relative});
}

}  // namespace

// Compares whole parts, so "/repo2/a" is not below "/repo", as it would be by plain text prefix.
// The folder itself gives an empty string, and ".." is kept as an ordinary part, so the result
// still needs validation.
std::optional<std::string> relative_below(std::string_view folder, std::string_view absolute) {
  auto folder_parts = parts_of(folder);
  auto path_parts = parts_of(absolute);
  if (path_parts.size() < folder_parts.size() ||
      !std::equal(folder_parts.begin(), folder_parts.end(), path_parts.begin()))
    return std::nullopt;
  std::string relative;
  for (std::size_t i = folder_parts.size(); i < path_parts.size(); ++i) {
    if (!relative.empty()) relative += '/';
    relative += path_parts[i];
  }
  return relative;
}

std::string path_text(const fs::path& path) { return utf8_lossy(path.native()); }

// Trailing slashes are cut but a lone "/" is kept: "/repo//" with "a" gives "/repo/a", and "/"
// with "a" gives "/a".
std::string joined_path_text(const fs::path& folder, std::string_view relative) {
  std::string text = path_text(folder);
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  if (relative.empty()) return text;
  if (text != "/") text += '/';
  text += relative;
  return text;
}

Result<std::string> read_bytes(const fs::path& file) {
  int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return make_error(path_error_text(path_text(file), std::error_code(errno, std::generic_category())));
  std::string bytes;
  char buffer[64 * 1024];
  while (true) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      // The error is saved before the close, which may overwrite errno.
      std::error_code ec(errno, std::generic_category());
      ::close(fd);
      return make_error(path_error_text(path_text(file), ec));
    }
    if (n == 0) break;
    bytes.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return bytes;
}

// A folder that is not there counts as removed, since remove_all reports no error for it.
Status remove_tree(const fs::path& folder) {
  std::error_code ec;
  fs::remove_all(folder, ec);
  if (ec) return make_error(path_error_text(path_text(folder), ec));
  return ok_status();
}

// The count goes up under the store's mutex before the wait begins, so the entry cannot be erased
// while someone waits on it. The session's own mutex is taken after that guard ends; otherwise one
// waiting session would hold up every other.
CheckpointStore::SessionHold::SessionHold(CheckpointStore& store, std::string_view session_id) : store_(store) {
  {
    std::lock_guard<std::mutex> guard(store_.sessions_mutex_);
    entry_ = store_.sessions_.try_emplace(std::string(session_id)).first;
    ++entry_->second.users;
  }
  entry_->second.mutex.lock();
}

// The session is unlocked while this hold is still counted, so the entry is sure to exist. With
// one holder and one waiter the count is 2; the holder leaves 1 behind and the waiter, on leaving,
// erases the entry.
CheckpointStore::SessionHold::~SessionHold() {
  entry_->second.mutex.unlock();
  std::lock_guard<std::mutex> guard(store_.sessions_mutex_);
  if (--entry_->second.users == 0) store_.sessions_.erase(entry_);
}

Status checkpoint_store_init(framework::StateRegistry& states, const fs::path& data_folder) {
  fs::path root = data_folder / "checkpoints";
  std::error_code ec;
  fs::create_directories(root, ec);
  if (ec) return make_error(path_error_text(path_text(root), ec));
  states.manage(std::make_shared<CheckpointStore>(root));
  return ok_status();
}

// The path is made absolute but links are not resolved, so two names for one folder stay
// different. A bare "~" is refused like an empty path, while a path below home is expanded.
Result<fs::path> resolve_checkpoint_cwd(std::string_view cwd) {
  std::string_view trimmed = trim_whitespace(cwd);
  if (trimmed.empty() || trimmed == "~") return make_error("cwd is required");
  std::string expanded = expand_home_path(std::string(trimmed));
  std::error_code ec;
  if (!fs::is_directory(expanded, ec)) return make_error(expanded + ": Not a directory");
  fs::path path(expanded);
  if (path.is_relative()) path = fs::absolute(path, ec);
  return path;
}

// Compares by parts after the plain comparison, so "/repo/" and "/repo" are the same. A folder
// that cannot be resolved, such as one since deleted, equals nothing, not even itself.
bool same_working_folder(std::string_view a, std::string_view b) {
  auto left = resolve_checkpoint_cwd(a);
  auto right = resolve_checkpoint_cwd(b);
  if (!left || !right) return false;
  if (left->native() == right->native()) return true;
  return parts_of(left->native()) == parts_of(right->native());
}

// A manifest made for another folder is reported as none, so callers handle both alike and never
// apply its relative paths to the wrong folder.
Result<std::optional<Manifest>> load_manifest_for(const fs::path& root, std::string_view session_id,
                                                  std::string_view cwd) {
  auto manifest = TRY(records::read_manifest(root / std::string(session_id)));
  if (manifest && !same_working_folder(manifest->cwd, cwd)) return std::optional<Manifest>();
  return manifest;
}

// With root "/repo", both "/repo/src/a.c" and "src/a.c" become "src/a.c", which gives one manifest
// key per file. The expanded form is used when it is absolute; otherwise the trimmed text goes on
// to validation.
Result<std::string> normalize_checkpoint_path(const fs::path& root, std::string_view text) {
  std::string_view trimmed = trim_whitespace(text);
  if (trimmed.empty()) return make_error("Invalid path");
  std::string expanded = expand_home_path(std::string(trimmed));
  std::string relative = std::string(trimmed);
  if (!expanded.empty() && expanded.front() == '/') {
    auto below = relative_below(root.native(), expanded);
    if (!below) return make_error("Path is outside the project");
    relative = path_to_slash_string(*below);
  }
  return git::validate_repo_relative_path(path_text(root), relative);
}

// Keeps copies inside the snapshot folder: joining an absolute path would replace the folder, and
// ".." would leave it. The loop also visits the empty part after a trailing slash, so "a/" is
// refused like "a//b".
Result<fs::path> snapshot_path(const fs::path& snapshot_folder, std::string_view relative) {
  if (relative.empty() || relative.front() == '/') return make_error("Invalid path");
  std::size_t start = 0;
  while (start <= relative.size()) {
    std::size_t end = relative.find('/', start);
    if (end == std::string_view::npos) end = relative.size();
    std::string_view part = relative.substr(start, end - start);
    if (part.empty() || part == "..") return make_error("Invalid path");
    start = end + 1;
  }
  return snapshot_folder / std::string(relative);
}

Status write_file_bytes(const fs::path& file, std::string_view bytes) {
  std::error_code ec;
  if (fs::is_directory(file, ec)) return make_error(path_text(file) + " is a directory");
  if (file.has_parent_path()) {
    fs::create_directories(file.parent_path(), ec);
    if (ec) return make_error(path_error_text(path_text(file.parent_path()), ec));
  }
  // An existing file is emptied and written in place, so it keeps its permissions. The mode given
  // here applies to new files and is cut down by the umask.
  int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return make_error(path_error_text(path_text(file), std::error_code(errno, std::generic_category())));
  const char* p = bytes.data();
  std::size_t left = bytes.size();
  while (left > 0) {
    ssize_t n = ::write(fd, p, left);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      std::error_code write_error(errno, std::generic_category());
      ::close(fd);
      return make_error(path_error_text(path_text(file), write_error));
    }
    // A write may take fewer bytes than asked, so the loop goes on from where it stopped.
    p += n;
    left -= static_cast<std::size_t>(n);
  }
  // Some file systems report a failed write first at close, so its result decides success too.
  if (::close(fd) != 0)
    return make_error(path_error_text(path_text(file), std::error_code(errno, std::generic_category())));
  return ok_status();
}

Result<SnapshotState> snapshot_file(const fs::path& snapshot_folder, const fs::path& root, std::string_view relative) {
  fs::path copy = TRY(snapshot_path(snapshot_folder, relative));
  fs::path source = root / std::string(relative);
  std::error_code ec;
  // Looks at the link and not its target, so a symbolic link is recorded as skipped instead of
  // having its target copied.
  fs::file_status status = fs::symlink_status(source, ec);
  if ((ec && is_missing(ec)) || (!ec && status.type() == fs::file_type::not_found)) {
    // An empty copy is written even for a missing file because the line count needs a file on both
    // sides. It also replaces an older copy's content.
    TRY_STATUS(write_file_bytes(copy, ""));
    return SnapshotState::missing;
  }
  if (ec) return make_error(path_error_text(path_text(source), ec));
  if (status.type() != fs::file_type::regular) return SnapshotState::skipped;
  std::uintmax_t size = fs::file_size(source, ec);
  if (ec) return make_error(path_error_text(path_text(source), ec));
  // Exactly the limit is still copied. An older copy may stay on disk for a skipped file, but it
  // is not read while the state says skipped.
  if (size > kMaxSnapshotBytes) return SnapshotState::skipped;
  std::string bytes = TRY(read_bytes(source));
  TRY_STATUS(write_file_bytes(copy, bytes));
  return SnapshotState::contents;
}

// The state is looked at before the disk, since a missing file and an empty one both have an empty
// copy. Contents whose copy cannot be read come back as missing.
FileContent read_snapshot(const fs::path& session_folder, std::string_view which, std::string_view relative,
                          SnapshotState state) {
  if (state == SnapshotState::missing) return FileContent::missing();
  if (state == SnapshotState::skipped) return FileContent::skipped();
  auto copy = snapshot_path(session_folder / std::string(which), relative);
  if (!copy) return FileContent::missing();
  auto bytes = read_bytes(*copy);
  if (!bytes) return FileContent::missing();
  return FileContent::of(std::move(*bytes));
}

// Follows links, unlike snapshot_file, so a linked file gives its target's bytes. Callers that
// must not cross links check path_has_link themselves.
FileContent read_current_content(const fs::path& root, std::string_view relative) {
  fs::path file = root / std::string(relative);
  std::error_code ec;
  fs::file_status status = fs::status(file, ec);
  if (ec || status.type() == fs::file_type::not_found) return FileContent::missing();
  if (status.type() != fs::file_type::regular) return FileContent::skipped();
  std::uintmax_t size = fs::file_size(file, ec);
  if (ec) return FileContent::missing();
  if (size > kMaxSnapshotBytes) return FileContent::skipped();
  auto bytes = read_bytes(file);
  if (!bytes) return FileContent::missing();
  return FileContent::of(std::move(*bytes));
}

// Asks the last commit and not the index, so a file that is just staged counts as untracked. Any
// failure of git also gives false, for example a repository with no commit.
bool tracked_in_head(const fs::path& root, std::string_view relative) {
  return static_cast<bool>(git::run_git(path_text(root), {"cat-file", "-e", "HEAD:" + std::string(relative)}));
}

Result<std::string> head_commit(const fs::path& root) {
  git::DirectGitRun run;
  run.args = {"-C", path_text(root), "rev-parse", "--verify", "HEAD"};
  run.env = {{"GIT_OPTIONAL_LOCKS", "0"}, {"GIT_TERMINAL_PROMPT", "0"}};
  auto outcome = TRY(git::run_git_direct(run));
  if (outcome.code != 0) return make_error(std::string(trim_whitespace(utf8_lossy(outcome.err))));
  // Git's trailing newline is kept, which does not matter while the result is compared with
  // another from this function.
  return std::move(outcome.out);
}

// A path must leave all seven collections together. Left in prepared, for example, it would make
// prepare_paths skip the new baseline. The copies stay on disk.
void forget_path(Manifest& manifest, const std::string& relative) {
  manifest.files.erase(relative);
  manifest.touched.erase(relative);
  manifest.tracked.erase(relative);
  manifest.prepared.erase(relative);
  manifest.after.erase(relative);
  manifest.stats.erase(relative);
  manifest.diverged.erase(relative);
}

// Counts a path as claimed when the other session both prepared and captured it, so that its edit
// has a known start. Unreadable manifests and sessions in other folders are passed over.
std::set<std::string> claimed_by_other_sessions(const fs::path& root, std::string_view cwd,
                                                std::string_view own_session_id) {
  std::set<std::string> claimed;
  std::error_code ec;
  fs::directory_iterator it(root, ec), end;
  for (; !ec && it != end; it.increment(ec)) {
    if (it->path().filename() == own_session_id) continue;
    auto manifest = records::read_manifest(it->path());
    if (!manifest || !*manifest || !same_working_folder((*manifest)->cwd, cwd)) continue;
    for (const std::string& path : (*manifest)->touched)
      if ((*manifest)->prepared.count(path)) claimed.insert(path);
  }
  return claimed;
}

Status remove_path(const fs::path& root, std::string_view relative) {
  fs::path full = root / std::string(relative);
  std::error_code ec;
  // Checks the link itself, so removing a symbolic link leaves its target alone. A path already
  // gone is a success.
  fs::file_status link = fs::symlink_status(full, ec);
  if ((ec && is_missing(ec)) || (!ec && link.type() == fs::file_type::not_found)) return ok_status();
  if (ec) return make_error(path_error_text(path_text(full), ec));
  if (link.type() == fs::file_type::directory) {
    (void)git_in(root, {"clean", "-fd", "--", std::string(relative)});
    // Git clean leaves ignored and tracked files behind, so a folder that still exists is removed
    // whole.
    if (fs::exists(fs::symlink_status(full, ec))) return remove_tree(full);
    return ok_status();
  }
  fs::remove(full, ec);
  if (ec) return make_error(path_error_text(path_text(full), ec));
  return ok_status();
}

// Missing content is written by removing the file, so a deletion is carried over like an edit.
// Skipped content has no bytes to write and ends in an error.
Status write_file_content(const fs::path& root, std::string_view relative, const FileContent& content) {
  std::string clean = TRY(git::validate_repo_relative_path(path_text(root), relative));
  if (worktrees::path_has_link(root, clean)) return make_error("Cannot write through symbolic link " + clean);
  switch (content.kind) {
    case FileContent::Kind::bytes:
      return write_file_bytes(root / clean, content.bytes);
    case FileContent::Kind::missing:
      return remove_path(root, clean);
    case FileContent::Kind::skipped:
      break;
  }
  return make_error("Cannot write unsupported file " + clean);
}

Status restore_to_baseline(const fs::path& session_folder, const fs::path& root, const StateMap& files,
                           std::string_view relative) {
  std::string clean = TRY(git::validate_repo_relative_path(path_text(root), relative));
  // A folder swapped for a link after recording would carry the write or the
  // removal out of the working folder.
  if (worktrees::path_has_link(root, clean)) return make_error("Cannot write through symbolic link " + clean);
  auto entry = files.find(clean);
  // Without an entry the file was not among the recorded changes, so HEAD is its baseline. A file
  // in HEAD is restored from there in both index and working folder, and one that is not there is
  // taken as new and removed.
  if (entry == files.end()) {
    if (tracked_in_head(root, clean))
      return git_in(root, {"restore", "--source=HEAD", "--staged", "--worktree", "--", clean});
    unstage(root, clean);
    return remove_path(root, clean);
  }
  switch (entry->second) {
    case SnapshotState::skipped:
      // No copy was made, so there is nothing to restore from and the file stays as it is.
      return ok_status();
    case SnapshotState::missing:
      unstage(root, clean);
      return remove_path(root, clean);
    case SnapshotState::contents: {
      FileContent baseline = read_snapshot(session_folder, "files", clean, SnapshotState::contents);
      // The state promises a copy, but reading it failed. The working file is left alone, because
      // treating it as missing would delete it.
      if (baseline.kind != FileContent::Kind::bytes) return ok_status();
      // Written before the index is reset, so a failed write returns with the staged state
      // unchanged.
      TRY_STATUS(write_file_bytes(root / clean, baseline.bytes));
      unstage(root, clean);
      return ok_status();
    }
  }
  return ok_status();
}

// A path with no after entry does not match, so prepare_paths marks it diverged when it is already
// touched and prepared.
bool matches_after(const fs::path& session_folder, const fs::path& root, const StateMap& after,
                   const std::string& relative) {
  auto entry = after.find(relative);
  if (entry == after.end()) return false;
  return read_current_content(root, relative) == read_snapshot(session_folder, "after", relative, entry->second);
}

}  // namespace orvex::checkpoint
