/*
 * Builds the error texts of file commands and answers questions about paths. folder_identity and
 * canonical_path ask the system about an entry that must exist, while final_name_text,
 * path_starts_with and refuse_parent_steps judge the path as written and never touch the disk.
 * System errors get their wording through io_error_string.
 */
#include "fs/file_helpers.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <optional>

#include "common/utf8.h"
#include "platform/os_error.h"

namespace orvex::fs {

std::string io_error_string(int error) { return platform::os_error_text(error); }

// Only the number is used, not the category, so the code must hold an errno value.
std::string io_error_string(const std::error_code& error) { return platform::os_error_text(error.value()); }

std::string path_io_error_text(std::string_view path, int error) {
  std::string out(path);
  out += ": ";
  out += io_error_string(error);
  return out;
}

std::string path_io_error_text(std::string_view path, const std::error_code& error) {
  return path_io_error_text(path, error.value());
}

Result<std::string> folder_identity(const std::string& path) {
  // O_PATH opens any entry without reading it, so a folder without read
  // permission still has an identity.
  int fd = ::open(path.c_str(), O_PATH | O_CLOEXEC);
  if (fd < 0) return make_error(io_error_string(errno));
  struct stat st {};
  int rc = ::fstat(fd, &st);
  int error = errno;
  ::close(fd);
  if (rc != 0) return make_error(io_error_string(error));
  // Both numbers are needed, since an inode number is unique only within its own device.
  return "linux:" + std::to_string(static_cast<unsigned long long>(st.st_dev)) + ":" +
         std::to_string(static_cast<unsigned long long>(st.st_ino));
}

std::optional<std::string> final_name_text(const std::filesystem::path& path) {
  // "a/b/" names b, as "a/b" does.
  std::string text = path.string();
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  std::string name = std::filesystem::path(text).filename().string();
  // "/" keeps its one slash above and has an empty filename, so it gives nothing.
  if (name.empty() || name == "." || name == ".." || !is_valid_utf8(name)) return std::nullopt;
  return name;
}

bool path_starts_with(const std::filesystem::path& path, const std::filesystem::path& folder) {
  auto p = path.begin();
  for (auto f = folder.begin(); f != folder.end(); ++f, ++p) {
    if (f->empty()) continue;  // the empty last piece of a trailing slash
    while (p != path.end() && p->empty()) ++p;
    if (p == path.end() || *p != *f) return false;
  }
  // Every component of the folder was matched, so a folder counts as inside itself.
  return true;
}

Status refuse_parent_steps(const std::string& path) {
  // Whole components are compared: "a..b" passes, "a/../b" does not. This has to run before any
  // normalisation, which would remove the "..".
  for (const auto& part : std::filesystem::path(path))
    if (part == "..") return make_error(path + ": a path that steps out of its folder through \"..\" is refused.");
  return ok_status();
}

Result<std::filesystem::path> canonical_path(const std::filesystem::path& path) {
  char* resolved = ::realpath(path.c_str(), nullptr);
  if (!resolved) return make_error(io_error_string(errno));
  std::filesystem::path out(resolved);
  std::free(resolved);
  return out;
}

}  // namespace orvex::fs
