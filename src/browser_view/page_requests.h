// What a tab's page tells of its own requests, joined to the requests the
// engine reports. The engine says nothing of a request's body, of what a
// script asked for, nor keeps what a script received; a script in the page's
// own world (`kPageNetworkScript`) reports each `fetch`, `XMLHttpRequest`,
// `navigator.sendBeacon` and form submission before the engine starts it, and
// reads a copy of each script response beside the page. `PageRequests` pairs
// those reports with the engine's requests by method and address, and keeps
// the responses by the engine's request id.
// Pure bookkeeping: no engine calls; the tab's webview drives it on the main
// thread.
#pragma once

#include <cstddef>
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "json/value.h"

namespace orvex::browser_view {

// Bodies of requests, as the page reports them: at most this many bytes.
inline constexpr std::size_t kPageRequestBody = 8192;
// The largest response body read beside the page; a longer one is let go.
inline constexpr std::size_t kKeptResponseBody = 1 << 20;
// The most response bytes one tab keeps; the oldest bodies go first.
inline constexpr std::size_t kKeptResponseBytes = 32u << 20;
// The largest page report taken (a response body in base64 and its frame).
inline constexpr std::size_t kPageReportBound = kKeptResponseBody / 3 * 4 + 4096;

// One request the page reported.
struct PageRequest {
  std::string key;     // the page's own name for it
  std::string method;  // as the page will send it
  std::string url;     // absolute, without a fragment
  std::string type;    // "Fetch", "XHR", "Ping" or "Document"
  json::Value post_data;  // its body as text, or null
};

// A response body read by the page.
struct KeptBody {
  std::string bytes;
  bool text = false;  // the page read it as text
};

// One report of the page, checked: a request, a response body, or the end of
// a request that never went out.
struct PageReport {
  enum class Kind { Request, Response, Gone } kind = Kind::Request;
  PageRequest request;  // Request
  std::string key;      // Response, Gone
  KeptBody body;        // Response
};

// Reads one report of the page script (a parsed message of at most
// `kPageReportBound` bytes); nothing for one of the wrong shape or size.
std::optional<PageReport> read_page_report(const json::Value& message);

// The address as requests are paired by: without its fragment.
std::string request_address(std::string_view url);

class PageRequests {
 public:
  // The engine starts a request (`params` its "Network.requestWillBeSent"
  // parameters). The page's report of it, when there is one, is taken off the
  // waiting list; its key then names this request.
  std::optional<PageRequest> engine_request(const std::string& id, std::string_view method, std::string_view url,
                                            bool document, const json::Value& params);
  // The engine has the response of a request.
  void engine_response(const std::string& id);
  // The page reports a request. When the engine already started it (and has
  // no response yet), the engine's parameters come back: its entry is to be
  // sent again with the page's data.
  std::optional<json::Value> page_request(PageRequest request);
  // The page reports a request that never went out.
  void page_gone(std::string_view key);
  // Keeps a response body under the request its key names; false when the
  // key names no request of this tab or the body is past the bound.
  bool keep_body(std::string_view key, KeptBody body);
  // The body kept for a request id; nullptr when none.
  const KeptBody* body(std::string_view id) const;
  // The engine no longer keeps the request: its key and body go.
  void forget(const std::string& id);

 private:
  struct Started {
    std::string id, method, url;
    json::Value params;
    bool answered = false;
  };
  std::deque<PageRequest> waiting_;     // reported, not yet started by the engine
  std::deque<Started> unreported_;      // started, not reported by the page
  std::map<std::string, std::string, std::less<>> ids_;  // page key -> request id
  std::map<std::string, KeptBody, std::less<>> bodies_;  // request id -> body
  std::deque<std::string> body_order_;  // request ids, oldest first
  std::size_t body_bytes_ = 0;
};

// The page-world script that reports the page's requests to the capture
// handler "__orvexCapture".
extern const char* const kPageNetworkScript;

}  // namespace orvex::browser_view
