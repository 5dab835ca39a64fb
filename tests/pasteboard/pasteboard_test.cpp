// The clipboard commands against real clipboards: xclip on a private X
// display, wl-clipboard on a real Weston compositor, and stand-in wl-paste
// programs that write too much or hang.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <gtk/gtk.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "pasteboard/pasteboard.h"
#include "pasteboard/wayland_paste.h"
#include "platform/managed_child.h"
#include "support/child_process.h"
#include "support/env_guard.h"
#include "support/main_loop.h"
#include "support/temp_dir.h"
#include "support/xvfb.h"

namespace orvex::pasteboard {
namespace {

namespace stdfs = std::filesystem;

// A program that keeps running for the test (a clipboard owner, a
// compositor); stopped by its pid at the end.
class Running {
 public:
  // The input is the path of a file that becomes the child's standard input, not the text itself.
  // A failed start isn't reported here: child_ stays empty, and the caller notices when what it
  // waits for doesn't appear.
  explicit Running(std::vector<std::string> argv, const std::string& input = "") {
    platform::ChildCommand command;
    command.program = argv[0];
    command.args.assign(argv.begin() + 1, argv.end());
    int fd = -1;
    if (!input.empty()) {
      fd = ::open(input.c_str(), O_RDONLY | O_CLOEXEC);
      command.stdin_stream = platform::Stdio::from_fd(fd);
    }
    auto started = platform::spawn_managed_child(std::move(command));
    if (fd >= 0) ::close(fd);
    if (started.ok()) child_ = std::move(started).value();
  }
  ~Running() { stop(); }
  // Waiting after the signal reaps the child, so on return the program is gone along with whatever
  // it offered. The reset makes a second call do nothing, which the destructor relies on.
  void stop() {
    if (!child_) return;
    ::kill(child_->pid(), SIGTERM);
    child_->wait();
    child_.reset();
  }
  bool running() { return child_ && !child_->try_wait(); }

 private:
  std::unique_ptr<platform::ChildProcess> child_;
};

// Runs a blocking clipboard call on a worker while this thread serves the
// main loop, as the program's main thread does.
template <class F>
auto off_main(F f) {
  // The async policy forces a real thread. A deferred call would never become ready while this
  // thread pumps, and would then run here inside get().
  auto future = std::async(std::launch::async, std::move(f));
  test::pump_until([&] { return future.wait_for(std::chrono::milliseconds(0)) == std::future_status::ready; }, 30);
  return future.get();
}

// What another program reads from the clipboard as `type`, read while this
// thread serves the main loop (the clipboard owner may be this process).
std::string xclip_out(const std::string& type) {
  // The type is captured by copy because the lambda runs on another thread. The result is empty
  // when xclip can't supply the type, and place() uses that to wait for an owner.
  return off_main([type] {
           return test::run_child({"/usr/bin/xclip", "-o", "-selection", "clipboard", "-t", type}, {{}, 10000}).out;
         });
}

// The stream is a temporary, so the file is flushed and closed when the statement ends and another
// program can read it at once.
void write_bytes(const stdfs::path& file, const std::string& bytes) {
  std::ofstream(file, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// compare prints its metric on standard error, hence err and not out. AE counts the pixels that
// differ, so "0" means the images are the same; "null:" drops the difference image.
std::string pixel_difference(const stdfs::path& a, const stdfs::path& b) {
  auto r = test::run_child({"/usr/bin/compare", "-metric", "AE", a.string(), b.string(), "null:"});
  return r.err;
}

class Clipboard : public ::testing::Test {
 protected:
  void SetUp() override {
    // The display has to be chosen before GTK starts, since GTK connects to the one named in the
    // environment.
    if (!test::use_shared_display(env) || !stdfs::exists("/usr/bin/xclip")) GTEST_SKIP() << "Xvfb or xclip is missing";
    ASSERT_TRUE(gtk_init_check(nullptr, nullptr));
  }

  // Places the file on the clipboard as `type` until the test ends.
  void place(const stdfs::path& file, const std::string& type) {
    // With -quiet xclip stays in the foreground. By default it goes to the background, and
    // stopping the started pid would then leave the selection owned.
    owners.push_back(std::make_unique<Running>(
        std::vector<std::string>{"/usr/bin/xclip", "-quiet", "-selection", "clipboard", "-t", type, "-i", file.string()}));
    // xclip owns the selection once it answers its own request.
    ASSERT_TRUE(test::pump_until([&] { return !xclip_out("TARGETS").empty(); }));
  }

  test::EnvGuard env;
  test::TempDir dir;
  // Declared last and so destroyed first: the owners are stopped before the directory with their
  // files is removed.
  std::vector<std::unique_ptr<Running>> owners;
};

TEST_F(Clipboard, ImageComesBackWithTheSamePixels) {
  // Has to run before anything is placed, while the clipboard is still empty.
  EXPECT_EQ(off_main([] { return clipboard_image(default_loop_poster()); }).error(), kNoImage);

  const stdfs::path source = dir / "source.png";
  // The alpha runs from 0.5 at the left edge to about 0.99 at the right (0.5 + 63/64/2), so a loss
  // or rounding of transparency on the way would change pixels.
  ASSERT_EQ(test::run_child({"/usr/local/bin/convert", "-size", "64x48", "gradient:red-blue", "-alpha", "set", "-channel", "A",
                             "-fx", "0.5+i/w/2", "-depth", "8", source.string()})
                .exit_code,
            0);
  place(source, "image/png");
  auto png = off_main([] { return clipboard_image(default_loop_poster()); });
  ASSERT_TRUE(png.ok()) << png.error();
  write_bytes(dir / "back.png", png.value());
  EXPECT_EQ(pixel_difference(source, dir / "back.png"), "0");

  owners.clear();
  const stdfs::path huge = dir / "huge.png";
  // 40,008,000 pixels. One flat colour keeps the file small, so the refusal is about the pixel
  // count and not the size in bytes.
  ASSERT_EQ(test::run_child({"/usr/local/bin/convert", "-size", "8000x5001", "xc:red", huge.string()}).exit_code, 0);
  place(huge, "image/png");
  EXPECT_EQ(off_main([] { return clipboard_image(default_loop_poster()); }).error(), "Clipboard image has too many pixels to attach.");
}

TEST(ClipboardPixels, LimitsOfTheDesktopImage) {
  EXPECT_EQ(png_from_pixels(std::nullopt).error(), kNoImage);
  // A zero width counts as no image. The next case has a size, but 2 × 2 pixels at four bytes each
  // need 16 bytes and it brings three, so it is an unreadable image instead.
  EXPECT_EQ(png_from_pixels(platform::ClipboardPixels{0, 5, ""}).error(), kNoImage);
  EXPECT_EQ(png_from_pixels(platform::ClipboardPixels{2, 2, "abc"}).error(), "The clipboard image could not be read.");
  auto one = png_from_pixels(platform::ClipboardPixels{1, 1, std::string("\x10\x20\x30\xff", 4)});
  ASSERT_TRUE(one.ok());
  // A PNG starts with one non-letter byte and then these three letters.
  EXPECT_EQ(one.value().substr(1, 3), "PNG");
  // Noise does not compress: 2,400 × 2,400 pixels make a PNG past 20 MiB.
  platform::ClipboardPixels noise{2400, 2400, std::string(2400ull * 2400 * 4, '\0')};
  // A fixed non-zero start gives the same noise on every run; zero would stay zero through all the
  // shifts. The pixels come to 23,040,000 bytes, above the limit of 20,971,520, and noise doesn't
  // shrink below it.
  std::uint64_t state = 88172645463325252ull;
  for (char& c : noise.rgba) {
    state ^= state << 13, state ^= state >> 7, state ^= state << 17;
    c = static_cast<char>(state);
  }
  EXPECT_EQ(png_from_pixels(noise).error(), "Clipboard image is too large to attach (maximum 20 MB).");
}

TEST_F(Clipboard, CopiedFilePathsInOrder) {
  // An empty clipboard is a success with no paths here, while asking for an image gives an error.
  EXPECT_EQ(off_main([] { return clipboard_file_paths(default_loop_poster()); }).value(), std::vector<std::string>{});
  const stdfs::path list = dir / "list.txt";
  // The comment and the https line are dropped and the order of the rest is kept. "%20" becomes a
  // space; "%0D" becomes a carriage return at the end of the path, which is cut off, leaving
  // "/tmp/b".
  write_bytes(list, "# copied\r\nfile:///tmp/with%20space/a.txt\r\nhttps://example.com/x\r\nfile:///tmp/b%0D\r\n");
  place(list, "text/uri-list");
  auto paths = off_main([] { return clipboard_file_paths(default_loop_poster()); });
  ASSERT_TRUE(paths.ok()) << paths.error();
  EXPECT_EQ(paths.value(), (std::vector<std::string>{"/tmp/with space/a.txt", "/tmp/b"}));
}

TEST_F(Clipboard, CopyingAFilePutsItThereAsAFileManagerDoes) {
  const stdfs::path file = dir / "report one.txt";
  test::write_file(file, "x");
  stdfs::create_directories(dir / "folder");
  EXPECT_EQ(copy_file_to_clipboard((dir / "folder").string()).error(), (dir / "folder").string() + " is not a file");
  const std::string missing = (dir / "missing").string();
  EXPECT_EQ(copy_file_to_clipboard(missing).error().rfind(missing + ": ", 0), 0u);

  ASSERT_TRUE(copy_file_to_clipboard(file.string()).ok());
  // GLib allocates this string, so it is copied before being freed. The space in the file name
  // becomes "%20" in it.
  gchar* uri = g_filename_to_uri(file.c_str(), nullptr, nullptr);
  const std::string expected(uri);
  g_free(uri);
  // This process owns the clipboard now, so xclip gets its answer only because xclip_out keeps the
  // main loop running. The list ends its line with CR LF; the file manager's format has a first
  // line "copy" and no final line break.
  EXPECT_EQ(xclip_out("text/uri-list"), expected + "\r\n");
  EXPECT_EQ(xclip_out("x-special/gnome-copied-files"), "copy\n" + expected);
  EXPECT_EQ(off_main([] { return clipboard_file_paths(default_loop_poster()); }).value(), std::vector<std::string>{file.string()});
}

// The Wayland helper: stand-ins for its failures, then the real one.
class WaylandClipboard : public Clipboard {
 protected:
  void SetUp() override {
    Clipboard::SetUp();
    // A skip in the base set-up returns from that function alone, so it has to be checked again
    // here.
    if (IsSkipped()) return;
    bin = dir / "bin";
    stdfs::create_directories(bin);
    env.set("PATH", bin.string());
    env.set("WAYLAND_DISPLAY", "wayland-stand-in");
  }
  void stand_in(const std::string& body) { test::write_script(bin / "wl-paste", body); }
  stdfs::path bin;
};

TEST_F(WaylandClipboard, HelperFailuresReadAsUnreadable) {
  // One byte more than 20 MiB (20,971,520).
  stand_in("exec /usr/bin/head -c 20971521 /dev/zero");
  EXPECT_EQ(off_main([] { return clipboard_image(default_loop_poster()); }).error(), kUnreadable);
  EXPECT_EQ(off_main([] { return clipboard_file_paths(default_loop_poster()); }).error(), kUnreadable);

  const stdfs::path pid_file = dir / "pid";
  // The shell writes its own pid and exec keeps it, so the file names the very process that hangs.
  stand_in("echo $$ > '" + pid_file.string() + "'\nexec /bin/sleep 30");
  const auto began = std::chrono::steady_clock::now();
  EXPECT_EQ(wayland_read("image/png").answer, WaylandAnswer::unreadable);
  // Well under the 30 seconds of the sleep, so the read must have given up by itself.
  EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::seconds(10));
  const std::string pid = test::read_file(pid_file).substr(0, test::read_file(pid_file).find('\n'));
  // A killed child that nobody waited for would still have its /proc entry, so this proves that it
  // was reaped too.
  EXPECT_FALSE(stdfs::exists("/proc/" + pid));

  // A helper that fails with this message means an empty clipboard, not an unreadable one.
  stand_in("echo 'No selection' >&2\nexit 1");
  EXPECT_EQ(off_main([] { return clipboard_image(default_loop_poster()); }).error(), kNoImage);
  EXPECT_EQ(off_main([] { return clipboard_file_paths(default_loop_poster()); }).value(), std::vector<std::string>{});

  // No helper installed: the desktop clipboard answers, silently.
  stdfs::remove(bin / "wl-paste");
  const stdfs::path list = dir / "list.txt";
  write_bytes(list, "file:///tmp/x\r\n");
  place(list, "text/uri-list");
  EXPECT_EQ(off_main([] { return clipboard_file_paths(default_loop_poster()); }).value(), std::vector<std::string>{"/tmp/x"});
}

TEST_F(WaylandClipboard, RealCompositorAnswers) {
  if (!stdfs::exists("/usr/bin/weston") || !stdfs::exists("/usr/bin/wl-copy")) GTEST_SKIP() << "weston or wl-clipboard is missing";
  // Brings the real wl-paste back into reach after the set-up hid it.
  env.set("PATH", "/usr/bin:/bin");
  const stdfs::path runtime = dir / "runtime";
  stdfs::create_directories(runtime);
  // The runtime directory is meant to be open to its owner alone.
  stdfs::permissions(runtime, stdfs::perms::owner_all);
  env.set("XDG_RUNTIME_DIR", runtime.string());
  env.set("WAYLAND_DISPLAY", "wayland-orvex-test");
  // Weston's X11 back end brings the seat a clipboard needs; the headless
  // one has none.
  Running weston({"/usr/bin/weston", "--backend=x11-backend.so", "--socket=wayland-orvex-test", "--idle-time=0",
                  "--shell=desktop-shell.so", "--no-config"});
  // Programs can connect once the socket exists; before that the next read would fail for lack of
  // a compositor.
  ASSERT_TRUE(test::pump_until([&] { return stdfs::exists(runtime / "wayland-orvex-test"); }, 20));

  EXPECT_EQ(off_main([] { return clipboard_image(default_loop_poster()); }).error(), kNoImage);

  const stdfs::path source = dir / "source.png";
  ASSERT_EQ(test::run_child({"/usr/local/bin/convert", "-size", "20x10", "xc:#3a7", source.string()}).exit_code, 0);
  {
    // The inner block ends this owner before the text is copied below.
    Running copy({"/usr/bin/wl-copy", "--foreground", "--type", "image/png"}, source.string());
    ASSERT_TRUE(test::pump_until([&] { return wayland_read("image/png").answer == WaylandAnswer::bytes; }, 20));
    auto png = off_main([] { return clipboard_image(default_loop_poster()); });
    ASSERT_TRUE(png.ok()) << png.error();
    // Equal byte for byte: the PNG from the helper is passed on as it is, so no pixel comparison
    // is needed as on the X display.
    EXPECT_EQ(png.value(), test::read_file(source));
  }
  const stdfs::path list = dir / "list.txt";
  // Plain line feeds here, where the X test has CR LF; both kinds of list are split correctly.
  write_bytes(list, "file:///tmp/a%20b\nfile:///tmp/c\n");
  // Declared after weston, so it is stopped first, while its compositor is still there.
  Running copy({"/usr/bin/wl-copy", "--foreground", "--type", "text/uri-list"}, list.string());
  ASSERT_TRUE(test::pump_until([&] { return wayland_read("text/uri-list").answer == WaylandAnswer::bytes; }, 20));
  EXPECT_EQ(off_main([] { return clipboard_file_paths(default_loop_poster()); }).value(),
            (std::vector<std::string>{"/tmp/a b", "/tmp/c"}));
}

}  // namespace
}  // namespace orvex::pasteboard
