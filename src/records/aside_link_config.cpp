#include "records/aside_link_config.h"

#include <system_error>

#include "common/atomic_file.h"
#include "common/uuid.h"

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
  return aside_write_json(file, text);
}

Status aside_write_json(const std::filesystem::path& target, std::string_view bytes) {
  std::filesystem::path folder = target.parent_path();
  if (folder.empty()) return make_error("Invalid settings path");
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  if (ec) return make_error(ec.message());
  return write_file_atomically(target, bytes, folder / (".orvex-" + new_uuid_v4() + ".tmp"));
}

}  // namespace orvex::records
