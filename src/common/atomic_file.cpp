#include "common/atomic_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

namespace orvex {

namespace {
Error io_error(const std::string& what, const std::filesystem::path& path) {
  return make_error(what + " " + path.string() + ": " + std::strerror(errno));
}
}  // namespace

Status write_file_atomically(const std::filesystem::path& target, std::string_view text) {
  std::filesystem::path temp = target;
  temp += ".tmp";
  int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return io_error("Could not write", temp);
  const char* p = text.data();
  std::size_t left = text.size();
  while (left > 0) {
    ssize_t n = ::write(fd, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      Error e = io_error("Could not write", temp);
      ::close(fd);
      ::unlink(temp.c_str());
      return e;
    }
    p += n;
    left -= static_cast<std::size_t>(n);
  }
  if (::fsync(fd) != 0 || ::close(fd) != 0) {
    Error e = io_error("Could not write", temp);
    ::unlink(temp.c_str());
    return e;
  }
  if (::rename(temp.c_str(), target.c_str()) != 0) {
    Error e = io_error("Could not replace", target);
    ::unlink(temp.c_str());
    return e;
  }
  return ok_status();
}

Result<std::optional<std::string>> read_file_if_exists(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    if (errno == ENOENT || !std::filesystem::exists(file)) return std::optional<std::string>();
    return io_error("Could not read", file);
  }
  std::ostringstream ss;
  ss << in.rdbuf();
  if (in.bad()) return io_error("Could not read", file);
  return std::optional<std::string>(ss.str());
}

}  // namespace orvex
