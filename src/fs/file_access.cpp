/*
 * Reads whole files within a byte limit and saves bytes through a temporary file that then takes
 * the target's place. Each read ends in read_limited_file, and both kinds of save end in the
 * save_file_atomically that takes a stamp. Those two use a path as given, so "~" must be expanded
 * before they are called. The commands at the end hand their arguments straight on, and nothing is
 * remembered between calls.
 */
#include "fs/file_access.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <optional>

#include "commands/command.h"
#include "common/atomic_file.h"
#include "common/base64.h"
#include "common/home.h"
#include "common/utf8.h"
#include "fs/file_helpers.h"

namespace orvex::fs {

namespace stdfs = std::filesystem;

namespace {

std::string too_large_text(std::string_view action, std::uint64_t limit) {
  return "File is too large to " + std::string(action) + " (maximum " + std::to_string(limit / kMiB) + " MB).";
}

// The real path of an existing entry (every link resolved), or the error.
Result<std::string> real_path(const std::string& path) {
  char* resolved = ::realpath(path.c_str(), nullptr);
  if (!resolved) return make_error(path_io_error_text(path, errno));
  std::string out(resolved);
  std::free(resolved);
  return out;
}

// Makes temporary names differ between saves of one process. A clock set before 1970 gives 0,
// since the cast would turn a negative count into a huge number.
std::uint64_t save_stamp() {
  auto since = std::chrono::system_clock::now().time_since_epoch();
  auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(since).count();
  return ns < 0 ? 0 : static_cast<std::uint64_t>(ns);
}

}  // namespace

Result<std::string> read_limited_file(const std::string& path, std::uint64_t limit, std::string_view action) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return make_error(path_io_error_text(path, errno));
  if (!S_ISREG(st.st_mode)) return make_error("Not a file");
  if (static_cast<std::uint64_t>(st.st_size) > limit) return make_error(too_large_text(action, limit));
  // O_NONBLOCK: should the entry turn into a pipe after the check, opening
  // it does not hang; the open entry is checked again below.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return make_error(path_io_error_text(path, errno));
  struct stat opened {};
  if (::fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode)) {
    ::close(fd);
    return make_error("Not a file");
  }
  // A file that grows while it is read is still held to the limit.
  std::string bytes(static_cast<std::size_t>(std::min<std::uint64_t>(opened.st_size, limit)) + 1, '\0');
  std::size_t size = 0;
  for (;;) {
    // The buffer starts one byte larger than the file, so a 100-byte file leaves room for the read
    // that returns 0 and ends the loop. If the file has grown, the 101 bytes double to 202, and so
    // on up to limit + 1. A full buffer of that size proves the file too large, so reading stops
    // there.
    if (size == bytes.size()) {
      if (size > limit) break;
      bytes.resize(std::min<std::uint64_t>(bytes.size() * 2, limit + 1));
    }
    ssize_t n = ::read(fd, bytes.data() + size, bytes.size() - size);
    if (n > 0) {
      size += static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      // close may overwrite errno, so the error of the read is kept first.
      int error = errno;
      ::close(fd);
      return make_error(path_io_error_text(path, error));
    }
    break;
  }
  ::close(fd);
  if (size > limit) return make_error(too_large_text(action, limit));
  // At least one spare zero byte is still at the end here; left in, it would make read_text_at
  // take every text for binary.
  bytes.resize(size);
  return bytes;
}

Result<std::string> read_text_at(const std::string& path) {
  std::string text = TRY(read_limited_file(path, kTextEditLimit, "edit"));
  // A zero byte is valid UTF-8, so the next check would let it through.
  if (text.find('\0') != std::string::npos) return make_error("Binary files cannot be edited.");
  if (!is_valid_utf8(text)) return make_error("File is not valid UTF-8.");
  return text;
}

Result<std::string> read_text_file(const std::string& path) { return read_text_at(expand_home_path(path)); }

Result<std::string> read_file_bytes(const std::string& path) {
  return read_limited_file(expand_home_path(path), kPreviewLimit, "preview");
}

Result<std::string> read_file_as_base64(const std::string& path) {
  std::string bytes = TRY(read_limited_file(expand_home_path(path), kInlineAttachLimit, "attach inline"));
  return base64_encode(bytes);
}

Status save_file_atomically(const std::string& expanded_path, std::string_view bytes,
                            std::string_view folder_message) {
  return save_file_atomically(expanded_path, bytes, folder_message, save_stamp());
}

Status save_file_atomically(const std::string& expanded_path, std::string_view bytes, std::string_view folder_message,
                            std::uint64_t stamp) {
  struct stat st {};
  std::string target = expanded_path;
  // stat follows links. When it fails, as for a new file or a link whose target is gone, the path
  // stays as given and the save goes on.
  if (::stat(expanded_path.c_str(), &st) == 0) {
    target = TRY(real_path(expanded_path));
    if (S_ISDIR(st.st_mode)) return make_error(std::string(folder_message));
  }
  stdfs::path target_path(target);
  // An empty path ends here; "/" was already answered above as a folder.
  if (!target_path.has_relative_path()) return make_error("File has no parent directory.");
  std::optional<std::string> name = final_name_text(target_path);
  if (!name) return make_error("Invalid file name.");
  stdfs::path folder = target_path.parent_path();
  // For "notes.txt", process 42 and stamp 7, the first name tried is
  // ".notes.txt.orvex-42-7-0.tmp". It lies in the target's own folder because a rename cannot
  // cross file systems.
  const std::string prefix = "." + *name + ".orvex-" + std::to_string(::getpid()) + "-" + std::to_string(stamp) + "-";
  for (int attempt = 0; attempt < 100; ++attempt) {
    stdfs::path temp = folder / (prefix + std::to_string(attempt) + ".tmp");
    // Owner-only from the start: the bytes of a private file are never
    // readable by others, during the save or after a crash cuts it short.
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0600);
    if (fd < 0) {
      // O_EXCL refuses a name already in use, and only then can the next number help; a missing
      // folder would fail every time.
      if (errno == EEXIST) continue;
      return make_error(path_io_error_text(temp.string(), errno));
    }
    if (std::optional<AtomicSaveFailure> failed = finish_atomic_save(fd, bytes, temp, target_path, true)) {
      ::unlink(temp.c_str());
      return make_error(io_error_string(failed->error));
    }
    return ok_status();
  }
  return make_error(std::string(kTempSaveFileError));
}

Status save_text_file(const std::string& path, std::string_view content) {
  // Counts bytes, not characters. Exactly 8 MiB passes, as it does in read_text_at, so a saved
  // text is not too large to open again.
  if (content.size() > kTextEditLimit) return make_error(too_large_text("save", kTextEditLimit));
  return save_file_atomically(expand_home_path(path), content, "Cannot save text to a directory.");
}

Status write_base64_file(const std::string& path, std::string_view data) {
  std::string bytes = TRY(base64_decode(data));
  std::string expanded = expand_home_path(path);
  // With an error code is_directory does not throw; a check that fails counts as "not a folder",
  // and the save does its own stat.
  std::error_code ec;
  if (stdfs::is_directory(expanded, ec)) return make_error("Cannot save to a directory.");
  return save_file_atomically(expanded, bytes, "Cannot save to a directory.");
}

std::string sanitize_file_name(std::string_view name) {
  // The last component, as a path reads it: either separator, "." pieces
  // skipped, nothing when it ends in "..".
  std::string_view last;
  std::size_t start = 0;
  // The <= allows a last, empty piece after a closing separator: "a/b/" gives "a", "b" and "", and
  // "b" stays the last one kept.
  while (start <= name.size()) {
    std::size_t end = name.find_first_of("/\\", start);
    if (end == std::string_view::npos) end = name.size();
    std::string_view piece = name.substr(start, end - start);
    if (!piece.empty() && piece != ".") last = piece;
    start = end + 1;
  }
  std::string out;
  // The loop below steps by the lead byte of each character, which only valid UTF-8 makes
  // reliable: "naïve.txt" becomes "na-ve.txt", with one dash for the two bytes of "ï".
  if (!last.empty() && last != ".." && is_valid_utf8(last)) {
    for (std::size_t i = 0; i < last.size();) {
      unsigned char c = static_cast<unsigned char>(last[i]);
      bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
                  c == '-' || c == '.';
      out.push_back(keep ? static_cast<char>(c) : '-');
      // One dash for a whole character, however many bytes it takes.
      i += c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
    }
  }
  auto strip = [&](char c) {
    std::size_t b = out.find_first_not_of(c);
    if (b == std::string::npos) {
      out.clear();
      return;
    }
    out = out.substr(b, out.find_last_not_of(c) - b + 1);
  };
  // Dots go first so that dashes behind them are reached: ".-notes-." becomes "-notes-", then
  // "notes".
  strip('.');
  strip('-');
  if (out.empty()) return "attachment";
  // Only ASCII is left by now, so cutting at a byte cannot split a character.
  if (out.size() > 80) out.resize(80);
  return out;
}

namespace {

using commands::arg;

ORVEX_COMMAND(read_text_file, commands::blocking, params(arg<std::string>("path")),
              [](std::string path) { return read_text_file(path); });

ORVEX_COMMAND(write_text_file, commands::blocking, params(arg<std::string>("path"), arg<std::string>("content")),
              [](std::string path, std::string content) { return save_text_file(path, content); });

ORVEX_COMMAND(read_file_base64, commands::blocking, params(arg<std::string>("path")),
              [](std::string path) { return read_file_as_base64(path); });

// The return type is written out because the body yields either an error or Bytes, which a lambda
// could not deduce as one type.
ORVEX_COMMAND(read_binary_file, commands::blocking, params(arg<std::string>("path")),
              [](std::string path) -> Result<commands::Bytes> {
                return commands::Bytes{TRY(read_file_bytes(path))};
              });

ORVEX_COMMAND(write_base64_file, commands::blocking, params(arg<std::string>("path"), arg<std::string>("data")),
              [](std::string path, std::string data) { return write_base64_file(path, data); });

}  // namespace

}  // namespace orvex::fs
