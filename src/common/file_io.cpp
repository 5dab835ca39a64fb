/*
 * Reads and replaces whole files with plain POSIX calls, turning a failed call into an error that
 * carries the path and the system's message. A replacement is written and flushed under the
 * temporary name before the rename, so the target's name never leads to half-written text.
 */
#include "common/file_io.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/os_error.h"

namespace orvex {

Result<std::optional<std::string>> read_file_if_exists(const std::filesystem::path& file) {
  int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    // A missing parent folder or a dangling link also gives ENOENT and so counts as no file.
    if (errno == ENOENT) return std::optional<std::string>();
    return make_error(file.string() + ": " + platform::last_os_error_text());
  }
  std::string text;
  char buf[65536];
  while (true) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      // The message is taken before close, which may overwrite errno.
      std::string error = platform::last_os_error_text();
      ::close(fd);
      return make_error(file.string() + ": " + error);
    }
    if (n == 0) break;
    text.append(buf, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return std::optional<std::string>(std::move(text));
}

Status write_file_atomically(const std::filesystem::path& target, const std::filesystem::path& temp,
                             std::string_view text) {
  // O_TRUNC drops whatever an earlier run left under this name.
  int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return make_error(temp.string() + ": " + platform::last_os_error_text());
  std::size_t written = 0;
  while (written < text.size()) {
    ssize_t n = ::write(fd, text.data() + written, text.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      std::string error = platform::last_os_error_text();
      ::close(fd);
      ::unlink(temp.c_str());
      return make_error(temp.string() + ": " + error);
    }
    // write may take only part of the text; the loop goes on from there.
    written += static_cast<std::size_t>(n);
  }
  if (::fsync(fd) != 0 || ::close(fd) != 0) {
    std::string error = platform::last_os_error_text();
    ::unlink(temp.c_str());
    return make_error(temp.string() + ": " + error);
  }
  // rename can't cross file systems, so `temp` must be on the target's.
  if (::rename(temp.c_str(), target.c_str()) != 0) {
    std::string error = platform::last_os_error_text();
    ::unlink(temp.c_str());
    return make_error(target.string() + ": " + error);
  }
  return ok_status();
}

}  // namespace orvex
