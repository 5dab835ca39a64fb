/*
 * Admits a local video for streaming: the path is resolved to its real file, checked by type and
 * extension, and then registered with the asset scope and the media server. The command wrapper
 * supplies the running application.
 */
#include "fs/video_stream.h"

#include <algorithm>
#include <array>
#include <filesystem>
#include <string_view>
#include <system_error>

#include "commands/command.h"
#include "common/home.h"
#include "framework/asset_protocol.h"
#include "framework/media_server.h"

namespace orvex::fs {

// Judges by the name alone: "/a/CLIP.MP4" becomes "mp4" and matches, while a file called just
// ".mp4" has no extension and does not.
bool is_video_file_name(const std::string& path) {
  static constexpr std::array<std::string_view, 11> kVideo{"mp4", "m4v", "mov", "ogv", "avi", "mkv",
                                                           "mpg", "3gp", "3g2", "webm", "mpeg"};
  std::string ext = std::filesystem::path(path).extension().string();
  if (ext.size() < 2) return false;
  ext.erase(0, 1);
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : static_cast<char>(c);
  });
  return std::find(kVideo.begin(), kVideo.end(), ext) != kVideo.end();
}

Result<std::string> allow_video_stream(framework::App& app, const std::string& path) {
  std::error_code ec;
  // canonical fails for a missing file, which therefore gives the system's message and not "Not a
  // video file".
  std::filesystem::path real = std::filesystem::canonical(expand_home_path(path), ec);
  if (ec) return make_error(ec.message());
  // The real file decides: a link named like a video leading elsewhere is no video.
  if (!std::filesystem::is_regular_file(real, ec) || !is_video_file_name(real.string()))
    return make_error("Not a video file");
  // The scope comes first, so a refusal there returns before the media server admits the file.
  TRY(app.asset_scope().allow_file(real));
  return app.media_server().admit(real);
}

namespace {

using commands::AppHandle;

ORVEX_COMMAND(allow_video_stream, commands::sync, params(commands::app(), commands::arg<std::string>("path")),
              [](AppHandle app, std::string path) -> Result<std::string> {
                // The handle may hold no application, so it is tested before being dereferenced.
                if (!app.app()) return make_error("no application");
                return allow_video_stream(*app.app(), path);
              });

}  // namespace

}  // namespace orvex::fs
