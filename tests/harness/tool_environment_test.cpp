#include "harness/tool_environment.h"

#include <unistd.h>

#include <chrono>

#include <gtest/gtest.h>

#include "harness/harness_fixture.h"

namespace orvex::harness {
namespace {

using namespace std::chrono_literals;

TEST(SearchPath, EntriesAreTrimmedUnquotedAndKeptOnce) {
  std::vector<std::string> entries;
  std::unordered_set<std::string> seen;
  append_search_path_entries(entries, seen, std::string(" /a/bin :\"/b\"::  :/a/bin:/c"));
  append_search_path_entries(entries, seen, std::string("/c:/d"));
  append_search_path_entries(entries, seen, std::nullopt);
  EXPECT_EQ(entries, (std::vector<std::string>{"/a/bin", "/b", "/c", "/d"}));
}

TEST(SearchPath, ExecutableNameCandidatesLowerOnlyAsciiLetters) {
  EXPECT_EQ(executable_name_candidates("git", {".COM", ".EXE", ".BAT", ".CMD"}),
            (std::vector<std::string>{"git.com", "git.exe", "git.bat", "git.cmd"}));
  // "É" (two bytes) and the name's own case are kept.
  EXPECT_EQ(executable_name_candidates("Tool", {".\xC3\x89XE", ".Ps1"}), (std::vector<std::string>{"Tool.\xC3\x89xe", "Tool.ps1"}));
  EXPECT_TRUE(executable_name_candidates("git", {}).empty());
}

TEST(ProbeOutput, ReadsOnlyTheMarkedKnownNonEmptyValues) {
  auto values = parse_probe_output(
      "noise\n__ORVEX_ENV__PATH=/x:/y\r\n__ORVEX_ENV__UNKNOWN=1\n__ORVEX_ENV__OPENAI_API_KEY=\n"
      "__ORVEX_ENV__CODEX_HOME\n__ORVEX_ENV__XAI_API_KEY=a=b\n__ORVEX_ENV__PATH=/z\n");
  EXPECT_EQ(values, (std::map<std::string, std::string>{{"PATH", "/z"}, {"XAI_API_KEY", "a=b"}}));
  EXPECT_EQ(probe_marker_script().find('\''), std::string::npos);
}

class ShellProbe : public test::HarnessFixture {
 protected:
  void TearDown() override { forget_shell_environment_probe(); }
};

TEST_F(ShellProbe, ReadsTheLoginShellsProfile) {
  test::write_file(home / ".bash_profile",
                   "export PATH=\"/probe/bin:$PATH\"\nexport ANTHROPIC_API_KEY=from-profile\necho noise\n");
  test::write_file(home / ".bashrc", "export CODEX_HOME=/from/bashrc\n");
  test::write_file(home / ".profile", "");
  auto values = run_shell_environment_probe("/bin/bash");
  EXPECT_EQ(values["ANTHROPIC_API_KEY"], "from-profile");
  EXPECT_EQ(values["PATH"].rfind("/probe/bin:", 0), 0u) << values["PATH"];
  EXPECT_FALSE(values.count("CODEX_HOME"));  // bash reads .bashrc only when the profile asks
}

TEST_F(ShellProbe, AHangingProfileIsKilled) {
  test::write_file(home / ".bash_profile", "echo $$ > \"$HOME/shell.pid\"; sleep 300\n");
  auto start = std::chrono::steady_clock::now();
  auto values = run_shell_environment_probe("/bin/bash", 500ms);
  EXPECT_TRUE(values.empty());
  EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
  std::string pid_text = test::read_file(home / "shell.pid");
  ASSERT_FALSE(pid_text.empty());
  auto pid = static_cast<pid_t>(std::stoi(pid_text));
  for (int i = 0; i < 300 && ::kill(pid, 0) == 0; ++i) std::this_thread::sleep_for(10ms);
  EXPECT_NE(::kill(pid, 0), 0);
}

TEST_F(ShellProbe, AgentToolsGetTheirVariablesWhenTheProgramLacksThem) {
  test::write_file(home / ".bash_profile",
                   "export ANTHROPIC_API_KEY=a1\nexport CLAUDE_CONFIG_DIR=c1\nexport OPENAI_API_KEY=o1\n"
                   "export XAI_API_KEY=x1\nexport PATH=\"/probe/bin:$PATH\"\n");
  env.set("SHELL", "/bin/bash");
  env.unset("ANTHROPIC_API_KEY");
  env.set("CLAUDE_CONFIG_DIR", "");  // present, though empty
  env.unset("OPENAI_API_KEY");
  env.unset("XAI_API_KEY");
  forget_shell_environment_probe();
  struct Case {
    std::string program;
    std::map<std::string, std::optional<std::string>> expect;
  } cases[] = {
      {"/opt/x/claude", {{"ANTHROPIC_API_KEY", "a1"}, {"CLAUDE_CONFIG_DIR", ""}, {"OPENAI_API_KEY", std::nullopt}}},
      {"/opt/x/CLAUDE.js", {{"ANTHROPIC_API_KEY", "a1"}}},
      {"/opt/x/claude-helper", {{"ANTHROPIC_API_KEY", std::nullopt}}},
      {"codex", {{"OPENAI_API_KEY", "o1"}, {"ANTHROPIC_API_KEY", std::nullopt}}},
      {"/usr/bin/grok", {{"XAI_API_KEY", "x1"}}},
  };
  for (const auto& c : cases) {
    platform::Environment child = platform::Environment::current();
    apply_agent_cli_environment(child, c.program);
    for (const auto& [name, value] : c.expect) EXPECT_EQ(child.get(name), value) << c.program << " " << name;
    EXPECT_EQ(child.get("ORVEX_HARNESS_PARENT"), std::to_string(::getpid()));
    EXPECT_EQ(child.get("PATH")->rfind("/probe/bin:", 0), 0u);
  }
}

TEST_F(ShellProbe, LangOnlyWithoutLangOrLcAll) {
  forget_shell_environment_probe();
  env.set("SHELL", "/bin/sh");
  env.set("LC_ALL", "C");
  env.unset("LANG");
  platform::Environment child = platform::Environment::current();
  apply_tool_environment(child);
  EXPECT_FALSE(child.get("LANG").has_value());
  env.unset("LC_ALL");
  child = platform::Environment::current();
  apply_tool_environment(child);
  EXPECT_EQ(child.get("LANG"), std::optional<std::string>("en_US.UTF-8"));
  EXPECT_EQ(child.get("HOME"), home.path().string());
}

TEST_F(ShellProbe, SearchPathFindsExecutablesOnly) {
  tool("real", "exit 0\n");
  test::write_file(bin() / "plain", "not executable");
  std::filesystem::create_directories(bin() / "folder");
  std::string list = "/nowhere:" + bin().string();
  EXPECT_EQ(find_in_search_path(list, "real"), (bin() / "real").string());
  EXPECT_FALSE(find_in_search_path(list, "plain"));
  EXPECT_FALSE(find_in_search_path(list, "folder"));
}

}  // namespace
}  // namespace orvex::harness
