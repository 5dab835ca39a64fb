/*
 * Keeps the GitLab address and token in a settings file, talks to the GitLab API with them and
 * finds the project a folder's git remotes point to. A call runs in three steps: gitlab_request
 * builds it from the settings, gitlab_carry_out sends it, and gitlab_send turns the outcome into
 * JSON or a message for the user. The address is normalized when the settings are loaded, so the
 * request step can append the API path to it. Nothing is cached here; each load reads the file
 * again.
 */
#include "gitlab/gitlab_client.h"

#include <filesystem>
#include <system_error>
#include <vector>

#include "common/percent_encode.h"
#include "common/unicode.h"
#include "common/utf8.h"
#include "json/reader.h"
#include "platform/app_paths.h"
#include "trackers/git_remotes.h"
#include "trackers/tracker_endpoints.h"

namespace orvex::gitlab {

namespace {

Result<std::filesystem::path> config_path() {
  auto folder = TRY(platform::app_data_folder());
  return folder / "gitlab-config.json";
}

bool has_white_space(std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i)
    if (white_space_at(text, i) > 0) return true;
  return false;
}

// Keeps empty parts: "a//b" gives "a", "", "b", and an empty text gives one empty part. The path
// checks rely on this to notice doubled slashes. The parts are views into `text`, which must
// outlive them.
std::vector<std::string_view> split(std::string_view text, char sep) {
  std::vector<std::string_view> parts;
  std::size_t pos = 0;
  for (;;) {
    std::size_t cut = text.find(sep, pos);
    parts.push_back(text.substr(pos, cut == std::string_view::npos ? std::string_view::npos : cut - pos));
    if (cut == std::string_view::npos) return parts;
    pos = cut + 1;
  }
}

std::string strip_slashes(std::string_view text) {
  while (!text.empty() && text.front() == '/') text.remove_prefix(1);
  while (!text.empty() && text.back() == '/') text.remove_suffix(1);
  return std::string(text);
}

// The host of an address ("scheme://host[:port]/..."), lower-cased.
std::string url_host(std::string_view url) {
  // The port stays on, so LOCALHOST:8080 gives "localhost:8080"; gitlab_host_key takes it off
  // later.
  std::size_t scheme = url.find("://");
  std::string_view rest = scheme == std::string_view::npos ? url : url.substr(scheme + 3);
  return ascii_lower(rest.substr(0, rest.find('/')));
}

// True for "localhost", "[::1]" and dotted addresses starting with 127. All four parts must be one
// to three digits, so a host name that merely begins with "127." does not count.
bool is_loopback_host(std::string_view host) {
  std::string key = gitlab_host_key(host);
  if (key == "localhost" || key == "[::1]") return true;
  auto parts = split(key, '.');
  if (parts.size() != 4 || parts[0] != "127") return false;
  for (auto p : parts)
    if (p.empty() || p.size() > 3 || p.find_first_not_of("0123456789") != std::string_view::npos) return false;
  return true;
}

}  // namespace

// Gives the base address without trailing slashes and without the API path. An empty text means
// the public GitLab service, and a missing scheme means HTTPS.
Result<std::string> gitlab_normalize_url(std::string_view typed) {
  std::string text(trim_whitespace(typed));
  if (text.empty()) text = trackers::kGitlabService;
  std::size_t scheme = text.find("://");
  if (scheme == std::string::npos) {
    text = "https://" + text;
    // "://" now starts at index 5, right after "https", so `rest` begins at 8.
    scheme = 5;
  } else if (text.rfind("https://", 0) != 0 && text.rfind("http://", 0) != 0) {
    return make_error("GitLab URL must use HTTP or HTTPS");
  }
  std::string_view rest = std::string_view(text).substr(scheme + 3);
  // A '?' or '#' would swallow the API path appended later, and an '@' would put a user name
  // before the host.
  bool invalid = rest.empty() || rest.front() == '/' || rest.find_first_of("@?#\\") != std::string_view::npos ||
                 has_white_space(rest);
  if (!invalid)
    if (std::size_t slash = rest.find('/'); slash != std::string_view::npos)
      for (std::string_view segment : split(rest.substr(slash + 1), '/')) {
        std::string s = ascii_lower(segment);
        // Dot segments, plain or percent-encoded, may be folded away when the address is used,
        // which would move the base path.
        if (s == "." || s == ".." || s == "%2e" || s == ".%2e" || s == "%2e." || s == "%2e%2e") invalid = true;
      }
  if (invalid) return make_error("GitLab URL is invalid");
  while (!text.empty() && text.back() == '/') text.pop_back();
  // Users may paste the API address itself. "host/gitlab/api/v4" loses its last 7 characters, then
  // its trailing slashes, and leaves "host/gitlab"; otherwise gitlab_request would add the API
  // path twice.
  if (text.size() >= 7 && text.compare(text.size() - 7, 7, "/api/v4") == 0) {
    text.resize(text.size() - 7);
    while (!text.empty() && text.back() == '/') text.pop_back();
  }
  return text;
}

// No stored settings is an empty optional, not an error. A stored address that fails the check is
// an error.
Result<std::optional<GitlabConfig>> gitlab_load_config() {
  auto file = TRY(config_path());
  auto loaded = TRY(records::load_gitlab_settings_file(file));
  if (!loaded) return loaded;
  loaded->url = TRY(gitlab_normalize_url(loaded->url));
  return loaded;
}

// Writes the address as given; gitlab_load_config normalizes it on the way back.
Status gitlab_save_config(const GitlabConfig& config) {
  auto file = TRY(config_path());
  return records::save_tracker_settings(file, config);
}

Status gitlab_remove_config() {
  auto file = TRY(config_path());
  std::error_code ec;
  // Removing a file that does not exist sets no error code, so a second removal succeeds too.
  std::filesystem::remove(file, ec);
  if (ec) return make_error(ec.message());
  return ok_status();
}

// Reports only whether settings exist and their address; the token is left out. Without settings
// the address is the public service.
Result<GitlabStatus> gitlab_read_status() {
  auto loaded = TRY(gitlab_load_config());
  if (!loaded) return GitlabStatus{false, trackers::kGitlabService};
  return GitlabStatus{true, loaded->url};
}

// `path` must start with '/' and be encoded already, since it is appended as it is.
http::Request gitlab_request(const GitlabConfig& config, const std::string& path) {
  std::string base = config.url;
  while (!base.empty() && base.back() == '/') base.pop_back();
  http::Request request;
  request.url = base + "/api/v4" + path;
  request.headers = {{"PRIVATE-TOKEN", config.token}, {"Accept", "application/json"}, {"User-Agent", "Orvex"}};
  // A followed redirect could carry the token header to another host. A 3xx answer therefore comes
  // back as it is, and gitlab_send reports it as a failure.
  request.follow_redirects = false;
  request.ca_bundle = trackers::tracker_endpoints().ca_bundle;
  return request;
}

Result<http::Response> gitlab_carry_out(const http::Request& request) {
  // The request carries the token, so plain HTTP is allowed only to this machine, and the check
  // comes before anything is sent.
  if (request.url.rfind("https://", 0) != 0 && !is_loopback_host(url_host(request.url)))
    return make_error(std::string(kGitlabNeedsHttps));
  auto outcome = http::send(request);
  if (!outcome.ok()) return make_error("Could not reach GitLab");
  return outcome;
}

Result<GitlabReply> gitlab_send(const Result<http::Response>& outcome) {
  if (!outcome.ok()) return make_error(outcome.error());
  const http::Response& reply = outcome.value();
  if (reply.status == 401 || reply.status == 403) return make_error("GitLab access token is invalid or lacks permission");
  // An oversized body counts as empty here, so an error status still gets its message from the
  // number alone.
  std::string body = reply.too_large ? std::string() : utf8_lossy(reply.body);
  if (reply.status >= 400) return make_error(gitlab_error_message(reply.status, body));
  GitlabReply out;
  // GitLab sends this header empty on the last page, so its text decides and not its presence.
  if (auto next = reply.header("X-Next-Page")) out.more_pages = !trim_whitespace(*next).empty();
  if (reply.too_large) return make_error("GitLab returned an unreadable response");
  // Statuses from 400 up have returned already; this catches the rest outside 2xx, such as
  // redirects.
  if (reply.status < 200 || reply.status > 299) return make_error(gitlab_error_message(reply.status, body));
  auto parsed = json::parse(body);
  if (!parsed.ok()) return make_error("GitLab returned invalid JSON");
  out.value = std::move(parsed).value();
  return out;
}

// Prefers a "message" string, then an "error" string, then the status number. GitLab may send
// "message" as an object, and only a missing or non-string one leads on to "error". A blank
// "message" gives the number: "GitLab request failed (422)".
std::string gitlab_error_message(int status, std::string_view body) {
  if (auto parsed = json::parse(body); parsed.ok() && parsed->is_object()) {
    const json::Value* message = parsed->find("message");
    if (message && message->is_string()) {
      if (auto t = trim_whitespace(message->as_string()); !t.empty()) return std::string(t);
    } else if (const json::Value* error = parsed->find("error"); error && error->is_string()) {
      if (auto t = trim_whitespace(error->as_string()); !t.empty()) return std::string(t);
    }
  }
  return "GitLab request failed (" + std::to_string(status) + ")";
}

// A project needs a group, so at least two parts: "team/app" and "team/sub/app" pass, "app",
// "team//app" and "team/../app" do not.
bool gitlab_project_path_is_valid(std::string_view path) {
  if (has_white_space(path) || path.find_first_of("#?\\") != std::string_view::npos) return false;
  auto segments = split(path, '/');
  if (segments.size() < 2) return false;
  for (auto s : segments)
    if (s.empty() || s == "." || s == "..") return false;
  return true;
}

Result<std::string> gitlab_check_project(std::string_view text) {
  std::string_view path = trim_whitespace(text);
  if (!gitlab_project_path_is_valid(path)) return make_error("Invalid GitLab project");
  return std::string(path);
}

// The slash is encoded too, "team/app" to "team%2Fapp", because GitLab expects the project path as
// one segment of the address.
std::string gitlab_encode_project(std::string_view path) { return percent_encode(path, "-._~"); }

// Reduces a host to a form for comparing: lower case, no port. A bracketed IPv6 address is cut at
// its bracket, since it has colons inside: "[::1]:8080" gives "[::1]".
std::string gitlab_host_key(std::string_view host) {
  std::string text = ascii_lower(trim_whitespace(host));
  if (!text.empty() && text.front() == '[') {
    std::size_t close = text.find(']');
    return close == std::string::npos ? text + "]" : text.substr(0, close + 1);
  }
  return text.substr(0, text.find(':'));
}

// Compares each remote with the configured address and returns the project path of "origin" if it
// matches, else of the first match.
Result<std::string> gitlab_repo_from_remotes(const std::string& folder, const std::string& configured_url) {
  auto remotes = TRY(trackers::read_git_remote_urls(folder));
  std::optional<std::string> first, origin;
  for (const trackers::GitRemoteUrl& remote : remotes) {
    const std::string& key = remote.key;
    const std::string& value = remote.url;
    auto configured = gitlab_normalize_url(configured_url);
    // An unusable configured address skips each remote, so the call ends in the "no remote
    // matches" error.
    if (!configured.ok()) continue;
    std::string_view conf = *configured;
    std::string_view conf_rest = conf.substr(conf.find("://") + 3);
    std::size_t conf_slash = conf_rest.find('/');
    std::string conf_host = ascii_lower(conf_rest.substr(0, conf_slash));
    // GitLab may be served below a path; that path is the prefix a remote must share.
    std::string prefix = conf_slash == std::string_view::npos ? std::string() : strip_slashes(conf_rest.substr(conf_slash + 1));
    std::string_view authority, project;
    std::string_view v = value;
    if (std::size_t scheme = v.find("://"); scheme != std::string_view::npos) {
      std::string_view rest = v.substr(scheme + 3);
      std::size_t slash = rest.find('/');
      if (slash == std::string_view::npos) continue;
      authority = rest.substr(0, slash);
      project = rest.substr(slash + 1);
    } else {
      // Without a scheme this is the short SSH form, "git@host:team/app.git", where the first
      // colon parts host and project.
      std::size_t colon = v.find(':');
      if (colon == std::string_view::npos) continue;
      authority = v.substr(0, colon);
      project = v.substr(colon + 1);
    }
    std::size_t at = authority.rfind('@');
    std::string host = ascii_lower(at == std::string_view::npos ? authority : authority.substr(at + 1));
    // Ports are ignored, because SSH and HTTPS remotes of one server use different ones.
    if (gitlab_host_key(host) != gitlab_host_key(conf_host)) continue;
    std::string path = strip_slashes(project);
    if (!prefix.empty()) {
      // The slash makes it a whole-segment match: with prefix "gitlab", "gitlab/team/app.git" goes
      // on as "team/app.git", while "gitlab2/team/app.git" is skipped.
      if (path.rfind(prefix + "/", 0) != 0) continue;
      path = path.substr(prefix.size() + 1);
    }
    if (path.size() >= 4 && path.compare(path.size() - 4, 4, ".git") == 0) path.resize(path.size() - 4);
    if (!gitlab_project_path_is_valid(path)) continue;
    // Both are kept until the loop ends, since "origin" may be listed after another matching
    // remote and must still win.
    if (!first) first = path;
    if (!origin && key == "remote.origin.url") origin = path;
  }
  if (origin) return *origin;
  if (first) return *first;
  return make_error("No GitLab remote matches the configured host");
}

}  // namespace orvex::gitlab
