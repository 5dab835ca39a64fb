/*
 * Lists folders in natural name order with ignored entries marked, builds paths for typed names,
 * and finds a project folder by path or identity. A listing reads the directory first, then sends
 * the collected names through one git child process; when that gives no answer, rules from the
 * nearest .gitignore decide instead, and the sort comes last. Listing and project look-up can
 * block, so their commands run as background work, while the default folder is answered directly.
 */
#include "fs/folder_listing.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>

#include "background_work/background_work.h"
#include "commands/command.h"
#include "common/home.h"
#include "common/utf8.h"
#include "fs/file_helpers.h"
#include "harness/tool_environment.h"
#include "platform/environment.h"
#include "platform/managed_child.h"
#include "platform/unique_fd.h"

namespace orvex::fs {

namespace stdfs = std::filesystem;

// Walks both strings with separate indexes, because equal numbers may differ in length. For
// "file2" and "file10" the letters match, then the runs "2" and "10" have one and two significant
// digits, so the result is -1.
int natural_compare(std::string_view a, std::string_view b) {
  auto digit = [](char c) { return c >= '0' && c <= '9'; };
  auto fold = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c + 32) : c; };
  std::size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    if (digit(a[i]) && digit(b[j])) {
      std::size_t ei = i, ej = j;
      while (ei < a.size() && digit(a[ei])) ++ei;
      while (ej < b.size() && digit(b[ej])) ++ej;
      std::size_t si = i, sj = j;
      while (si < ei && a[si] == '0') ++si;
      while (sj < ej && b[sj] == '0') ++sj;
      // With leading zeros skipped, more digits mean a larger number, and equal lengths can be
      // compared as text. No run is turned into an integer, so a long one cannot overflow.
      if (ei - si != ej - sj) return ei - si < ej - sj ? -1 : 1;
      if (int c = a.substr(si, ei - si).compare(b.substr(sj, ej - sj)); c != 0) return c < 0 ? -1 : 1;
      i = ei;
      j = ej;
      continue;
    }
    unsigned char x = fold(static_cast<unsigned char>(a[i])), y = fold(static_cast<unsigned char>(b[j]));
    if (x != y) return x < y ? -1 : 1;
    ++i;
    ++j;
  }
  if (i < a.size()) return 1;
  if (j < b.size()) return -1;
  // Both strings ended together, so they differ at most in letter case or leading zeros: "a01"
  // comes before "a1" here, since '0' is below '1'.
  int c = a.compare(b);
  return c < 0 ? -1 : c > 0 ? 1 : 0;
}

SimpleIgnoreRules load_simple_ignore_rules(const std::string& folder) {
  SimpleIgnoreRules rules;
  rules.names.insert(".git");
  std::error_code ec;
  stdfs::path start = stdfs::absolute(folder, ec);
  if (ec) start = folder;
  stdfs::path root = start;
  // Climbs from the folder to the first level holding either marker. The file system root is its
  // own parent, which ends the climb; the empty path ends it for a relative start. With no marker
  // found, `root` stays the folder itself.
  for (stdfs::path level = start;; level = level.parent_path()) {
    if (stdfs::exists(stdfs::symlink_status(level / ".git", ec)) ||
        stdfs::exists(stdfs::symlink_status(level / ".gitignore", ec))) {
      root = level;
      break;
    }
    if (level == level.parent_path() || level.empty()) break;
  }
  std::ifstream in(root / ".gitignore", std::ios::binary);
  if (!in) return rules;
  std::string line;
  while (std::getline(in, line)) {
    std::string_view text = trim_unicode_space(line);
    if (text.empty() || text.front() == '#' || text.front() == '!') continue;
    while (!text.empty() && text.back() == '/') text.remove_suffix(1);
    // Trailing slashes are gone by now, so "build/" has become the name "build", while "/dist" and
    // "src/gen" still hold a slash and are passed over.
    if (text.empty() || text.find('/') != std::string_view::npos) continue;
    if (text.starts_with("*.")) {
      std::string_view ending = text.substr(2);
      if (ending.empty() || ending.find('*') != std::string_view::npos) continue;
      rules.suffixes.push_back("." + std::string(ending));
      continue;
    }
    rules.names.emplace(text);
  }
  return rules;
}

namespace {

// Whole names, each followed by NUL, written as the pipe takes them while
// git's answer is read; both within one deadline.
struct CheckIgnoreRun {
  std::string input;
  std::size_t written = 0;
  std::string output;
};

// Writes the names and reads the answer in one poll loop. Writing everything first could lock up:
// git may fill its output pipe and stop reading while this side still waits to write. True means
// that the output ended after the whole input was written. The descriptors are taken by reference,
// so closing them here also closes them for the caller.
bool pump_check_ignore(platform::UniqueFd& in, platform::UniqueFd& out, CheckIgnoreRun& run,
                       std::chrono::steady_clock::time_point deadline) {
  if (run.input.empty()) in.reset();
  char buffer[65536];
  while (out.valid()) {
    pollfd fds[2];
    int count = 0;
    fds[count++] = {out.get(), POLLIN, 0};
    if (in.valid()) fds[count++] = {in.get(), POLLOUT, 0};
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    int ready = ::poll(fds, count, static_cast<int>(left.count()));
    if (ready < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (count == 2 && fds[1].revents) {
      if (fds[1].revents & (POLLERR | POLLHUP)) return false;
      ssize_t n = ::write(in.get(), run.input.data() + run.written, run.input.size() - run.written);
      if (n < 0 && errno != EAGAIN && errno != EINTR) return false;
      if (n > 0) run.written += static_cast<std::size_t>(n);
      // Closing the pipe is what tells git that no more names follow; without it git would keep
      // waiting and its output would not end.
      if (run.written == run.input.size()) in.reset();
    }
    if (fds[0].revents) {
      ssize_t n = ::read(out.get(), buffer, sizeof buffer);
      if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
      if (n <= 0) {
        out.reset();
        break;
      }
      run.output.append(buffer, static_cast<std::size_t>(n));
    }
  }
  // git read all its input before it could finish its answer.
  return !in.valid();
}

// Keeps the other status flags and adds O_NONBLOCK, so a write larger than the room in the pipe
// returns a partial count instead of blocking past the deadline.
void set_nonblocking(int fd) { ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK); }

}  // namespace

std::optional<std::set<std::string>> git_ignored_names(const std::string& folder, const std::vector<std::string>& names,
                                                      std::chrono::milliseconds timeout) {
  const std::string search_path = harness::tool_search_path();
  std::optional<std::string> git = harness::find_in_search_path(search_path, "git");
  if (!git) return std::nullopt;
  platform::Environment env = platform::Environment::current();
  env.set("PATH", search_path);
  // These two settings keep git from taking optional locks, which could get in the way of other
  // git commands in the repository, and from asking for credentials on a terminal.
  env.set("GIT_OPTIONAL_LOCKS", "0");
  env.set("GIT_TERMINAL_PROMPT", "0");
  platform::ChildCommand command;
  command.program = *git;
  // With -z both directions use NUL as the separator, so names with newlines or quotes travel
  // unchanged.
  command.args = {"-C", folder, "check-ignore", "--stdin", "-z"};
  command.env = env.entries();
  command.stdin_stream = platform::Stdio::pipe();
  command.stdout_stream = platform::Stdio::pipe();
  command.stderr_stream = platform::Stdio::null();
  auto started = platform::spawn_managed_child(std::move(command));
  if (!started.ok()) return std::nullopt;
  std::unique_ptr<platform::ChildProcess> child = std::move(started).value();
  platform::UniqueFd in = child->take_stdin();
  platform::UniqueFd out = child->take_stdout();
  set_nonblocking(in.get());
  set_nonblocking(out.get());
  CheckIgnoreRun run;
  for (const std::string& name : names) {
    run.input += name;
    run.input.push_back('\0');
  }
  auto deadline = std::chrono::steady_clock::now() + timeout;
  bool complete = pump_check_ignore(in, out, run, deadline);
  in.reset();
  out.reset();
  std::optional<platform::ExitStatus> status;
  // The end of the output does not prove that the process has exited, so the wait gets what
  // remains of the same deadline, zero at the least.
  if (complete) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    status = child->wait_for(std::max(left, std::chrono::milliseconds(0)));
  }
  // Reached when the exchange failed or the exit came too late. The child is killed first so that
  // the unlimited wait after it can end.
  if (!status) {
    platform::kill_process_tree(*child);
    child->wait();
    return std::nullopt;
  }
  // check-ignore exits with 0 when some name is ignored and 1 when none is; other codes are
  // errors, such as 128 outside a repository.
  if (!status->code || (*status->code != 0 && *status->code != 1)) return std::nullopt;
  std::set<std::string> ignored;
  std::string_view output(run.output);
  for (std::size_t start = 0; start < output.size();) {
    std::size_t end = output.find('\0', start);
    if (end == std::string_view::npos) end = output.size();
    if (end > start) ignored.insert(utf8_lossy(output.substr(start, end - start)));
    start = end + 1;
  }
  return ignored;
}

Result<std::vector<records::DirEntry>> list_folder_entries(const std::string& folder) {
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return make_error(path_io_error_text(folder, errno));
  std::vector<records::DirEntry> entries;
  const stdfs::path base(folder);
  while (dirent* item = ::readdir(dir)) {
    std::string_view name(item->d_name);
    if (name == "." || name == ".." || name == ".DS_Store" || !is_valid_utf8(name)) continue;
    records::DirEntry entry;
    entry.name = std::string(name);
    bool is_dir = item->d_type == DT_DIR;
    // Some file systems give no type in the directory entry, so the kind is looked up then too.
    // fstatat with flags 0 follows links; a dangling link fails there and counts as a file.
    if (item->d_type == DT_LNK || item->d_type == DT_UNKNOWN) {
      // A link counts as a folder when its target is one.
      struct stat st {};
      is_dir = ::fstatat(::dirfd(dir), item->d_name, &st, 0) == 0 && S_ISDIR(st.st_mode);
    }
    entry.is_dir = is_dir;
    // The name's own bytes: a backslash is an ordinary character here, and
    // the path is what the file operations act on.
    entry.path = (base / entry.name).string();
    entries.push_back(std::move(entry));
  }
  ::closedir(dir);
  if (!entries.empty()) {
    std::vector<std::string> names;
    names.reserve(entries.size());
    for (const auto& entry : entries) names.push_back(entry.name);
    std::optional<std::set<std::string>> ignored = git_ignored_names(folder, names);
    SimpleIgnoreRules rules;
    if (!ignored) rules = load_simple_ignore_rules(folder);
    // ".git" is tested by name on its own, so its mark does not depend on git's answer.
    for (auto& entry : entries)
      entry.ignored = entry.name == ".git" ||
                      (ignored ? ignored->count(entry.name) > 0 : matches_simple_ignore_rules(entry.name, rules));
  }
  std::stable_sort(entries.begin(), entries.end(), [](const records::DirEntry& x, const records::DirEntry& y) {
    if (x.is_dir != y.is_dir) return x.is_dir;
    return natural_compare(x.name, y.name) < 0;
  });
  return entries;
}

Result<std::vector<records::DirEntry>> list_dir(const std::string& path) {
  return list_folder_entries(expand_home_path(path));
}

// Builds the path piece by piece: parent "/p" with "a//b\c/" loses the trailing slash, skips the
// empty piece and gives "/p/a/b/c". Nothing is looked up or created on the disk.
Result<std::string> resolve_child_path(const std::string& parent, std::string_view name) {
  if (!name.empty() && (name.front() == '/' || name.front() == '\\'))
    return make_error("A file or folder name cannot start with a slash.");
  while (!name.empty() && (name.back() == '/' || name.back() == '\\')) name.remove_suffix(1);
  if (trim_unicode_space(name).empty()) return make_error("A file or folder name must be provided.");
  stdfs::path joined(parent);
  for (std::size_t start = 0; start <= name.size();) {
    std::size_t end = name.find_first_of("/\\", start);
    if (end == std::string_view::npos) end = name.size();
    std::string_view piece = name.substr(start, end - start);
    start = end + 1;
    if (piece.empty()) continue;
    // The limit of 255 counts bytes per piece, not characters. Refusing ".." keeps the pieces from
    // climbing above the parent.
    if (piece == "." || piece == ".." || piece.size() > 255)
      return make_error("The name " + std::string(name) +
                        " is not valid as a file or folder name. Please choose a different name.");
    joined /= std::string(piece);
  }
  // Component by component, the new path still begins with the parent.
  stdfs::path base(parent);
  // Whole components are compared, so "/a/bc" does not count as beginning with "/a/b".
  auto b = base.begin(), j = joined.begin();
  for (; b != base.end(); ++b, ++j) {
    if (b->empty()) continue;  // a trailing separator of the parent
    if (j == joined.end() || *b != *j) return make_error("Invalid path");
  }
  return joined.string();
}

namespace {

// Doubles the buffer from 256 bytes while getcwd reports ERANGE; other errors end with nothing.
// The resize on success cuts the text at its NUL.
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

bool is_folder(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

std::string default_cwd() {
  if (std::optional<std::string> cwd = current_folder()) return path_to_slash_string(*cwd);
  if (std::optional<std::string> home = resolve_home_dir()) return path_to_slash_string(*home);
  return "~";
}

// Tries the path itself first and returns the identity found there, even when it differs from the
// given one. The siblings are searched only when no folder is at the path.
Result<std::optional<records::ProjectLocation>> resolve_project_location(const std::string& path,
                                                                         const std::optional<std::string>& identity) {
  using Location = std::optional<records::ProjectLocation>;
  const std::string expanded = expand_home_path(path);
  if (is_folder(expanded)) {
    std::string own = TRY(folder_identity(expanded));
    return Location(records::ProjectLocation{path_to_slash_string(expanded), std::move(own)});
  }
  if (!identity || identity->empty()) return Location();
  stdfs::path target(expanded);
  if (!target.has_relative_path()) return Location();  // a root has no parent
  const stdfs::path parent = target.parent_path();
  // A relative path of one part, such as "proj", has an empty parent, which stands for the current
  // folder.
  DIR* dir = ::opendir(parent.empty() ? "." : parent.c_str());
  if (!dir) {
    if (errno == ENOENT) return Location();
    return make_error(io_error_string(errno));
  }
  Location found;
  while (dirent* item = ::readdir(dir)) {
    std::string_view name(item->d_name);
    if (name == "." || name == "..") continue;
    std::string candidate = (parent / item->d_name).string();
    if (!is_folder(candidate)) continue;
    Result<std::string> id = folder_identity(candidate);
    // A sibling whose identity cannot be read is passed over, and the first match in directory
    // order ends the search.
    if (id.ok() && id.value() == *identity) {
      found = records::ProjectLocation{path_to_slash_string(candidate), std::move(id).value()};
      break;
    }
  }
  ::closedir(dir);
  return found;
}

namespace {

using commands::arg;
using records::DirEntry;
using records::ProjectLocation;

ORVEX_COMMAND(default_cwd, commands::sync, commands::params(), [] { return default_cwd(); });

ORVEX_COMMAND(list_dir, commands::async, params(arg<std::string>("path")),
              [](std::string path) -> asio::awaitable<Result<std::vector<DirEntry>>> {
                // The closure owns the moved path, so the background work does not depend on the
                // lifetime of the handler's parameters.
                return background_work::run_blocking_work(
                    [path = std::move(path)] { return list_dir(path); });
              });

ORVEX_COMMAND(resolve_project_location, commands::async,
              params(arg<std::string>("path"), arg<std::optional<std::string>>("identity")),
              [](std::string path,
                 std::optional<std::string> identity) -> asio::awaitable<Result<std::optional<ProjectLocation>>> {
                return background_work::run_blocking_work(
                    [path = std::move(path), identity = std::move(identity)] {
                      return resolve_project_location(path, identity);
                    });
              });

}  // namespace

}  // namespace orvex::fs
