/*
 * Checks the commands that list Antigravity CLI agents and give the helper folder, calling them by
 * name as the app would. The fixture points at two agent folders, one under the user's home and
 * one under a project; tests fill them with agent.md files and compare the whole JSON answer.
 * Refused agents simply don't appear in it, whereas a missing project or an unreadable folder
 * fails the call.
 */
#include "antigravity_cli/antigravity_agents.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "harness/harness_fixture.h"
#include "support/command_invoke.h"

namespace orvex::antigravity_cli {
namespace {

namespace fs = std::filesystem;

class AntigravityAgents : public test::HarnessFixture {
 protected:
  void SetUp() override {
    HarnessFixture::SetUp();
    project = home / "proj";
    fs::create_directories(project);
  }
  // The folder name and the file's text are given separately, so a test can make them disagree.
  void agent(const fs::path& scope_folder, const std::string& name, const std::string& text) {
    test::write_file(scope_folder / name / "agent.md", text);
  }
  std::string list() {
    auto answer = test::invoke_command(states, "antigravity_cli_agents", R"({"cwd":")" + project.string() + "\"}");
    EXPECT_TRUE(answer.ok) << answer.json;
    return answer.json;
  }
  fs::path user() const { return home / ".gemini" / "config" / "agents"; }
  fs::path projects() const { return project / ".agents" / "agents"; }

  framework::StateRegistry states;
  fs::path project;
};

TEST_F(AntigravityAgents, ListsNamedAgentsProjectOverUser) {
  EXPECT_EQ(list(), "[]");
  agent(projects(), "reviewer", "---\nname: \"reviewer\"\ndescription: x\n---\nbody\n");
  agent(user(), "reviewer", "---\nname: reviewer\n---\n");
  // When name appears twice the last one counts, so this agent matches its folder and is listed.
  agent(user(), "writer", "---\nname: 'wrong'\nname: writer\n---\n");
  agent(user(), "a1", "---\r\nname: a1\r\n---\r\n");
  agent(user(), "default", "---\nname: default\n---\n");
  agent(user(), ".x", "---\nname: .x\n---\n");
  agent(user(), "-x", "---\nname: -x\n---\n");
  // One of several names that must be left out; 129 characters is too long.
  std::string long_name(129, 'a');
  agent(user(), long_name, "---\nname: " + long_name + "\n---\n");
  agent(user(), "unclosed", "---\nname: unclosed\n");
  agent(user(), "indented", "---\n  name: indented\n---\n");
  agent(user(), "other", "---\nname: different\n---\n");
  agent(user(), "late", "intro\n---\nname: late\n---\n");
  agent(user(), "empty", "");
  fs::create_directories(user() / "nofile");
  test::write_file(user() / "plainfile", "x");
  // Sorted by id across both scopes. The reviewer appears once, since the project's agent hides
  // the user's.
  EXPECT_EQ(list(), R"([{"id":"a1","scope":"user"},{"id":"reviewer","scope":"project"},{"id":"writer","scope":"user"}])");
}

TEST_F(AntigravityAgents, Failures) {
  auto missing = test::invoke_command(states, "antigravity_cli_agents", R"({"cwd":"/no/such/project"})");
  EXPECT_FALSE(missing.ok);
  EXPECT_EQ(missing.json, "\"Choose an existing project to discover Antigravity CLI agents\"");
  // Permissions are restored before the check, so the folder can be removed even if it fails.
  if (::geteuid() != 0) {  // root reads every folder
    fs::create_directories(user());
    ::chmod(user().c_str(), 0);
    auto refused = test::invoke_command(states, "antigravity_cli_agents", R"({"cwd":")" + project.string() + "\"}");
    ::chmod(user().c_str(), 0755);
    EXPECT_EQ(refused.json.rfind("\"Cannot read Antigravity CLI user agents: ", 0), 0u) << refused.json;
  }
  auto helper = test::invoke_command(states, "antigravity_helper_directory", "{}");
  EXPECT_TRUE(helper.ok);
  EXPECT_EQ(helper.json, "\"" + (home / "data" / "com.orvex.desktop" / "antigravity-helper").string() + "\"");
  // Asking for the path also creates the folder.
  EXPECT_TRUE(fs::is_directory(home / "data" / "com.orvex.desktop" / "antigravity-helper"));
}

}  // namespace
}  // namespace orvex::antigravity_cli
