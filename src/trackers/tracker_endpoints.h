// Where the work-item trackers' services live and which certificate
// authorities their clients trust: read from "tracker-endpoints.json" in the
// application-data folder on every call, each key optional (defaults: the
// public services and the system's certificate store).
#pragma once

#include <optional>
#include <string>

namespace orvex::trackers {

inline constexpr const char* kLinearService = "https://api.linear.app";
inline constexpr const char* kGitlabService = "https://gitlab.com";

struct TrackerEndpoints {
  std::string linear = kLinearService;    // "linear": origin of the GraphQL endpoint
  std::optional<std::string> ca_bundle;   // "caBundle"
};
TrackerEndpoints tracker_endpoints();

}  // namespace orvex::trackers
