// Commits read from the log of real git repositories, decorations and the
// diff view's record.
#include <gtest/gtest.h>

#include "records/git_log.h"
#include "record_rows.h"
#include "support/child_process.h"
#include "support/temp_dir.h"

namespace orvex::records {
namespace {

using testing::written;

class GitLogTest : public ::testing::Test {
 protected:
  test::TempDir dir;
  // Runs git inside cwd. HOME in the temporary folder and GIT_CONFIG_NOSYSTEM keep the user's and
  // the machine's git settings from changing the results, and the fixed names and dates let the
  // tests compare author and timestamp exactly.
  test::ChildResult git(const std::filesystem::path& cwd, std::vector<std::string> args) {
    std::vector<std::string> argv = {"/usr/bin/git", "-C", cwd.string()};
    argv.insert(argv.end(), args.begin(), args.end());
    test::ChildOptions options;
    options.env = {{"HOME", dir.path().string()},
                   {"GIT_CONFIG_NOSYSTEM", "1"},
                   {"GIT_AUTHOR_NAME", "Ada"},
                   {"GIT_AUTHOR_EMAIL", "ada@example.com"},
                   {"GIT_COMMITTER_NAME", "Ada"},
                   {"GIT_COMMITTER_EMAIL", "ada@example.com"},
                   {"GIT_AUTHOR_DATE", "1700000000 +0000"},
                   {"GIT_COMMITTER_DATE", "1700000000 +0000"}};
    auto r = test::run_child(argv, options);
    // An ASSERT cannot be used in a function that returns a value, so a failing git command marks
    // the test as failed but the steps after it still run.
    EXPECT_EQ(r.exit_code, 0) << r.err;
    return r;
  }
  Result<std::vector<GitCommit>> log(const std::filesystem::path& repo) {
    // Short decoration prints "main" rather than "refs/heads/main". With that prefix gone,
    // parse_git_log needs the list of remote names to tell origin/main from a local branch with a
    // slash.
    auto out = git(repo, {"log", "--decorate=short", "--format=" + std::string(kGitLogFormat)}).out;
    return parse_git_log(out, {"origin"});
  }
};

TEST_F(GitLogTest, RootCommitsRemotesTagsAndHostileSubjects) {
  auto seed = dir / "seed";
  std::filesystem::create_directories(seed);
  git(seed, {"init", "-q", "-b", "main"});
  test::write_file(seed / "a.txt", "one\n");
  git(seed, {"add", "a.txt"});
  git(seed, {"commit", "-q", "-m", "root commit"});
  // The seed is pushed to a bare repository and cloned from there, because cloning is what sets up
  // origin/main and origin/HEAD. The next commit is made in the clone and not pushed, so the
  // remote branch stays one commit behind.
  git(dir.path(), {"init", "-q", "--bare", "-b", "main", "origin.git"});
  git(seed, {"push", "-q", (dir / "origin.git").string(), "main"});
  git(dir.path(), {"clone", "-q", (dir / "origin.git").string(), "work"});
  auto work = dir / "work";
  test::write_file(work / "a.txt", "two\n");
  // The byte 0x1E also ends a record in the log output that parse_git_log reads, so a parser that
  // simply split on it would cut this subject in two. The comma does the same job for the
  // decoration, where it separates refs.
  git(work, {"commit", "-q", "-am", std::string("odd \x1e subject, with a comma")});
  git(work, {"tag", "2.0"});

  auto commits = log(work);
  ASSERT_TRUE(commits.ok()) << commits.error();
  ASSERT_EQ(commits->size(), 2u);
  const GitCommit& top = (*commits)[0];
  const GitCommit& root = (*commits)[1];
  EXPECT_EQ(top.subject, "odd \x1e subject, with a comma");
  EXPECT_TRUE(top.head);
  EXPECT_EQ(top.parents, std::vector<std::string>{root.sha});
  EXPECT_EQ(top.timestamp, 1700000000);
  EXPECT_EQ(top.author, "Ada");
  EXPECT_EQ(top.sha.size(), 40u);
  EXPECT_TRUE(top.sha.starts_with(top.short_sha));
  EXPECT_EQ(top.refs, (std::vector<GitCommitRef>{{"main", "local"}, {"2.0", "tag"}}));
  EXPECT_EQ(root.subject, "root commit");
  EXPECT_TRUE(root.parents.empty());
  EXPECT_FALSE(root.head);
  // origin/main stays on the root; origin/HEAD points there too and is dropped.
  EXPECT_EQ(root.refs, (std::vector<GitCommitRef>{{"origin/main", "remote"}}));
  // A root commit still writes its parents key, as an empty list.
  EXPECT_NE(written(root).find(R"("parents":[])"), std::string::npos);

  git(work, {"checkout", "-q", "--detach", "HEAD"});
  auto detached = log(work);
  ASSERT_TRUE(detached.ok());
  EXPECT_TRUE((*detached)[0].head);
  // Detached, git lists the tag before the branch.
  EXPECT_EQ((*detached)[0].refs, (std::vector<GitCommitRef>{{"2.0", "tag"}, {"main", "local"}}));
}

TEST(GitDecoration, PiecesByKind) {
  struct Case {
    std::string decoration;
    bool head;
    std::vector<GitCommitRef> refs;
  };
  // A remote name has to match the whole part before the slash: "originals/y" begins with "origin"
  // but is local, and "feature/x" is local because feature is not a remote. Spaces around a piece
  // are trimmed, and HEAD sets the flag without becoming a ref.
  std::vector<Case> cases = {
      {"HEAD -> main, origin/main, origin/HEAD, tag: 2.0", true,
       {{"main", "local"}, {"origin/main", "remote"}, {"2.0", "tag"}}},
      {"HEAD", true, {}},
      {"", false, {}},
      {" feature/x ,upstream/dev, originals/y", false,
       {{"feature/x", "local"}, {"upstream/dev", "remote"}, {"originals/y", "local"}}},
  };
  for (const Case& c : cases) {
    GitCommit commit;
    apply_git_decoration(c.decoration, {"origin", "upstream"}, commit);
    EXPECT_EQ(commit.head, c.head) << c.decoration;
    EXPECT_EQ(commit.refs, c.refs) << c.decoration;
  }
}

TEST(GitLogParse, OutputOfAnotherShapeFailsWhole) {
  // The fields are separated by NUL bytes, at which a plain C string would end, so the length is
  // passed too. The first text has a word where the timestamp belongs; the second breaks off after
  // the author.
  for (std::string out : {std::string("abc\0ab\0\0Ada\0notanumber\0\0s\x1e", 26),
                          std::string("abc\0ab\0\0Ada\0", 12), std::string("abc\0ab\0\0Ada\0" "1\0\0no end", 23)}) {
    EXPECT_FALSE(parse_git_log(out, {}).ok());
  }
  // No output is a success with no commits, not an error.
  auto empty = parse_git_log("", {});
  ASSERT_TRUE(empty.ok());
  EXPECT_TRUE(empty->empty());
}

TEST(GitFileDiffRecord, BinaryAndTooLargeEmptyTheTexts) {
  EXPECT_EQ(written(make_git_file_diff("/r/a", "a", "modified", "old", "new")),
            R"({"path":"/r/a","relative":"a","status":"modified","original":"old","current":"new",)"
            R"("binary":false,"tooLarge":false})");
  // The NUL byte in one text is enough to mark the diff as binary, and both texts are then
  // emptied.
  auto binary = make_git_file_diff("/r/b", "b", "added", "", std::string("x\0y", 3));
  EXPECT_TRUE(binary.binary);
  EXPECT_EQ(binary.original + binary.current, "");
  // The limit itself still fits: kMaxDiffText characters pass and one more is too large. One
  // oversized side empties the other as well, and the two flags stay separate.
  auto large = make_git_file_diff("/r/c", "c", "modified", std::string(kMaxDiffText + 1, 'a'), "b");
  EXPECT_TRUE(large.too_large);
  EXPECT_FALSE(large.binary);
  EXPECT_EQ(large.original + large.current, "");
  EXPECT_FALSE(make_git_file_diff("p", "r", "s", std::string(kMaxDiffText, 'a'), "").too_large);
}

}  // namespace
}  // namespace orvex::records
