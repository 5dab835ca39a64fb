// The base of the Azure DevOps client: the stored connection
// (azure-devops-config.json, its token protected), the organisation URL rules,
// authenticated JSON requests to the REST interface with their messages, and
// the small operations on repository references, item kinds and addresses.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "common/http_client.h"
#include "common/result.h"
#include "json/value.h"
#include "records/tracker_records.h"
#include "records/tracker_settings.h"

namespace orvex::azure_devops {

using records::AzureDevOpsConfig;
using records::AzureDevOpsStatus;

inline constexpr std::string_view kConnectAzureDevOps = "Connect Azure DevOps in Settings";
inline constexpr std::string_view kSettingsInvalid = "Azure DevOps settings are invalid";
inline constexpr std::string_view kNotFound = "Azure DevOps did not find that item";
inline constexpr std::string_view kUnreadable = "Azure DevOps returned an unreadable response";
inline constexpr const char* kApiVersion = "7.1";
// The largest file version the diff reads.
inline constexpr std::size_t kItemContentLimit = 524'288;

// "https://{service host}/myorg", the example in the URL messages.
std::string azure_devops_example_url();

Result<std::filesystem::path> azure_devops_config_path();
// The connection, nothing when none is stored (no file, or a blank token),
// or a message: "Azure DevOps settings are invalid" for a file that does not
// read, the token protection's or the system's own text otherwise.
Result<std::optional<AzureDevOpsConfig>> azure_devops_load_config();
Status azure_devops_save_config(const std::string& url, const std::string& token);
Status azure_devops_remove_config();
// The connection, or "Connect Azure DevOps in Settings" when none is stored.
Result<AzureDevOpsConfig> azure_devops_connected_config();

Result<std::string> azure_devops_normalize_url(std::string_view typed);
std::optional<std::string> azure_devops_org_key(std::string_view url);
AzureDevOpsStatus azure_devops_status_of(bool connected, const std::string& url);

std::string azure_devops_auth_header(std::string_view token);

struct AzureDevOpsReply {
  json::Value value;
  bool more = false;  // a non-blank "x-ms-continuationtoken"
};
struct AzureDevOpsBody {
  std::string bytes;
  std::uint16_t status = 0;
  bool more = false;
  bool too_large = false;  // limited mode only: longer than kItemContentLimit
};
enum class BodyMode { whole, limited };

// A request for `path` (which begins with "/" and may hold a query) below the
// organisation URL, authenticated, not following redirects, on a kept
// connection when one is free.
http::Request azure_devops_request(const AzureDevOpsConfig& config, const std::string& path, BodyMode mode);
Result<AzureDevOpsBody> azure_devops_read_body(const Result<http::Response>& outcome, BodyMode mode);
std::string azure_devops_error_message(int status, std::string_view body);
Result<AzureDevOpsReply> azure_devops_parse_response(const Result<http::Response>& outcome);
Result<AzureDevOpsReply> azure_devops_get(const AzureDevOpsConfig& config, const std::string& path);
Result<AzureDevOpsReply> azure_devops_send(const AzureDevOpsConfig& config, const std::string& path,
                                           const json::Value& body);
// The signed-in user's id (never empty), from the connection data.
Result<std::string> azure_devops_current_user_id(const AzureDevOpsConfig& config);

struct RepoParts {
  std::string project;
  std::string repository;
};
std::string azure_devops_url(std::string_view org_url, std::string_view project, std::string_view repository,
                             std::int64_t number);
Result<std::string> azure_devops_parse_repo(std::string_view text);
Result<RepoParts> azure_devops_split_repo(std::string_view text);
Result<std::string> azure_devops_project_segment(std::string_view text);
Status azure_devops_parse_kind(std::string_view kind, std::int64_t number);
std::string percent_encode_segment(std::string_view text);
std::string strip_refs_heads(std::string_view text);
// Non-blank, neither "." nor "..", without "#", "?", "\" or a control
// character; `allow_slash` false also refuses "/".
bool azure_devops_name_is_valid(std::string_view name, bool allow_slash);

}  // namespace orvex::azure_devops
