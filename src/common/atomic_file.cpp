#include "common/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "common/utf8.h"

namespace orvex {

namespace {
Error io_error(const std::string& what, const std::filesystem::path& path) {
  return make_error(what + " " + path.string() + ": " + std::strerror(errno));
}
// The mode a file made afresh would get: 0666 less the process's umask,
// read without setting it (setting it would race other threads).
mode_t new_file_mode() {
  mode_t mask = 022;
  int fd = ::open("/proc/self/status", O_RDONLY | O_CLOEXEC);
  if (fd >= 0) {
    char buffer[4096];
    ssize_t n = ::read(fd, buffer, sizeof buffer - 1);
    ::close(fd);
    if (n > 0) {
      buffer[n] = '\0';
      if (const char* line = std::strstr(buffer, "\nUmask:")) mask = static_cast<mode_t>(std::strtoul(line + 8, nullptr, 8));
    }
  }
  return 0666 & ~mask & 0777;
}

}  // namespace

std::optional<AtomicSaveFailure> finish_atomic_save(int fd, std::string_view bytes, const std::filesystem::path& temp,
                                                    const std::filesystem::path& target, bool keep_target_mode) {
  auto fail = [&](AtomicSaveFailure::Step step) {
    int error = errno;
    if (fd >= 0) ::close(fd);
    return std::optional<AtomicSaveFailure>(AtomicSaveFailure{step, error});
  };
  const char* p = bytes.data();
  std::size_t left = bytes.size();
  while (left > 0) {
    ssize_t n = ::write(fd, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(AtomicSaveFailure::Step::Write);
    }
    p += n;
    left -= static_cast<std::size_t>(n);
  }
  if (::fsync(fd) != 0) return fail(AtomicSaveFailure::Step::Write);
  if (keep_target_mode) {
    struct stat st {};
    const mode_t mode = ::stat(target.c_str(), &st) == 0 ? st.st_mode & 07777 : new_file_mode();
    if (::fchmod(fd, mode) != 0) return fail(AtomicSaveFailure::Step::Write);
  }
  int closing = fd;
  fd = -1;
  if (::close(closing) != 0) return fail(AtomicSaveFailure::Step::Write);
  if (::rename(temp.c_str(), target.c_str()) != 0) return fail(AtomicSaveFailure::Step::Replace);
  std::filesystem::path folder = target.parent_path();
  int dir = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  return std::nullopt;
}

Status write_file_atomically(const std::filesystem::path& target, std::string_view text) {
  std::filesystem::path temp = target;
  temp += ".tmp";
  return write_file_atomically(target, text, temp);
}

Status write_file_atomically(const std::filesystem::path& target, std::string_view text,
                             const std::filesystem::path& temp) {
  // A leftover temp file (an earlier write cut short, or one planted with
  // wider permissions or as a link) is never reused: it is removed and the
  // temp file made afresh, owner-only.
  int fd = -1;
  for (int attempt = 0; attempt < 3 && fd < 0; ++attempt) {
    if (::unlink(temp.c_str()) != 0 && errno != ENOENT) return io_error("Could not write", temp);
    fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) return io_error("Could not write", temp);
  if (std::optional<AtomicSaveFailure> failed = finish_atomic_save(fd, text, temp, target, false)) {
    errno = failed->error;
    Error e = failed->step == AtomicSaveFailure::Step::Write ? io_error("Could not write", temp)
                                                             : io_error("Could not replace", target);
    ::unlink(temp.c_str());
    return e;
  }
  return ok_status();
}

Result<std::optional<std::string>> read_file_if_exists(const std::filesystem::path& file) {
  // Plain reads rather than a stream: a file under /proc can fail mid-read
  // (the process exited), and the stream library throws on that.
  int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT || errno == ENOTDIR) return std::optional<std::string>();
    return io_error("Could not read", file);
  }
  // Read straight into the text, sized by the file's length when it has
  // one (files under /proc report 0 and grow as they are read).
  std::string text;
  struct stat st {};
  std::size_t size = 0;
  if (::fstat(fd, &st) == 0 && st.st_size > 0) text.resize(static_cast<std::size_t>(st.st_size) + 1);
  else text.resize(16384);
  for (;;) {
    if (size == text.size()) text.resize(text.size() * 2);
    ssize_t n = ::read(fd, text.data() + size, text.size() - size);
    if (n > 0) {
      size += static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      int saved = errno;
      ::close(fd);
      errno = saved;
      if (saved == ESRCH) return std::optional<std::string>();
      return io_error("Could not read", file);
    }
    break;
  }
  text.resize(size);
  ::close(fd);
  return std::optional<std::string>(std::move(text));
}

std::optional<std::string> read_utf8_file(const std::filesystem::path& file) {
  auto text = read_file_if_exists(file);
  if (!text.ok() || !text.value() || !is_valid_utf8(**text)) return std::nullopt;
  return std::move(*text.value());
}

}  // namespace orvex
