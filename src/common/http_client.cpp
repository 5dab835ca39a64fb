#include "common/http_client.h"

#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <deque>
#include <iterator>
#include <memory>
#include <mutex>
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
  if (t->stop_over_limit && t->status >= 200 && t->status <= 299 && ascii_lower(line.substr(0, colon)) == "content-length") {
    auto length = declared_length(value);
    if (length && *length > t->limit) {
      t->response.too_large = true;
      return 0;
    }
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

EasyHandle no_handle() { return EasyHandle(nullptr, curl_easy_cleanup); }

// Easy handles left by finished requests that asked for reuse: libcurl keeps
// a handle's open connections in the handle, so handing a handle on hands on
// its connection. Each is filed under the origin and connection settings of
// the request that left it. Handles are closed outside the lock (closing
// sends the TLS close notice).
class KeptConnections {
 public:
  EasyHandle take(const std::string& key) {
    std::vector<EasyHandle> expired;
    EasyHandle found = no_handle();
    std::lock_guard lock(mutex_);
    const auto now = std::chrono::steady_clock::now();
    while (!kept_.empty() && now - kept_.front().since > kKeptIdleLimit) {
      expired.push_back(std::move(kept_.front().easy));
      kept_.pop_front();
    }
    // The most recently used first: the likeliest still to be open.
    for (auto it = kept_.rbegin(); it != kept_.rend(); ++it)
      if (it->key == key) {
        found = std::move(it->easy);
        kept_.erase(std::next(it).base());
        break;
      }
    return found;
  }

  void give(std::string key, EasyHandle easy) {
    std::vector<EasyHandle> dropped;
    std::lock_guard lock(mutex_);
    // Room for one more: the longest unused of its origin goes when the
    // origin has its fill, the longest unused of all when the pool has.
    auto oldest = kept_.begin();
    if (std::count_if(kept_.begin(), kept_.end(), [&](const Kept& kept) { return kept.key == key; }) >=
        static_cast<std::ptrdiff_t>(kKeptPerOrigin))
      oldest = std::find_if(kept_.begin(), kept_.end(), [&](const Kept& kept) { return kept.key == key; });
    else if (kept_.size() < kKeptInAll)
      oldest = kept_.end();
    if (oldest != kept_.end()) {
      dropped.push_back(std::move(oldest->easy));
      kept_.erase(oldest);
    }
    kept_.push_back({std::move(key), std::chrono::steady_clock::now(), std::move(easy)});
  }

  void clear() {
    std::deque<Kept> closing;
    {
      std::lock_guard lock(mutex_);
      closing.swap(kept_);
    }
  }

 private:
  static constexpr std::size_t kKeptInAll = 32;
  struct Kept {
    std::string key;
    std::chrono::steady_clock::time_point since;
    EasyHandle easy;
  };
  std::mutex mutex_;
  std::deque<Kept> kept_;  // the longest unused first
};

// Never destroyed: requests may still run on other threads while the
// process ends.
KeptConnections& kept_connections() {
  static auto* kept = new KeptConnections;
  return *kept;
}

// What a reused connection must have in common with the request: scheme,
// host and port, and the settings libcurl sets up a connection with.
std::optional<std::string> reuse_key(const Request& request) {
  std::unique_ptr<CURLU, void (*)(CURLU*)> url(curl_url(), curl_url_cleanup);
  if (!url || curl_url_set(url.get(), CURLUPART_URL, request.url.c_str(), 0) != CURLUE_OK) return std::nullopt;
  std::string key;
  for (CURLUPart part : {CURLUPART_SCHEME, CURLUPART_HOST, CURLUPART_PORT}) {
    char* text = nullptr;
    if (curl_url_get(url.get(), part, &text, part == CURLUPART_PORT ? CURLU_DEFAULT_PORT : 0) != CURLUE_OK || !text)
      return std::nullopt;
    key += ascii_lower(text);
    key += '\n';
    curl_free(text);
  }
  key += request.ca_bundle.value_or("");
  key += request.use_proxy ? "\nproxy\n" : "\nno proxy\n";
  for (const auto& pin : request.pinned_addresses) key += pin + ",";
  return key;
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
  const std::optional<std::string> key = request.reuse_connection ? reuse_key(request) : std::nullopt;
  // Only a GET without a body is sent on a kept connection: libcurl sends a
  // request again when its reused connection gives no reply at all, which
  // must never repeat a request that changes something. Others open their
  // own connection and leave it kept.
  const bool idempotent = request.method == "GET" && !request.body;
  for (bool first = true;; first = false) {
    EasyHandle easy = key && first && idempotent ? kept_connections().take(*key) : no_handle();
    const bool from_kept = easy != nullptr;
    if (!easy) easy.reset(curl_easy_init());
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
    CURLcode result = curl_easy_perform(h);
    long status = 0;
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
    long connects = 0;
    curl_easy_getinfo(h, CURLINFO_NUM_CONNECTS, &connects);
    if (first && from_kept && connects == 0 && !transfer.got_reply && lost_connection(result)) continue;
    if (status == 0 && transfer.got_reply) status = transfer.status;
    transfer.response.status = static_cast<std::uint16_t>(status);
    if (key && result == CURLE_OK) {
      // Reset drops the options (and the pointers to this call's lists) but
      // keeps the handle's connections.
      curl_easy_reset(h);
      kept_connections().give(*key, std::move(easy));
    }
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

void close_kept_connections() { kept_connections().clear(); }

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
