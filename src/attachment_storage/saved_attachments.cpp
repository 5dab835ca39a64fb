/*
 * Stores a pasted attachment: decodes its base64 text, checks the size, makes the pasted folder
 * and writes the bytes under a temporary name before renaming to the final one. Bad input is
 * rejected before that folder is made, and a failed write or rename removes the temporary file.
 * The write_attachment command enters through save_pasted_attachment, which supplies the folder.
 */
#include "attachment_storage/saved_attachments.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

#include "commands/command.h"
#include "common/base64.h"
#include "fs/file_access.h"
#include "fs/file_helpers.h"
#include "platform/app_paths.h"
#include "platform/private_folder.h"
#include "platform/unique_fd.h"

namespace orvex::attachment_storage {

namespace stdfs = std::filesystem;

namespace {

// A clock set before 1970 gives 0, as a negative count would wrap to a huge unsigned value.
std::uint64_t nanos_now() {
  auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch());
  return ns.count() < 0 ? 0 : static_cast<std::uint64_t>(ns.count());
}

// write may take only part of the bytes, so the loop drops what was written and goes on: after 4
// of 10 bytes, 6 remain. An interrupted call is retried.
Status write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return make_error(fs::io_error_string(errno));
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return ok_status();
}

// Makes the folder and its missing parents, the last one private.
Status make_pasted_root(const stdfs::path& root) {
  std::error_code ec;
  stdfs::create_directories(root.parent_path(), ec);
  if (ec) return make_error(fs::io_error_string(ec));
  // EEXIST is accepted, but a plain file of that name causes it too, so the checks below require a
  // directory.
  if (::mkdir(root.c_str(), 0700) != 0 && errno != EEXIST) return make_error(fs::io_error_string(errno));
  struct stat st {};
  if (::stat(root.c_str(), &st) != 0) return make_error(fs::io_error_string(errno));
  if (!S_ISDIR(st.st_mode)) return make_error(fs::io_error_string(ENOTDIR));
  return ok_status();
}

}  // namespace

Result<AttachmentRoots> attachment_roots() {
  stdfs::path data = TRY(platform::app_data_folder());
  return AttachmentRoots{platform::user_temp_folder_path() / kPastedFolderName, data / kInteractiveFolderName};
}

// Process 4321 at 1700 with "a.png" gives "4321-1700-a.png" if sanitizing leaves the name as it
// is. Process id and time keep equal names apart.
std::string pasted_file_name(std::string_view name, std::uint64_t nanos) {
  return std::to_string(::getpid()) + "-" + std::to_string(nanos) + "-" + fs::sanitize_file_name(name);
}

Result<std::string> save_pasted_attachment_in(const stdfs::path& pasted_root, std::string_view name,
                                              std::string_view data, std::optional<std::uint64_t> nanos) {
  auto bytes = base64_decode(data);
  if (!bytes.ok()) return make_error("Attachment data is not valid base64.");
  // Measured on the decoded bytes; a file of exactly the limit passes.
  if (bytes->size() > kAttachmentLimit) return make_error("File is too large to attach (maximum 20 MB).");
  TRY_STATUS(make_pasted_root(pasted_root));

  const std::string file_name = pasted_file_name(name, nanos ? *nanos : nanos_now());
  const stdfs::path target = pasted_root / file_name;
  // In the same folder as the target, because a rename cannot cross file systems.
  const stdfs::path temp = pasted_root / ("." + file_name + ".tmp");
  auto fail = [&](int error) { return make_error(fs::path_io_error_text(target.string(), error)); };

  // The bytes go to a private temporary name first and take the final name
  // only when complete, never replacing a file of that name.
  platform::UniqueFd out(::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600));
  if (!out) return fail(errno);
  Status written = write_all(out.get(), *bytes);
  // Flushed before the rename so the final name does not appear ahead of its data.
  if (written.ok() && ::fsync(out.get()) != 0) written = make_error(fs::io_error_string(errno));
  // release gives up ownership so the descriptor is closed once. close can still report a write
  // error, which counts unless an earlier one is already held.
  int closed = ::close(out.release());
  if (written.ok() && closed != 0) written = make_error(fs::io_error_string(errno));
  if (!written.ok()) {
    ::unlink(temp.c_str());
    return make_error(target.string() + ": " + written.error());
  }
  if (::renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) != 0) {
    // Saved before unlink can change errno. A final name already taken arrives here as EEXIST.
    int error = errno;
    ::unlink(temp.c_str());
    return fail(error);
  }
  return target.string();
}

Result<std::string> save_pasted_attachment(std::string_view name, std::string_view data) {
  // The private temporary folder's owner and mode are checked first.
  stdfs::path temp = TRY(platform::user_temp_folder());
  return save_pasted_attachment_in(temp / kPastedFolderName, name, data);
}

namespace {

using commands::arg;

ORVEX_COMMAND(write_attachment, commands::blocking, params(arg<std::string>("name"), arg<std::string>("data")),
              [](std::string name, std::string data) { return save_pasted_attachment(name, data); });

}  // namespace

}  // namespace orvex::attachment_storage
