/*
 * Runs real programs such as /bin/cat and /bin/sh on pseudo consoles and checks what comes back. A
 * pair is opened from pty_backend(); its slave side starts the child, its master side gives out
 * one writer and independent readers, and the child handle reports how the program ended. The last
 * test looks at ChildCommand by itself: program search, variables and working folder. The session
 * test reads /proc, so it needs Linux.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "conpty/child_command.h"
#include "conpty/child_process.h"
#include "conpty/pseudo_console.h"
#include "pty/pty_test_support.h"
#include "support/temp_dir.h"

namespace orvex::conpty {
namespace {

using namespace std::chrono_literals;

// Reads from the console until `needle` shows up or the time is over.
std::string read_until(PtyReader& reader, const std::string& needle, std::chrono::milliseconds timeout = 5s) {
  std::string seen;
  // Without O_NONBLOCK a read on a quiet console would wait past the deadline. The flag stays set
  // on the reader after the return.
  auto deadline = std::chrono::steady_clock::now() + timeout;
  ::fcntl(reader.fd(), F_SETFL, ::fcntl(reader.fd(), F_GETFL) | O_NONBLOCK);
  char buffer[4096];
  while (seen.find(needle) == std::string::npos && std::chrono::steady_clock::now() < deadline) {
    auto got = reader.read(buffer, sizeof buffer);
    if (got.ok() && *got > 0) {
      seen.append(buffer, *got);
    } else {
      // Errors and empty reads are treated alike: wait briefly and try again. A caller sees a
      // failure only as text without the needle.
      std::this_thread::sleep_for(5ms);
    }
  }
  return seen;
}

std::vector<std::string> proc_stat_fields(pid_t pid) {
  std::string text = test::read_file("/proc/" + std::to_string(pid) + "/stat");
  if (text.find(')') == std::string::npos) return {};
  std::vector<std::string> fields{std::to_string(pid), "name"};
  // The program name stands in parentheses and may itself hold spaces or a closing parenthesis, so
  // splitting starts after the last one. The fixed "name" entry keeps the later indexes in step.
  std::istringstream rest(text.substr(text.rfind(')') + 2));
  for (std::string f; rest >> f;) fields.push_back(f);
  return fields;  // fields[k] is field k+1 of stat(5)
}

TEST(PseudoConsole, FlagsAboveFifteenAreRefusedAndFifteenOpens) {
  // 15 sets the four lowest bits and 16 the next one, so both sides of the limit are tried.
  auto refused = pty_backend().open_with_flags({24, 80, 0, 0}, 16);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(), "unsupported ConPTY flags");
  EXPECT_TRUE(pty_backend().open_with_flags({24, 80, 0, 0}, 15).ok());
}

TEST(PseudoConsole, WriterOnceReadersIndependentSizeRecorded) {
  // Four different numbers, so that swapped members would show.
  auto pair = pty_backend().open({30, 100, 7, 9});
  ASSERT_TRUE(pair.ok()) << pair.error();
  EXPECT_EQ(pair->master->size(), (TerminalSize{30, 100, 7, 9}));

  auto writer = pair->master->take_writer();
  ASSERT_TRUE(writer.ok());
  auto second = pair->master->take_writer();
  ASSERT_FALSE(second.ok());
  EXPECT_EQ(second.error(), "writer already taken");

  ChildCommand command("/bin/cat");
  auto child = pair->slave->spawn_in_job(command);
  ASSERT_TRUE(child.ok()) << child.error();

  auto first_reader = pair->master->clone_reader();
  auto other_reader = pair->master->clone_reader();
  ASSERT_TRUE(first_reader.ok() && other_reader.ok());
  first_reader.value().reset();  // releasing one leaves the other readable
  // The terminal's echo may return this text as well as cat, so the check proves the reader works,
  // not which of them answered.
  ASSERT_TRUE((*writer)->write_all("hello-one\n").ok());
  EXPECT_NE(read_until(**other_reader, "hello-one").find("hello-one"), std::string::npos);

  ASSERT_TRUE(pair->master->resize({40, 120, 0, 0}).ok());
  EXPECT_EQ(pair->master->size(), (TerminalSize{40, 120, 0, 0}));

  ASSERT_TRUE((*child)->kill().ok());
  auto status = (*child)->wait();
  ASSERT_TRUE(status.ok());
  // Death by signal is reported as 128 plus the signal number: SIGKILL is 9, giving 137.
  EXPECT_EQ(status->code, 128u + SIGKILL);
}

TEST(PseudoConsole, ReaderEndsOnceBothSidesAndTheChildAreGone) {
  auto pair = pty_backend().open({24, 80, 0, 0});
  ASSERT_TRUE(pair.ok());
  auto reader = pair->master->clone_reader();
  ASSERT_TRUE(reader.ok());
  auto child = pair->slave->spawn_in_job(ChildCommand("/bin/true"));
  ASSERT_TRUE(child.ok()) << child.error();
  // The child must be gone first, since a running one would still hold its side of the console
  // open.
  ASSERT_TRUE((*child)->wait().ok());
  // The master alone keeps the console open; releasing both closes it.
  pair->slave.reset();
  pair->master.reset();
  char buffer[64];
  size_t total = 0;
  // Linux answers EIO on a master whose slave side is closed; the reader is expected to turn that
  // into a plain end of zero bytes. If a side were still held open, this read could block.
  while (true) {
    auto got = (*reader)->read(buffer, sizeof buffer);
    ASSERT_TRUE(got.ok()) << got.error();
    if (*got == 0) break;
    total += *got;
  }
  EXPECT_EQ(total, 0u);
}

TEST(ChildProcess, RunsInANewSessionWithThePtyAsControllingTerminal) {
  auto pair = pty_backend().open({24, 80, 0, 0});
  ASSERT_TRUE(pair.ok());
  ChildCommand command("sleep");
  ASSERT_TRUE(command.arg("30").ok());
  auto child = pair->slave->spawn_in_job(command);
  ASSERT_TRUE(child.ok()) << child.error();
  pid_t pid = static_cast<pid_t>(*(*child)->process_id());
  auto fields = proc_stat_fields(pid);
  // Index 5 is the session and 4 the process group. Both equal the child's own pid when it leads a
  // new session; 0 at index 6 would mean no terminal.
  EXPECT_EQ(fields[5], std::to_string(pid)) << "session id";
  EXPECT_EQ(fields[4], std::to_string(pid)) << "process group";
  EXPECT_NE(fields[6], "0") << "controlling terminal";

  // The killer is a separate handle: it ends the child and sees it exit, yet the status must
  // remain for wait() to collect.
  auto killer = (*child)->clone_killer();
  EXPECT_FALSE((*child)->try_wait().has_value());
  ASSERT_TRUE(killer->kill().ok());
  EXPECT_TRUE(killer->exited_within(2s));
  auto status = (*child)->wait();
  ASSERT_TRUE(status.ok());
  EXPECT_EQ(status->code, 137u);
  // The status is kept after wait(), so asking again gives the same code.
  EXPECT_EQ((*child)->try_wait()->code, 137u);
  EXPECT_TRUE((*child)->kill().ok()) << "killing an ended child still succeeds";
  EXPECT_EQ((*child)->process_id(), static_cast<uint32_t>(pid));
}

TEST(ChildProcess, ExitCodesAndStartFailures) {
  // In the signal case $$ is the shell's own pid, so it ends itself with SIGTERM, 15, and the code
  // is 143.
  struct Case {
    std::vector<std::string> argv;
    uint32_t code;
  } cases[] = {
      {{"/bin/sh", "-c", "exit 3"}, 3},
      {{"/bin/sh", "-c", "kill -TERM $$"}, 128 + SIGTERM},
      {{"/bin/sh", "-c", "exit 0"}, 0},
  };
  for (const auto& c : cases) {
    auto pair = pty_backend().open({24, 80, 0, 0});
    ASSERT_TRUE(pair.ok());
    ChildCommand command(c.argv[0]);
    ASSERT_TRUE(command.args({c.argv.begin() + 1, c.argv.end()}).ok());
    auto child = pair->slave->spawn_in_job(command);
    ASSERT_TRUE(child.ok()) << child.error();
    auto status = (*child)->wait();
    ASSERT_TRUE(status.ok());
    EXPECT_EQ(status->code, c.code) << c.argv.back();
  }

  auto pair = pty_backend().open({24, 80, 0, 0});
  ASSERT_TRUE(pair.ok());
  ChildCommand absent("/no/such/program");
  absent.cwd("/tmp");
  // A program that cannot be executed fails the spawn itself, with the folder in the message,
  // rather than giving a child with an error code.
  auto missing = pair->slave->spawn_in_job(absent);
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error(),
            "execve `\"/no/such/program\"` in cwd `Some(\"/tmp\")` failed: No such file or directory (os error 2)");

  ChildCommand with_nul("/bin/echo");
  // arg() accepts the NUL, and the refusal comes at the spawn: an exec argument ends at its first
  // NUL and could not carry the rest. The slave is still usable after the failed start above.
  ASSERT_TRUE(with_nul.arg(std::string("a\0b", 3)).ok());
  auto refused = pair->slave->spawn_in_job(with_nul);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(), "invalid encoding for command line argument \"a\\0b\"");
}

TEST(ChildCommand, EnvironmentSearchAndFolder) {
  orvex::pty::testing::TempHome home;
  namespace fs = std::filesystem;
  fs::create_directories(home.path + "/first/tool");  // a folder named like the program
  fs::create_directories(home.path + "/second");
  std::string tool = home.path + "/second/tool";
  std::ofstream(tool) << "#!/bin/sh\n";
  fs::permissions(tool, fs::perms::owner_all);
  std::ofstream(home.path + "/first/plain") << "not executable";

  ChildCommand command("tool");
  command.env("PATH", home.path + "/first:" + home.path + "/second");
  // The search passes over the folder named "tool" and goes on to the second PATH entry.
  EXPECT_EQ(command.search_program(), tool);
  ChildCommand plain("plain");
  plain.env("PATH", home.path + "/first");
  // With no match the name comes back unchanged, not empty.
  EXPECT_EQ(plain.search_program(), "plain") << "a file without execute bit is not taken";

  command.env("Path", "x");
  command.env("PATH", "y");
  EXPECT_EQ(command.get_env("Path"), "x") << "names compare exactly";
  command.env_remove("Path");
  EXPECT_FALSE(command.get_env("Path").has_value());
  EXPECT_EQ(command.get_env("PATH"), "y");

  // A folder that does not exist is passed over in favour of the home folder; with both home
  // variables removed there is nothing left to fall back on.
  command.cwd("/no/such/folder");
  EXPECT_EQ(command.working_folder(), home.path);
  command.env_remove("HOME");
  command.env_remove("USERPROFILE");
  EXPECT_FALSE(command.working_folder().has_value());
  // An existing folder is taken even though no home variable is set.
  command.cwd(home.path + "/second");
  EXPECT_EQ(command.working_folder(), home.path + "/second");

  auto block = command.environment_block();
  EXPECT_NE(std::find(block.begin(), block.end(), "PATH=y"), block.end());

  // The default program takes no arguments, and arg() refuses at once instead of waiting for the
  // spawn.
  auto shell = ChildCommand::default_program();
  auto added = shell.arg("-c");
  ASSERT_FALSE(added.ok());
  EXPECT_EQ(added.error(), "attempted to add args to a default_prog builder");
}

}  // namespace
}  // namespace orvex::conpty
