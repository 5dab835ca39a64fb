/*
 * Reads one request line from a connection and checks it. read_control_line gathers bytes until a
 * line feed, the end of the stream or a failure; accept_control_request then parses a line and
 * tests its input and request ID.
 */
#include "records/control_line.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "json/codec.h"
#include "platform/os_error.h"

namespace orvex::records {

Result<std::string> read_control_line(int fd, std::optional<std::chrono::steady_clock::time_point> deadline) {
  std::string line;
  char buf[4096];
  while (true) {
    if (deadline) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(*deadline - std::chrono::steady_clock::now());
      pollfd p{fd, POLLIN, 0};
      // Polling first keeps the read from blocking past the deadline. The time left is worked out
      // anew each round, so single slow bytes do not extend it; less than 1 ms is cut to 0 and
      // counts as expired.
      int ready = left.count() > 0 ? ::poll(&p, 1, static_cast<int>(left.count())) : 0;
      if (ready < 0 && errno == EINTR) continue;
      if (ready < 0) return make_error(platform::last_os_error_text());
      if (ready == 0) return make_error(platform::os_error_text(EAGAIN));
    }
    // Never more than one byte past the limit is read.
    std::size_t want = std::min(sizeof buf, kMaxControlLine + 1 - line.size());
    ssize_t n = ::read(fd, buf, want);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return make_error(platform::last_os_error_text());
    // The stream ended: what came so far is returned, without a line feed and possibly empty.
    if (n == 0) return line;
    std::string_view chunk(buf, static_cast<std::size_t>(n));
    std::size_t end = chunk.find('\n');
    std::size_t take = end == std::string_view::npos ? chunk.size() : end + 1;
    // The line feed counts: 262144 bytes with it pass, one more fails.
    if (line.size() + take > kMaxControlLine) return make_error(std::string(kRequestTooLarge));
    // Bytes that came after the line feed in the same read are dropped.
    line.append(chunk.substr(0, take));
    if (end != std::string_view::npos) return line;
  }
}

Result<control::Request> accept_control_request(std::string_view line) {
  if (line.size() > kMaxControlLine) return make_error(std::string(kRequestTooLarge));
  auto request = json::from_json<control::Request>(line);
  if (!request.ok()) return make_error(std::string(kInvalidControlRequest));
  if (!request->input.is_object() || request->request_id.empty() ||
      request->request_id.size() > kMaxControlRequestId)
    return make_error(std::string(kInvalidInputOrRequestId));
  return std::move(request).value();
}

}  // namespace orvex::records
