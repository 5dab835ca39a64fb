#include "records/aside_link_config.h"

#include "common/atomic_file.h"

namespace orvex::records {

AsideLinkConfig load_aside_link(const std::filesystem::path& file, std::string new_key) {
  auto text = read_file_if_exists(file);
  if (text.ok() && *text) {
    auto config = json::from_json<AsideLinkConfig>(**text);
    if (config.ok()) return std::move(config).value();
  }
  return AsideLinkConfig{false, kAsideLinkDefaultPort, std::move(new_key)};
}

Status check_aside_link_port(std::uint16_t port) {
  if (port < 1024) return make_error(std::string(kAsideLinkPortRefused));
  return ok_status();
}

Status save_aside_link(const std::filesystem::path& file, const AsideLinkConfig& config) {
  std::string text = TRY(json::to_json(config));
  return write_file_atomically(file, text);
}

}  // namespace orvex::records
