// The Devin account's plan and quotas, asked of its seat-management service
// with the API key of Devin's credentials file, condensed into DevinUsage.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "records/agent_tool_records.h"

namespace orvex::devin_usage {

struct DevinCredentials {
  std::string api_key;
  std::string server;  // "https://…" without trailing "/"
};

// Nothing for text that is not TOML or names no usable key.
std::optional<DevinCredentials> read_devin_credentials(const std::string& text, const std::string& default_server);
std::optional<DevinCredentials> find_devin_credentials(const std::vector<std::string>& paths,
                                                       const std::string& default_server);

struct DevinQuotaWindow {
  double remaining_percent = 0;
  std::int64_t resets_at = 0;
};
std::optional<DevinQuotaWindow> devin_quota_window(const json::Value& plan_status, const json::Value& plan_info,
                                                   const std::string& kind);

// The usage of a "userStatus" answer.
records::DevinUsage devin_usage_from_answer(const json::Value& root);

records::DevinUsageResult devin_usage_fetch(const std::string& program_version, const std::string& cli_version);

}  // namespace orvex::devin_usage
