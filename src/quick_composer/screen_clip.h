// Taking a screenshot for the quick composer: a region-capture tool (an
// argument vector set in quick-composer.json, else the first installed of
// the known tools) lets the user pick a screen region and puts it on the
// clipboard; the clipboard's change is seen through XFixes, a newly pressed
// Escape cancels, and the image is written as a PNG into a private capture
// folder.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "common/result.h"
#include "pasteboard/pasteboard.h"

namespace orvex::quick_composer {

inline constexpr std::uint64_t k_capture_pixel_limit = 40'000'000;
inline constexpr char k_settings_file[] = "quick-composer.json";

// The tools tried, in order, when no command is set.
std::vector<std::vector<std::string>> default_region_commands();

// The command set in `settings` (quick-composer.json), else the first of the
// default commands whose program is on `search_path`; an empty vector when
// none is. A file that cannot be read as settings is an error naming it.
Result<std::vector<std::string>> region_capture_command(const std::filesystem::path& settings,
                                                       const std::string& search_path);

// The size rules of a captured image: "Captured image is too large." for a
// side of 2^32 or more, "Captured image is too large to attach." for an
// empty image or one past 40,000,000 pixels, "Captured image data is
// incomplete." when the bytes are not width × height × 4.
Status check_captured_image(std::uint64_t width, std::uint64_t height, std::uint64_t bytes);

// Encodes the pixels as PNG into "Screenshot.png" of a new capture folder,
// created exclusively; the file's path.
Result<std::filesystem::path> save_captured_image(const platform::ClipboardPixels& pixels);

struct ClipWait {
  std::chrono::milliseconds limit{120'000};
  std::chrono::milliseconds poll{200};
  // After the tool has ended without changing the clipboard: the user
  // cancelled in the tool.
  std::chrono::milliseconds after_tool_ends{1'000};
};

// Runs the region tool and waits for the clipboard (blocking; never on the
// main thread): the saved capture's path, or nothing when Escape was newly
// pressed, the tool ended without a change, or the wait ran out.
Result<std::optional<std::string>> take_screen_clip(const std::vector<std::string>& command,
                                                    const pasteboard::MainPoster& post, const ClipWait& wait = {});

}  // namespace orvex::quick_composer
