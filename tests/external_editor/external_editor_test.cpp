// Finding and starting code editors: stand-in editors on the tool search
// path, started for real and checked through what they wrote.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "external_editor/external_editor.h"
#include "platform/relaunch.h"
#include "support/command_invoke.h"
#include "support/env_guard.h"
#include "support/temp_dir.h"
#include "support/tool_search_path.h"

namespace orvex::external_editor {
namespace {

namespace stdfs = std::filesystem;

class EditorPath : public ::testing::Test {
 protected:
  // waitpid reaps an editor that is our child and returns at once for one that is not. An editor
  // whose output was never read is not in started and lives until its sleep ends.
  void TearDown() override {
    for (pid_t pid : started) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, nullptr, 0);
    }
  }

  // A stand-in editor that notes its arguments, standard streams, session
  // and pid, one a line, then stays running.
  void install(const std::string& program) {
    const std::string out = (dir / program).string();
    // $$ stays the script's own pid inside a command substitution, so the links read are the
    // script's streams and not those of readlink, whose output is a pipe. The rename makes the
    // file appear only once complete, and exec keeps the noted pid valid for sleep.
    test::write_script(bin / program,
                       "i=$(/bin/readlink /proc/$$/fd/0); o=$(/bin/readlink /proc/$$/fd/1); "
                       "e=$(/bin/readlink /proc/$$/fd/2)\n"
                       "read -r pid comm state ppid pgrp sid rest < /proc/$$/stat\n"
                       "printf '%s\\n' \"$*\" \"$i\" \"$o\" \"$e\" \"$sid\" \"$$\" > '" + out + ".part'\n"
                       "/bin/mv '" + out + ".part' '" + out + "'\nexec /bin/sleep 60");
  }
  // The lines the stand-in wrote, waiting up to 10 s for them.
  std::vector<std::string> wait_output(const std::string& program) {
    stdfs::path out = dir / program;
    for (int i = 0; i < 200 && !stdfs::exists(out); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    std::vector<std::string> lines;
    std::string text = test::read_file(out);
    // Empty lines are kept, so a line's index still tells what it holds.
    for (std::size_t start = 0; start < text.size();) {
      std::size_t end = text.find('\n', start);
      if (end == std::string::npos) end = text.size();
      lines.push_back(text.substr(start, end - start));
      start = end + 1;
    }
    if (lines.size() == 6) started.push_back(std::stoi(lines[5]));
    return lines;
  }

  test::TempDir dir;
  test::EnvGuard env;
  // Built from env and dir, so it must be declared after them; bin in turn needs tools.
  test::ToolSearchPath tools{env, dir};
  stdfs::path bin = tools.bin();
  std::vector<pid_t> started;
  framework::StateRegistry states;
};

TEST_F(EditorPath, ListsWhatIsInstalledInTableOrder) {
  EXPECT_EQ(test::invoke_command(states, "list_external_editors", "{}").json, "[]");
  // Installed in the reverse of the expected order, so the listing cannot be following
  // installation.
  install("sublime_text");
  install("code");
  EXPECT_EQ(test::invoke_command(states, "list_external_editors", "{}").json,
            R"([{"id":"vscode","name":"Visual Studio Code"},{"id":"sublime-text","name":"Sublime Text"}])");
  // With both names present, subl is chosen before sublime_text.
  install("subl");
  EXPECT_EQ(locate_external_editor(records::kKnownEditors[6]), (bin / "subl").string());
}

TEST_F(EditorPath, Refusals) {
  install("code");
  test::write_file(dir / "file.txt", "");
  const std::string file = (dir / "file.txt").string();
  EXPECT_EQ(open_in_external_editor("VSCode", dir.path().string()).error(), "Unknown external editor.");
  EXPECT_EQ(open_in_external_editor("emacs", dir.path().string()).error(), "Unknown external editor.");
  EXPECT_EQ(open_in_external_editor("vscode", file).error(), file + " is not a folder.");
  EXPECT_EQ(open_in_external_editor("zed", dir.path().string()).error(), "Zed is no longer installed.");
}

TEST_F(EditorPath, StartsDetachedOnTheRealFolder) {
  install("code");
  stdfs::create_directories(dir / "-x");
  // The link must be resolved: the editor gets the absolute real path, which begins with a slash,
  // so the folder name -x cannot be taken for an option.
  stdfs::create_directory_symlink(dir / "-x", dir / "home" / "proj");
  test::CommandAnswer answer =
      test::invoke_command(states, "open_in_external_editor", R"({"editorId":"vscode","cwd":"~/proj"})");
  EXPECT_EQ(answer.json, "null");
  std::vector<std::string> lines = wait_output("code");
  ASSERT_EQ(lines.size(), 6u);
  // The script joins its arguments with spaces, so equality means the path was the only one.
  EXPECT_EQ(lines[0], stdfs::canonical(dir / "-x").string());
  EXPECT_EQ(std::vector<std::string>(lines.begin() + 1, lines.begin() + 4),
            std::vector<std::string>(3, "/dev/null"));
  // A session of its own, apart from ours.
  EXPECT_EQ(lines[4], lines[5]);
  EXPECT_NE(std::stoi(lines[4]), ::getsid(0));
}

TEST(DetachedStart, OutlivesTheProcessThatStartedIt) {
  test::TempDir dir;
  const std::string pid_file = (dir / "pid").string();
  // The child leaves with _exit, so the test's destructors and gtest's shutdown do not run in the
  // copy.
  pid_t starter = ::fork();
  if (starter == 0) {
    auto started = platform::start_detached(
        {"/bin/sh", {"/bin/sh", "-c", "echo $$ > '" + pid_file + "'; exec sleep 60"}, std::nullopt, true});
    ::_exit(started.ok() ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(starter, &status, 0), starter);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  // The shell creates the file before it writes the pid, so this waits for content, not for
  // existence.
  for (int i = 0; i < 200 && test::read_file(dir / "pid").empty(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  pid_t editor = std::stoi(test::read_file(dir / "pid"));
  // Signal 0 delivers nothing and only checks that the process exists.
  EXPECT_EQ(::kill(editor, 0), 0);  // its starter is gone, it is not
  ::kill(editor, SIGKILL);
}

}  // namespace
}  // namespace orvex::external_editor
