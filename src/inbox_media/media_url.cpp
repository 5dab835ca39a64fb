/*
 * Parses media addresses and decides which hosts and paths are accepted. parse_media_url yields a
 * host, a path and the address to request; is_allowed_media_host then judges the parsed host and,
 * on GitHub's web host, the path as well. media_redirect_target makes a Location value absolute
 * and sends it through the same parser. Parsing doesn't consult the allow-list, so a caller has to
 * apply both steps to each address, redirect targets included.
 */
#include "inbox_media/media_url.h"

#include <arpa/inet.h>

#include <algorithm>
#include <vector>

#include "common/utf8.h"
#include "git/gh_runner.h"

namespace orvex::inbox_media {

namespace {

constexpr std::string_view kInvalid = "Media URL is invalid";
constexpr std::string_view kHttpsOnly = "Only HTTPS media URLs are allowed";
constexpr std::string_view kUserContentDomain = "githubusercontent.com";
constexpr std::string_view kLinearUploads = "uploads.linear.app";
constexpr std::string_view kAwsDomain = ".amazonaws.com";
// The S3 buckets GitHub serves uploaded media from, as redirect targets.
constexpr std::string_view kGithubBucketPrefixes[] = {"github-production-user-asset-", "github-production-repository-file-",
                                                      "github-production-repository-image-"};

// The character before the domain must be a dot: "raw.githubusercontent.com" matches, while
// "notgithubusercontent.com" does not.
bool host_or_subdomain(std::string_view host, std::string_view domain) {
  return host == domain || (host.size() > domain.size() && host.ends_with(domain) && host[host.size() - domain.size() - 1] == '.');
}

// Only the return value matters; the buffer is sized for the 16 bytes of an IPv6 address, the
// larger of the two.
bool is_ip_literal(const std::string& host) {
  unsigned char buffer[16];
  return inet_pton(AF_INET, host.c_str(), buffer) == 1 || inet_pton(AF_INET6, host.c_str(), buffer) == 1;
}

// Keeps empty segments: "/a/" gives "", "a" and "". The <= in the loop produces the last one. The
// views point into path, which must outlive the result.
std::vector<std::string_view> segments(std::string_view path) {
  std::vector<std::string_view> out;
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    out.push_back(path.substr(start, end - start));
    start = end + 1;
  }
  return out;
}

// Accepts "/user-attachments/..." or a numeric asset path such as "/owner/repo/assets/123/name".
// Empty segments are dropped before counting, so doubled slashes don't shift the positions and
// parts[3] has at least one character for the digit test. The parts are views into lower, which
// therefore has to stay alive beside them.
bool github_media_path(std::string_view path) {
  std::string lower = ascii_lower(path);
  if (lower.rfind("/user-attachments/", 0) == 0) return true;
  std::vector<std::string_view> parts;
  for (std::string_view s : segments(lower))
    if (!s.empty()) parts.push_back(s);
  return parts.size() >= 4 && parts[2] == "assets" &&
         std::all_of(parts[3].begin(), parts[3].end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

// Compares whole segments, so "a..b" is not a traversal. The percent-encoded spellings are listed
// because the path is never decoded here.
bool media_path_has_traversal(std::string_view path) {
  for (std::string_view s : segments(path)) {
    std::string lower = ascii_lower(s);
    if (lower == ".." || lower == "%2e." || lower == ".%2e" || lower == "%2e%2e") return true;
  }
  return false;
}

Result<MediaUrl> parse_media_url(std::string_view text) {
  std::string_view trimmed = trim_whitespace(text);
  if (trimmed.empty() || trimmed.size() > kMaxMediaUrlLength) return make_error(std::string(kInvalid));
  constexpr std::string_view kScheme = "https://";
  if (trimmed.substr(0, kScheme.size()) != kScheme) return make_error(std::string(kHttpsOnly));
  std::string_view rest = trimmed.substr(kScheme.size());
  if (rest.empty() || rest.front() == '/') return make_error(std::string(kInvalid));
  std::size_t slash = rest.find('/');
  std::string_view authority = rest.substr(0, slash);
  if (authority.empty() || authority.find_first_of("@\\") != std::string_view::npos || authority.front() == '[')
    return make_error(std::string(kInvalid));
  // "GitHub.com.:443" becomes "github.com": the port is cut first, then the trailing dots, so that
  // later comparisons meet one spelling.
  std::string host = ascii_lower(authority.substr(0, authority.find(':')));
  while (!host.empty() && host.back() == '.') host.pop_back();
  if (host.empty() || host == "localhost" || is_ip_literal(host)) return make_error(std::string(kInvalid));
  std::string_view path = slash == std::string_view::npos ? std::string_view("/") : rest.substr(slash);
  path = path.substr(0, path.find('#'));
  path = path.substr(0, path.find('?'));
  if (path.empty()) path = "/";
  // Runs after the query has been cut off, so ".." in a query does not count.
  if (media_path_has_traversal(path)) return make_error(std::string(kInvalid));
  // The url member keeps the query and the typed letter case, while path has lost its query.
  return MediaUrl{host, std::string(path), std::string(trimmed.substr(0, trimmed.find('#')))};
}

// Lowers the configured name but not its argument, so the host must already be in lower case, as
// MediaUrl::host is.
bool is_github_web_host(std::string_view host) {
  std::string web = ascii_lower(git::github_host());
  return host == web || host == "www." + web;
}

bool is_allowed_media_host(const MediaUrl& url) {
  const std::string& host = url.host;
  // For GitHub's web host the path decides alone; the rules below are not tried after a refusal.
  if (is_github_web_host(host)) return github_media_path(url.path);
  if (host_or_subdomain(host, kUserContentDomain) || host_or_subdomain(host, kLinearUploads)) return true;
  // A bucket host needs all three: ".s3." within it, the AWS ending and one of the listed prefixes
  // at its start.
  if (host.find(".s3.") != std::string::npos && host.ends_with(kAwsDomain))
    for (std::string_view prefix : kGithubBucketPrefixes)
      if (host.rfind(prefix, 0) == 0) return true;
  return false;
}

// The order of the tests matters: "//host/x" also begins with "/", and would be appended to the
// current host if the single slash were tested first. A relative target replaces the last path
// segment: "d.png" seen from "/a/b/c.png" becomes "/a/b/d.png", and from "/" it becomes "/d.png".
Result<MediaUrl> media_redirect_target(const MediaUrl& current, std::string_view location) {
  std::string_view where = trim_whitespace(location);
  if (where.empty()) return make_error("Media redirect is missing a Location header");
  std::string target;
  if (where.rfind("https://", 0) == 0) {
    target = where;
  } else if (where.rfind("http://", 0) == 0) {
    return make_error("Insecure media redirect");
  } else if (where.rfind("//", 0) == 0) {
    target = "https://" + std::string(where.substr(2));
  } else if (where.front() == '/') {
    target = "https://" + current.host + std::string(where);
  } else {
    std::size_t last = current.path.rfind('/');
    std::string folder = last == std::string::npos ? "" : current.path.substr(0, last);
    target = "https://" + current.host + folder + "/" + std::string(where);
  }
  return parse_media_url(target);
}

}  // namespace orvex::inbox_media
