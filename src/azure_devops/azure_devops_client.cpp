/*
 * Talks to the Azure DevOps REST interface and keeps the connection settings it needs. Loading the
 * settings normalises the URL and trims the token; the request builder turns them into
 * authenticated requests. Replies pass through two layers: one maps transport and status failures
 * to messages, the next demands valid UTF-8, a 2xx status and JSON. The remaining helpers check or
 * build the names, references and links that identify projects, repositories and pull requests.
 */
#include "azure_devops/azure_devops_client.h"

#include <system_error>
#include <vector>

#include "common/atomic_file.h"
#include "common/base64.h"
#include "common/percent_encode.h"
#include "common/unicode.h"
#include "common/utf8.h"
#include "json/codec.h"
#include "json/reader.h"
#include "json/writer.h"
#include "platform/app_paths.h"
#include "trackers/tracker_endpoints.h"
#include "trackers/tracker_json.h"

namespace orvex::azure_devops {

namespace {

constexpr std::string_view kUrlInvalid = "Azure DevOps URL is invalid";

bool has_white_space(std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i)
    if (white_space_at(text, i) > 0) return true;
  return false;
}

bool ends_with(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

// Nothing after the colon is accepted, as is one leading plus. The limit of five digits keeps
// std::stoul from throwing, and the comparison then refuses values such as 65536.
bool port_is_valid(std::string_view port) {
  if (port.empty()) return true;
  if (port.front() == '+') port.remove_prefix(1);
  if (port.empty() || port.size() > 5 || port.find_first_not_of("0123456789") != std::string_view::npos) return false;
  return std::stoul(std::string(port)) <= 65535;
}

std::string without_trailing_slashes(std::string_view text) {
  while (!text.empty() && text.back() == '/') text.remove_suffix(1);
  return std::string(text);
}

// Empty parts are kept: "a//b" gives three parts and an empty text gives one.
// azure_devops_parse_repo depends on this to notice stray slashes.
std::vector<std::string_view> split(std::string_view text, char sep) {
  std::vector<std::string_view> parts;
  for (std::size_t pos = 0;;) {
    std::size_t cut = text.find(sep, pos);
    parts.push_back(text.substr(pos, cut == std::string_view::npos ? std::string_view::npos : cut - pos));
    if (cut == std::string_view::npos) return parts;
    pos = cut + 1;
  }
}

bool has_control_character(std::string_view text) {
  // Works on code points because 127 to 159 are control characters only as decoded values; the
  // same numbers also occur as bytes inside ordinary UTF-8 letters. A decoded length of zero still
  // advances by one byte, so the loop ends.
  for (std::size_t i = 0; i < text.size();) {
    auto [c, n] = utf8_code_point_at(text, i);
    if (c < 32 || (c >= 127 && c <= 159)) return true;
    i += n ? n : 1;
  }
  return false;
}

Result<AzureDevOpsReply> send_request(const http::Request& request) {
  return azure_devops_parse_response(http::send(request));
}

}  // namespace

std::string azure_devops_example_url() { return "https://" + trackers::tracker_endpoints().azure_devops_host + "/myorg"; }

Result<std::filesystem::path> azure_devops_config_path() {
  auto folder = TRY(platform::app_data_folder());
  return folder / "azure-devops-config.json";
}

Result<std::optional<AzureDevOpsConfig>> azure_devops_load_config() {
  auto file = TRY(azure_devops_config_path());
  auto text = TRY(read_file_if_exists(file));
  if (!text) return std::optional<AzureDevOpsConfig>();
  auto parsed = json::parse(*text);
  // Anything that is not JSON, not an object or not of the expected shape gets one settings
  // message, before the records loader reads the file.
  if (!parsed.ok() || !parsed->is_object() || !json::from_json<AzureDevOpsConfig>(*text).ok())
    return make_error(std::string(kSettingsInvalid));
  auto loaded = TRY(records::load_azure_devops_settings_file(file));
  if (!loaded) return loaded;
  loaded->url = TRY(azure_devops_normalize_url(loaded->url));
  loaded->token = std::string(trim_whitespace(loaded->token));
  // A blank token counts as not connected, the same as a missing file, rather than as an error.
  if (loaded->token.empty()) return std::optional<AzureDevOpsConfig>();
  return loaded;
}

Status azure_devops_save_config(const std::string& url, const std::string& token) {
  auto file = TRY(azure_devops_config_path());
  // Both values are written as given; normalising and trimming happen in azure_devops_load_config.
  return records::save_tracker_settings(file, AzureDevOpsConfig{url, token});
}

Status azure_devops_remove_config() {
  auto file = TRY(azure_devops_config_path());
  std::error_code ec;
  // Removing a file that does not exist sets no error, so disconnecting twice succeeds.
  std::filesystem::remove(file, ec);
  if (ec) return make_error(ec.message());
  return ok_status();
}

Result<AzureDevOpsConfig> azure_devops_connected_config() {
  auto loaded = TRY(azure_devops_load_config());
  if (!loaded) return make_error(std::string(kConnectAzureDevOps));
  return std::move(*loaded);
}

// Reduces whatever was typed to one base URL without a trailing slash. Hosted organisations end up
// as service host plus organisation, whichever known host form was used; other servers keep their
// own host and at most two path segments.
Result<std::string> azure_devops_normalize_url(std::string_view typed) {
  const trackers::TrackerEndpoints endpoints = trackers::tracker_endpoints();
  const std::string& service = endpoints.azure_devops_host;
  std::string text = without_trailing_slashes(trim_whitespace(typed));
  if (text.empty()) return make_error("Enter your Azure DevOps organization URL (e.g. " + azure_devops_example_url() + ")");
  if (has_white_space(text) || text.find_first_of("#?\\") != std::string::npos) return make_error(std::string(kUrlInvalid));
  // Without a scheme, a dot or slash marks the text as a host with an optional path. A bare word
  // such as "myorg" is taken as an organisation on the hosted service.
  if (text.find("://") == std::string::npos)
    text = text.find_first_of("./") != std::string::npos ? "https://" + text : "https://" + service + "/" + text;
  if (text.rfind("https://", 0) != 0) return make_error("Azure DevOps URL must use HTTPS");
  std::string_view rest = std::string_view(text).substr(8);
  std::size_t slash = rest.find('/');
  std::string_view authority = rest.substr(0, slash);
  std::string_view path = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
  // Refusing "@" keeps user names and passwords out of the resulting URL.
  if (authority.find('@') != std::string_view::npos) return make_error(std::string(kUrlInvalid));
  std::size_t colon = authority.find(':');
  std::string_view host_name = authority.substr(0, colon);
  if (host_name.empty() || (colon != std::string_view::npos && !port_is_valid(authority.substr(colon + 1))))
    return make_error(std::string(kUrlInvalid));
  std::vector<std::string_view> segments;
  for (std::string_view s : split(path, '/')) {
    if (s.empty()) continue;
    std::string lower = ascii_lower(s);
    // Stops at the first part that belongs to a repository or API address, so a pasted clone URL
    // works: "org/project/_git/repo" leaves org and project.
    if (lower == "_git" || lower == "_apis") break;
    segments.push_back(s);
  }
  std::string lower_authority = ascii_lower(authority);
  if (lower_authority == service || lower_authority == endpoints.azure_devops_ssh_host) {
    if (segments.empty())
      return make_error("Azure DevOps URL must include your organization (e.g. " + azure_devops_example_url() + ")");
    // Only the organisation is kept; a project behind it is dropped.
    return "https://" + service + "/" + std::string(segments[0]);
  }
  const std::string& suffix = endpoints.azure_devops_legacy_suffix;
  if (!suffix.empty() && ends_with(lower_authority, suffix)) {
    // In the legacy form the organisation is the part of the host name before the suffix. It must
    // be a single label, so an empty one or one containing a dot is refused.
    std::string organisation = lower_authority.substr(0, lower_authority.size() - suffix.size());
    if (organisation.empty() || organisation.find('.') != std::string::npos) return make_error(std::string(kUrlInvalid));
    return "https://" + service + "/" + organisation;
  }
  if (segments.empty()) return make_error("Azure DevOps URL must include your organization or collection");
  // On other servers a collection may sit below one more folder, so two segments are kept:
  // "tfs/Main/Web" becomes "tfs/Main". The authority keeps its port and its letter case.
  std::string result = "https://" + std::string(authority) + "/" + std::string(segments[0]);
  if (segments.size() > 1) result += "/" + std::string(segments[1]);
  return result;
}

std::optional<std::string> azure_devops_org_key(std::string_view url) {
  auto normalized = azure_devops_normalize_url(url);
  if (!normalized.ok()) return std::nullopt;
  // Lower case makes spellings that differ only in case share one key. The key is for comparison;
  // requests use the normalised URL itself.
  return ascii_lower(*normalized);
}

AzureDevOpsStatus azure_devops_status_of(bool connected, const std::string& url) {
  return AzureDevOpsStatus{connected, url, azure_devops_org_key(url).value_or("")};
}

std::string azure_devops_auth_header(std::string_view token) {
  // Basic authentication joins user name and password with a colon. The user name stays empty and
  // the token takes the password's place.
  std::string credential = ":";
  credential += token;
  return "Basic " + base64_encode(credential);
}

http::Request azure_devops_request(const AzureDevOpsConfig& config, const std::string& path, BodyMode mode) {
  http::Request request;
  request.url = without_trailing_slashes(config.url) + path;
  request.headers = {{"Authorization", azure_devops_auth_header(config.token)},
                     {"Accept", "application/json"},
                     {"User-Agent", "Orvex"}};
  // A redirect comes back as its own 3xx reply, so the Authorization header is not sent on to the
  // new location. For whole replies azure_devops_parse_response then reports it as an error.
  request.follow_redirects = false;
  request.reuse_connection = true;  // a pull request's diff alone makes up to 80 requests
  request.timeout = std::chrono::seconds(20);
  if (mode == BodyMode::limited) request.body_limit = kItemContentLimit;
  request.ca_bundle = trackers::tracker_endpoints().ca_bundle;
  return request;
}

// Handles failures shared by both body modes. A 3xx status is not treated as a failure here but
// returned in the body, so a caller using this function directly must look at the status itself.
Result<AzureDevOpsBody> azure_devops_read_body(const Result<http::Response>& outcome, BodyMode mode) {
  if (!outcome.ok()) return make_error("Could not reach Azure DevOps");
  const http::Response& reply = outcome.value();
  if (reply.status == 401 || reply.status == 403)
    return make_error("Azure DevOps personal access token is invalid or lacks permission");
  if (reply.status == 404) return make_error(std::string(kNotFound));
  // An oversized error reply is not parsed; the empty text leads to the general message with the
  // status number.
  if (reply.status >= 400) return make_error(azure_devops_error_message(reply.status, reply.too_large ? "" : reply.body));
  AzureDevOpsBody body;
  body.status = reply.status;
  // Only the fact that another page exists is kept, not the token itself. A blank header value
  // counts as no further page.
  if (auto token = reply.header("x-ms-continuationtoken")) body.more = !trim_whitespace(*token).empty();
  if (reply.too_large) {
    // Whole replies are still capped (the client's default limit) so that a
    // runaway answer cannot fill the memory; past it the body is unreadable.
    if (mode == BodyMode::whole) return make_error(std::string(kUnreadable));
    // In limited mode an oversized body is a successful result with the flag set and no bytes, so
    // callers must check the flag before reading the content.
    body.too_large = true;
    return body;
  }
  body.bytes = reply.body;
  return body;
}

std::string azure_devops_error_message(int status, std::string_view body) {
  // The service's own message wins when the body is JSON with a non-empty one. Otherwise the
  // status is named, for example "Azure DevOps request failed (500)".
  if (auto parsed = json::parse(body); parsed.ok()) {
    std::string message = trackers::json_text(&parsed.value(), {"message"});
    if (!message.empty()) return message;
  }
  return "Azure DevOps request failed (" + std::to_string(status) + ")";
}

Result<AzureDevOpsReply> azure_devops_parse_response(const Result<http::Response>& outcome) {
  AzureDevOpsBody body = TRY(azure_devops_read_body(outcome, BodyMode::whole));
  if (!is_valid_utf8(body.bytes)) return make_error(std::string(kUnreadable));
  // Statuses from 400 up have already been turned into errors by azure_devops_read_body, so this
  // catches what remains outside 2xx, mainly redirects.
  if (body.status < 200 || body.status > 299) return make_error(azure_devops_error_message(body.status, body.bytes));
  auto parsed = json::parse(body.bytes);
  if (!parsed.ok()) return make_error("Azure DevOps returned invalid JSON");
  return AzureDevOpsReply{std::move(parsed).value(), body.more};
}

Result<AzureDevOpsReply> azure_devops_get(const AzureDevOpsConfig& config, const std::string& path) {
  return send_request(azure_devops_request(config, path, BodyMode::whole));
}

// Starts from the same request as a GET, so it shares the headers, timeout and redirect rule, and
// adds only the method, content type and body.
Result<AzureDevOpsReply> azure_devops_send(const AzureDevOpsConfig& config, const std::string& path,
                                           const json::Value& body) {
  http::Request request = azure_devops_request(config, path, BodyMode::whole);
  request.method = "POST";
  request.headers.emplace_back("Content-Type", "application/json");
  request.body = json::to_text(body);
  return send_request(request);
}

Result<std::string> azure_devops_current_user_id(const AzureDevOpsConfig& config) {
  AzureDevOpsReply reply = TRY(azure_devops_get(config, "/_apis/connectionData?api-version=7.1-preview.1"));
  const json::Value* id = trackers::json_at(&reply.value, {"authenticatedUser", "id"});
  // The second field is tried only when the first is missing or not a string. A first id that is a
  // blank string goes straight to the error below.
  if (!id || !id->is_string()) id = trackers::json_at(&reply.value, {"authorizedUser", "id"});
  std::string text = id && id->is_string() ? std::string(trim_whitespace(id->as_string())) : std::string();
  if (text.empty()) return make_error("Azure DevOps did not return the current user");
  return text;
}

std::string azure_devops_url(std::string_view org_url, std::string_view project, std::string_view repository,
                             std::int64_t number) {
  // Project "Web", repository "api" and number 12 give the organisation URL followed by
  // "/Web/_git/api/pullrequest/12".
  return without_trailing_slashes(org_url) + "/" + std::string(trim_whitespace(project)) + "/_git/" +
         std::string(trim_whitespace(repository)) + "/pullrequest/" + std::to_string(number);
}

// The "#", "?" and "\" characters are refused in either mode because they would change how a URL
// or path is read. allow_slash decides only whether "/" may appear.
bool azure_devops_name_is_valid(std::string_view name, bool allow_slash) {
  if (trim_whitespace(name).empty() || name == "." || name == "..") return false;
  if (name.find_first_of(allow_slash ? "#?\\" : "#?\\/") != std::string_view::npos) return false;
  return !has_control_character(name);
}

Result<std::string> azure_devops_parse_repo(std::string_view text) {
  std::string_view reference = trim_whitespace(text);
  auto parts = split(reference, '/');
  // Exactly one slash is allowed: "Web/api" passes, "Web/api/x" has three parts, and "Web/" fails
  // on its empty second part.
  bool valid = parts.size() == 2;
  for (std::string_view part : parts) valid = valid && azure_devops_name_is_valid(part, false);
  if (!valid) return make_error("Invalid Azure DevOps repository");
  return std::string(reference);
}

Result<RepoParts> azure_devops_split_repo(std::string_view text) {
  std::string reference = TRY(azure_devops_parse_repo(text));
  // The slash is certain to exist, because azure_devops_parse_repo accepted exactly two parts.
  std::size_t slash = reference.find('/');
  return RepoParts{reference.substr(0, slash), reference.substr(slash + 1)};
}

Result<std::string> azure_devops_project_segment(std::string_view text) {
  // Accepts a project alone or a full reference: "Web" and "Web/api" both give "Web", since a
  // failed find makes substr take the whole text.
  std::string_view project = trim_whitespace(text.substr(0, text.find('/')));
  if (project.empty() || project == "." || project == "..") return make_error("Invalid Azure DevOps project");
  return std::string(project);
}

Status azure_devops_parse_kind(std::string_view kind, std::int64_t number) {
  if (kind != "pr" && kind != "issue") return make_error("Unknown Azure DevOps task kind");
  if (number <= 0) return make_error("Invalid Azure DevOps item number");
  return ok_status();
}

std::string percent_encode_segment(std::string_view text) { return percent_encode(text, "-._~"); }

std::string strip_refs_heads(std::string_view text) {
  std::string_view ref = trim_whitespace(text);
  // Eleven is the length of "refs/heads/". Only that leading prefix goes, so
  // "refs/heads/feature/x" becomes "feature/x", while a tag reference or a plain branch name stays
  // whole.
  if (ref.substr(0, 11) == "refs/heads/") ref.remove_prefix(11);
  return std::string(ref);
}

}  // namespace orvex::azure_devops
