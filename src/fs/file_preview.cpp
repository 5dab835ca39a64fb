/*
 * Reads a short run of lines from a text file and hands them on cut to preview length. The path is
 * expanded and checked to be a regular file, then opened; a reader with a fixed buffer delivers
 * one line at a time, and the loop drops lines before the start, checks and cuts those in the
 * range, and stops at the limit. The command runs the same function as background work, since file
 * reads can block.
 */
#include "fs/file_preview.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "background_work/background_work.h"
#include "commands/command.h"
#include "common/home.h"
#include "common/utf8.h"
#include "fs/file_helpers.h"
#include "platform/unique_fd.h"

namespace orvex::fs {

namespace {

// Lines of a file through one 8 KiB buffer.
class LineReader {
 public:
  // The descriptor is borrowed: the caller keeps it open while reading and closes it.
  explicit LineReader(int fd) : fd_(fd) {}

  // The next line without "\n" (its "\r" kept), nothing at the end, or the
  // errno of a failed read.
  std::optional<std::string> next(int& error) {
    std::string line;
    bool any = false;
    for (;;) {
      // Refilled only when used up. Unread bytes stay for the next call, and a line longer than
      // the buffer is collected in pieces.
      if (pos_ == len_) {
        ssize_t n = ::read(fd_, buffer_, sizeof buffer_);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
          error = errno;
          return std::nullopt;
        }
        // Text after the last newline still counts as a line: "a\nb" gives "a" and "b", while
        // "a\n" gives just "a".
        if (n == 0) return any ? std::optional<std::string>(std::move(line)) : std::nullopt;
        pos_ = 0;
        len_ = static_cast<std::size_t>(n);
      }
      any = true;
      const char* start = buffer_ + pos_;
      const void* newline = std::memchr(start, '\n', len_ - pos_);
      if (newline) {
        std::size_t take = static_cast<const char*>(newline) - start;
        line.append(start, take);
        pos_ += take + 1;
        return line;
      }
      line.append(start, len_ - pos_);
      pos_ = len_;
    }
  }

 private:
  int fd_;
  char buffer_[8192];
  std::size_t pos_ = 0, len_ = 0;
};

}  // namespace

std::string cut_preview_line(std::string_view line) {
  if (line.size() <= kPreviewLineBytes) return std::string(line);
  // Byte `end` is the first one dropped, so it must not be a continuation byte. With a three-byte
  // character at bytes 198 to 200, `end` steps back from 199 to 198 and the whole character goes.
  std::size_t end = kPreviewLineBytes - 1;
  while (end > 0 && (static_cast<unsigned char>(line[end]) & 0xC0) == 0x80) --end;
  std::string out(line.substr(0, end));
  out += "\u2026";
  return out;
}

Result<std::vector<std::string>> read_file_preview(const std::string& path, std::uint64_t max_lines,
                                                   std::optional<std::uint64_t> start_line) {
  const std::string expanded = expand_home_path(path);
  struct stat st {};
  if (::stat(expanded.c_str(), &st) != 0) return make_error(path_io_error_text(expanded, errno));
  if (!S_ISREG(st.st_mode)) return make_error("Not a file");
  // Without O_NONBLOCK the open would wait for a writer if the path had become a FIFO since the
  // stat.
  platform::UniqueFd fd(::open(expanded.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
  if (!fd) return make_error(io_error_string(errno));
  const std::uint64_t limit = max_lines == 0 ? 1 : std::min<std::uint64_t>(max_lines, kPreviewMaxLines);
  const std::uint64_t first = start_line.value_or(0) == 0 ? 1 : *start_line;
  LineReader reader(fd.get());
  std::vector<std::string> lines;
  for (std::uint64_t number = 1; lines.size() < limit; ++number) {
    int error = 0;
    std::optional<std::string> line = reader.next(error);
    if (!line) {
      if (error) return make_error(io_error_string(error));
      break;
    }
    if (number < first) continue;
    if (!line->empty() && line->back() == '\r') line->pop_back();
    // Checked before the cut, so bad bytes beyond the preview length also fail the line.
    if (!is_valid_utf8(*line)) return make_error("stream did not contain valid UTF-8");
    if (line->find('\0') != std::string::npos) return make_error("Binary file");
    lines.push_back(cut_preview_line(*line));
  }
  return lines;
}

namespace {

using commands::arg;

ORVEX_COMMAND(read_file_preview, commands::async,
              params(arg<std::string>("path"), arg<std::uint64_t>("maxLines"),
                     arg<std::optional<std::uint64_t>>("startLine")),
              [](std::string path, std::uint64_t max_lines,
                 std::optional<std::uint64_t> start_line) -> asio::awaitable<Result<std::vector<std::string>>> {
                return background_work::run_blocking_work(
                    [path = std::move(path), max_lines, start_line] {
                      return read_file_preview(path, max_lines, start_line);
                    });
              });

}  // namespace

}  // namespace orvex::fs
