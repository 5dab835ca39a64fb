/*
 * Runs the git program in a given folder and builds test repositories inside a sandbox with its
 * own home and identity. The sandbox's constructor changes the process environment, which the git
 * children started later inherit; its repository helpers go through git_ok(), so a failing git
 * command fails the test.
 */
#include "support/git_repo.h"

#include <gtest/gtest.h>

#include "support/child_process.h"

namespace orvex::test {

GitRun run_git_in(const std::filesystem::path& folder, const std::vector<std::string>& args) {
  std::vector<std::string> argv = {"/usr/bin/git", "-C", folder.string()};
  argv.insert(argv.end(), args.begin(), args.end());
  ChildResult r = run_child(argv);
  return GitRun{r.exit_code, r.out, r.err};
}

std::string git_ok(const std::filesystem::path& folder, const std::vector<std::string>& args) {
  GitRun r = run_git_in(folder, args);
  std::string line;
  for (const auto& a : args) line += " " + a;
  // EXPECT records the failure and goes on, so the caller still gets whatever git printed.
  EXPECT_EQ(r.code, 0) << "git" << line << ": " << r.err;
  return r.out;
}

// Escapes only quotes and backslashes (`a"b` becomes `"a\"b"`), so the text must hold no control
// characters such as newlines.
std::string json_quoted(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

GitSandbox::GitSandbox() {
  auto home = dir / "home";
  std::filesystem::create_directories(home);
  env_.set("HOME", home.string());
  env_.set("XDG_CONFIG_HOME", (home / ".config").string());
  env_.set("GIT_CONFIG_NOSYSTEM", "1");
  env_.set("GIT_AUTHOR_NAME", "Test");
  env_.set("GIT_AUTHOR_EMAIL", "test@example.com");
  env_.set("GIT_COMMITTER_NAME", "Test");
  env_.set("GIT_COMMITTER_EMAIL", "test@example.com");
  env_.set("TMPDIR", (dir / "tmp").string());
  std::filesystem::create_directories(dir / "tmp");
  // An inherited GIT_DIR or its companions would send commands to another repository despite `-C`.
  env_.unset("GIT_DIR");
  env_.unset("GIT_INDEX_FILE");
  env_.unset("GIT_WORK_TREE");
}

std::filesystem::path GitSandbox::make_repo(const std::string& name, bool empty) const {
  auto repo = dir / name;
  std::filesystem::create_directories(repo);
  git_ok(repo, {"init", "-q", "-b", "main"});
  if (!empty) git_ok(repo, {"commit", "-q", "--allow-empty", "-m", "first"});
  return repo;
}

void GitSandbox::commit_all(const std::filesystem::path& repo, const std::string& message) const {
  git_ok(repo, {"add", "-A"});
  // With nothing to commit git exits non-zero, which fails the test.
  git_ok(repo, {"commit", "-q", "-m", message});
}

}  // namespace orvex::test
