// The clipboard commands: the image on the clipboard as PNG bytes, the files
// a file manager copied, and putting one file there. The Wayland helper is
// asked first when a Wayland session is set; the desktop clipboard (GTK, on
// the main thread) otherwise.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "common/result.h"
#include "framework/app.h"
#include "platform/clipboard.h"

namespace orvex::pasteboard {

inline constexpr std::uint64_t kClipboardPixelLimit = 40'000'000;

inline constexpr const char* kNoImage = "The clipboard does not contain an image.";
inline constexpr const char* kUnreadable = "The clipboard could not be read on this system.";

// Queues a task on the main thread; false when it will never run.
using MainPoster = std::function<bool(std::function<void()>)>;

// Queues on the default GLib main loop: the poster of a call that has no
// program around it.
MainPoster default_loop_poster();
// The program's main thread, through the command's application handle.
MainPoster app_main_poster(framework::App& app);

// The desktop clipboard's image checked and encoded: "The clipboard does not
// contain an image." for none or an empty one, "Clipboard image has too many
// pixels to attach." past 40,000,000 pixels, "The clipboard image could not
// be read." for torn pixel data, the encoder's text, and "Clipboard image is
// too large to attach (maximum 20 MB)." for a PNG past 20 MiB.
Result<std::string> png_from_pixels(const std::optional<platform::ClipboardPixels>& pixels);

// The desktop clipboard's image as GTK reads it (blocking; never on the main
// thread): nothing when it holds no image, an error when the main thread
// gave no answer in time.
Result<std::optional<platform::ClipboardPixels>> desktop_clipboard_pixels(const MainPoster& post);

// The PNG bytes of the clipboard's image (blocking; never on the main thread).
Result<std::string> clipboard_image(const MainPoster& post);

// The copied files' paths in order, empty when there are none (blocking;
// never on the main thread). Fails with "The clipboard could not be read on
// this system.".
Result<std::vector<std::string>> clipboard_file_paths(const MainPoster& post);

// The paths of a text/uri-list: "file" URIs only, comments and blank lines
// skipped, in order.
std::vector<std::string> paths_from_uri_list(const std::string& bytes);

// Puts the regular file `path` on the clipboard (main thread): "{path}:
// {error}", "{path} is not a file", or the clipboard's own failure.
Status copy_file_to_clipboard(const std::string& path);

}  // namespace orvex::pasteboard
