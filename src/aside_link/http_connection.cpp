/*
 * Reads one HTTP request from a socket and writes its answer. fill() appends received bytes to
 * buffer_, and used_ marks how far they have been consumed. read_head must run before read_body,
 * which goes on from used_ and so also gets body bytes that arrived together with the head. The
 * socket timeouts bound each single receive and send, while the head has a deadline for the whole
 * of it as well. JSON answers finish with linger(); streams write through write_all directly.
 */
#include "aside_link/http_connection.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <charconv>
#include <cstdint>

#include "common/utf8.h"

namespace orvex::aside_link {

namespace {

constexpr std::size_t kMaxHead = 64 * 1024;
constexpr int kSocketTimeoutSeconds = 30;

// HTTP allows only spaces and tabs around a header value, so other characters stay.
std::string_view trim_ows(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

std::string_view reason_of(int status) {
  switch (status) {
    case 200: return "OK";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 404: return "Not Found";
    case 413: return "Payload Too Large";
    case 429: return "Too Many Requests";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    // The cases cover the codes the endpoint sends; a new one goes out as "Error" until it is
    // added here.
    default: return "Error";
  }
}

}  // namespace

const std::string* first_header(const HttpRequest& request, std::string_view name) {
  for (const auto& [key, value] : request.headers)
    if (ascii_iequals(key, name)) return &value;
  return nullptr;
}

HttpConnection::HttpConnection(int fd, std::chrono::milliseconds head_deadline)
    : fd_(fd), head_deadline_(head_deadline) {
  timeval timeout{kSocketTimeoutSeconds, 0};
  ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
  ::setsockopt(fd_, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
}

HttpConnection::~HttpConnection() { ::close(fd_); }

bool HttpConnection::fill(std::optional<std::chrono::steady_clock::time_point> deadline) {
  char chunk[16384];
  while (true) {
    if (deadline) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(*deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) return false;
      pollfd entry{fd_, POLLIN, 0};
      // The time left was cut to whole milliseconds, so one is added: 250.7 ms counts as 250 and
      // waits 251, ending past the deadline instead of just short of it.
      int ready = ::poll(&entry, 1, static_cast<int>(std::min<std::int64_t>(left.count() + 1, 60'000)));
      if (ready < 0 && errno == EINTR) continue;
      if (ready < 0) return false;
      // An expired wait goes round again and lets the check above decide, since it may have been
      // cut to 60 s.
      if (ready == 0) continue;
    }
    ssize_t n = ::recv(fd_, chunk, sizeof chunk, 0);
    if (n < 0 && errno == EINTR) continue;
    // Zero means that the client closed its side. A receive that runs into the 30 s socket timeout
    // ends here too.
    if (n <= 0) return false;
    buffer_.append(chunk, static_cast<std::size_t>(n));
    return true;
  }
}

Result<HttpRequest> HttpConnection::read_head() {
  const auto deadline = std::chrono::steady_clock::now() + head_deadline_;
  std::size_t end;
  while ((end = buffer_.find("\r\n\r\n")) == std::string::npos) {
    if (buffer_.size() > kMaxHead || !fill(deadline)) return make_error("Could not read the request");
  }
  // One fill can bring 16 KiB, so a head may pass the size check in the loop and still end beyond
  // the limit.
  if (end > kMaxHead) return make_error("Could not read the request");
  // A view into buffer_, which later fills may move; the request therefore takes copies.
  std::string_view head(buffer_.data(), end);
  used_ = end + 4;

  HttpRequest request;
  std::size_t line_end = head.find("\r\n");
  std::string_view line = head.substr(0, line_end);
  // In "GET /v1/models HTTP/1.1" the spaces are at 3 and 14, so the target is the 10 characters
  // from 4. With a single space first equals last, and the line is refused.
  std::size_t first = line.find(' ');
  std::size_t last = line.rfind(' ');
  if (first == std::string_view::npos || first == last || first == 0) return make_error("Could not read the request");
  std::string_view version = line.substr(last + 1);
  if (version.rfind("HTTP/1.", 0) != 0) return make_error("Could not read the request");
  request.method = std::string(line.substr(0, first));
  request.target = std::string(line.substr(first + 1, last - first - 1));
  if (request.target.empty()) return make_error("Could not read the request");

  // Without headers the head is the request line alone and holds no line end, which leaves nothing
  // for the loop.
  std::string_view rest = line_end == std::string_view::npos ? std::string_view() : head.substr(line_end + 2);
  while (!rest.empty()) {
    std::size_t next = rest.find("\r\n");
    std::string_view field = rest.substr(0, next);
    rest = next == std::string_view::npos ? std::string_view() : rest.substr(next + 2);
    std::size_t colon = field.find(':');
    if (colon == std::string_view::npos || colon == 0) return make_error("Could not read the request");
    request.headers.emplace_back(std::string(field.substr(0, colon)), std::string(trim_ows(field.substr(colon + 1))));
  }
  return request;
}

HttpConnection::Body HttpConnection::read_body(const HttpRequest& request, std::size_t limit, std::string& out) {
  out.clear();
  const std::string* encoding = first_header(request, "Transfer-Encoding");
  const std::string* length_text = first_header(request, "Content-Length");
  bool chunked = encoding && ascii_iequals(*encoding, "chunked");
  std::size_t length = 0;
  if (!chunked && length_text) {
    auto [end, ec] = std::from_chars(length_text->data(), length_text->data() + length_text->size(), length);
    // The whole text must be a number: "12x" stops at the x and fails, and a value too large for
    // size_t sets ec.
    if (ec != std::errc() || end != length_text->data() + length_text->size()) return Body::Failed;
    // Nothing is read of a body that cannot fit.
    if (length > limit) return Body::TooLarge;
  } else if (encoding && !chunked) {
    return Body::Failed;
  }
  // Comes after the length check, so a waiting client is not invited to send a body already known
  // to be too large.
  if (const std::string* expect = first_header(request, "Expect"); expect && ascii_iequals(*expect, "100-continue"))
    if (!write_all("HTTP/1.1 100 Continue\r\n\r\n")) return Body::Failed;

  // Appends the next count bytes to out, receiving more as needed, so successive chunks join up.
  // If the connection ends first, out and used_ stay as they were.
  auto take = [&](std::size_t count) -> bool {
    while (buffer_.size() - used_ < count)
      if (!fill()) return false;
    out.append(buffer_, used_, count);
    used_ += count;
    return true;
  };
  // With neither header the length is still 0, and the body reads as empty.
  if (!chunked) return take(length) ? Body::Read : Body::Failed;

  while (true) {
    std::size_t line_end;
    while ((line_end = buffer_.find("\r\n", used_)) == std::string::npos) {
      if (buffer_.size() - used_ > 1024 || !fill()) return Body::Failed;
    }
    std::string_view size_line(buffer_.data() + used_, line_end - used_);
    // Drops chunk extensions: "1a;x=1" leaves "1a", a chunk of 26 bytes.
    size_line = size_line.substr(0, size_line.find(';'));
    std::size_t size = 0;
    auto [end, ec] = std::from_chars(size_line.data(), size_line.data() + size_line.size(), size, 16);
    if (ec != std::errc() || size_line.empty()) return Body::Failed;
    used_ = line_end + 2;
    if (size == 0) return Body::Read;  // trailers, if any, are left unread
    // out never grows beyond limit, so the subtraction cannot wrap. With a limit of 100 and 90
    // bytes read, 10 more fit and 11 are TooLarge.
    if (size > limit - out.size()) return Body::TooLarge;
    if (!take(size)) return Body::Failed;
    std::string crlf;
    // take() appends to out, so the body is swapped aside while the chunk's closing line end is
    // read, and swapped back before the result is checked.
    std::swap(crlf, out);
    bool ended = take(2);
    std::swap(crlf, out);
    if (!ended || crlf != "\r\n") return Body::Failed;
  }
}

bool HttpConnection::write_all(std::string_view bytes) {
  while (!bytes.empty()) {
    // MSG_NOSIGNAL turns a write to a closed connection into an error instead of a SIGPIPE, which
    // by default ends the process. send may accept only some of the bytes, so the loop goes on
    // with the rest.
    ssize_t n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

bool HttpConnection::wait_hang_up(std::chrono::milliseconds wait) {
  // A client that closes only its sending side counts as hung up too. poll reports POLLHUP and
  // POLLERR without being asked, and a wait of 0 looks once and returns.
  pollfd entry{fd_, POLLRDHUP, 0};
  int ready = ::poll(&entry, 1, static_cast<int>(wait.count()));
  return ready > 0 && (entry.revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0;
}

void HttpConnection::respond_json(int status, std::string_view body) {
  std::string answer = "HTTP/1.1 " + std::to_string(status) + " " + std::string(reason_of(status)) +
                       "\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) +
                       "\r\nConnection: close\r\n\r\n";
  answer.append(body);
  if (write_all(answer)) linger();  // a failure to answer is not reported anywhere
}

void HttpConnection::linger() {
  ::shutdown(fd_, SHUT_WR);
  // Draining stops after about 2 s or 64 MiB, so a client that keeps sending cannot hold the
  // thread; one that closes ends it sooner.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  char sink[16384];
  std::size_t drained = 0;
  while (drained < (64u << 20) && std::chrono::steady_clock::now() < deadline) {
    pollfd entry{fd_, POLLIN, 0};
    if (::poll(&entry, 1, 200) <= 0) continue;
    ssize_t n = ::recv(fd_, sink, sizeof sink, 0);
    if (n <= 0) return;
    drained += static_cast<std::size_t>(n);
  }
}

}  // namespace orvex::aside_link
