// Local videos played by streaming them instead of copying them through the
// command bridge: the command allow_video_stream adds one video file to the
// asset scope and to the loopback media address for the rest of the run.
#pragma once

#include <string>

#include "common/result.h"
#include "framework/app.h"

namespace orvex::fs {

// True for the extensions a page can play ("mp4", "webm", … in any case).
bool is_video_file_name(const std::string& path);

// Expands a leading "~", resolves the real path, requires a video file and
// admits it to the app's asset scope and media address; answers the real path. The errors: the
// system's message, or "Not a video file".
Result<std::string> allow_video_stream(framework::App& app, const std::string& path);

}  // namespace orvex::fs
