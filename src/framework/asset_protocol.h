// The asset scheme: pages read local files by address
// ("asset://localhost/" followed by the percent-encoded absolute path), but
// only files inside the asset scope. The scope is a list of folders (every
// file at any depth below them) plus single files added during the run; it
// is checked on the file's real path, after symlinks, ".." and percent
// escapes are resolved, and the file opened is the one checked. Only regular
// files with a single link are served.
#pragma once

#include <filesystem>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"
#include "framework/app.h"

namespace orvex::framework {

inline constexpr std::string_view kAssetScheme = "asset";

class AssetScope {
 public:
  explicit AssetScope(std::vector<std::filesystem::path> folders = {}) : folders_(std::move(folders)) {}

  // Adds one file (or any path) for the rest of the run; answers its real
  // path, or the system's message when it cannot be resolved.
  Result<std::string> allow_file(const std::filesystem::path& path);

  // True when this real (resolved) path is inside the scope.
  bool contains(std::string_view real_path) const;

 private:
  std::vector<std::filesystem::path> folders_;
  mutable std::mutex mutex_;
  std::set<std::string, std::less<>> files_;
};

// The address of a local file on the asset scheme.
std::string asset_address(std::string_view path);

// Answers one asset-scheme request: the whole file (200), or the byte range
// a "Range" header asks for (206; 416 when it lies past the end). A path
// outside the scope is refused with 403, a missing file with 404.
UriSchemeResponse serve_asset_request(const AssetScope& scope, const UriSchemeRequest& request);

}  // namespace orvex::framework
