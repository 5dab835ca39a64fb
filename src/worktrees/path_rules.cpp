#include "worktrees/path_rules.h"

#include <system_error>

namespace orvex::worktrees {
namespace {

std::string resolved_text(const std::filesystem::path& path) {
  std::error_code ec;
  auto canonical = std::filesystem::canonical(path, ec);
  return ec ? path.string() : canonical.string();
}

}  // namespace

bool path_is_within(const std::filesystem::path& folder, const std::filesystem::path& path) {
  std::string folder_text = resolved_text(folder);
  std::string path_text = resolved_text(path);
  if (folder_text == path_text) return true;
  while (!folder_text.empty() && folder_text.back() == '/') folder_text.pop_back();
  folder_text += '/';
  return path_text.compare(0, folder_text.size(), folder_text) == 0;
}

}  // namespace orvex::worktrees
