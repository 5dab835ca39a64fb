// aside-link.json: the settings of the aside link, the loopback chat
// endpoint. Written whole, atomically and readable by its owner only; the
// key stays in plain form because peers must be configured with it as is.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "common/result.h"
#include "json/record.h"

namespace orvex::records {

inline constexpr std::uint16_t kAsideLinkDefaultPort = 4518;
inline constexpr std::string_view kAsideLinkPortRefused = "Choose a port from 1024 to 65535";

struct AsideLinkConfig {
  bool enabled = false;
  std::uint16_t port = kAsideLinkDefaultPort;
  std::string key;  // the access key clients must present
};
ORVEX_JSON_RECORD_NAMED(AsideLinkConfig, "Config",
    json::field("enabled", &AsideLinkConfig::enabled),
    json::field("port", &AsideLinkConfig::port),
    json::field("key", &AsideLinkConfig::key));

// The stored settings; when the file is missing, cannot be read or does not
// read, the link starts off on the default port with `new_key`. A stored
// port below 1024 is taken as it is.
AsideLinkConfig load_aside_link(const std::filesystem::path& file, std::string new_key);

// The configure command's check: ports below 1024 are refused.
Status check_aside_link_port(std::uint16_t port);

// Writes `config` compactly with aside_write_json.
Status save_aside_link(const std::filesystem::path& file, const AsideLinkConfig& config);

// Writes one of the aside link's JSON files whole: the parent folder is
// made, the bytes go to ".orvex-{uuid}.tmp" beside the target (mode 0600)
// and a rename puts them in place.
Status aside_write_json(const std::filesystem::path& target, std::string_view bytes);

}  // namespace orvex::records
