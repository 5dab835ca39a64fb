#include "common/http_client.h"

#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "common/utf8.h"

namespace orvex::http {

namespace {

struct Transfer {
  Response response;
  std::size_t limit = 0;
  bool stop_over_limit = false;
  long status = 0;  // of the reply whose headers are being read
  bool got_reply = false;
};

// A Content-Length value as an unsigned decimal number ("+" allowed before
// the digits); nothing when it is not one or does not fit.
std::optional<std::uint64_t> declared_length(std::string_view text) {
  if (!text.empty() && text[0] == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    std::uint64_t digit = static_cast<std::uint64_t>(c - '0');
    if (value > (UINT64_MAX - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}

std::size_t collect_body(char* data, std::size_t size, std::size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  std::size_t n = size * count;
  if (t->response.too_large) return n;
  if (t->response.body.size() + n > t->limit) {
    t->response.too_large = true;
    t->response.body.clear();
    return t->stop_over_limit ? 0 : n;
  }
  t->response.body.append(data, n);
  return n;
}

// Keeps the headers of the last reply only (a redirect's or a 100
// Continue's headers start a new block with their status line).
std::size_t collect_header(char* data, std::size_t size, std::size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  std::size_t n = size * count;
  std::string_view line(data, n);
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
  if (line.rfind("HTTP/", 0) == 0) {
    t->response.headers.clear();
    t->got_reply = true;
    std::size_t space = line.find(' ');
    t->status = space == std::string_view::npos ? 0 : std::strtol(std::string(line.substr(space + 1, 3)).c_str(), nullptr, 10);
    return n;
  }
  std::size_t colon = line.find(':');
  if (colon == std::string_view::npos) return n;
  std::string value(trim_whitespace(line.substr(colon + 1)));
  if (ascii_lower(line.substr(0, colon)) == "content-length") {
    auto length = declared_length(value);
    if (length && *length > t->limit && t->stop_over_limit && t->status >= 200 && t->status <= 299) {
      t->response.too_large = true;
      return 0;
    }
    // The body arrives in pieces: room for all of it at once.
    if (length && *length <= t->limit) t->response.body.reserve(static_cast<std::size_t>(*length));
  }
  t->response.headers.emplace_back(std::string(line.substr(0, colon)), std::move(value));
  return n;
}

}  // namespace

std::optional<std::string> Response::header(std::string_view name) const {
  std::string wanted = ascii_lower(name);
  for (const auto& [key, value] : headers)
    if (ascii_lower(key) == wanted) return value;
  return std::nullopt;
}

namespace {

using EasyHandle = std::unique_ptr<CURL, void (*)(CURL*)>;

// One libcurl multi handle, driven by a thread of its own, that runs every
// request asking for reuse. Its connection cache is what keeps connections:
// a finished transfer leaves its connection there for the next request that
// matches it (scheme, host, port and the TLS and proxy settings, which libcurl
// compares itself), checked for being alive before reuse. Requests to an
// origin that is still being connected to wait for that connection
// (PIPEWAIT), so parallel requests to an HTTP/2 server become streams of one
// connection with one TLS handshake; an HTTP/1.1 server gets at most
// kKeptPerOrigin connections, later requests waiting for a free one. The
// multi handle also holds the name cache and the parsed CA store, so neither
// is made again per request.
class SharedTransfers {
 public:
  SharedTransfers() : multi_(new_multi()) {
    std::thread([this] { run(); }).detach();
  }

  // Runs the set-up handle to its end on the shared multi handle.
  CURLcode perform(CURL* easy) {
    Job job{easy};
    std::unique_lock lock(mutex_);
    incoming_.push_back(&job);
    curl_multi_wakeup(multi_);
    done_.wait(lock, [&] { return job.finished; });
    return job.result;
  }

  // Closes every connection the multi handle keeps, once the transfers in
  // flight have ended.
  void close_all() {
    std::unique_lock lock(mutex_);
    const std::uint64_t wanted = ++close_requests_;
    curl_multi_wakeup(multi_);
    done_.wait(lock, [&] { return closes_done_ >= wanted; });
  }

 private:
  struct Job {
    CURL* easy;
    CURLcode result = CURLE_OK;
    bool finished = false;
  };

  static CURLM* new_multi() {
    CURLM* multi = curl_multi_init();
    curl_multi_setopt(multi, CURLMOPT_PIPELINING, CURLPIPE_MULTIPLEX);
    curl_multi_setopt(multi, CURLMOPT_MAX_HOST_CONNECTIONS, static_cast<long>(kKeptPerOrigin));
    curl_multi_setopt(multi, CURLMOPT_MAXCONNECTS, static_cast<long>(kKeptInAll));
    return multi;
  }

  void run() {
    std::vector<Job*> running;
    for (;;) {
      {
        std::lock_guard lock(mutex_);
        for (Job* job : incoming_) {
          if (curl_multi_add_handle(multi_, job->easy) == CURLM_OK) {
            running.push_back(job);
            continue;
          }
          job->result = CURLE_FAILED_INIT;
          job->finished = true;
          done_.notify_all();
        }
        incoming_.clear();
        if (running.empty() && closes_done_ < close_requests_) {
          // Cleaning up the multi handle closes its connections (sending
          // the TLS close notices); requests wait on the lock meanwhile.
          curl_multi_cleanup(multi_);
          multi_ = new_multi();
          closes_done_ = close_requests_;
          done_.notify_all();
        }
      }
      int still_running = 0;
      curl_multi_perform(multi_, &still_running);
      int left = 0;
      while (CURLMsg* message = curl_multi_info_read(multi_, &left)) {
        if (message->msg != CURLMSG_DONE) continue;
        auto it = std::find_if(running.begin(), running.end(), [&](Job* job) { return job->easy == message->easy_handle; });
        if (it == running.end()) continue;
        Job* job = *it;
        running.erase(it);
        const CURLcode result = message->data.result;
        curl_multi_remove_handle(multi_, job->easy);
        std::lock_guard lock(mutex_);
        job->result = result;
        job->finished = true;
        done_.notify_all();
      }
      // libcurl's own timers shorten the wait; new requests and close
      // requests wake it.
      curl_multi_poll(multi_, nullptr, 0, running.empty() ? 60'000 : 1000, nullptr);
    }
  }

  static constexpr std::size_t kKeptInAll = 32;
  std::mutex mutex_;
  std::condition_variable done_;
  CURLM* multi_;  // replaced only under the lock, by the thread that drives it
  std::vector<Job*> incoming_;
  std::uint64_t close_requests_ = 0, closes_done_ = 0;
};

// Never destroyed: requests may still run on other threads while the
// process ends.
SharedTransfers& shared_transfers() {
  static auto* shared = new SharedTransfers;
  return *shared;
}

// A reused connection that the server had closed: the request went out (or
// could not) and nothing came back.
bool lost_connection(CURLcode code) {
  return code == CURLE_GOT_NOTHING || code == CURLE_SEND_ERROR || code == CURLE_RECV_ERROR;
}

}  // namespace

Result<Response> send(const Request& request) {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
  // Pinned addresses would enter the shared name cache and steer other
  // requests for that host, so such a request runs on its own.
  const bool shared = request.reuse_connection && request.pinned_addresses.empty();
  // Only a GET without a body is sent on a kept connection: libcurl sends a
  // request again when its reused connection gives no reply at all, which
  // must never repeat a request that changes something. Others open a fresh
  // connection (which is kept afterwards).
  const bool idempotent = request.method == "GET" && !request.body;
  for (bool first = true;; first = false) {
    EasyHandle easy(curl_easy_init(), curl_easy_cleanup);
    if (!easy) return make_error("the HTTP client could not be made");
    CURL* h = easy.get();
    Transfer transfer;
    transfer.limit = request.body_limit;
    transfer.stop_over_limit = request.stop_over_limit;
    char error_text[CURL_ERROR_SIZE] = {0};
    curl_slist* headers = nullptr;
    for (const auto& [name, value] : request.headers) headers = curl_slist_append(headers, (name + ": " + value).c_str());
    headers = curl_slist_append(headers, "Accept:");
    std::unique_ptr<curl_slist, void (*)(curl_slist*)> header_list(headers, curl_slist_free_all);
    curl_easy_setopt(h, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(request.timeout.count()));
    if (request.connect_timeout)
      curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(request.connect_timeout->count()));
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, request.follow_redirects ? 1L : 0L);
    curl_easy_setopt(h, CURLOPT_MAXREDIRS, 10L);
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, error_text);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, collect_body);
    curl_easy_setopt(h, CURLOPT_HEADERDATA, &transfer);
    curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, collect_header);
    curl_easy_setopt(h, CURLOPT_MAXAGE_CONN, static_cast<long>(kKeptIdleLimit.count()));
    if (request.ca_bundle) curl_easy_setopt(h, CURLOPT_CAINFO, request.ca_bundle->c_str());
    std::unique_ptr<curl_slist, void (*)(curl_slist*)> pins(nullptr, curl_slist_free_all);
    for (const auto& pin : request.pinned_addresses) pins.reset(curl_slist_append(pins.release(), pin.c_str()));
    if (pins) curl_easy_setopt(h, CURLOPT_RESOLVE, pins.get());
    if (!request.use_proxy) curl_easy_setopt(h, CURLOPT_PROXY, "");
    if (request.body) {
      curl_easy_setopt(h, CURLOPT_POSTFIELDS, request.body->c_str());
      curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body->size()));
    }
    if (request.method != "GET" || request.body) curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, request.method.c_str());
    if (shared) {
      curl_easy_setopt(h, CURLOPT_PIPEWAIT, 1L);
      if (!idempotent || !first) curl_easy_setopt(h, CURLOPT_FRESH_CONNECT, 1L);
    }
    CURLcode result = shared ? shared_transfers().perform(h) : curl_easy_perform(h);
    long status = 0;
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
    long connects = 0;
    curl_easy_getinfo(h, CURLINFO_NUM_CONNECTS, &connects);
    // A GET on a reused connection that broke without a reply (libcurl
    // itself only sends it again when the connection ended cleanly).
    if (shared && idempotent && first && connects == 0 && !transfer.got_reply && lost_connection(result)) continue;
    if (status == 0 && transfer.got_reply) status = transfer.status;
    transfer.response.status = static_cast<std::uint16_t>(status);
    if (result == CURLE_WRITE_ERROR && transfer.response.too_large) {
      transfer.response.body.clear();
      return std::move(transfer.response);
    }
    if (result != CURLE_OK && request.report_broken_body && transfer.got_reply && result != CURLE_OPERATION_TIMEDOUT) {
      transfer.response.body_broken = true;
      return std::move(transfer.response);
    }
    if (result != CURLE_OK) return make_error(*error_text ? std::string(error_text) : curl_easy_strerror(result));
    return std::move(transfer.response);
  }
}

void close_kept_connections() { shared_transfers().close_all(); }

namespace {

std::optional<ParsedUrl> read_url(CURLU* url) {
  auto part = [&](CURLUPart which) -> std::optional<std::string> {
    char* text = nullptr;
    if (curl_url_get(url, which, &text, 0) != CURLUE_OK || !text) return std::nullopt;
    std::string out(text);
    curl_free(text);
    return out;
  };
  auto whole = part(CURLUPART_URL);
  auto scheme = part(CURLUPART_SCHEME);
  auto host = part(CURLUPART_HOST);
  if (!whole || !scheme || !host) return std::nullopt;
  return ParsedUrl{*whole, ascii_lower(*scheme), ascii_lower(*host)};
}

}  // namespace

std::optional<ParsedUrl> parse_url(const std::string& text) {
  std::unique_ptr<CURLU, void (*)(CURLU*)> url(curl_url(), curl_url_cleanup);
  if (!url || curl_url_set(url.get(), CURLUPART_URL, text.c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK)
    return std::nullopt;
  return read_url(url.get());
}

std::optional<ParsedUrl> resolve_url(const std::string& base, const std::string& reference) {
  std::unique_ptr<CURLU, void (*)(CURLU*)> url(curl_url(), curl_url_cleanup);
  if (!url || curl_url_set(url.get(), CURLUPART_URL, base.c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK ||
      curl_url_set(url.get(), CURLUPART_URL, reference.c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK)
    return std::nullopt;
  return read_url(url.get());
}

Result<Response> get_ok(const std::string& url, std::chrono::milliseconds timeout, std::size_t body_limit) {
  Request request;
  request.url = url;
  request.timeout = timeout;
  request.body_limit = body_limit;
  auto response = TRY(send(request));
  if (response.status >= 400) return make_error("HTTP status " + std::to_string(response.status));
  return response;
}

}  // namespace orvex::http
