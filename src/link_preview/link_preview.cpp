#include "link_preview/link_preview.h"

#include <arpa/inet.h>
#include <curl/curl.h>
#include <netdb.h>
#include <sys/socket.h>

#include <array>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "commands/command.h"
#include "common/base64.h"
#include "common/utf8.h"

namespace orvex::link_preview {
namespace {

using Clock = std::chrono::steady_clock;

// ---- addresses ----

bool local_v4(const std::array<unsigned char, 4>& a) {
  const unsigned b0 = a[0], b1 = a[1];
  return b0 == 0 || b0 == 10 || b0 == 127 || (b0 == 100 && (b1 & 0xC0) == 64) || (b0 == 169 && b1 == 254) ||
         (b0 == 172 && (b1 & 0xF0) == 16) || (b0 == 192 && b1 == 168) || (b0 == 192 && b1 == 0 && a[2] == 0) ||
         (b0 == 198 && (b1 & 0xFE) == 18) || b0 >= 224;
}

bool local_v6(const std::array<unsigned char, 16>& a) {
  bool zero_prefix = true;
  for (int i = 0; i < 10; ++i) zero_prefix = zero_prefix && a[i] == 0;
  // IPv4-mapped (::ffff:a.b.c.d) and IPv4-compatible (::a.b.c.d) forms are judged as IPv4.
  if (zero_prefix && ((a[10] == 0xFF && a[11] == 0xFF) || (a[10] == 0 && a[11] == 0)))
    return local_v4({a[12], a[13], a[14], a[15]});
  if (a[0] == 0xFF) return true;                                  // multicast
  if ((a[0] & 0xFE) == 0xFC) return true;                         // unique local fc00::/7
  if (a[0] == 0xFE && (a[1] & 0xC0) == 0x80) return true;         // link-local fe80::/10
  if (a[0] == 0xFE && (a[1] & 0xC0) == 0xC0) return true;         // site-local fec0::/10
  if (a[0] == 0x20 && a[1] == 0x01 && a[2] == 0x0D && a[3] == 0xB8) return true;  // documentation
  if (a[0] == 0x00 && a[1] == 0x64 && a[2] == 0xFF && a[3] == 0x9B) {             // NAT64 of an IPv4 address
    return local_v4({a[12], a[13], a[14], a[15]});
  }
  return false;
}

std::string unbracket(std::string_view host) {
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') return std::string(host.substr(1, host.size() - 2));
  return std::string(host);
}

// ---- URLs ----

struct Url {
  std::string full, scheme, host;
  long port = 0;
};

using UrlHandle = std::unique_ptr<CURLU, void (*)(CURLU*)>;

std::optional<std::string> url_part(CURLU* u, CURLUPart part, unsigned flags = 0) {
  char* text = nullptr;
  if (curl_url_get(u, part, &text, flags) != CURLUE_OK || !text) return std::nullopt;
  std::string out(text);
  curl_free(text);
  return out;
}

Result<Url> parse_url(const std::string& text, const std::string& base = {}) {
  UrlHandle u(curl_url(), curl_url_cleanup);
  if (!u) return make_error("the URL parser could not be made");
  if (!base.empty() && curl_url_set(u.get(), CURLUPART_URL, base.c_str(), 0) != CURLUE_OK) return make_error("Invalid link");
  if (curl_url_set(u.get(), CURLUPART_URL, text.c_str(), 0) != CURLUE_OK) return make_error("Invalid link");
  Url url;
  url.scheme = ascii_lower(url_part(u.get(), CURLUPART_SCHEME).value_or(""));
  if (url.scheme != "http" && url.scheme != "https") return make_error("Only web pages can be previewed");
  url.host = url_part(u.get(), CURLUPART_HOST).value_or("");
  if (url.host.empty()) return make_error("Invalid link");
  auto port = url_part(u.get(), CURLUPART_PORT, CURLU_DEFAULT_PORT);
  if (!port) return make_error(std::string(kNoPort));
  url.port = std::strtol(port->c_str(), nullptr, 10);
  if (url.port <= 0 || url.port > 65535) return make_error(std::string(kNoPort));
  // Fragments never reach the server; credentials in a link are not sent.
  curl_url_set(u.get(), CURLUPART_FRAGMENT, nullptr, 0);
  curl_url_set(u.get(), CURLUPART_USER, nullptr, 0);
  curl_url_set(u.get(), CURLUPART_PASSWORD, nullptr, 0);
  url.full = url_part(u.get(), CURLUPART_URL).value_or(text);
  return url;
}

// The address the request connects to: resolved once, checked, then pinned.
Result<std::string> checked_address(const Url& url, bool allow_local) {
  std::string host = unbracket(url.host);
  std::vector<std::string> found;
  in6_addr v6{};
  in_addr v4{};
  if (inet_pton(AF_INET, host.c_str(), &v4) == 1 || inet_pton(AF_INET6, host.c_str(), &v6) == 1) {
    found.push_back(host);
  } else {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* list = nullptr;
    if (getaddrinfo(host.c_str(), nullptr, &hints, &list) != 0 || !list) return make_error(std::string(kUnresolved));
    std::unique_ptr<addrinfo, void (*)(addrinfo*)> owned(list, freeaddrinfo);
    char text[INET6_ADDRSTRLEN];
    for (addrinfo* ai = list; ai; ai = ai->ai_next) {
      const void* raw = ai->ai_family == AF_INET ? static_cast<const void*>(&reinterpret_cast<sockaddr_in*>(ai->ai_addr)->sin_addr)
                                                 : static_cast<const void*>(&reinterpret_cast<sockaddr_in6*>(ai->ai_addr)->sin6_addr);
      if ((ai->ai_family == AF_INET || ai->ai_family == AF_INET6) && inet_ntop(ai->ai_family, raw, text, sizeof text))
        found.emplace_back(text);
    }
    if (found.empty()) return make_error(std::string(kUnresolved));
  }
  if (!allow_local)
    for (const auto& a : found)
      if (is_local_address(a)) return make_error(std::string(kLocalRefused));
  return found.front();
}

// ---- transfers ----

struct Body {
  std::string bytes;
  std::size_t limit = 0;
  bool truncated = false;
};

std::size_t collect(char* data, std::size_t size, std::size_t count, void* user) {
  auto* body = static_cast<Body*>(user);
  std::size_t n = size * count;
  std::size_t room = body->limit - body->bytes.size();
  if (n > room) {
    body->bytes.append(data, room);
    body->truncated = true;
    return 0;  // enough: ends the transfer
  }
  body->bytes.append(data, n);
  return n;
}

struct Response {
  std::string url;  // after redirects
  std::string content_type;
  Body body;
};

// GET with every redirect hop checked and pinned. A body over `limit` is cut
// there (`truncated`), or fails when `whole` is asked.
Result<Response> fetch(const std::string& start, std::size_t limit, bool whole, Clock::time_point deadline, const FetchLimits& limits) {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
  std::unique_ptr<CURL, void (*)(CURL*)> easy(curl_easy_init(), curl_easy_cleanup);
  if (!easy) return make_error("the HTTP client could not be made");
  CURL* h = easy.get();
  std::string next = start;
  for (int hop = 0;; ++hop) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) return make_error("Link preview timed out");
    Url url = TRY(parse_url(next));
    std::string address = TRY(checked_address(url, limits.allow_local));
    std::string pin = url.host + ":" + std::to_string(url.port) + ":" + (address.find(':') != std::string::npos ? "[" + address + "]" : address);
    std::unique_ptr<curl_slist, void (*)(curl_slist*)> resolve(curl_slist_append(nullptr, pin.c_str()), curl_slist_free_all);
    std::unique_ptr<curl_slist, void (*)(curl_slist*)> headers(
        curl_slist_append(curl_slist_append(nullptr, "Accept: text/html,application/xhtml+xml,image/*;q=0.8,*/*;q=0.5"),
                          "Accept-Language: en"),
        curl_slist_free_all);
    Response response;
    response.body.limit = limit;
    char error_text[CURL_ERROR_SIZE] = {0};
    curl_easy_reset(h);
    curl_easy_setopt(h, CURLOPT_URL, url.full.c_str());
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h, CURLOPT_RESOLVE, resolve.get());
    curl_easy_setopt(h, CURLOPT_PROXY, "");  // a proxy would connect somewhere unchecked
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(left.count()));
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(std::min<long long>(left.count(), 5000)));
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(h, CURLOPT_USERAGENT, "Mozilla/5.0 (compatible; Orvex link preview)");
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt(h, CURLOPT_ACCEPT_ENCODING, "");
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, error_text);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &response.body);
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, collect);
    CURLcode result = curl_easy_perform(h);
    long status = 0;
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
    if (result == CURLE_WRITE_ERROR && response.body.truncated) {
      if (whole) return make_error("The link preview is too large");
    } else if (result == CURLE_OPERATION_TIMEDOUT) {
      return make_error("Link preview timed out");
    } else if (result == CURLE_RECV_ERROR || result == CURLE_PARTIAL_FILE || result == CURLE_BAD_CONTENT_ENCODING ||
               (result != CURLE_OK && status > 0)) {
      return make_error(std::string(kUnreadable));
    } else if (result != CURLE_OK) {
      return make_error(*error_text ? std::string(error_text) : curl_easy_strerror(result));
    }
    char* location = nullptr;
    curl_easy_getinfo(h, CURLINFO_REDIRECT_URL, &location);
    if ((status == 301 || status == 302 || status == 303 || status == 307 || status == 308) && location) {
      if (hop + 1 > limits.max_redirects) return make_error("Link preview followed too many redirects");
      next = location;
      continue;
    }
    if (status < 200 || status > 299) return make_error("Link preview failed with status " + std::to_string(status));
    char* type = nullptr;
    curl_easy_getinfo(h, CURLINFO_CONTENT_TYPE, &type);
    response.content_type = type ? ascii_lower(type) : "";
    response.url = url.full;
    return response;
  }
}

// An image as a data URL, or nothing when it cannot be had.
std::optional<std::string> image_data_url(const std::string& url, std::size_t limit, Clock::time_point deadline, const FetchLimits& limits) {
  auto got = fetch(url, limit, true, deadline, limits);
  if (!got.ok() || got->body.bytes.empty()) return std::nullopt;
  std::string type = got->content_type.substr(0, got->content_type.find(';'));
  type = std::string(trim_whitespace(type));
  if (type.rfind("image/", 0) != 0 || type.find_first_of(" \"'<>") != std::string::npos) return std::nullopt;
  std::string out = "data:" + type + ";base64,";
  base64_encode_append(got->body.bytes, out);
  return out;
}

// ---- HTML ----

bool starts_with_ci(std::string_view text, std::size_t at, std::string_view word) {
  if (at + word.size() > text.size()) return false;
  for (std::size_t i = 0; i < word.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(text[at + i])) != word[i]) return false;
  return true;
}

void append_code_point(std::string& out, unsigned long cp) {
  if (cp == 0 || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = 0xFFFD;
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// Entities decoded, white space folded to single blanks, trimmed, valid UTF-8.
std::string clean_text(std::string_view raw) {
  static const std::pair<std::string_view, std::string_view> named[] = {
      {"amp", "&"}, {"lt", "<"}, {"gt", ">"}, {"quot", "\""}, {"apos", "'"}, {"nbsp", " "}, {"#39", "'"},
      {"mdash", "\xE2\x80\x94"}, {"ndash", "\xE2\x80\x93"}, {"hellip", "\xE2\x80\xA6"}, {"rsquo", "\xE2\x80\x99"},
      {"lsquo", "\xE2\x80\x98"}, {"rdquo", "\xE2\x80\x9D"}, {"ldquo", "\xE2\x80\x9C"}, {"middot", "\xC2\xB7"}};
  std::string out;
  for (std::size_t i = 0; i < raw.size(); ++i) {
    char c = raw[i];
    if (c == '&') {
      std::size_t end = raw.find(';', i);
      if (end != std::string_view::npos && end - i <= 10) {
        std::string_view name = raw.substr(i + 1, end - i - 1);
        bool done = false;
        if (name.size() > 1 && name[0] == '#' && name != "#39") {
          bool hex = name[1] == 'x' || name[1] == 'X';
          std::string digits(name.substr(hex ? 2 : 1));
          char* stop = nullptr;
          unsigned long cp = std::strtoul(digits.c_str(), &stop, hex ? 16 : 10);
          if (!digits.empty() && stop && *stop == '\0') {
            append_code_point(out, cp);
            done = true;
          }
        } else {
          for (const auto& [n, v] : named)
            if (n == name) {
              out += v;
              done = true;
              break;
            }
        }
        if (done) {
          i = end;
          continue;
        }
      }
    }
    out += c;
  }
  std::string folded;
  bool blank = false;
  for (char c : utf8_lossy(out)) {
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f') {
      blank = !folded.empty();
      continue;
    }
    if (blank) folded += ' ';
    blank = false;
    folded += c;
  }
  return folded;
}

struct Tag {
  std::string name;
  std::vector<std::pair<std::string, std::string>> attributes;
  std::string_view attribute(std::string_view key) const {
    for (const auto& [k, v] : attributes)
      if (k == key) return v;
    return {};
  }
};

// Reads the tag starting at `at` ('<'); `at` moves past it.
Tag read_tag(std::string_view html, std::size_t& at) {
  Tag tag;
  std::size_t i = at + 1;
  while (i < html.size() && (std::isalnum(static_cast<unsigned char>(html[i])) || html[i] == '-' || html[i] == ':')) {
    tag.name += static_cast<char>(std::tolower(static_cast<unsigned char>(html[i])));
    ++i;
  }
  while (i < html.size() && html[i] != '>') {
    while (i < html.size() && (std::isspace(static_cast<unsigned char>(html[i])) || html[i] == '/')) ++i;
    std::string key;
    while (i < html.size() && !std::isspace(static_cast<unsigned char>(html[i])) && html[i] != '=' && html[i] != '>' && html[i] != '/')
      key += static_cast<char>(std::tolower(static_cast<unsigned char>(html[i++])));
    std::string value;
    while (i < html.size() && std::isspace(static_cast<unsigned char>(html[i]))) ++i;
    if (i < html.size() && html[i] == '=') {
      ++i;
      while (i < html.size() && std::isspace(static_cast<unsigned char>(html[i]))) ++i;
      if (i < html.size() && (html[i] == '"' || html[i] == '\'')) {
        char quote = html[i++];
        std::size_t end = html.find(quote, i);
        if (end == std::string_view::npos) end = html.size();
        value = html.substr(i, end - i);
        i = end + 1;
      } else {
        while (i < html.size() && !std::isspace(static_cast<unsigned char>(html[i])) && html[i] != '>') value += html[i++];
      }
    }
    if (!key.empty()) tag.attributes.emplace_back(std::move(key), std::move(value));
    else if (i < html.size() && html[i] != '>') ++i;
  }
  at = i;
  return tag;
}

std::optional<std::string> present(std::string text) {
  if (text.empty()) return std::nullopt;
  if (text.size() > 1000) {
    std::size_t cut = 1000;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
    text.resize(cut);
  }
  return text;
}

std::string resolve_against(const std::string& page_url, std::string_view ref) {
  std::string target = clean_text(ref);
  if (target.empty()) return {};
  auto url = parse_url(target, page_url);
  return url.ok() ? url->full : std::string();
}

}  // namespace

bool is_local_address(std::string_view address) {
  std::string text = unbracket(address);
  std::array<unsigned char, 4> v4{};
  std::array<unsigned char, 16> v6{};
  if (inet_pton(AF_INET, text.c_str(), v4.data()) == 1) return local_v4(v4);
  if (auto pct = text.find('%'); pct != std::string::npos) text.resize(pct);  // zone of a scoped address
  if (inet_pton(AF_INET6, text.c_str(), v6.data()) == 1) {
    bool unspecified_or_loopback = true;
    for (int i = 0; i < 15; ++i) unspecified_or_loopback = unspecified_or_loopback && v6[i] == 0;
    if (unspecified_or_loopback && v6[15] <= 1) return true;
    return local_v6(v6);
  }
  return true;
}

PageHead read_page_head(std::string_view html, const std::string& page_url) {
  PageHead head;
  std::string og_title, twitter_title, title, og_description, description, site_name, icon, touch_icon, image;
  for (std::size_t at = html.find('<'); at != std::string_view::npos; at = html.find('<', at + 1)) {
    if (starts_with_ci(html, at, "<!--")) {
      std::size_t end = html.find("-->", at);
      if (end == std::string_view::npos) break;
      at = end + 2;
      continue;
    }
    if (starts_with_ci(html, at, "</head") || starts_with_ci(html, at, "<body")) break;
    Tag tag = read_tag(html, at);
    if (tag.name == "title" && title.empty()) {
      std::size_t end = html.find('<', at);
      while (end != std::string_view::npos && !starts_with_ci(html, end, "</title")) end = html.find('<', end + 1);
      if (end == std::string_view::npos) break;
      title = clean_text(html.substr(at + 1, end - at - 1));
      at = end;
    } else if (tag.name == "script" || tag.name == "style") {
      std::string close = "</" + tag.name;
      std::size_t end = html.find('<', at);
      while (end != std::string_view::npos && !starts_with_ci(html, end, close)) end = html.find('<', end + 1);
      if (end == std::string_view::npos) break;
      at = end;
    } else if (tag.name == "meta") {
      std::string key = ascii_lower(tag.attribute("property").empty() ? tag.attribute("name") : tag.attribute("property"));
      std::string value = clean_text(tag.attribute("content"));
      if (value.empty()) continue;
      if (key == "og:title" && og_title.empty()) og_title = value;
      else if (key == "twitter:title" && twitter_title.empty()) twitter_title = value;
      else if (key == "og:description" && og_description.empty()) og_description = value;
      else if ((key == "description" || key == "twitter:description") && description.empty()) description = value;
      else if (key == "og:site_name" && site_name.empty()) site_name = value;
      else if ((key == "og:image" || key == "og:image:url" || key == "og:image:secure_url" || key == "twitter:image") && image.empty())
        image = std::string(tag.attribute("content"));
    } else if (tag.name == "link") {
      std::string rel = " " + ascii_lower(clean_text(tag.attribute("rel"))) + " ";
      std::string_view href = tag.attribute("href");
      if (href.empty()) continue;
      if ((rel.find(" icon ") != std::string::npos) && icon.empty()) icon = std::string(href);
      else if (rel.find(" apple-touch-icon") != std::string::npos && touch_icon.empty()) touch_icon = std::string(href);
    }
  }
  head.preview.title = present(!og_title.empty() ? og_title : !twitter_title.empty() ? twitter_title : title);
  head.preview.description = present(!og_description.empty() ? og_description : description);
  head.preview.site_name = present(site_name);
  head.icon_url = resolve_against(page_url, !icon.empty() ? icon : !touch_icon.empty() ? touch_icon : "/favicon.ico");
  if (!image.empty()) head.image_url = resolve_against(page_url, image);
  return head;
}

Result<records::LinkPreview> link_preview_fetch(const std::string& url, bool include_image, const FetchLimits& limits) {
  const auto deadline = Clock::now() + limits.timeout;
  Response page = TRY(fetch(std::string(trim_whitespace(url)), limits.page_bytes, false, deadline, limits));
  const bool html = page.content_type.empty() || page.content_type.find("html") != std::string::npos;
  if (!html) return records::LinkPreview{};
  PageHead head = read_page_head(page.body.bytes, page.url);
  if (!head.icon_url.empty()) head.preview.favicon_data_url = image_data_url(head.icon_url, limits.icon_bytes, deadline, limits);
  if (include_image && !head.image_url.empty())
    head.preview.image_data_url = image_data_url(head.image_url, limits.image_bytes, deadline, limits);
  return head.preview;
}

using namespace commands;

ORVEX_COMMAND(fetch_link_preview, blocking, params(arg<std::string>("url"), arg<std::optional<bool>>("includeImage")),
              [](std::string url, std::optional<bool> include_image) {
                return link_preview_fetch(url, include_image.value_or(false));
              });

}  // namespace orvex::link_preview
