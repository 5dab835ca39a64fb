#include "fs/file_operations.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <optional>
#include <set>
#include <utility>
#include <vector>

#include "background_work/background_work.h"
#include "commands/command.h"
#include "common/home.h"
#include "common/utf8.h"
#include "fs/file_helpers.h"
#include "fs/folder_listing.h"
#include "platform/unique_fd.h"
#include "worktrees/path_rules.h"

namespace orvex::fs {

namespace stdfs = std::filesystem;

namespace {

bool path_exists(const stdfs::path& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

bool is_folder(const stdfs::path& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string result_text(const stdfs::path& path) { return utf8_lossy(path.string()); }

std::string missing_text(const std::string& path) { return path + ": No such file or directory"; }

std::string already_exists_text(const stdfs::path& target, const std::string& given) {
  return "A file or folder " + final_name_text(target).value_or(given) +
         " already exists at this location. Please choose a different name.";
}

std::uint64_t now_ns() {
  auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch())
                .count();
  return ns < 0 ? 0 : static_cast<std::uint64_t>(ns);
}

std::optional<stdfs::path> real_path(const stdfs::path& path) {
  char* resolved = ::realpath(path.empty() ? "." : path.c_str(), nullptr);
  if (!resolved) return std::nullopt;
  stdfs::path out(resolved);
  std::free(resolved);
  return out;
}

std::string trimmed_text(const stdfs::path& path) {
  std::string text = path.string();
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  return text;
}

// The entry itself, named by its real folder and its own name: links in the
// folders above are followed, a link at the end is the link.
std::optional<stdfs::path> entry_identity(const stdfs::path& path) {
  stdfs::path trimmed(trimmed_text(path));
  std::optional<stdfs::path> folder = real_path(trimmed.parent_path());
  if (!folder) return std::nullopt;
  return *folder / trimmed.filename();
}

bool lexically_equal(const stdfs::path& a, const stdfs::path& b) {
  return stdfs::path(trimmed_text(a)).lexically_normal() == stdfs::path(trimmed_text(b)).lexically_normal();
}

// Whether two paths name the same entry: equal as written, or both present
// and the same name in the same real folder. A link is never the same entry
// as its target, so a rename or move onto the target is refused rather than
// replacing it.
bool same_path(const stdfs::path& a, const stdfs::path& b) {
  if (lexically_equal(a, b)) return true;
  struct stat sa {}, sb {};
  if (::lstat(a.c_str(), &sa) != 0 || ::lstat(b.c_str(), &sb) != 0) return false;
  std::optional<stdfs::path> ia = entry_identity(a), ib = entry_identity(b);
  return ia && ib && *ia == *ib;
}

bool ascii_case_equal(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// On a folder that ignores letter case, "Readme.md" and "README.md" are one
// entry: the same file, in the same folder, under names that differ in case.
bool same_entry_other_case(const stdfs::path& a, const stdfs::path& b) {
  struct stat sa {}, sb {};
  if (::lstat(a.c_str(), &sa) != 0 || ::lstat(b.c_str(), &sb) != 0) return false;
  if (sa.st_dev != sb.st_dev || sa.st_ino != sb.st_ino) return false;
  stdfs::path ta(trimmed_text(a)), tb(trimmed_text(b));
  std::optional<stdfs::path> fa = real_path(ta.parent_path()), fb = real_path(tb.parent_path());
  return fa && fb && *fa == *fb && ascii_case_equal(ta.filename().string(), tb.filename().string());
}

// A rename that never replaces: the "already exists" text when the target
// is there, whenever it appeared.
Status rename_no_replace(const stdfs::path& from, const stdfs::path& to, const std::string& given_name) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return ok_status();
  if (errno == EEXIST) return make_error(already_exists_text(to, given_name));
  return make_error(io_error_string(errno));
}

bool starts_with_components(const stdfs::path& path, const stdfs::path& prefix) {
  stdfs::path p = stdfs::path(trimmed_text(path)).lexically_normal();
  stdfs::path q = stdfs::path(trimmed_text(prefix)).lexically_normal();
  auto i = p.begin();
  for (auto j = q.begin(); j != q.end(); ++j, ++i) {
    if (j->empty()) continue;
    if (i == p.end() || *i != *j) return false;
  }
  return true;
}

Status create_folders(const stdfs::path& folder) {
  if (folder.empty()) return ok_status();
  std::error_code ec;
  stdfs::create_directories(folder, ec);
  if (ec) return make_error(io_error_string(ec));
  return ok_status();
}

// The checks move and copy share: the source exists, the destination is a
// folder, and a folder never goes into itself.
Status check_transfer(const std::string& from, const std::string& dest_parent) {
  TRY_STATUS(refuse_parent_steps(from));
  TRY_STATUS(refuse_parent_steps(dest_parent));
  if (!path_exists(from)) return make_error(missing_text(from));
  if (!is_folder(dest_parent)) return make_error(dest_parent + " is not a folder");
  if (is_folder(from) && worktrees::path_is_within(from, dest_parent))
    return make_error("Cannot paste a folder into itself.");
  return ok_status();
}

struct FolderId {
  dev_t dev;
  ino_t ino;
  auto operator<=>(const FolderId&) const = default;
};

std::string not_copied_text(const std::vector<std::string>& entries) {
  std::string text;
  for (const std::string& entry : entries) text += (text.empty() ? "" : ", ") + entry;
  return text + (entries.size() == 1 ? " was" : " were") +
         " not copied: a device, pipe or socket is not a file; the rest was copied.";
}

// Copies a tree, following links as it goes. Regular files are copied up to
// the size they had when opened; devices, pipes and sockets (a link to
// /dev/zero among them) are passed over and named once the rest is copied.
class TreeCopier {
 public:
  Status copy_tree(const stdfs::path& from, const stdfs::path& to) {
    struct stat st {};
    if (::stat(from.c_str(), &st) == 0 && !S_ISDIR(st.st_mode) && !S_ISREG(st.st_mode))
      return make_error(from.string() + " is a device, pipe or socket, not a file, and cannot be copied.");
    TRY_STATUS(copy(from, to));
    if (!skipped_.empty()) return make_error(not_copied_text(skipped_));
    return ok_status();
  }

 private:
  Status copy(const stdfs::path& from, const stdfs::path& to) {
    struct stat st {};
    if (::stat(from.c_str(), &st) != 0) return make_error(path_io_error_text(from.string(), errno));
    if (S_ISREG(st.st_mode)) return copy_file(from, to);
    if (!S_ISDIR(st.st_mode)) {
      skipped_.push_back(from.string());
      return ok_status();
    }
    FolderId id{st.st_dev, st.st_ino};
    // A folder already on the way down, or one this copy made: a link led
    // back, and following it would never end.
    if (open_.count(id) || made_.count(id)) return make_error(path_io_error_text(from.string(), ELOOP));
    if (::mkdir(to.c_str(), 0777) != 0) return make_error(path_io_error_text(to.string(), errno));
    struct stat made {};
    if (::stat(to.c_str(), &made) == 0) made_.insert(FolderId{made.st_dev, made.st_ino});
    DIR* dir = ::opendir(from.c_str());
    if (!dir) return make_error(path_io_error_text(from.string(), errno));
    std::vector<std::string> names;
    errno = 0;
    while (dirent* item = ::readdir(dir)) {
      std::string_view name(item->d_name);
      if (name != "." && name != "..") names.emplace_back(name);
    }
    int error = errno;
    ::closedir(dir);
    if (error) return make_error(io_error_string(error));
    open_.insert(id);
    for (const std::string& name : names) {
      Status done = copy(from / name, to / name);
      if (!done.ok()) {
        open_.erase(id);
        return done;
      }
    }
    open_.erase(id);
    return ok_status();
  }

  Status copy_file(const stdfs::path& from, const stdfs::path& to) {
    auto fail = [&] { return make_error(path_io_error_text(to.string(), errno)); };
    platform::UniqueFd in(::open(from.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (!in) return fail();
    // The type of what was opened, which the name may have changed to
    // since it was looked at.
    struct stat st {};
    if (::fstat(in.get(), &st) != 0) return fail();
    if (!S_ISREG(st.st_mode)) {
      skipped_.push_back(from.string());
      return ok_status();
    }
    platform::UniqueFd out(::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0600));
    if (!out) return fail();
    off_t left = st.st_size;
    bool plain = false;
    while (left > 0 && !plain) {
      ssize_t n = ::copy_file_range(in.get(), nullptr, out.get(), nullptr, static_cast<std::size_t>(left), 0);
      if (n > 0) {
        left -= n;
        continue;
      }
      if (n == 0) break;
      if (errno == EINTR) continue;
      if (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP) plain = true;
      else return fail();
    }
    // Where the kernel cannot copy between the two, a plain read and write
    // loop finishes the job, up to the size at open: a file that keeps
    // growing never makes the copy endless.
    char buffer[1 << 16];
    while (left > 0) {
      ssize_t n = ::read(in.get(), buffer, static_cast<std::size_t>(std::min<off_t>(left, sizeof buffer)));
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return fail();
      if (n == 0) break;
      left -= n;
      for (ssize_t done = 0; done < n;) {
        ssize_t w = ::write(out.get(), buffer + done, static_cast<std::size_t>(n - done));
        if (w < 0 && errno == EINTR) continue;
        if (w < 0) return fail();
        done += w;
      }
    }
    if (::fchmod(out.get(), st.st_mode & 07777) != 0) return fail();
    return ok_status();
  }

  std::set<FolderId> open_;
  std::set<FolderId> made_;
  std::vector<std::string> skipped_;
};

}  // namespace

std::string copy_name_candidate(const std::string& name, std::uint64_t n) {
  if (n == 0) return name;
  std::size_t dot = name.rfind('.');
  std::string stem = name, ext;
  if (dot != std::string::npos && dot != 0) {
    stem = name.substr(0, dot);
    ext = name.substr(dot);
  }
  return n == 1 ? stem + " copy" + ext : stem + " copy " + std::to_string(n) + ext;
}

Result<std::string> create_path(const std::string& parent, const std::string& name, bool is_dir) {
  TRY_STATUS(refuse_parent_steps(expand_home_path(parent)));
  stdfs::path target = TRY(resolve_child_path(expand_home_path(parent), name));
  if (path_exists(target)) return make_error(already_exists_text(target, name));
  if (is_dir) {
    TRY_STATUS(create_folders(target));
    return result_text(target);
  }
  TRY_STATUS(create_folders(target.parent_path()));
  int fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
  if (fd < 0) {
    if (errno == EEXIST) return make_error(already_exists_text(target, name));
    return make_error(io_error_string(errno));
  }
  ::close(fd);
  return result_text(target);
}

Result<std::string> rename_path(const std::string& path, const std::string& name) {
  const stdfs::path source(expand_home_path(path));
  TRY_STATUS(refuse_parent_steps(source.string()));
  if (!path_exists(source)) return make_error(missing_text(source.string()));
  const stdfs::path trimmed(trimmed_text(source));
  if (!trimmed.has_relative_path()) return make_error("File has no parent directory.");
  const stdfs::path target = TRY(resolve_child_path(trimmed.parent_path().string(), name));
  if (lexically_equal(source, target)) return result_text(source);
  if (same_entry_other_case(source, target)) {
    // A change of letter case on a folder that ignores case: through a
    // temporary name, back again should the second step fail.
    std::string own = final_name_text(trimmed).value_or("tmp");
    stdfs::path temp = trimmed.parent_path() / ("." + own + ".orvex-rename-" + std::to_string(now_ns()));
    if (::rename(source.c_str(), temp.c_str()) != 0) return make_error(io_error_string(errno));
    if (::rename(temp.c_str(), target.c_str()) != 0) {
      std::string error = io_error_string(errno);
      ::rename(temp.c_str(), source.c_str());
      return make_error(error);
    }
    return result_text(target);
  }
  if (path_exists(target)) return make_error(already_exists_text(target, name));
  if (starts_with_components(target, source)) return make_error("Cannot move a folder into itself.");
  TRY_STATUS(create_folders(target.parent_path()));
  TRY_STATUS(rename_no_replace(source, target, name));
  return result_text(target);
}

Result<std::string> move_path(const std::string& from, const std::string& dest_parent) {
  const std::string source = expand_home_path(from), folder = expand_home_path(dest_parent);
  TRY_STATUS(check_transfer(source, folder));
  const std::string name = final_name_text(stdfs::path(source)).value_or("item");
  const stdfs::path target = stdfs::path(folder) / name;
  if (same_path(source, target)) return result_text(source);
  if (path_exists(target)) return make_error(already_exists_text(target, name));
  TRY_STATUS(rename_no_replace(trimmed_text(source), target, name));
  return result_text(target);
}

Result<std::string> copy_path(const std::string& from, const std::string& dest_parent) {
  const std::string source = expand_home_path(from), folder = expand_home_path(dest_parent);
  TRY_STATUS(check_transfer(source, folder));
  const std::string name = final_name_text(stdfs::path(source)).value_or("copy");
  // The first free name of up to 1001; past that, a name made unique by
  // the clock. lstat: a link whose target is gone still holds its name.
  stdfs::path target;
  for (std::uint64_t n = 0;; ++n) {
    target = stdfs::path(folder) / copy_name_candidate(name, n > 1000 ? now_ns() : n);
    struct stat st {};
    if (n > 1000 || ::lstat(target.c_str(), &st) != 0) break;
  }
  TRY_STATUS(copy_recursively(source, target));
  return result_text(target);
}

Status copy_recursively(const stdfs::path& from, const stdfs::path& to) { return TreeCopier().copy_tree(from, to); }

Status delete_path(const std::string& path) {
  const std::string target = expand_home_path(path);
  TRY_STATUS(refuse_parent_steps(target));
  struct stat st {};
  // lstat: a link whose target is gone is still an entry that can go.
  if (::lstat(target.c_str(), &st) != 0) return make_error(missing_text(target));
  std::error_code ec;
  if (S_ISDIR(st.st_mode)) stdfs::remove_all(target, ec);
  else if (::unlink(target.c_str()) != 0) ec = std::error_code(errno, std::generic_category());
  if (ec) return make_error(path_io_error_text(target, ec));
  return ok_status();
}

namespace {

using commands::arg;

ORVEX_COMMAND(create_path, commands::async,
              params(arg<std::string>("parent"), arg<std::string>("name"), arg<bool>("isDir")),
              [](std::string parent, std::string name, bool is_dir) -> asio::awaitable<Result<std::string>> {
                return background_work::run_blocking_work(
                    [parent = std::move(parent), name = std::move(name), is_dir] {
                      return create_path(parent, name, is_dir);
                    });
              });

ORVEX_COMMAND(rename_path, commands::blocking, params(arg<std::string>("path"), arg<std::string>("name")),
              [](std::string path, std::string name) { return rename_path(path, name); });

ORVEX_COMMAND(move_path, commands::blocking, params(arg<std::string>("from"), arg<std::string>("destParent")),
              [](std::string from, std::string dest_parent) { return move_path(from, dest_parent); });

ORVEX_COMMAND(copy_path, commands::blocking, params(arg<std::string>("from"), arg<std::string>("destParent")),
              [](std::string from, std::string dest_parent) { return copy_path(from, dest_parent); });

ORVEX_COMMAND(delete_path, commands::blocking, params(arg<std::string>("path")),
              [](std::string path) { return delete_path(path); });

}  // namespace

}  // namespace orvex::fs
