#include "platform/orphan_reaper.h"

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include "platform/managed_child.h"
#include "platform/process_safety.h"
#include "platform/process_snapshot.h"

namespace orvex::platform {
namespace {

using namespace std::chrono_literals;

// The state of one of the program's children, or 0 once it is not one.
char child_state(std::uint32_t pid) {
  auto stat = read_proc_stat(pid);
  return stat && stat->parent_pid == static_cast<std::uint32_t>(::getpid()) ? stat->state : 0;
}

std::unique_ptr<ChildProcess> start(const std::string& script) {
  ChildCommand cmd;
  cmd.program = "/bin/sh";
  cmd.args = {"-c", script};
  cmd.stdout_stream = Stdio::pipe();
  auto child = spawn_managed_child(std::move(cmd));
  return child.ok() ? std::move(child).value() : nullptr;
}

TEST(OrphanReaper, CollectsOrphansAndLeavesEveryOtherChildsStatus) {
  ASSERT_TRUE(init_process_safety());
  // A managed child whose two children outlive it: one stays in its group,
  // one starts a session of its own. Both come back to this program.
  auto parent = start("sleep 1.2 >/dev/null & echo $!; setsid sleep 1.2 >/dev/null & echo $!; exit 0");
  ASSERT_TRUE(parent);
  std::string text;
  char buffer[256];
  UniqueFd out = parent->take_stdout();
  for (ssize_t n; (n = ::read(out.get(), buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<std::size_t>(n));
  std::istringstream pids(text);
  std::uint32_t in_group = 0, own_session = 0;
  ASSERT_TRUE(pids >> in_group >> own_session) << text;
  EXPECT_EQ(parent->wait().code, 0);

  // Children that others wait for: a plain fork, a fork leading its own
  // group and a managed child, all ended before the orphans.
  pid_t plain = ::fork();
  if (plain == 0) ::_exit(7);
  pid_t leader = ::fork();
  if (leader == 0) {
    ::setpgid(0, 0);
    ::_exit(9);
  }
  auto managed = start("exit 5");
  ASSERT_TRUE(managed);

  auto deadline = std::chrono::steady_clock::now() + 10s;
  while ((child_state(in_group) || child_state(own_session)) && std::chrono::steady_clock::now() < deadline) {
    reap_orphans();
    std::this_thread::sleep_for(20ms);
  }
  EXPECT_EQ(child_state(in_group), 0) << "the orphan in its group is left a zombie";
  EXPECT_EQ(child_state(own_session), 0) << "the orphan in its own session is left a zombie";

  int status = 0;
  ASSERT_EQ(::waitpid(plain, &status, 0), plain);
  EXPECT_EQ(WEXITSTATUS(status), 7);
  ASSERT_EQ(::waitpid(leader, &status, 0), leader);
  EXPECT_EQ(WEXITSTATUS(status), 9);
  EXPECT_EQ(managed->wait().code, 5);
}

}  // namespace
}  // namespace orvex::platform
