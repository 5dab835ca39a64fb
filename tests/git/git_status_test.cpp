/*
 * Builds small git repositories in a sandbox and checks what the status, line-count, file-diff and
 * path-checking functions report about them. Most tests commit a base, change the index and the
 * working tree, call a reader and compare its fields with values worked out from the file
 * contents. One test calls the commands by name instead and checks their JSON text. The order of
 * setup steps matters, since a change counts as staged or unstaged depending on whether it was
 * written before or after `git add`.
 */
#include "git/git_status.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <map>

#include "framework/state.h"
#include "git/git_file_diff.h"
#include "support/command_invoke.h"
#include "support/git_repo.h"

namespace orvex::git {
namespace {

namespace fs = std::filesystem;

// Looks an entry up by its repository-relative path. The pointer refers into the list passed in,
// so it is valid only while that list lives unchanged. A missing path gives null, which callers
// must test before use.
const records::GitDiffFile* find(const records::GitDiffFiles& files, const std::string& relative) {
  for (const auto& f : files.files)
    if (f.relative == relative) return &f;
  return nullptr;
}

class GitStatusTest : public ::testing::Test {
 protected:
  test::GitSandbox sandbox;
  framework::StateRegistry states;
};

TEST_F(GitStatusTest, UnbornRepositoryListsStagedFilesAsAdded) {
  auto repo = sandbox.make_repo("r", true);
  test::write_file(repo / "new.txt", "a\nb\n");
  // Staging without committing leaves HEAD on a branch that has no commit, so the branch name is
  // known while the head id is empty.
  test::git_ok(repo, {"add", "new.txt"});
  auto status = read_git_status(repo.string(), true);
  EXPECT_EQ(status.branch, std::optional<std::string>("main"));
  EXPECT_EQ(status.head, std::nullopt);
  ASSERT_EQ(status.files.size(), 1u);
  EXPECT_EQ(status.files[0].status, "added");
  EXPECT_EQ(status.files[0].additions, 2);
  EXPECT_TRUE(status.files[0].staged);
  EXPECT_FALSE(status.files[0].unstaged);
}

TEST_F(GitStatusTest, ChangesOfATrackedRepository) {
  auto repo = sandbox.make_repo("r");
  test::write_file(repo / "both.txt", "1\n2\n");
  test::write_file(repo / "old.txt", "x\ny\nz\n");
  test::write_file(repo / "gone.txt", "g\n");
  // The explicit length is needed: built from the literal alone, the string would end at the
  // leading zero byte and the file would be empty.
  test::write_file(repo / "bin.dat", std::string("\0\1\2", 3));
  test::write_file(repo / "a" / "b.txt", "nested\n");
  sandbox.commit_all(repo, "base");

  test::write_file(repo / "both.txt", "1\n2\n3\n");
  test::git_ok(repo, {"add", "both.txt"});
  test::write_file(repo / "both.txt", "1\n2\n3\n4\n");  // staged, then changed again
  test::write_file(repo / "bin.dat", std::string("\0\3\4", 3));
  fs::remove(repo / "gone.txt");
  // The move keeps the content, so the pair is expected as a deleted and an added entry, both
  // staged and both with zero lines, although the file has three.
  test::git_ok(repo, {"mv", "old.txt", "new.txt"});
  test::write_file(repo / "a.txt", "one\ntwo\nthree");              // 3 lines, no final newline
  test::write_file(repo / "big.txt", std::string(1'048'577, 'a'));  // over the counting limit
  test::write_file(repo / "empty.txt", "");
  test::write_file(repo / "nul.txt", std::string("x\0y\n", 4));
  test::write_file(repo / "a" / "b.txt", "nested\nmore\n");

  auto status = read_git_status(repo.string(), false);
  std::vector<std::string> order;
  for (const auto& f : status.files) order.push_back(f.relative);
  // Entries are expected in byte order of their paths: `a.txt` precedes `a/b.txt` because the dot
  // (0x2E) sorts before the slash (0x2F).
  EXPECT_EQ(order, (std::vector<std::string>{"a.txt", "a/b.txt", "big.txt", "bin.dat", "both.txt", "empty.txt",
                                             "gone.txt", "new.txt", "nul.txt", "old.txt"}));
  struct Expect {
    std::string status;
    std::int64_t additions, deletions;
    bool staged, unstaged;
  };
  // Counts cover index and working tree together: `both.txt` grew from two lines to four, one
  // staged and one not, so it appears once with 2 additions and both flags. An unterminated last
  // line counts, which gives `a.txt` its 3. Files holding a zero byte, and the one a byte over 1
  // MiB, report 0.
  std::map<std::string, Expect> expected = {
      {"a.txt", {"untracked", 3, 0, false, true}},   {"a/b.txt", {"modified", 1, 0, false, true}},
      {"big.txt", {"untracked", 0, 0, false, true}}, {"bin.dat", {"modified", 0, 0, false, true}},
      {"both.txt", {"modified", 2, 0, true, true}},  {"empty.txt", {"untracked", 0, 0, false, true}},
      {"gone.txt", {"deleted", 0, 1, false, true}},  {"new.txt", {"added", 0, 0, true, false}},
      {"nul.txt", {"untracked", 0, 0, false, true}}, {"old.txt", {"deleted", 0, 0, true, false}},
  };
  for (const auto& [relative, want] : expected) {
    const auto* f = find(status, relative);
    ASSERT_NE(f, nullptr) << relative;
    EXPECT_EQ(f->status, want.status) << relative;
    EXPECT_EQ(f->additions, want.additions) << relative;
    EXPECT_EQ(f->deletions, want.deletions) << relative;
    EXPECT_EQ(f->staged, want.staged) << relative;
    EXPECT_EQ(f->unstaged, want.unstaged) << relative;
    EXPECT_EQ(f->path, (repo / relative).string());
  }
  EXPECT_EQ(status.additions, 6);
  EXPECT_EQ(status.remote, std::nullopt);

  auto stats = read_git_diff_stats(repo.string());
  // One fewer than the ten entries of the status list above, so the two file counts are not
  // interchangeable. The line totals agree: 3 + 1 + 2 additions, and the one line of `gone.txt`
  // deleted.
  EXPECT_EQ(stats.files, 9);
  EXPECT_EQ(stats.additions, 6);
  EXPECT_EQ(stats.deletions, 1);
}

TEST_F(GitStatusTest, BranchFactsAgainstUpstreamAndDefaultBranch) {
  auto origin = sandbox.make_repo("origin");
  test::write_file(origin / "f", "1\n");
  sandbox.commit_all(origin, "one");
  test::git_ok(sandbox.dir.path(), {"clone", "-q", origin.string(), (sandbox.dir / "work").string()});
  auto work = sandbox.dir / "work";
  test::git_ok(work, {"checkout", "-q", "-b", "topic"});
  test::write_file(work / "f", "2\n");
  sandbox.commit_all(work, "two");

  auto facts = read_git_status(work.string(), true);
  EXPECT_EQ(facts.branch, std::optional<std::string>("topic"));
  EXPECT_EQ(facts.remote, std::optional<std::string>("origin"));
  EXPECT_EQ(facts.upstream, std::nullopt);
  EXPECT_EQ(facts.default_branch, std::optional<std::string>("main"));
  // The commit `two` lies one past the cloned `main`, and it counts as ahead even though `topic`
  // has no upstream yet.
  EXPECT_EQ(facts.ahead, 1);
  EXPECT_EQ(facts.behind, 0);
  EXPECT_EQ(facts.ahead_of_default, 1);
  EXPECT_FALSE(facts.head_pushed);

  test::git_ok(work, {"push", "-q", "-u", "origin", "topic"});
  facts = read_git_status(work.string(), true);
  EXPECT_EQ(facts.upstream, std::optional<std::string>("origin/topic"));
  // Pushing brings the upstream to the same commit, so this drops to 0. The default branch did not
  // move, so its count stays 1.
  EXPECT_EQ(facts.ahead, 0);
  EXPECT_EQ(facts.ahead_of_default, 1);
  EXPECT_TRUE(facts.head_pushed);

  test::git_ok(work, {"checkout", "-q", "--detach", "HEAD"});
  facts = read_git_status(work.string(), false);
  // On a detached HEAD the branch field holds seven characters, the length of git's abbreviated
  // commit id in a small repository. The remote is expected empty for this call with `false`, even
  // though the clone has `origin`.
  EXPECT_EQ(facts.branch->size(), 7u);
  EXPECT_EQ(facts.remote, std::nullopt);
}

TEST_F(GitStatusTest, CommandsAnswerTheirKeysInOrderAndStatsSkipDiffsOutsideARepository) {
  auto repo = sandbox.make_repo("r");
  auto answer = test::invoke_command(states, "git_diff_index", "{\"cwd\":" + test::json_quoted(repo.string()) + "}");
  ASSERT_TRUE(answer.ok) << answer.json;
  std::vector<std::string> keys = {"branch",   "head",          "files", "additions", "deletions",      "remote",
                                   "upstream", "defaultBranch", "ahead", "behind",    "aheadOfDefault", "headPushed"};
  // Each search starts where the previous key was found, so a key written before its predecessor
  // is not found and the test stops. This pins the order of the keys as well as their names.
  std::size_t at = 0;
  for (const auto& key : keys) {
    auto found = answer.json.find("\"" + key + "\":", at);
    ASSERT_NE(found, std::string::npos) << key << " in " << answer.json;
    at = found;
  }
  auto outside = sandbox.dir / "plain";
  fs::create_directories(outside);
  answer = test::invoke_command(states, "git_diff_stats", "{\"cwd\":" + test::json_quoted(outside.string()) + "}");
  // Outside a repository the counts are plain zeros rather than an error, and the file list below
  // is likewise empty. Leaving out `cwd` does make the command fail.
  EXPECT_EQ(answer.json, R"({"files":0,"additions":0,"deletions":0})");
  answer = test::invoke_command(states, "git_diff_files", "{\"cwd\":" + test::json_quoted(outside.string()) + "}");
  ASSERT_TRUE(answer.ok);
  EXPECT_NE(answer.json.find("\"files\":[]"), std::string::npos);
  answer = test::invoke_command(states, "git_diff_files", "{}");
  EXPECT_FALSE(answer.ok);
}

TEST(RepoRelativePath, NormalisesAndRefuses) {
  struct Case {
    std::string text;
    std::optional<std::string> accepted;
  };
  // Backslashes become slashes and outer blanks go. In rename notation the part after the arrow is
  // taken by itself: `src/{old.txt => b.txt}` gives `b.txt`, not `src/b.txt`. A leading `./` is
  // kept. Parent steps, absolute paths, empty segments and blank text are refused with one shared
  // message.
  for (const auto& c : std::vector<Case>{{"a\\b.txt", "a/b.txt"},
                                         {"./x", "./x"},
                                         {"  old.txt => new.txt ", "new.txt"},
                                         {"src/{old.txt => b.txt}", "b.txt"},
                                         {"../x", std::nullopt},
                                         {"/x", std::nullopt},
                                         {"a//b", std::nullopt},
                                         {"a/", std::nullopt},
                                         {"a/../../b", std::nullopt},
                                         {"", std::nullopt},
                                         {"   ", std::nullopt}}) {
    auto r = validate_repo_relative_path("/work/repo", c.text);
    if (c.accepted) {
      ASSERT_TRUE(r) << c.text;
      EXPECT_EQ(*r, *c.accepted);
    } else {
      ASSERT_FALSE(r) << c.text;
      EXPECT_EQ(r.error(), "Invalid path");
    }
  }
}

TEST_F(GitStatusTest, FileDiffSidesAndFlags) {
  auto repo = sandbox.make_repo("r");
  test::write_file(repo / "sub" / "f.txt", "before\n");
  test::write_file(repo / "gone.txt", "bye\n");
  test::write_file(repo / "huge.txt", "small\n");
  sandbox.commit_all(repo, "base");
  // From here the file gets three versions: `before` in the commit, `after` in the index and
  // `later` on disk. The flag `true` compares commit with index and `false` index with disk, so
  // `after` is the current side in the first call below and the original side in the second.
  test::write_file(repo / "sub" / "f.txt", "after\n");
  test::git_ok(repo, {"add", "sub/f.txt"});
  test::write_file(repo / "sub" / "f.txt", "later\n");
  test::write_file(repo / "sub" / "new.txt", "fresh\n");
  test::write_file(repo / "bin.txt", std::string("a\0b", 3));
  fs::remove(repo / "gone.txt");
  // One byte above 8 MiB (8 * 1024 * 1024 = 8,388,608), while `edge.txt` is exactly that size and
  // still read, so the limit is inclusive.
  test::write_file(repo / "huge.txt", std::string(8'388'609, 'h'));
  test::write_file(repo / "edge.txt", std::string(8'388'608, 'e'));

  auto staged = read_git_file_diff(repo.string(), "sub/f.txt", true);
  ASSERT_TRUE(staged) << staged.error();
  EXPECT_EQ(staged->original, "before\n");
  EXPECT_EQ(staged->current, "after\n");
  EXPECT_EQ(staged->status, "modified");

  // From the subfolder, the path stays relative to it.
  auto unstaged = read_git_file_diff((repo / "sub").string(), "f.txt", false);
  ASSERT_TRUE(unstaged) << unstaged.error();
  EXPECT_EQ(unstaged->original, "after\n");
  EXPECT_EQ(unstaged->current, "later\n");
  EXPECT_EQ(unstaged->path, (repo / "sub" / "f.txt").string());

  EXPECT_EQ(read_git_file_diff(repo.string(), "sub/new.txt", false)->status, "untracked");
  auto gone = read_git_file_diff(repo.string(), "gone.txt", false);
  EXPECT_EQ(gone->status, "deleted");
  EXPECT_EQ(gone->current, "");
  auto binary = read_git_file_diff(repo.string(), "bin.txt", false);
  EXPECT_TRUE(binary->binary);
  EXPECT_EQ(binary->current, "");
  auto huge = read_git_file_diff(repo.string(), "huge.txt", false);
  EXPECT_TRUE(huge->too_large);
  // The committed version is just six bytes, yet it is dropped too: one oversized side empties
  // both.
  EXPECT_EQ(huge->original, "");
  EXPECT_EQ(huge->current, "");
  auto edge = read_git_file_diff(repo.string(), "edge.txt", false);
  EXPECT_FALSE(edge->too_large);
  EXPECT_EQ(edge->current.size(), 8'388'608u);

  test::git_ok(repo, {"add", "sub/new.txt"});
  auto added = read_git_file_diff(repo.string(), "sub/new.txt", true);
  EXPECT_EQ(added->status, "added");
  EXPECT_EQ(added->original, "");

  for (const char* bad : {"../x", "/x", "a//b", "a/", ""}) {
    auto refused = read_git_file_diff(repo.string(), bad, false);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "Invalid path");
  }
  auto outside = sandbox.dir / "plain";
  fs::create_directories(outside);
  auto not_repo = read_git_file_diff(outside.string(), "x", false);
  ASSERT_FALSE(not_repo);
  EXPECT_EQ(not_repo.error(), "Not a git repository");
}

}  // namespace
}  // namespace orvex::git
