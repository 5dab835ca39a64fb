/*
 * Relays one GET to the development server and turns the result into a scheme response. Any HTTP
 * answer is passed on with its own status, errors such as 404 included; only a failed exchange
 * becomes a 502. That 502 is HTML for a page request, so is_page_answer holds for it as for a real
 * page.
 */
#include "framework/page_server.h"

#include <httplib.h>

namespace orvex::framework {

namespace {

// A request for a page rather than a module, style sheet or image: the
// windows open "/", "/index.html" or another ".html" page, with a query.
bool asks_for_page(std::string_view path_and_query) {
  // Without a "?" find gives npos and substr keeps everything; "/a.html?x=1" becomes "/a.html".
  std::string_view path = path_and_query.substr(0, path_and_query.find('?'));
  // The size test keeps size() - 5 from wrapping on short paths.
  return path == "/" || (path.size() >= 5 && path.substr(path.size() - 5) == ".html");
}

// Suits text between tags only: quotes stay as they are, so the result does not fit an attribute
// value.
std::string html_escaped(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c == '<') out += "&lt;";
    else if (c == '>') out += "&gt;";
    else if (c == '&') out += "&amp;";
    else out += c;
  }
  return out;
}

}  // namespace

bool is_page_answer(const UriSchemeResponse& response) {
  // Only the start is compared, because parameters may follow, as in "text/html; charset=utf-8".
  return response.content_type.rfind("text/html", 0) == 0;
}

UriSchemeResponse fetch_from_page_server(const std::string& server, const std::string& path_and_query) {
  httplib::Client client(server);
  // Two seconds to connect lets a silent address reach the 502 soon; a connected server gets 60
  // seconds for a read.
  client.set_connection_timeout(2, 0);
  client.set_read_timeout(60, 0);
  UriSchemeResponse res;
  auto answer = client.Get(path_and_query);
  if (answer) {
    res.status = answer->status;
    res.content_type = answer->get_header_value("Content-Type");
    if (res.content_type.empty()) res.content_type = "application/octet-stream";
    res.body = std::move(answer->body);
    return res;
  }
  const std::string reason =
      answer.error() == httplib::Error::Connection ? "nothing listens there" : httplib::to_string(answer.error());
  res.status = 502;
  if (!asks_for_page(path_and_query)) {
    res.body = "The development server at " + server + " did not answer: " + reason;
    return res;
  }
  // Its one inline script (allowed by its hash, as any page's) reloads it.
  res.content_type = "text/html; charset=utf-8";
  // Each reload asks for the same address again and so comes back through this function until the
  // server answers.
  res.body = "<!doctype html><html><head><meta charset=\"utf-8\"><title>Orvex</title>"
             "<style>body{font:14px system-ui,sans-serif;background:#1b1b1d;color:#e8e8ea;margin:48px}"
             "code{background:#2a2a2e;padding:2px 6px;border-radius:4px}</style></head><body>"
             "<h1>The development server is not running</h1>"
             "<p>This development build of Orvex takes its pages from <code>" +
             html_escaped(server) + "</code>, which did not answer (" + html_escaped(reason) +
             ").</p><p>Start it with <code>cd ui &amp;&amp; npm run dev</code>; this window loads the page as soon "
             "as it answers.</p>"
             "<script>setTimeout(() => location.reload(), 1000)</script></body></html>";
  return res;
}

}  // namespace orvex::framework
