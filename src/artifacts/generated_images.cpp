#include "artifacts/generated_images.h"

#include <system_error>

namespace orvex::artifacts {

namespace fs = std::filesystem;

Status delete_generated_image_files(const fs::path& app_data_dir, const std::vector<std::string>& paths) {
  std::error_code ec;
  fs::path root = fs::weakly_canonical(app_data_dir / "generated-images", ec);
  if (ec) return make_error("Generated image directory is unavailable: " + ec.message());
  for (const auto& text : paths) {
    fs::path path(text);
    if (!fs::exists(fs::symlink_status(path, ec))) continue;
    fs::path resolved = fs::canonical(path, ec);
    if (ec) return make_error(ec.message());
    auto rel = resolved.lexically_relative(root);
    bool inside = !rel.empty() && *rel.begin() != ".." && rel != ".";
    if (!inside || !fs::is_regular_file(resolved, ec)) return make_error("Invalid generated image path");
    if (!fs::remove(resolved, ec) && ec) return make_error(ec.message());
  }
  return ok_status();
}

}  // namespace orvex::artifacts
