/*
 * Carries requests and server-sent event streams over libcurl to a server on this machine. Both
 * paths first pass require_local_http_url, which also initialises libcurl, and then share the same
 * options and header merging. A single request runs on the caller's thread and returns a status
 * and body. A stream runs on a detached reader thread that cuts bytes into lines, lets SseParser
 * join them into events and passes these through a channel to a second thread that emits them. The
 * reader waits for that thread before it emits the end event, and a flag obtained from the host
 * stops it early.
 */
#include "harness/server_relay.h"

#include <arpa/inet.h>
#include <curl/curl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <thread>

#include "common/utf8.h"
#include "harness/line_channel.h"
#include "harness/output_relay.h"
#include "platform/os_error.h"

namespace orvex::harness {
namespace {

// Global initialisation must come before other libcurl use and must not race between threads.
// require_local_http_url calls this, and both the request and the stream go through that check
// before they make a handle.
void curl_init_once() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// The host part of the URL as libcurl reads it must be one of the two names,
// with no user part, over http.
bool curl_agrees_url_is_local(const std::string& url) {
  CURLU* handle = curl_url();
  if (!handle) return false;
  // Stays false unless libcurl can parse the URL and yields both a scheme and a host, so a URL it
  // cannot read is refused.
  bool ok = false;
  if (curl_url_set(handle, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK) {
    char* scheme = nullptr;
    char* host = nullptr;
    char* user = nullptr;
    char* password = nullptr;
    // curl_url_get returns an error for a part the URL does not have, so CURLUE_OK here means that
    // a user or password is present.
    bool has_user = curl_url_get(handle, CURLUPART_USER, &user, 0) == CURLUE_OK ||
                    curl_url_get(handle, CURLUPART_PASSWORD, &password, 0) == CURLUE_OK;
    if (curl_url_get(handle, CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK &&
        curl_url_get(handle, CURLUPART_HOST, &host, 0) == CURLUE_OK) {
      std::string h = ascii_lower(host);
      ok = ascii_lower(scheme) == "http" && !has_user && (h == "127.0.0.1" || h == "localhost");
    }
    curl_free(scheme);
    curl_free(host);
    curl_free(user);
    curl_free(password);
  }
  curl_url_cleanup(handle);
  return ok;
}

// libcurl's own description of a failure, the detailed one when it gave it.
std::string describe(CURLcode result, const char* detail) {
  // Both callers zero the buffer first, so an empty string means libcurl wrote no detail and the
  // generic text for the code is used.
  if (detail && *detail) return detail;
  return curl_easy_strerror(result);
}

// Owns the easy handle and the header list together, because libcurl keeps only a pointer to the
// list and it must live until the transfer is over.
struct CurlHandle {
  CURL* easy = curl_easy_init();
  curl_slist* headers = nullptr;
  ~CurlHandle() {
    if (headers) curl_slist_free_all(headers);
    if (easy) curl_easy_cleanup(easy);
  }
};

// libcurl's own "Expect: 100-continue" would hold a request body back; the
// relay leaves it out unless the caller sets Expect.
bool removes_default(const std::string& name) { return ascii_lower(name) == "expect"; }

// Later headers replace earlier ones of the same name (any case).
void set_headers(CurlHandle& handle, const std::vector<std::pair<std::string, std::string>>& defaults,
                 const std::vector<std::pair<std::string, std::string>>& given) {
  std::vector<std::pair<std::string, std::string>> merged;
  for (const auto* list : {&defaults, &given})
    for (const auto& [name, value] : *list) {
      // Names are compared in lower case but kept as written. With the default "Accept" and a
      // given "accept: x", the one entry left is "accept: x", in the default's place.
      std::string key = ascii_lower(name);
      bool replaced = false;
      for (auto& existing : merged)
        if (ascii_lower(existing.first) == key) existing = {name, value}, replaced = true;
      if (!replaced) merged.push_back({name, value});
    }
  for (const auto& [name, value] : merged) {
    // Header names and values cannot carry line breaks into the request.
    if (name.find_first_of("\r\n:") != std::string::npos || value.find_first_of("\r\n") != std::string::npos) continue;
    // "Name:" tells libcurl to leave a header of its own out; "Name;" sends
    // an empty one.
    std::string line = value.empty() ? name + (removes_default(name) ? ":" : ";") : name + ": " + value;
    // The list stores its own copy of the text, so the local string may go at the end of the loop
    // step.
    handle.headers = curl_slist_append(handle.headers, line.c_str());
  }
  curl_easy_setopt(handle.easy, CURLOPT_HTTPHEADER, handle.headers);
}

void common_options(CURL* easy, const std::string& url) {
  curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
  curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
  // The "*" switches proxies off for every host, so proxy variables in the environment cannot send
  // a loopback request elsewhere.
  curl_easy_setopt(easy, CURLOPT_NOPROXY, "*");
  // Only the first URL was checked as local, and a redirect could name another host. The 3xx
  // answer itself is the result.
  curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http");
}

struct BodySink {
  std::string bytes;
  bool too_large = false;
};

std::size_t write_body(char* data, std::size_t size, std::size_t count, void* user) {
  auto* sink = static_cast<BodySink*>(user);
  std::size_t n = size * count;
  // The size is tested before the append, so the buffer never grows past the limit. Returning 0
  // for a non-empty chunk makes libcurl abort with a write error, and too_large lets the caller
  // name the real cause.
  if (sink->bytes.size() + n > kMaxResponseBody) {
    sink->too_large = true;
    return 0;
  }
  sink->bytes.append(data, n);
  return n;
}

// The event stream's reader, on its own thread.
struct StreamReader {
  framework::EventEmitter& events;
  std::string session_id;
  std::shared_ptr<std::atomic<bool>> cancel;
  std::shared_ptr<LineChannel> channel = std::make_shared<LineChannel>();
  std::shared_ptr<DoneSignal> done = std::make_shared<DoneSignal>();
  bool batcher_started = false;
  bool stopped = false;
  bool too_long = false;
  // The unfinished line carried over between chunks. After "data: a\nda" the first line has been
  // parsed and "da" waits here for the rest.
  std::string partial;
  SseParser parser;

  // The thread holds its own references to the channel and the signal and its own copy of the
  // session, but only a reference to the emitter, which must outlive it.
  void start_batcher() {
    batcher_started = true;
    std::thread([&events = events, session = session_id, channel = channel, done = done] {
      run_line_batcher(*channel, [&](LineBatch& batch) {
        events.emit("harness-sse", sse_payload(session, batch));
      });
      channel->close_receiver();
      done->signal();
    }).detach();
  }

  // Splits the bytes into lines; false once the reading should stop.
  bool feed(std::string_view bytes) {
    // Started by the first body bytes, so a connection that fails earlier never creates the second
    // thread.
    if (!batcher_started) start_batcher();
    std::size_t start = 0;
    while (true) {
      auto newline = bytes.find('\n', start);
      if (newline == std::string_view::npos) break;
      partial.append(bytes.substr(start, newline - start));
      start = newline + 1;
      if (cancel->load()) return stopped = true, false;
      // Counts the current line together with the data already gathered for the event, so many
      // short data lines without a closing blank line also reach the limit.
      if (partial.size() + parser.pending() > kMaxEventLine) return too_long = true, false;
      // Lines may end in "\r\n". Without this the blank line that closes an event would arrive as
      // "\r" and complete nothing.
      if (!partial.empty() && partial.back() == '\r') partial.pop_back();
      if (auto event = parser.line(utf8_lossy(partial))) {
        LineFragment fragment;
        fragment.add(*event);
        channel->send(std::move(fragment));
      }
      partial.clear();
    }
    partial.append(bytes.substr(start));
    // A server that never ends its line (or its event) is not followed further.
    if (partial.size() + parser.pending() > kMaxEventLine) return too_long = true, false;
    return true;
  }

  // Static because libcurl calls a plain function pointer, with the reader passed as user data.
  // Returning 0 aborts the transfer once feed has set stopped or too_long.
  static std::size_t write(char* data, std::size_t size, std::size_t count, void* user) {
    auto* self = static_cast<StreamReader*>(user);
    std::size_t n = size * count;
    return self->feed(std::string_view(data, n)) ? n : 0;
  }

  void run(const std::string& url, const std::vector<std::pair<std::string, std::string>>& headers) {
    CurlHandle handle;
    CURLM* multi = curl_multi_init();
    common_options(handle.easy, url);
    set_headers(handle, {{"Accept", "text/event-stream"}}, headers);
    curl_easy_setopt(handle.easy, CURLOPT_CONNECTTIMEOUT, 10L);
    // There is no overall time-out, since a stream may stay open indefinitely. It is given up only
    // after 21600 seconds (six hours) below one byte per second.
    curl_easy_setopt(handle.easy, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(handle.easy, CURLOPT_LOW_SPEED_TIME, 21600L);
    // A status of 400 or more fails the transfer, so an error page is not parsed as events.
    curl_easy_setopt(handle.easy, CURLOPT_FAILONERROR, 1L);
    curl_easy_setopt(handle.easy, CURLOPT_WRITEFUNCTION, &StreamReader::write);
    curl_easy_setopt(handle.easy, CURLOPT_WRITEDATA, this);
    curl_multi_add_handle(multi, handle.easy);
    char error_text[CURL_ERROR_SIZE] = {0};
    curl_easy_setopt(handle.easy, CURLOPT_ERRORBUFFER, error_text);
    CURLcode result = CURLE_OK;
    int running = 1;
    // The multi interface is used so that cancel is seen while the server is silent. The write
    // callback runs only when data arrives, whereas the poll here returns after at most 100 ms.
    while (running) {
      if (curl_multi_perform(multi, &running) != CURLM_OK) break;
      int queued = 0;
      while (CURLMsg* message = curl_multi_info_read(multi, &queued))
        if (message->msg == CURLMSG_DONE) result = message->data.result;
      if (!running) break;
      if (cancel->load()) break;  // a cancelled reader stops within the poll interval
      curl_multi_poll(multi, nullptr, 0, 100, nullptr);
    }
    // An oversized event counts as an error even if a cancel arrives at the same time.
    bool cancelled = (cancel->load() || stopped) && !too_long;
    long status = 0;
    curl_easy_getinfo(handle.easy, CURLINFO_RESPONSE_CODE, &status);
    // The easy handle must leave the multi handle before CurlHandle's destructor cleans it up on
    // return.
    curl_multi_remove_handle(multi, handle.easy);
    curl_multi_cleanup(multi);

    std::optional<std::string> error;
    // A cancelled stream ends without an error. So does one that breaks off after a status below
    // 400, because a failed transfer is reported only when no status was received.
    if (too_long)
      error = "OpenCode event stream failed: an event is longer than " + std::to_string(kMaxEventLine) + " bytes";
    else if (!cancelled && (status >= 400 || (status <= 0 && result != CURLE_OK)))
      error = "OpenCode event stream failed: " + describe(result, error_text);
    // Closing the sender lets the batcher finish what is queued, and the wait puts the end event
    // after the last batch. If the batcher never started, nothing would signal and the wait would
    // not return.
    if (batcher_started) {
      channel->close_sender();
      done->wait();
    }
    events.emit("harness-sse-end", sse_end_payload(session_id, error));
  }
};

}  // namespace

// Collects data lines until a blank line closes the event: "data: a", "data: b" and "" give
// "a\nb". Comments and other fields are skipped, and a blank line with no data gathered yields
// nothing.
std::optional<std::string> SseParser::line(std::string_view line) {
  if (line.empty()) {
    if (data_.empty()) return std::nullopt;
    return std::exchange(data_, std::string());
  }
  if (line.front() == ':') return std::nullopt;
  if (line.substr(0, 5) == "data:") {
    std::string_view value = line.substr(5);
    // Just one space after the colon belongs to the format, so "data:  x" keeps its second space.
    if (!value.empty() && value.front() == ' ') value.remove_prefix(1);
    if (!data_.empty()) data_ += '\n';
    data_.append(value);
  }
  return std::nullopt;
}

Status require_local_http_url(std::string_view url) {
  std::string lower = ascii_lower(url);
  bool prefix = false;
  for (std::string_view start : {"http://127.0.0.1", "http://localhost"})
    if (lower.size() > start.size() && lower.compare(0, start.size(), start) == 0 &&
        (lower[start.size()] == ':' || lower[start.size()] == '/'))
      prefix = true;
  if (lower.size() <= 16 || !prefix) return make_error(kLocalOnly);
  std::string_view authority = std::string_view(lower).substr(7);
  authority = authority.substr(0, authority.find_first_of("/\\?#"));
  if (authority.find('@') != std::string_view::npos) return make_error(kLocalOnly);
  curl_init_once();
  // libcurl makes the connection, so its own reading of the URL has to agree with the text checks
  // above.
  if (!curl_agrees_url_is_local(std::string(url))) return make_error(kLocalOnly);
  return ok_status();
}

bool is_http_method_token(std::string_view method) {
  if (method.empty() || method.size() > 32) return false;
  constexpr std::string_view kMarks = "!#$%&'*+-.^_`|~";
  return std::all_of(method.begin(), method.end(), [&](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           kMarks.find(c) != std::string_view::npos;
  });
}

// The lower bound matters because libcurl takes 0 as no time-out at all. The upper bound fits a
// 32-bit long.
long request_timeout_ms(std::optional<std::uint64_t> timeout_ms) {
  if (!timeout_ms) return 30000L;
  return static_cast<long>(std::clamp<std::uint64_t>(*timeout_ms, 1, kMaxTimeoutMs));
}

Result<HarnessHttpResponse> opencode_http_request(const HarnessHttpRequest& request) {
  TRY_STATUS(require_local_http_url(request.url));
  // libcurl writes a custom method into the request line as it is.
  if (!is_http_method_token(request.method))
    return make_error(kMethodInvalid);
  CurlHandle handle;
  if (!handle.easy) return make_error("OpenCode HTTP failed: the HTTP client could not be made");
  common_options(handle.easy, request.url);
  curl_easy_setopt(handle.easy, CURLOPT_TIMEOUT_MS, request_timeout_ms(request.timeout_ms));
  curl_easy_setopt(handle.easy, CURLOPT_CONNECTTIMEOUT, 30L);
  // Set by name because a body would otherwise make libcurl send POST, whatever method was asked
  // for.
  curl_easy_setopt(handle.easy, CURLOPT_CUSTOMREQUEST, request.method.c_str());
  if (request.method == "HEAD") curl_easy_setopt(handle.easy, CURLOPT_NOBODY, 1L);
  if (request.body) {
    // The explicit size lets a body contain zero bytes. libcurl does not copy the body, so the
    // request must stay alive until the transfer returns.
    curl_easy_setopt(handle.easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body->size()));
    curl_easy_setopt(handle.easy, CURLOPT_POSTFIELDS, request.body->data());
  }
  // The empty default turns into "Expect:", which suppresses libcurl's own header. A caller's
  // Expect with a value replaces it and is sent.
  set_headers(handle, {{"Expect", ""}}, request.headers);
  BodySink sink;
  char error_text[CURL_ERROR_SIZE] = {0};
  curl_easy_setopt(handle.easy, CURLOPT_ERRORBUFFER, error_text);
  curl_easy_setopt(handle.easy, CURLOPT_WRITEFUNCTION, &write_body);
  curl_easy_setopt(handle.easy, CURLOPT_WRITEDATA, &sink);
  CURLcode result = curl_easy_perform(handle.easy);
  long status = 0;
  curl_easy_getinfo(handle.easy, CURLINFO_RESPONSE_CODE, &status);
  // No status means no response arrived. A failure after the status, such as a time-out within the
  // body, is handled below as a read error.
  if (status <= 0) return make_error("OpenCode HTTP failed: " + describe(result, error_text));
  HarnessHttpResponse response;
  response.status = static_cast<std::uint16_t>(status);
  if (result != CURLE_OK) {
    if (status >= 400) return response;  // an unreadable error body reads as empty
    std::string why = sink.too_large ? "the body is larger than 10485760 bytes" : describe(result, error_text);
    return make_error("Failed to read OpenCode response: " + why);
  }
  response.body = utf8_lossy(sink.bytes);
  return response;
}

// The returned status covers only the URL check; later failures arrive in "harness-sse-end". The
// thread is detached and keeps a reference to the emitter, which must outlive it.
Status open_sse_stream(framework::EventEmitter& events, std::shared_ptr<HarnessHost> host,
                       const std::string& session_id, const std::string& url,
                       std::vector<std::pair<std::string, std::string>> headers) {
  TRY_STATUS(require_local_http_url(url));
  // Comes after the URL check, so a refused URL leaves the session's present stream alone.
  auto cancel = host->open_sse_entry(session_id);
  std::thread([&events, session_id, url, headers = std::move(headers), cancel] {
    StreamReader reader{events, session_id, cancel};
    reader.run(url, headers);
  }).detach();
  return ok_status();
}

Result<std::uint16_t> find_free_local_port() {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return make_error("Failed to reserve a local port: " + platform::last_os_error_text());
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 makes the system choose a free port, which getsockname then reads back.
  address.sin_port = 0;
  socklen_t length = sizeof address;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    // The text is taken before close, which may overwrite errno.
    std::string error = platform::last_os_error_text();
    ::close(fd);
    return make_error("Failed to reserve a local port: " + error);
  }
  ::close(fd);
  // The socket is closed by now so that the tool can bind the port; nothing reserves it. The port
  // is stored in network byte order and is converted for the caller.
  return static_cast<std::uint16_t>(ntohs(address.sin_port));
}

}  // namespace orvex::harness
