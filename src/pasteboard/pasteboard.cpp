#include "pasteboard/pasteboard.h"

#include <glib.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <memory>
#include <system_error>

#include "commands/command.h"
#include "common/text.h"
#include "common/utf8.h"
#include "framework/app.h"
#include "pasteboard/png_encoder.h"
#include "pasteboard/wayland_paste.h"

namespace orvex::pasteboard {

namespace {

// How long a worker waits for the main thread's clipboard answer.
constexpr auto kMainAnswerWait = std::chrono::seconds(10);

// Runs `start` on the main thread and waits for the answer it hands to its
// callback; nothing when the main thread never answers.
template <class T>
std::optional<T> ask_main(const MainPoster& post, std::function<void(std::function<void(T)>)> start) {
  auto promise = std::make_shared<std::promise<T>>();
  auto answered = std::make_shared<std::atomic<bool>>(false);
  std::future<T> future = promise->get_future();
  const bool queued = post([promise, answered, start = std::move(start)] {
    start([promise, answered](T value) {
      if (!answered->exchange(true)) promise->set_value(std::move(value));
    });
  });
  if (!queued || future.wait_for(kMainAnswerWait) != std::future_status::ready) return std::nullopt;
  return future.get();
}

void strip_line_ends(std::string& text) {
  while (!text.empty() && (text.back() == '\r' || text.back() == '\n')) text.pop_back();
}

std::vector<std::string> cleaned(std::vector<std::string> paths) {
  std::vector<std::string> out;
  out.reserve(paths.size());
  for (std::string& p : paths) {
    strip_line_ends(p);
    if (!p.empty()) out.push_back(std::move(p));
  }
  return out;
}

}  // namespace

Result<std::string> png_from_pixels(const std::optional<platform::ClipboardPixels>& pixels) {
  if (!pixels || pixels->width == 0 || pixels->height == 0 || pixels->width > 0xFFFFFFFFull ||
      pixels->height > 0xFFFFFFFFull)
    return make_error(kNoImage);
  if (pixels->width * pixels->height > kClipboardPixelLimit)
    return make_error("Clipboard image has too many pixels to attach.");
  if (pixels->rgba.size() != pixels->width * pixels->height * 4) return make_error("The clipboard image could not be read.");
  std::string png = TRY(encode_png_rgba(static_cast<std::uint32_t>(pixels->width),
                                        static_cast<std::uint32_t>(pixels->height), pixels->rgba));
  if (png.size() > kClipboardByteLimit) return make_error("Clipboard image is too large to attach (maximum 20 MB).");
  return png;
}

MainPoster default_loop_poster() {
  return [](std::function<void()> fn) {
    g_idle_add_full(
        G_PRIORITY_DEFAULT,
        +[](gpointer data) -> gboolean {
          (*static_cast<std::function<void()>*>(data))();
          return G_SOURCE_REMOVE;
        },
        new std::function<void()>(std::move(fn)), +[](gpointer data) { delete static_cast<std::function<void()>*>(data); });
    return true;
  };
}

Result<std::string> clipboard_image(const MainPoster& post) {
  WaylandRead read = wayland_read("image/png");
  switch (read.answer) {
    case WaylandAnswer::bytes:
      if (read.bytes.empty()) return make_error(kNoImage);
      return std::move(read.bytes);
    case WaylandAnswer::not_there:
      return make_error(kNoImage);
    case WaylandAnswer::unreadable:
      return make_error(kUnreadable);
    case WaylandAnswer::not_available:
      break;
  }
  Result<std::optional<platform::ClipboardPixels>> pixels = desktop_clipboard_pixels(post);
  if (!pixels) return make_error(kUnreadable);
  return png_from_pixels(*pixels);
}

Result<std::optional<platform::ClipboardPixels>> desktop_clipboard_pixels(const MainPoster& post) {
  using Pixels = std::optional<platform::ClipboardPixels>;
  auto pixels = ask_main<Pixels>(post, [](std::function<void(Pixels)> done) { platform::request_clipboard_image(std::move(done)); });
  if (!pixels) return make_error("the desktop clipboard gave no answer");
  return std::move(*pixels);
}

MainPoster app_main_poster(framework::App& app) {
  return [&app](std::function<void()> fn) { return app.post_to_main(std::move(fn)); };
}

std::vector<std::string> paths_from_uri_list(const std::string& bytes) {
  const std::string text = utf8_lossy(bytes);
  std::vector<std::string> paths;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find_first_of("\r\n", start);
    if (end == std::string::npos) end = text.size();
    const std::string piece = text.substr(start, end - start);
    start = end + 1;
    if (piece.empty() || piece.front() == '#') continue;
    if (auto path = platform::file_uri_path(piece)) paths.push_back(std::move(*path));
  }
  return paths;
}

Result<std::vector<std::string>> clipboard_file_paths(const MainPoster& post) {
  WaylandRead read = wayland_read("text/uri-list");
  switch (read.answer) {
    case WaylandAnswer::bytes:
      return cleaned(paths_from_uri_list(read.bytes));
    case WaylandAnswer::not_there:
      return std::vector<std::string>{};
    case WaylandAnswer::unreadable:
      return make_error(kUnreadable);
    case WaylandAnswer::not_available:
      break;
  }
  using Uris = std::optional<std::vector<std::string>>;
  auto uris = ask_main<Uris>(post, [](std::function<void(Uris)> done) { platform::request_clipboard_uris(std::move(done)); });
  if (!uris) return make_error(kUnreadable);
  if (!*uris) return std::vector<std::string>{};
  std::vector<std::string> paths;
  for (const std::string& uri : **uris)
    if (auto path = platform::file_uri_path(uri)) paths.push_back(utf8_lossy(*path));
  return cleaned(std::move(paths));
}

Status copy_file_to_clipboard(const std::string& path) {
  std::error_code ec;
  const auto status = std::filesystem::status(path, ec);
  if (ec) return make_error(path_error_text(path, ec));
  if (!std::filesystem::is_regular_file(status)) return make_error(path + " is not a file");
  std::filesystem::path absolute = std::filesystem::absolute(path, ec);
  if (ec) return make_error(path_error_text(path, ec));
  return platform::set_clipboard_file_list({absolute.lexically_normal().string()});
}

namespace {

using commands::AppHandle;
using commands::arg;

// The program's main thread; the default GLib loop when the call has no
// program around it (a command run on its own).
MainPoster main_poster(const AppHandle& handle) {
  if (framework::App* app = handle.app()) return app_main_poster(*app);
  return default_loop_poster();
}

ORVEX_COMMAND(clipboard_image, commands::blocking, commands::params(commands::app()),
              [](AppHandle app) -> Result<commands::Bytes> {
                return commands::Bytes{TRY(clipboard_image(main_poster(app)))};
              });

ORVEX_COMMAND(clipboard_file_paths, commands::async, commands::params(commands::app()),
              [](AppHandle app) -> asio::awaitable<Result<std::vector<std::string>>> {
                co_return co_await background_work::run_blocking_work(
                    [post = main_poster(app)] { return clipboard_file_paths(post); });
              });

ORVEX_COMMAND(copy_file_to_clipboard, commands::sync, commands::params(arg<std::string>("path")),
              [](std::string path) { return copy_file_to_clipboard(path); });

}  // namespace

}  // namespace orvex::pasteboard
