// The desktop clipboard through GTK: reading and setting text, reading an
// image as RGBA pixels and a copied file list, and putting a file list there as a file manager does
// (text/uri-list and x-special/gnome-copied-files). Main thread only; the
// readers answer through their callback on the main thread.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "common/result.h"

namespace orvex::platform {

struct ClipboardPixels {
  std::uint64_t width = 0;
  std::uint64_t height = 0;
  std::string rgba;  // row after row, 4 bytes a pixel, no padding
};

// The clipboard's image, or nothing when it holds none.
void request_clipboard_image(std::function<void(std::optional<ClipboardPixels>)> done);

// The clipboard's copied files as URIs in their order, or nothing when it
// holds no file list.
void request_clipboard_uris(std::function<void(std::optional<std::vector<std::string>>)> done);

// The clipboard's text, or nothing when it holds none.
void request_clipboard_text(std::function<void(std::optional<std::string>)> done);
// Puts the text on the clipboard.
void set_clipboard_text(const std::string& text);

// Offers the files on the clipboard (absolute paths) until something else
// takes it. The failure is GTK's or the path conversion's text.
Status set_clipboard_file_list(const std::vector<std::string>& paths);

// The local path of a "file" URI (percent escapes decoded); nothing for
// other URIs and for texts that are no URI.
std::optional<std::string> file_uri_path(const std::string& uri);

}  // namespace orvex::platform
