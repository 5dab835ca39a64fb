// The clipboard's image read as a PNG: `clipboard_image` of an 8-megapixel
// picture that xclip owns on the X clipboard, beside ImageMagick encoding the
// same pixels (`convert rgba:… png:-`) in the same run. The target is at most
// 1.0× the peer's time. Needs a display (bench/run starts Xvfb when there is
// none) and xclip.
//
//   clipboard_image_bench [megapixels]        (default 8)
#include <fcntl.h>
#include <gtk/gtk.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <random>
#include <string>
#include <vector>

#include "pasteboard/pasteboard.h"
#include "pasteboard/png_encoder.h"
#include "peer_timing.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using orvex::bench::median_of;
using orvex::bench::run_quietly;

constexpr int kRuns = 5;

// A photo-like picture: smooth colour gradients with a little noise, fully opaque.
std::string picture(std::uint32_t width, std::uint32_t height) {
  std::string rgba(std::size_t(width) * height * 4, '\0');
  std::mt19937 random(11);
  for (std::uint32_t y = 0; y < height; ++y) {
    for (std::uint32_t x = 0; x < width; ++x) {
      std::size_t at = (std::size_t(y) * width + x) * 4;
      int noise = int(random() % 9) - 4;
      rgba[at] = char(std::clamp(int(255 * x / width) + noise, 0, 255));
      rgba[at + 1] = char(std::clamp(int(255 * y / height) + noise, 0, 255));
      rgba[at + 2] = char(std::clamp(int(128 + 127 * ((x + y) % 512) / 512) + noise, 0, 255));
      rgba[at + 3] = char(255);
    }
  }
  return rgba;
}

void write(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
}

// Starts a program with its output thrown away; its pid, or -1.
pid_t start(const std::vector<std::string>& argv) {
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  int failed = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  return failed ? -1 : pid;
}

// The clipboard call on a worker while this thread serves the main loop, as the program's main thread does.
orvex::Result<std::string> read_clipboard_image() {
  auto future = std::async(std::launch::async, [] { return orvex::pasteboard::clipboard_image(orvex::pasteboard::default_loop_poster()); });
  while (future.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready) g_main_context_iteration(nullptr, FALSE);
  return future.get();
}

}  // namespace

int main(int argc, char** argv) {
  double megapixels = argc > 1 ? std::atof(argv[1]) : 8;
  if (!gtk_init_check(nullptr, nullptr) || access("/usr/bin/xclip", X_OK) != 0) {
    std::printf("clipboard_image_bench: skipped (needs a display and xclip)\n");
    return 0;
  }
  const std::uint32_t width = 4000;
  const auto height = std::uint32_t(megapixels * 1'000'000 / width);
  fs::path dir = fs::temp_directory_path() / ("orvex-clipboard-bench-" + std::to_string(getpid()));
  fs::create_directories(dir);
  std::string rgba = picture(width, height);
  write(dir / "pixels.rgba", rgba);
  auto png = orvex::pasteboard::encode_png_rgba(width, height, rgba);
  if (!png) {
    std::fprintf(stderr, "clipboard_image_bench: %s\n", png.error().c_str());
    return 1;
  }
  write(dir / "picture.png", png.value());

  pid_t owner = start({"/usr/bin/xclip", "-quiet", "-selection", "clipboard", "-t", "image/png", "-i", (dir / "picture.png").string()});
  // xclip owns the selection once a read answers.
  bool ready = false;
  for (int i = 0; i < 100 && !ready; ++i) {
    ready = read_clipboard_image().ok();
    if (!ready) usleep(50'000);
  }
  int status = 0;
  if (!ready) {
    std::fprintf(stderr, "clipboard_image_bench: the clipboard never held the picture\n");
    status = 1;
  } else {
    bool failed = false;
    double ours = median_of(kRuns, [&] { failed |= !read_clipboard_image().ok(); });
    const std::string size = std::to_string(width) + "x" + std::to_string(height);
    double peer = median_of(kRuns, [&] { failed |= !run_quietly({"convert", "-size", size, "-depth", "8", "rgba:" + (dir / "pixels.rgba").string(), "png:-"}, 0); });
    double ratio = ours / peer;
    std::printf("clipboard_image %s (%.1f MP): %.3f s, convert rgba:- png:- %.3f s, ratio %.2f (target <= 1.0)%s\n", size.c_str(),
                double(width) * height / 1e6, ours, peer, ratio, failed ? " [a run failed]" : "");
    if (failed || ratio > 1.0) status = 1;
  }
  if (owner > 0) {
    kill(owner, SIGTERM);
    waitpid(owner, nullptr, 0);
  }
  fs::remove_all(dir);
  return status;
}
