#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "framework/state.h"
#include "support/command_invoke.h"
#include "support/git_repo.h"

namespace orvex::git {
namespace {

namespace fs = std::filesystem;

std::size_t count_of(const std::string& text, const std::string& needle) {
  std::size_t n = 0;
  for (auto at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) ++n;
  return n;
}

class GitHistoryTest : public ::testing::Test {
 protected:
  test::CommandAnswer call(const std::string& name, const std::string& body) {
    return test::invoke_command(states, name, body);
  }
  test::GitSandbox sandbox;
  framework::StateRegistry states;
};

TEST_F(GitHistoryTest, HistoryLimitsAndRefs) {
  auto repo = sandbox.make_repo("r", true);
  // 600 commits in one fast-import stream.
  std::string stream;
  for (int i = 1; i <= 600; ++i) {
    std::string msg = "c" + std::to_string(i);
    stream += "commit refs/heads/main\ncommitter T <t@t> " + std::to_string(1700000000 + i) + " +0000\ndata " +
              std::to_string(msg.size()) + "\n" + msg + "\n";
    stream += "\n";
  }
  test::write_file(sandbox.dir / "stream", stream);
  ASSERT_EQ(
      std::system(
          ("git -C '" + repo.string() + "' fast-import --quiet < '" + (sandbox.dir / "stream").string() + "'").c_str()),
      0);
  test::git_ok(repo, {"tag", "release-1"});
  const std::string cwd = "\"cwd\":" + test::json_quoted(repo.string());
  struct Case {
    std::string limit;
    std::size_t commits;
  };
  for (const auto& c :
       std::vector<Case>{{"", 200}, {",\"limit\":0", 1}, {",\"limit\":1000", 500}, {",\"limit\":7", 7}}) {
    auto answer = call("git_history", "{" + cwd + c.limit + "}");
    ASSERT_TRUE(answer.ok) << answer.json;
    EXPECT_EQ(count_of(answer.json, "\"shortSha\""), c.commits) << c.limit;
  }
  auto newest = call("git_history", "{" + cwd + ",\"limit\":1}");
  EXPECT_NE(
      newest.json.find(
          R"("subject":"c600","refs":[{"name":"main","kind":"local"},{"name":"release-1","kind":"tag"}],"head":true)"),
      std::string::npos)
      << newest.json;
  auto unborn = sandbox.make_repo("unborn", true);
  EXPECT_EQ(call("git_history", "{\"cwd\":" + test::json_quoted(unborn.string()) + "}").json,
            R"({"head":null,"commits":[]})");
}

TEST_F(GitHistoryTest, CommitIdsAreCheckedAndCommitsRead) {
  auto repo = sandbox.make_repo("r", true);
  test::write_file(repo / "a.txt", "a\n");
  test::write_file(repo / "b.bin", std::string("\0\1", 2));
  sandbox.commit_all(repo, "root");
  const std::string root = test::git_ok(repo, {"rev-parse", "HEAD"}).substr(0, 40);
  test::git_ok(repo, {"mv", "a.txt", "c.txt"});
  sandbox.commit_all(repo, "rename");
  const std::string cwd = "\"cwd\":" + test::json_quoted(repo.string());
  struct Case {
    std::string sha;
    std::string error;
  };
  for (const auto& c : std::vector<Case>{{"main", "\"Invalid commit\""},
                                         {"abc", "\"Invalid commit\""},
                                         {"--all", "\"Invalid commit\""},
                                         {std::string(40, 'f'), "\"Unknown commit\""}}) {
    EXPECT_EQ(call("git_commit_files", "{" + cwd + ",\"sha\":\"" + c.sha + "\"}").json, c.error) << c.sha;
  }
  auto root_files = call("git_commit_files", "{" + cwd + ",\"sha\":\"" + root.substr(0, 8) + "\"}");
  EXPECT_EQ(count_of(root_files.json, "\"status\":\"added\""), 2u) << root_files.json;
  EXPECT_NE(root_files.json.find(R"("relative":"b.bin","status":"added","additions":0,"deletions":0)"),
            std::string::npos);
  auto renamed = call("git_commit_files", "{" + cwd + ",\"sha\":\"HEAD\"}");
  EXPECT_EQ(renamed.json, "\"Invalid commit\"");
  const std::string head = test::git_ok(repo, {"rev-parse", "HEAD"}).substr(0, 40);
  renamed = call("git_commit_files", "{" + cwd + ",\"sha\":\"" + head + "\"}");
  EXPECT_NE(renamed.json.find(R"("relative":"a.txt","status":"deleted")"), std::string::npos) << renamed.json;
  EXPECT_NE(renamed.json.find(R"("relative":"c.txt","status":"added")"), std::string::npos);

  auto added = call("git_commit_file_diff", "{" + cwd + ",\"sha\":\"" + head + "\",\"relative\":\"c.txt\"}");
  EXPECT_NE(added.json.find(R"("status":"added","original":"","current":"a\n")"), std::string::npos) << added.json;
  EXPECT_EQ(call("git_commit_file_diff", "{" + cwd + ",\"sha\":\"" + head + "\",\"relative\":\"../x\"}").json,
            "\"Invalid path\"");
}

TEST_F(GitHistoryTest, RangeContextNeedsCommitsBeyondTheDefaultBranch) {
  auto repo = sandbox.make_repo("r");
  test::write_file(repo / "f.txt", "1\n");
  sandbox.commit_all(repo, "base");
  test::git_ok(repo, {"checkout", "-q", "-b", "topic"});
  test::write_file(repo / "f.txt", "uncommitted\n");
  const std::string body = "{\"cwd\":" + test::json_quoted(repo.string()) + "}";
  EXPECT_EQ(call("git_range_context", body).json, "\"No commits to include in a pull request\"");
  sandbox.commit_all(repo, "topic change");
  auto context = call("git_range_context", body);
  ASSERT_TRUE(context.ok) << context.json;
  EXPECT_EQ(context.json.find(R"({"base":"main","head":"topic","commitSummary":"topic change\n")"), 0u) << context.json;
}

}  // namespace
}  // namespace orvex::git
