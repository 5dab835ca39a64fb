/*
 * Replaces a configuration file as a whole while watching for changes made by others meanwhile.
 * guarded_config_edit resolves the path, takes the lock, reads, runs the caller's edit and passes
 * old and new text to write_file_synced, which fills a temporary file and renames it over the
 * target. The lock only holds off programs that take it too, so the target is read again just
 * before the rename.
 */
#include "mcp/controls/guarded_write.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "common/atomic_file.h"
#include "common/utf8.h"
#include "common/uuid.h"
#include "platform/os_error.h"

namespace orvex::mcp {
namespace {

namespace fs = std::filesystem;

constexpr const char* kChanged = "Configuration changed while saving; refresh and try again";

Status write_all(int fd, std::string_view text) {
  while (!text.empty()) {
    ssize_t n = ::write(fd, text.data(), text.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return make_error(platform::last_os_error_text());
    }
    text.remove_prefix(static_cast<std::size_t>(n));
  }
  return ok_status();
}

Status write_and_check(const fs::path& temp, const fs::path& target, std::string_view text,
                       const std::optional<std::string>& old_text) {
  // O_EXCL refuses a name already in use, and 0600 keeps the still empty file private until fchmod
  // copies the target's own bits.
  platform::UniqueFd fd(::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
  if (!fd) return make_error(platform::last_os_error_text());
  struct stat st {};
  if (::stat(target.c_str(), &st) == 0 && ::fchmod(fd.get(), st.st_mode & 07777) != 0)
    return make_error(platform::last_os_error_text());
  TRY_STATUS(write_all(fd.get(), text));
  if (::fsync(fd.get()) != 0) return make_error(platform::last_os_error_text());
  // release gives up ownership first, so the descriptor is closed once and a close error is still
  // reported.
  if (::close(fd.release()) != 0) return make_error(platform::last_os_error_text());
  auto now = read_file_if_exists(target);
  if (!now.ok()) return make_error(now.error());
  // Passes if the file was missing and still is, or holds the same bytes; a file created, removed
  // or altered since the read fails.
  if (!now.value() ? old_text.has_value() : (!old_text || **now != *old_text)) return make_error(kChanged);
  if (::rename(temp.c_str(), target.c_str()) != 0) return make_error(platform::last_os_error_text());
  return ok_status();
}

}  // namespace

std::string config_file_name(const fs::path& file) {
  std::string name = file.filename().string();
  if (name.empty() || !is_valid_utf8(name)) return "mcp";
  return name;
}

Result<platform::UniqueFd> lock_config_file(const fs::path& file) {
  // For .claude.json this gives ..claude.json.lock.
  fs::path lock = file.parent_path() / ("." + config_file_name(file) + ".lock");
  platform::UniqueFd fd(::open(lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
  if (!fd) return make_error(platform::last_os_error_text());
  while (::flock(fd.get(), LOCK_EX) != 0)
    if (errno != EINTR) return make_error(platform::last_os_error_text());
  return fd;
}

Status write_file_synced(const fs::path& temp, const fs::path& target, std::string_view text,
                         const std::optional<std::string>& old_text) {
  Status status = write_and_check(temp, target, text, old_text);
  if (!status.ok()) {
    std::error_code ec;
    fs::remove(temp, ec);
  }
  return status;
}

Status guarded_config_edit(const fs::path& file, const ConfigEdit& edit, GuardedEditOptions options) {
  fs::path path = file;
  std::error_code ec;
  if (fs::exists(fs::symlink_status(path, ec))) {
    // Resolved before the lock, so that lock and temporary file lie beside the real file and the
    // rename replaces it instead of the link. A dangling link exists as a link but has no
    // canonical path, and fails here.
    path = fs::canonical(path, ec);
    if (ec) return make_error(platform::os_error_text(ec.value()));
  }
  if (!path.has_parent_path() || !path.has_filename()) return make_error("Invalid config path");
  if (options.create_folder) {
    fs::create_directories(path.parent_path(), ec);
    if (ec) return make_error(platform::os_error_text(ec.value()));
  }
  // Held to the end of this function, covering read, edit and rename.
  auto lock = TRY(lock_config_file(path));
  struct stat st {};
  if (options.refuse_read_only && ::stat(path.c_str(), &st) == 0 && !(st.st_mode & S_IWUSR))
    return make_error("Configuration is read-only; make it writable before toggling");
  auto read = read_file_if_exists(path);
  if (!read.ok()) return make_error(read.error());
  const std::optional<std::string>& old_text = read.value();
  std::string new_text = TRY(edit(old_text ? *old_text : std::string("{}"), old_text.has_value()));
  // A missing file is written even when the edit gives back {}.
  if (old_text && new_text == *old_text) return ok_status();
  fs::path temp = path.parent_path() / ("." + config_file_name(path) + "." + new_uuid_v4() + ".tmp");
  return write_file_synced(temp, path, new_text, old_text);
}

}  // namespace orvex::mcp
