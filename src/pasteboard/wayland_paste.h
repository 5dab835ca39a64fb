// Reading the Wayland clipboard through the "wl-paste" helper program: one
// MIME type at a time, with the helper's output capped and its run bounded.
#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>

namespace orvex::pasteboard {

// The most bytes one clipboard read may bring (20 MiB).
inline constexpr std::size_t kClipboardByteLimit = 20'971'520;

// Reads the pipe to its end in pieces of 16,384 bytes; nothing on a read
// error or as soon as more than `limit` bytes have arrived.
std::optional<std::string> read_pipe_capped(int fd, std::size_t limit = kClipboardByteLimit);

enum class WaylandAnswer {
  bytes,          // the clipboard's content of that type (possibly empty)
  not_there,      // the helper ran and found no such content
  not_available,  // no Wayland session, or no helper installed
  unreadable,     // the helper failed, hung, or wrote too much
};

struct WaylandRead {
  WaylandAnswer answer = WaylandAnswer::not_available;
  std::string bytes;
};

// Runs "wl-paste --no-newline --type {mime}" when WAYLAND_DISPLAY is set;
// a helper still running after `deadline` is killed and reaped.
WaylandRead wayland_read(const std::string& mime, std::chrono::milliseconds deadline = std::chrono::seconds(2));

}  // namespace orvex::pasteboard
