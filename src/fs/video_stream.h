// Local videos played by streaming them through the asset scheme instead of
// copying them through the command bridge: the command allow_video_stream
// adds one video file to the asset scope for the rest of the run.
#pragma once

#include <string>

#include "common/result.h"
#include "framework/app.h"

namespace orvex::fs {

// True for the extensions a page can play ("mp4", "webm", … in any case).
bool is_video_file_name(const std::string& path);

// Expands a leading "~", resolves the real path, requires a video file and
// adds it to the app's asset scope; answers the real path. The errors: the
// system's message, or "Not a video file".
Result<std::string> allow_video_stream(framework::App& app, const std::string& path);

}  // namespace orvex::fs
