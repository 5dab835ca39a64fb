// The base of the GitLab client: the stored settings (gitlab-config.json
// with its token protected), the base address, authenticated requests to the
// REST interface version 4 and their one error text, project paths, and the
// project a working folder belongs to from its git remotes.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "common/http_client.h"
#include "common/result.h"
#include "json/value.h"
#include "records/tracker_records.h"
#include "records/tracker_settings.h"

namespace orvex::gitlab {

using records::GitlabConfig;
using records::GitlabStatus;

Result<std::optional<GitlabConfig>> gitlab_load_config();
Status gitlab_save_config(const GitlabConfig& config);
Status gitlab_remove_config();
Result<GitlabStatus> gitlab_read_status();

Result<std::string> gitlab_normalize_url(std::string_view typed);

// A GET of the base address, "/api/v4" and `path` (its query included).
http::Request gitlab_request(const GitlabConfig& config, const std::string& path);

struct GitlabReply {
  json::Value value;
  bool more_pages = false;  // a non-blank "X-Next-Page"
};
// Sends a prepared request: a token goes over plain http only to a server on
// this computer, else nothing is sent.
Result<http::Response> gitlab_carry_out(const http::Request& request);
Result<GitlabReply> gitlab_send(const Result<http::Response>& outcome);
std::string gitlab_error_message(int status, std::string_view body);

bool gitlab_project_path_is_valid(std::string_view path);
Result<std::string> gitlab_check_project(std::string_view text);
std::string gitlab_encode_project(std::string_view path);
std::string gitlab_host_key(std::string_view host);
Result<std::string> gitlab_repo_from_remotes(const std::string& folder, const std::string& configured_url);

inline constexpr std::string_view kConnectGitlab = "Connect GitLab in Settings";
inline constexpr std::string_view kGitlabNeedsHttps = "GitLab URL must use HTTPS unless the server is on this computer";

}  // namespace orvex::gitlab
