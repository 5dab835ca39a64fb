// The phone's screenshot: `capture_screen_png` of a 2560×1440 screen (an Xvfb
// of the benchmark's own) beside ImageMagick's `import -window root png:-`
// of the same screen in the same run. The target is at most 1.0× the peer's
// time.
//
//   phone_screenshot_bench [rounds]        (default 5)
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "mobile_pc/pc_control_state.h"

// POSIX leaves this declaration to the program; it hands Xvfb this process's environment.
extern char** environ;

namespace {

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
  // `atoi` gives 0 for text that is not a number, so "0" and "abc" both end as one round.
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  int fds[2];
  if (pipe(fds) != 0) return 1;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // In the child, the pipe's write end becomes descriptor 3, the number that `-displayfd 3` names
  // below. Change both together.
  posix_spawn_file_actions_adddup2(&actions, fds[1], 3);
  // With `-displayfd` and no display number, Xvfb picks a free display itself, so the bench does
  // not collide with a running X server.
  const char* xvfb[] = {"Xvfb", "-displayfd", "3", "-screen", "0", "2560x1440x24", "-nolisten", "tcp", nullptr};
  pid_t server = -1;
  if (posix_spawnp(&server, "Xvfb", &actions, nullptr, const_cast<char**>(xvfb), environ) != 0) {
    std::fprintf(stderr, "phone_screenshot_bench: Xvfb did not start\n");
    return 1;
  }
  // With the parent's write end closed, the read below returns 0 if Xvfb exits without reporting a
  // display, instead of blocking forever.
  close(fds[1]);
  char number[16] = {};
  // This also waits for the server: it blocks until Xvfb writes its display number.
  const ssize_t got = read(fds[0], number, sizeof number - 1);
  close(fds[0]);
  if (got <= 0) return 1;
  const std::string display = ":" + std::string(number, static_cast<std::size_t>(got - 1));
  // Must come before the first round: `import` inherits the variable through `std::system`.
  setenv("DISPLAY", display.c_str(), 1);
  const std::filesystem::path file = std::filesystem::temp_directory_path() / ("orvex-shot-bench-" + std::to_string(getpid()) + ".png");

  double ours = 0, theirs = 0;
  int done = 0;
  for (int i = 0; i < rounds; ++i, ++done) {
    auto start = std::chrono::steady_clock::now();
    auto shot = orvex::mobile_pc::capture_screen_png(file);
    ours += seconds_since(start);
    if (!shot) {
      std::fprintf(stderr, "phone_screenshot_bench: %s\n", shot.error().c_str());
      break;
    }
    start = std::chrono::steady_clock::now();
    // The peer's time includes starting a shell and the `import` process; its PNG and its messages
    // are discarded.
    const int status = std::system("import -window root png:- > /dev/null 2>&1");
    theirs += seconds_since(start);
    if (status != 0) std::fprintf(stderr, "phone_screenshot_bench: import failed\n");
  }
  std::filesystem::remove(file);
  kill(server, SIGTERM);
  waitpid(server, nullptr, 0);
  // Zero means the first capture failed; leaving here keeps the averages below from dividing by
  // zero.
  if (done == 0) return 1;
  std::printf("phone screenshot 2560x1440: ours %.1f ms, import %.1f ms, ratio %.2f (target at most 1.0)\n",
              ours / done * 1000, theirs / done * 1000, ours / theirs);
  // The exit status carries the verdict, so a script can use it: 0 when our total is no more than
  // that of `import`.
  return ours <= theirs ? 0 : 1;
}
