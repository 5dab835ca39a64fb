// Where the work-item trackers' services live and which certificate
// authorities their clients trust: read from "tracker-endpoints.json" in the
// application-data folder, each key optional (defaults: the public services
// and the system's certificate store). One parsed copy is kept and the file
// read again whenever it changed, so an edit takes effect on the next call.
#pragma once

#include <optional>
#include <string>

namespace orvex::trackers {

inline constexpr const char* kLinearService = "https://api.linear.app";
inline constexpr const char* kGitlabService = "https://gitlab.com";
inline constexpr const char* kAzureDevOpsHost = "dev.azure.com";
inline constexpr const char* kAzureDevOpsSshHost = "ssh.dev.azure.com";
inline constexpr const char* kAzureDevOpsLegacySuffix = ".visualstudio.com";
inline constexpr const char* kClickupApi = "https://api.clickup.com/api/v2";
inline constexpr const char* kClickupWebDomain = "clickup.com";
inline constexpr const char* kClickupStorageDomain = "clickup-attachments.com";

struct TrackerEndpoints {
  std::string linear = kLinearService;    // "linear": origin of the GraphQL endpoint
  // Azure DevOps: the service host under which an organisation is the first
  // path segment, its SSH host and the legacy per-organisation host suffix
  // (lower case; the suffix begins with a dot).
  std::string azure_devops_host = kAzureDevOpsHost;                  // "azureDevOpsHost"
  std::string azure_devops_ssh_host = kAzureDevOpsSshHost;           // "azureDevOpsSshHost"
  std::string azure_devops_legacy_suffix = kAzureDevOpsLegacySuffix;  // "azureDevOpsLegacySuffix"
  // ClickUp: the REST API root (no trailing "/"), and the web and
  // attachment-storage domains whose hosts get the token on a download.
  std::string clickup_api = kClickupApi;                        // "clickupApi"
  std::string clickup_web_domain = kClickupWebDomain;           // "clickupWebDomain"
  std::string clickup_storage_domain = kClickupStorageDomain;   // "clickupStorageDomain"
  std::optional<std::string> ca_bundle;   // "caBundle"
};
// The current settings; safe to call from any thread.
TrackerEndpoints tracker_endpoints();

}  // namespace orvex::trackers
