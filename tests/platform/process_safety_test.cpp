#include "platform/process_safety.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

namespace orvex::platform {
namespace {

// Forks; the child runs fn and exits with its result.
template <class Fn>
int in_child(Fn fn) {
  pid_t pid = fork();
  if (pid == 0) _exit(fn());
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 100 + WTERMSIG(status);
}

TEST(ProcessSafety, OrphansComeBackToTheProgram) {
  // Child = the program; grandchild's parent exits; the great-grandchild is
  // then re-parented to the program, not to init.
  int rc = in_child([] {
    if (!init_process_safety()) return 1;
    int fds[2];
    if (pipe(fds) != 0) return 2;
    pid_t middle = fork();
    if (middle == 0) {
      middle = getpid();
      if (fork() == 0) {
        // Wait for the middle process to be gone, then report our parent.
        for (int i = 0; i < 500 && getppid() == middle; ++i)
          std::this_thread::sleep_for(std::chrono::milliseconds(10));
        pid_t parent = getppid();
        (void)!write(fds[1], &parent, sizeof parent);
        _exit(0);
      }
      _exit(0);
    }
    waitpid(middle, nullptr, 0);
    pid_t reported = 0;
    close(fds[1]);
    if (read(fds[0], &reported, sizeof reported) != sizeof reported) return 3;
    while (waitpid(-1, nullptr, 0) > 0) {
    }
    return reported == getpid() ? 0 : 4;
  });
  EXPECT_EQ(rc, 0);
}

}  // namespace
}  // namespace orvex::platform
