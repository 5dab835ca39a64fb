// One HTTP/1.1 connection of the aside endpoint, read and written by hand so
// that an event stream can go out on the raw socket with exactly the header
// it needs. One request per connection: every answer closes it.
#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/result.h"

namespace orvex::aside_link {

struct HttpRequest {
  std::string method;
  std::string target;
  std::vector<std::pair<std::string, std::string>> headers;  // in arrival order, values trimmed
};

// The value of the first header named `name` (ASCII case ignored); nullptr when none.
const std::string* first_header(const HttpRequest& request, std::string_view name);

inline constexpr std::chrono::milliseconds kHeadDeadline{10'000};

class HttpConnection {
 public:
  // Takes the socket; it is closed when the connection is destroyed. The
  // request head must arrive whole within `head_deadline` of starting to
  // read it, however slowly its bytes trickle in.
  explicit HttpConnection(int fd, std::chrono::milliseconds head_deadline = kHeadDeadline);
  ~HttpConnection();
  HttpConnection(const HttpConnection&) = delete;
  HttpConnection& operator=(const HttpConnection&) = delete;

  // The request line and headers; an error when they do not arrive whole
  // (64 KiB at most) before the head's deadline or do not read as HTTP/1.x.
  Result<HttpRequest> read_head();

  enum class Body { Read, TooLarge, Failed };
  // The body (Content-Length or chunked), at most `limit` bytes: one byte
  // more is TooLarge. Answers "100 Continue" first when the client waits for it.
  Body read_body(const HttpRequest& request, std::size_t limit, std::string& out);

  // A whole answer with a JSON body; the connection is then finished.
  void respond_json(int status, std::string_view body);

  // Raw writes for a stream; false once the client is gone.
  bool write_all(std::string_view bytes);
  // Waits up to `wait` for the client to hang up; true when it has.
  bool wait_hang_up(std::chrono::milliseconds wait);

 private:
  // Reads more into buffer_; false at the end, on failure or once the
  // deadline (when given) has passed.
  bool fill(std::optional<std::chrono::steady_clock::time_point> deadline = std::nullopt);
  // Ends the answer politely: stops writing and reads what the client still
  // sends for a moment, so that unread bytes do not turn into a reset.
  void linger();

  int fd_;
  std::chrono::milliseconds head_deadline_;
  std::string buffer_;
  std::size_t used_ = 0;  // bytes of buffer_ already taken
};

}  // namespace orvex::aside_link
