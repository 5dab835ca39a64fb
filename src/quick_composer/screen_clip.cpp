/*
 * Runs an external region-capture tool and turns what it leaves on the clipboard into a PNG on
 * disk. The command comes from the settings file or from the built-in list; the wait then polls
 * the clipboard's change counter, the Escape key and the tool's exit together. Once a change is
 * seen, the pixels are read, checked against the size rules, encoded and written into a new
 * capture folder. An empty result means cancelled or timed out, and is kept apart from an error.
 */
#include "quick_composer/screen_clip.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <thread>

#include "common/atomic_file.h"
#include "json/codec.h"
#include "pasteboard/png_encoder.h"
#include "platform/desktop_windows.h"
#include "platform/managed_child.h"
#include "quick_composer/screenshots.h"
#include "records/composer_records.h"

namespace orvex::quick_composer {

namespace fs = std::filesystem;

namespace {

constexpr char k_clip_failed[] = "Could not open Windows screen capture: ";

// A write may take just part of the buffer, so it loops from where the last one stopped and
// retries after a signal. A write of zero bytes is reported as EIO, or the loop might never end.
Status write_all(int fd, const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return make_error(std::generic_category().message(n < 0 ? errno : EIO));
    done += static_cast<std::size_t>(n);
  }
  return ok_status();
}

}  // namespace

// In each entry the program comes first and its arguments follow. The flags ask for a region and
// for the clipboard, which is where take_screen_clip looks for the result.
std::vector<std::vector<std::string>> default_region_commands() {
  return {{"gnome-screenshot", "-a", "-c"}, {"xfce4-screenshooter", "-r", "-c"}};
}

// A missing file, or one that sets no command, falls through to the defaults. A command that is
// set but empty, or whose program name is empty, is an error and does not fall back.
Result<std::vector<std::string>> region_capture_command(const fs::path& settings, const std::string& search_path) {
  Result<std::optional<std::string>> text = read_file_if_exists(settings);
  if (!text) return make_error("cannot read " + settings.string() + ": " + text.error());
  if (*text) {
    Result<records::QuickComposerSettings> saved = json::from_json<records::QuickComposerSettings>(**text);
    if (!saved) return make_error(settings.string() + ": " + saved.error());
    if (saved->region_capture_command) {
      if (saved->region_capture_command->empty() || saved->region_capture_command->front().empty())
        return make_error(settings.string() + ": `regionCaptureCommand` names no program");
      return *saved->region_capture_command;
    }
  }
  for (std::vector<std::string>& command : default_region_commands())
    if (platform::find_program_in_path(command.front(), search_path)) return std::move(command);
  return std::vector<std::string>{};
}

Status check_captured_image(std::uint64_t width, std::uint64_t height, std::uint64_t bytes) {
  // The limit on each side comes first because it keeps width × height within 64 bits in the next
  // test. An image of 1920 × 1080 has 2,073,600 pixels and must bring 8,294,400 bytes.
  if (width > 0xFFFFFFFFull || height > 0xFFFFFFFFull) return make_error("Captured image is too large.");
  if (width == 0 || height == 0 || width * height > k_capture_pixel_limit)
    return make_error("Captured image is too large to attach.");
  if (bytes != width * height * 4) return make_error("Captured image data is incomplete.");
  return ok_status();
}

Result<fs::path> save_captured_image(const platform::ClipboardPixels& pixels) {
  // Must precede the encoding: it proves that both sides fit the 32-bit casts below.
  TRY_STATUS(check_captured_image(pixels.width, pixels.height, pixels.rgba.size()));
  Result<std::string> png = pasteboard::encode_png_rgba(static_cast<std::uint32_t>(pixels.width),
                                                         static_cast<std::uint32_t>(pixels.height), pixels.rgba);
  if (!png) return make_error("Could not encode captured image: " + png.error());
  fs::path folder = TRY(new_capture_folder());
  fs::path target = folder / k_capture_file;
  int fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  Status written = fd < 0 ? make_error(std::generic_category().message(errno)) : write_all(fd, *png);
  // The close runs even after a failed write, so the descriptor is not leaked, but its error is
  // kept only if the write succeeded; the first cause is the one reported.
  if (fd >= 0 && ::close(fd) != 0 && written) written = make_error(std::generic_category().message(errno));
  if (!written) {
    std::error_code ec;
    // The folder was made for this one image, so it goes as a whole, along with any partly written
    // file.
    fs::remove_all(folder, ec);
    return make_error("Could not save the captured image: " + written.error());
  }
  return target;
}

Result<std::optional<std::string>> take_screen_clip(const std::vector<std::string>& command,
                                                    const pasteboard::MainPoster& post, const ClipWait& wait) {
  Result<std::unique_ptr<platform::ClipboardWatch>> opened = platform::ClipboardWatch::open();
  if (!opened) return make_error(k_clip_failed + opened.error());
  platform::ClipboardWatch& watch = **opened;
  // The count is read before the tool starts; read later, it could already include a quick tool's
  // copy, and the wait would miss it.
  const std::uint64_t before = watch.changes();

  if (command.empty())
    return make_error(std::string(k_clip_failed) +
                      "no region-capture tool is installed (gnome-screenshot or xfce4-screenshooter)");
  platform::ChildCommand child_command;
  child_command.program = command.front();
  child_command.args.assign(command.begin() + 1, command.end());
  Result<std::unique_ptr<platform::ChildProcess>> started = platform::spawn_managed_child(std::move(child_command));
  if (!started) return make_error(k_clip_failed + started.error());
  std::unique_ptr<platform::ChildProcess> tool = std::move(started).value();

  using clock = std::chrono::steady_clock;
  const clock::time_point deadline = clock::now() + wait.limit;
  std::optional<clock::time_point> tool_ended;
  bool changed = false;
  while (!changed) {
    const clock::time_point now = clock::now();
    // The change may be noticed after the tool exits, hence the grace period. With the default
    // times, a tool seen to end at 3.0 s is given up in the first round that starts at 4.0 s or
    // later.
    if (now >= deadline || (tool_ended && now - *tool_ended >= wait.after_tool_ends)) break;
    std::this_thread::sleep_for(wait.poll);
    // Tested before the clipboard, so Escape wins when both happen within one poll.
    if (watch.escape_pressed()) break;
    changed = watch.changes() != before;
    if (!tool_ended && tool->try_wait()) tool_ended = clock::now();
  }
  if (!changed) {
    // Cancelled or given up: a tool still asking for a region goes too.
    if (!tool->try_wait()) platform::kill_process_tree(*tool);
    return std::optional<std::string>{};
  }

  Result<std::optional<platform::ClipboardPixels>> pixels = pasteboard::desktop_clipboard_pixels(post);
  if (!pixels) return make_error("Could not read the captured image from the clipboard.");
  // Any clipboard change ends the wait, even copied text, so finding no image here is a possible
  // outcome.
  if (!*pixels) return make_error("Windows screen capture did not copy an image.");
  fs::path saved = TRY(save_captured_image(**pixels));
  return std::optional<std::string>(saved.string());
}

}  // namespace orvex::quick_composer
