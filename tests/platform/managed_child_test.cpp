/*
 * Starts real processes through spawn_managed_child and checks how they start, what their pipes
 * carry, how they end and how kill_process_tree takes a tree down. The usual child is a shell
 * script from sh() whose stdout is a pipe; a line read from it also tells the test that the script
 * got that far. A kill takes a pid together with its identity, so that a pid passed on to another
 * process is left alone. wait() then collects the direct child's status, while deeper descendants
 * can only be polled. One test runs this binary again as a helper and kills it, to see that its
 * children end too.
 */
#include "platform/managed_child.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include "platform/environment.h"
#include "platform/process_snapshot.h"
#include "support/pid_reuse.h"
#include "support/temp_dir.h"

namespace orvex::platform {
namespace {

using namespace std::chrono_literals;

// Returns at end of file, which comes only when every copy of the write end is closed. A
// descendant that still holds the child's stdout would keep this blocked.
std::string read_all(int fd) {
  std::string out;
  char buffer[4096];
  while (true) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    // A signal that interrupts the read is no end of the data, so it is tried again; other errors
    // end the loop with what was read so far.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    out.append(buffer, static_cast<std::size_t>(n));
  }
  return out;
}

// Reads the first line of the fd (the helper scripts print their pids).
std::string read_line(int fd) {
  // Reads byte by byte so that nothing after the newline is swallowed: three calls on
  // "11\n12\n13\n" give 11, 12 and 13.
  std::string line;
  char c;
  while (::read(fd, &c, 1) == 1 && c != '\n') line += c;
  // An empty line and the end of the stream both come back as an empty string, so a caller that
  // loops needs another sign of the end.
  return line;
}

// Polls because the pids are often grandchildren, which this process can't simply wait for. A
// zombie counts as gone.
bool gone_within(std::uint32_t pid, std::chrono::milliseconds limit) {
  auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline) {
    if (!process_is_active(pid)) return true;
    std::this_thread::sleep_for(10ms);
  }
  // One more look, for a process that ended during the last sleep.
  return !process_is_active(pid);
}

// Stops at the first word that is no number; "11 12 13 " gives three pids.
std::vector<std::uint32_t> parse_pids(const std::string& text) {
  std::vector<std::uint32_t> pids;
  std::istringstream in(text);
  std::uint32_t pid;
  while (in >> pid) pids.push_back(pid);
  return pids;
}

ChildCommand sh(const std::string& script, std::vector<std::string> args = {}) {
  ChildCommand cmd;
  cmd.program = "/bin/sh";
  // The word after the script becomes $0. Without it the first of args would land there and be
  // missing from "$@".
  cmd.args = {"-c", script, "sh"};
  for (auto& a : args) cmd.args.push_back(a);
  cmd.stdout_stream = Stdio::pipe();
  return cmd;
}

TEST(ManagedChild, ArgumentsReachTheChildUnchanged) {
  // Each entry would change if the arguments were joined into a command line or expanded by a
  // shell; the brackets in the output make even the empty one visible.
  std::vector<std::string> tricky = {"a b", "\"quoted\"", "x; rm -rf /", "$(whoami)", "line\nbreak", ""};
  auto child = spawn_managed_child(sh("for a in \"$@\"; do printf '[%s]' \"$a\"; done", tricky));
  ASSERT_TRUE(child.ok()) << child.error();
  auto out = (*child)->take_stdout();
  EXPECT_EQ(read_all(out.get()), "[a b][\"quoted\"][x; rm -rf /][$(whoami)][line\nbreak][]");
  EXPECT_EQ((*child)->wait().code_or_signal(), 0);
}

TEST(ManagedChild, PipesEnvironmentFolderAndExitCode) {
  test::TempDir dir;
  // The script blocks on its first read until the test writes, then shows the input, the folder,
  // the variable, stderr and the exit code in one run.
  ChildCommand cmd = sh("read line; echo \"got $line in $(pwd) $FOO\"; echo oops >&2; exit 7");
  cmd.stdin_stream = Stdio::pipe();
  cmd.stderr_stream = Stdio::pipe();
  cmd.cwd = dir.path().string();
  // Adds FOO to a copy of the current environment, so the child keeps PATH and the rest.
  Environment env = Environment::current();
  env.set("FOO", "bar");
  cmd.env = env.entries();
  auto child = spawn_managed_child(std::move(cmd));
  ASSERT_TRUE(child.ok()) << child.error();
  auto in = (*child)->take_stdin();
  ASSERT_EQ(::write(in.get(), "hello\n", 6), 6);
  in.reset();
  auto out = (*child)->take_stdout();
  auto err = (*child)->take_stderr();
  // Draining stdout before stderr works because "oops" fits in the pipe's buffer. A child writing
  // much more to stderr would block there, and this read with it.
  EXPECT_EQ(read_all(out.get()), "got hello in " + dir.path().string() + " bar\n");
  EXPECT_EQ(read_all(err.get()), "oops\n");
  auto status = (*child)->wait();
  EXPECT_EQ(status.code, 7);
  EXPECT_FALSE(status.success());
}

TEST(ManagedChild, ChildLeadsItsOwnGroupAndCarriesTheMarker) {
  // exec turns the shell into sleep under the same pid, so the pid checked and killed below is the
  // sleeping process itself.
  auto child = spawn_managed_child(sh("echo \"$ORVEX_JOB\"; exec sleep 30"));
  ASSERT_TRUE(child.ok()) << child.error();
  auto pid = (*child)->pid();
  auto out = (*child)->take_stdout();
  std::string marker = read_line(out.get());
  // A group id equal to the pid makes the child the leader, and a group other than the test's own
  // means a signal to it can't reach the test.
  EXPECT_EQ(::getpgid(pid), pid);
  EXPECT_NE(::getpgid(pid), ::getpgrp());
  // With this process as 500 and the child as 612, the marker starts with "500." and contains
  // "/612".
  EXPECT_NE(marker.find("/" + std::to_string(pid)), std::string::npos) << marker;
  EXPECT_EQ(marker.rfind(std::to_string(::getpid()) + ".", 0), 0u) << marker;
  kill_process_tree(static_cast<std::uint32_t>(pid), (*child)->identity());
  auto status = (*child)->wait();
  EXPECT_EQ(status.signal, SIGKILL);
  // A death by signal is reported the way shells do it: 128 + 9 = 137.
  EXPECT_EQ(status.code_or_signal(), 128 + SIGKILL);
}

// A failed exec or chdir comes back as the error of the spawn call, not as an exit code of a
// child.
TEST(ManagedChild, StartFailuresAreOsErrors) {
  ChildCommand missing;
  missing.program = "/nonexistent/tool";
  auto r = spawn_managed_child(missing);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "No such file or directory (os error 2)");

  ChildCommand bare;
  bare.program = "orvex-no-such-tool-anywhere";
  EXPECT_EQ(spawn_managed_child(bare).error(), "No such file or directory (os error 2)");

  test::TempDir dir;
  auto not_exec = dir / "plain";
  // The file is written without execute permission, which gives error 13 although it exists.
  test::write_file(not_exec, "#!/bin/sh\necho hi\n");
  ChildCommand plain;
  plain.program = not_exec.string();
  EXPECT_EQ(spawn_managed_child(plain).error(), "Permission denied (os error 13)");

  // /bin/sh exists, so error 2 here can only come from the missing folder.
  ChildCommand bad_cwd = sh("true");
  bad_cwd.cwd = (dir / "missing").string();
  EXPECT_EQ(spawn_managed_child(bad_cwd).error(), "No such file or directory (os error 2)");
}

TEST(ManagedChild, BareNamesAreFoundInTheChildsPath) {
  test::TempDir dir;
  test::write_script(dir / "bin" / "mytool", "echo found \"$@\"\n");
  ChildCommand cmd;
  cmd.program = "mytool";
  cmd.args = {"x"};
  // The tool's folder is only in the PATH given to the child, so finding it proves that this PATH
  // is searched. /nowhere shows that a missing folder is passed over.
  cmd.env = std::vector<std::string>{"PATH=/nowhere:" + (dir / "bin").string()};
  cmd.stdout_stream = Stdio::pipe();
  auto child = spawn_managed_child(cmd);
  ASSERT_TRUE(child.ok()) << child.error();
  auto out = (*child)->take_stdout();
  EXPECT_EQ(read_all(out.get()), "found x\n");
  (*child)->wait();
}

// Waiting first makes sure the pipe's reader is gone. By default the write would then raise
// SIGPIPE and end this process; the test expects an EPIPE error instead.
TEST(ManagedChild, WritingToAnEndedChildFailsWithoutEndingTheProgram) {
  ChildCommand cmd = sh("exit 0");
  cmd.stdin_stream = Stdio::pipe();
  auto child = spawn_managed_child(cmd);
  ASSERT_TRUE(child.ok());
  (*child)->wait();
  auto in = (*child)->take_stdin();
  errno = 0;
  EXPECT_EQ(::write(in.get(), "x\n", 2), -1);
  EXPECT_EQ(errno, EPIPE);
}

TEST(ManagedChild, WaitForTimesOutWhileTheChildRuns) {
  auto child = spawn_managed_child(sh("exec sleep 30"));
  ASSERT_TRUE(child.ok());
  // A timeout gives an empty optional and leaves the child running, so the same object can be
  // waited on again after the kill.
  EXPECT_FALSE((*child)->wait_for(50ms).has_value());
  kill_process_tree(static_cast<std::uint32_t>((*child)->pid()), (*child)->identity());
  auto status = (*child)->wait_for(5000ms);
  ASSERT_TRUE(status.has_value());
  EXPECT_EQ(status->signal, SIGKILL);
}

TEST(KillProcessTree, StopsGrandchildrenAlsoInOwnSessionsAndOrphans) {
  // The child starts a grandchild in its group, one in a session of its own,
  // and an orphan whose parent has already exited.
  auto child = spawn_managed_child(sh(
      "sleep 60 & echo $!; "
      "setsid sleep 60 & echo $!; "
      "sh -c 'setsid sleep 60 & echo $!' ; "
      "exec sleep 60"));
  ASSERT_TRUE(child.ok()) << child.error();
  auto out = (*child)->take_stdout();
  std::vector<std::uint32_t> pids;
  // Reads exactly three lines, since the background sleeps keep the pipe open and reading to the
  // end would block. The script's background jobs lead no group, so setsid keeps its pid and $! is
  // right.
  for (int i = 0; i < 3; ++i) pids.push_back(static_cast<std::uint32_t>(std::stoul(read_line(out.get()))));
  auto root = static_cast<std::uint32_t>((*child)->pid());
  // Without this check the later ones could pass for processes that had not lived until the kill.
  for (auto pid : pids) ASSERT_TRUE(process_is_active(pid)) << pid;

  kill_process_tree(root, (*child)->identity());
  // The root has ended by the time the call returns.
  EXPECT_FALSE(process_is_active(root));
  for (auto pid : pids) EXPECT_TRUE(gone_within(pid, 3000ms)) << pid;
  EXPECT_EQ((*child)->wait().signal, SIGKILL);
}

TEST(KillProcessTree, AReusedPidIsNeverSignalled) {
  // A managed child that ends and is reaped, then a process of this test's
  // own that takes its pid.
  auto child = spawn_managed_child(sh("exit 0"));
  ASSERT_TRUE(child.ok()) << child.error();
  const auto pid = static_cast<std::uint32_t>((*child)->pid());
  // Kept from before the wait, as it describes the process that had the pid first.
  const std::string identity = (*child)->identity();
  ASSERT_EQ(identity.rfind(std::to_string(pid) + ":", 0), 0u) << identity;
  EXPECT_EQ((*child)->wait().code, 0);
  // The pid will be the same, so only a later start time can make the new process's identity
  // differ.
  test::wait_past_start_of(identity);
  pid_t sleeper = test::start_sleeper_with_pid(static_cast<pid_t>(pid));
  if (test::cannot_choose_pids(sleeper))
    GTEST_SKIP() << "this process cannot choose the pid of a child (" << -sleeper << ")";
  ASSERT_EQ(sleeper, static_cast<pid_t>(pid));
  ASSERT_TRUE(process_is_active(pid));

  kill_process_tree(pid, identity);
  int status = 0;
  // With WNOHANG, 0 means the child has not ended; a killed sleeper would give its pid instead.
  EXPECT_EQ(::waitpid(sleeper, &status, WNOHANG), 0) << "the unrelated process was killed";
  EXPECT_TRUE(process_is_active(pid));

  ::kill(sleeper, SIGKILL);
  ASSERT_EQ(::waitpid(sleeper, &status, 0), sleeper);
}

// To kill(), 0 means the caller's own group and -1 every process it may signal, so a slip with
// these pids would reach far beyond one tree.
TEST(KillProcessTree, IgnoresUnsafeAndUnknownPids) {
  // Each with its true identity: the pid itself is what is refused.
  for (pid_t pid : {0, 1, ::getpid(), ::getpgrp(), ::getppid() /* an ancestor of the program */, 4194000 /* unused */}) {
    // Pids 0 and 4194000 have no identity and get a made-up one, such as "0:1".
    auto id = static_cast<std::uint32_t>(pid);
    kill_process_tree(id, process_identity(id).value_or(std::to_string(id) + ":1"));
  }
  SUCCEED();  // still running
}

TEST(KillProcessTree, DoesNotSignalAGroupItDoesNotLead) {
  // The grandchild is a member of the child's group, not its leader.
  auto child = spawn_managed_child(sh("sleep 60 & echo $!; exec sleep 60"));
  ASSERT_TRUE(child.ok());
  auto out = (*child)->take_stdout();
  auto member = static_cast<std::uint32_t>(std::stoul(read_line(out.get())));
  auto leader = static_cast<std::uint32_t>((*child)->pid());
  ASSERT_EQ(static_cast<std::uint32_t>(::getpgid(static_cast<pid_t>(member))), leader);
  kill_process_tree(member, process_identity(member).value_or(""));
  // The leader is now a sleep that doesn't reap its children, so the member may stay a zombie,
  // which gone_within accepts.
  EXPECT_TRUE(gone_within(member, 3000ms));
  EXPECT_TRUE(process_is_active(leader));
  kill_process_tree(leader, (*child)->identity());
  EXPECT_EQ((*child)->wait().signal, SIGKILL);
}

// Runs as its own process (the test below starts this binary again): starts
// a managed child with a grandchild in its own session and prints the pids.
TEST(ManagedChildHelper, StartsChildrenAndWaits) {
  // Keeps an ordinary run of all tests from sleeping here for two minutes.
  if (!std::getenv("ORVEX_TEST_MANAGED_HELPER")) GTEST_SKIP() << "helper only";
  // The three pids are a sleep in its own session, one in the shell's group, and the shell itself,
  // which exec then turns into a sleep.
  auto child = spawn_managed_child(sh("setsid sleep 120 & echo $!; sleep 120 & echo $!; echo $$; exec sleep 120"));
  ASSERT_TRUE(child.ok());
  auto out = (*child)->take_stdout();
  std::string pids;
  for (int i = 0; i < 3; ++i) pids += read_line(out.get()) + " ";
  std::printf("PIDS %s\n", pids.c_str());
  // Stdout is a pipe here and so buffered; without the flush the line would stay in memory during
  // the sleep.
  std::fflush(stdout);
  std::this_thread::sleep_for(120s);
}

TEST(ManagedChild, NothingOutlivesAKilledProgram) {
  ChildCommand helper;
  helper.program = "/proc/self/exe";
  char self[4096];
  ssize_t len = ::readlink("/proc/self/exe", self, sizeof self - 1);
  ASSERT_GT(len, 0);
  // readlink adds no terminating zero, so the length has to come from its result.
  helper.program = std::string(self, static_cast<std::size_t>(len));
  helper.args = {"--gtest_filter=ManagedChildHelper.StartsChildrenAndWaits"};
  Environment env = Environment::current();
  env.set("ORVEX_TEST_MANAGED_HELPER", "1");
  helper.env = env.entries();
  helper.stdout_stream = Stdio::pipe();
  auto program = spawn_managed_child(helper);
  ASSERT_TRUE(program.ok()) << program.error();
  auto out = (*program)->take_stdout();
  std::string line;
  while (line.rfind("PIDS ", 0) != 0) {
    line = read_line(out.get());
    // gtest prints blank lines of its own, so an empty line is a failure only when the helper has
    // ended too; otherwise the loop would spin at end of file.
    ASSERT_FALSE(line.empty() && !process_is_active(static_cast<std::uint32_t>((*program)->pid())));
  }
  auto pids = parse_pids(line.substr(5));
  ASSERT_EQ(pids.size(), 3u);
  for (auto pid : pids) ASSERT_TRUE(process_is_active(pid));
  // The program dies without any chance to clean up.
  ::kill((*program)->pid(), SIGKILL);
  // SIGKILL went to the helper's pid alone, so the three others have to end without its help.
  EXPECT_EQ((*program)->wait().signal, SIGKILL);
  for (auto pid : pids) EXPECT_TRUE(gone_within(pid, 5000ms)) << pid;
}

}  // namespace
}  // namespace orvex::platform
