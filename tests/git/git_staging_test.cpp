/*
 * Checks staging, unstaging, discarding and committing in real repositories, and the commands that
 * collect a staged context and locate files. A test sets up files, makes the call, then asks git
 * and the file system separately about HEAD, the index and the working copy, because a call may
 * change one of these and must leave the others alone. Apart from the rename form, a path is the
 * exact name of one file, and paths leading out of the repository or into .git are refused.
 * make_repo gives one commit unless told otherwise, which the commit counts rely on.
 */
#include "git/git_staging.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "framework/state.h"
#include "support/command_invoke.h"
#include "git/git_status.h"
#include "support/git_repo.h"

namespace orvex::git {
namespace {

namespace fs = std::filesystem;

class GitStagingTest : public ::testing::Test {
 protected:
  // Names whose index version differs from HEAD, one per line; empty when nothing is staged.
  std::string staged(const fs::path& repo) { return test::git_ok(repo, {"diff", "--cached", "--name-only"}); }
  std::string error_of(const Status& s) { return s ? std::string("<ok>") : s.error(); }

  test::GitSandbox sandbox;
  framework::StateRegistry states;
};

TEST_F(GitStagingTest, GlobCharactersStageOnlyTheirOwnFile) {
  auto repo = sandbox.make_repo("r");
  test::write_file(repo / "a*b", "star\n");
  test::write_file(repo / "axb", "x\n");
  // As a pattern a*b would match axb too; only the file with that very name may be staged.
  ASSERT_TRUE(git_stage_path(repo.string(), "a*b"));
  EXPECT_EQ(staged(repo), "a*b\n");
  ASSERT_TRUE(git_unstage_path(repo.string(), "a*b"));
  EXPECT_EQ(staged(repo), "");
  EXPECT_EQ(error_of(git_stage_path(repo.string(), "../x")), "Invalid path");
}

TEST_F(GitStagingTest, StagedContentsReplaceTheIndexVersionOnly) {
  auto repo = sandbox.make_repo("r");
  test::write_file(repo / "run.sh", "echo one\n");
  // The execute bit makes git record mode 100755, which the staged version must keep.
  fs::permissions(repo / "run.sh", fs::perms::owner_all);
  sandbox.commit_all(repo, "script");
  test::write_file(repo / "run.sh", "echo one\necho two\n");

  // Neither the committed nor the working text, so the two reads below tell index and working copy
  // apart.
  ASSERT_TRUE(git_stage_path_contents(repo.string(), "run.sh", "echo half\n"));
  EXPECT_EQ(test::git_ok(repo, {"show", ":run.sh"}), "echo half\n");
  EXPECT_EQ(test::read_file(repo / "run.sh"), "echo one\necho two\n");
  EXPECT_EQ(test::git_ok(repo, {"ls-files", "--stage", "--", "run.sh"}).substr(0, 6), "100755");

  // A path new to the index gets the plain file mode, and no file is written for it.
  ASSERT_TRUE(git_stage_path_contents(repo.string(), "fresh.txt", "new\n"));
  EXPECT_EQ(test::git_ok(repo, {"ls-files", "--stage", "--", "fresh.txt"}).substr(0, 6), "100644");
  EXPECT_FALSE(fs::exists(repo / "fresh.txt"));

  // The limit is 8 MiB, 8 * 1024 * 1024 = 8,388,608 bytes, itself still accepted; one byte more is
  // refused.
  EXPECT_TRUE(git_stage_path_contents(repo.string(), "edge.txt", std::string(8'388'608, 'e')));
  EXPECT_EQ(error_of(git_stage_path_contents(repo.string(), "big.txt", std::string(8'388'609, 'b'))), "File too large");
}

TEST_F(GitStagingTest, CommitRefusalsAsTheUserSeesThem) {
  auto repo = sandbox.make_repo("r");
  test::write_file(repo / "dir" / "f.txt", "f\n");
  test::write_file(repo / "a.txt", "a\n");
  sandbox.commit_all(repo, "base");
  struct Case {
    std::string message;
    bool amend;
    // No value commits what is staged; an empty list is a selection with nothing in it and is
    // refused.
    std::optional<std::vector<std::string>> paths;
    std::string folder;
    std::string error;
  };
  const std::string top = repo.string(), sub = (repo / "dir").string();
  // The rows also fix the order of the checks: amending with a selection is refused before an
  // empty message is, and an empty message before an empty selection. f.txt exists in dir, yet a
  // selection made from that subfolder is refused.
  for (const auto& c : std::vector<Case>{
           {" \n\t\n", false, std::nullopt, top, "Commit message cannot be empty"},
           {"", true, std::vector<std::string>{"a.txt"}, top, "Selected-file commits cannot amend HEAD"},
           {"m", true, std::vector<std::string>{}, top, "Selected-file commits cannot amend HEAD"},
           {"m", false, std::vector<std::string>{}, top, "Select at least one file"},
           {"  ", false, std::vector<std::string>{}, top, "Commit message cannot be empty"},
           {"m", false, std::vector<std::string>{"../a.txt"}, top, "Invalid selected file path"},
           {"m", false, std::vector<std::string>{"./a.txt"}, top, "Invalid selected file path"},
           {"m", false, std::vector<std::string>{"dir/"}, top, "Invalid selected file path"},
           {"m", false, std::vector<std::string>{".GIT/config"}, top, "Invalid selected file path"},
           {"m", false, std::vector<std::string>{"/etc/passwd"}, top, "Invalid selected file path"},
           {"m", false, std::vector<std::string>{"dir"}, top, "Select files rather than directories"},
           {"m", false, std::vector<std::string>{"f.txt"}, sub, "Selected files must belong to this repository"},
           {"m", false, std::vector<std::string>{"nowhere.txt"}, top,
            "Selected file does not exist in this repository"},
       }) {
    EXPECT_EQ(error_of(git_commit(c.folder, c.message, c.amend, c.paths)), c.error) << c.message;
  }
  // The first commit and base: no refused call added one.
  EXPECT_EQ(test::git_ok(repo, {"rev-list", "--count", "HEAD"}), "2\n");
}

TEST_F(GitStagingTest, ChosenPathCommitLeavesOtherStagedFilesStaged) {
  auto repo = sandbox.make_repo("r");
  test::write_file(repo / "a.txt", "a\n");
  test::write_file(repo / "b.txt", "b\n");
  test::write_file(repo / "c.txt", "c\n");
  sandbox.commit_all(repo, "base");
  test::write_file(repo / "a.txt", "a2\n");
  test::write_file(repo / "b.txt", "b2\n");
  test::git_ok(repo, {"add", "b.txt"});
  // Gone from disk but still tracked, so choosing c.txt commits its deletion.
  fs::remove(repo / "c.txt");

  // a.txt is named twice and counts once; the blanks around the message are trimmed.
  ASSERT_TRUE(
      git_commit(repo.string(), "  pick a and c\n", false, std::vector<std::string>{"a.txt", "c.txt", "a.txt"}));
  EXPECT_EQ(test::git_ok(repo, {"log", "-1", "--format=%B"}), "pick a and c\n\n");
  EXPECT_EQ(test::git_ok(repo, {"show", "--name-status", "--format=", "HEAD"}), "M\ta.txt\nD\tc.txt\n");
  // b.txt was staged but not chosen, so it is left out of the commit and stays staged.
  EXPECT_EQ(staged(repo), "b.txt\n");

  ASSERT_TRUE(git_commit(repo.string(), "all staged", false, std::nullopt));
  EXPECT_EQ(staged(repo), "");
  auto head = git_head_message(repo.string());
  ASSERT_TRUE(head);
  EXPECT_EQ(*head, "all staged");
  ASSERT_TRUE(git_commit(repo.string(), "amended", true, std::nullopt));
  // First, base and the two commits above; amending replaced the last instead of adding a fifth.
  EXPECT_EQ(test::git_ok(repo, {"rev-list", "--count", "HEAD"}), "4\n");
  EXPECT_EQ(git_head_message(sandbox.make_repo("empty", true).string()).error(), "No commits yet");
}

TEST_F(GitStagingTest, ASigningFailureExplainsWhatTheSignerNeeds) {
  auto repo = sandbox.make_repo("r");
  test::git_ok(repo, {"config", "commit.gpgsign", "true"});
  // The signer is the standard false command, which exits with failure, so git refuses the commit.
  test::git_ok(repo, {"config", "gpg.program", "false"});
  test::write_file(repo / "a.txt", "a\n");
  test::git_ok(repo, {"add", "a.txt"});
  auto refused = git_commit(repo.string(), "signed", false, std::nullopt);
  ASSERT_FALSE(refused);
  const std::string hint =
      "\n\nGit couldn't sign this commit. Orvex runs git without a terminal, so your signer needs a GUI passphrase "
      "prompt (e.g. pinentry-mac) or an unlocked agent.";
  // Git's own message must stand before the hint; this also keeps the subtraction below from
  // wrapping around.
  ASSERT_GT(refused.error().size(), hint.size());
  EXPECT_EQ(refused.error().substr(refused.error().size() - hint.size()), hint);
  EXPECT_NE(refused.error().find("failed to sign"), std::string::npos);
  // The match is case-sensitive, so this text gets no hint.
  EXPECT_EQ(commit_signing_error_text("FAILED TO SIGN"), "FAILED TO SIGN");
}

TEST_F(GitStagingTest, DiscardTouchesOnlyWhatItNames) {
  auto repo = sandbox.make_repo("r");
  auto outside = sandbox.dir / "outside";
  test::write_file(outside / "keep.txt", "keep\n");
  test::write_file(repo / "b.txt", "b\n");
  test::write_file(repo / "both.txt", "1\n");
  test::write_file(repo / "staged-only.txt", "s\n");
  sandbox.commit_all(repo, "base");
  // A path through this link looks as if it lay in the repository but leads to a file outside.
  fs::create_directory_symlink(outside, repo / "out");
  // Read as a pattern, this name would also discard the edits to the tracked .txt files.
  test::write_file(repo / "*.txt", "star\n");
  test::write_file(repo / "b.txt", "b changed\n");
  test::write_file(repo / "both.txt", "2\n");
  test::git_ok(repo, {"add", "both.txt"});
  // both.txt now has three versions: 1 committed, 2 staged, 3 on disk.
  test::write_file(repo / "both.txt", "3\n");
  test::write_file(repo / "staged-only.txt", "s2\n");
  test::git_ok(repo, {"add", "staged-only.txt"});
  test::write_file(repo / "junk" / "deep" / "x", "x\n");

  for (const char* refused : {".", "./.", "out/keep.txt", "../outside/keep.txt"})
    EXPECT_EQ(error_of(git_discard_path(repo.string(), refused)), "Invalid path") << refused;
  EXPECT_TRUE(fs::exists(outside / "keep.txt"));

  ASSERT_TRUE(git_discard_path(repo.string(), "*.txt"));
  EXPECT_FALSE(fs::exists(repo / "*.txt"));
  EXPECT_EQ(test::read_file(repo / "b.txt"), "b changed\n");
  ASSERT_TRUE(git_discard_path(repo.string(), "both.txt"));
  EXPECT_EQ(test::read_file(repo / "both.txt"), "2\n");  // back to the staged version
  // Nothing at that path is already the wanted result, so it counts as success.
  EXPECT_TRUE(git_discard_path(repo.string(), "never-there.txt"));

  fs::remove(repo / "out");
  // Tracked files go back to their index version and untracked ones are deleted; the index stays,
  // so s2 survives.
  ASSERT_TRUE(git_discard_unstaged(repo.string()));
  EXPECT_EQ(test::read_file(repo / "b.txt"), "b\n");
  EXPECT_FALSE(fs::exists(repo / "junk" / "deep" / "x"));
  EXPECT_EQ(test::read_file(repo / "staged-only.txt"), "s2\n");
  EXPECT_EQ(staged(repo), "both.txt\nstaged-only.txt\n");
}

TEST_F(GitStagingTest, StagedContextForms) {
  auto repo = sandbox.make_repo("r");
  test::write_file(repo / "a.txt", "a\n");
  test::write_file(repo / "b.txt", "b\n");
  sandbox.commit_all(repo, "base");
  // body follows the cwd field inside the object, so it must be empty or begin with a comma.
  auto context = [&](const std::string& body) {
    return test::invoke_command(states, "git_staged_context",
                                "{\"cwd\":" + test::json_quoted(repo.string()) + body + "}");
  };
  auto clean = context("");
  EXPECT_EQ(clean.json, "\"No changes to summarize\"");

  test::write_file(repo / "new.txt", "n\n");
  auto untracked_only = context("");
  ASSERT_TRUE(untracked_only.ok);
  EXPECT_NE(untracked_only.json.find(R"("summary":"Untracked files:\nnew.txt","patch":"")"), std::string::npos)
      << untracked_only.json;

  // Nothing is staged, so the context falls back to the unstaged changes, with the untracked names
  // at the end.
  test::write_file(repo / "a.txt", "a2\n");
  auto fallback = context("");
  EXPECT_NE(fallback.json.find(R"(\nUntracked files:\nnew.txt")"), std::string::npos) << fallback.json;

  test::write_file(repo / "b.txt", "b2\n");
  test::git_ok(repo, {"add", "b.txt"});
  // The raw bytes, to show that neither the successful nor the failing selection touches the
  // user's index.
  const std::string index_before = test::read_file(repo / ".git" / "index");
  // Only a.txt may appear, though b.txt is the one staged.
  auto chosen = context(R"(,"paths":["a.txt"])");
  ASSERT_TRUE(chosen.ok) << chosen.json;
  EXPECT_NE(chosen.json.find("+a2"), std::string::npos);
  EXPECT_EQ(chosen.json.find("b2"), std::string::npos);
  EXPECT_NE(chosen.json.find(R"("branch":"main")"), std::string::npos);

  // A clean filter that fails makes the private add fail.
  test::git_ok(repo, {"config", "filter.broken.clean", "false"});
  // Without required, git would take the content unfiltered when the filter fails, and the add
  // would succeed.
  test::git_ok(repo, {"config", "filter.broken.required", "true"});
  test::write_file(repo / ".gitattributes", "a.txt filter=broken\n");
  auto failed = context(R"(,"paths":["a.txt"])");
  EXPECT_FALSE(failed.ok);
  EXPECT_EQ(context(R"(,"paths":[])").json, "\"Select at least one file\"");

  EXPECT_EQ(test::read_file(repo / ".git" / "index"), index_before);
  // Searched after the failed call too, which must also remove its temporary files.
  for (const auto& entry : fs::recursive_directory_iterator(sandbox.dir / "tmp"))
    EXPECT_EQ(entry.path().filename().string().rfind("orvex-git-selection-", 0), std::string::npos) << entry.path();
}

TEST_F(GitStagingTest, LocatingFilesInTheirRepositories) {
  auto repo = sandbox.make_repo("r");
  test::write_file(repo / "src" / "main.cpp", "int main() {}\n");
  auto plain = sandbox.dir / "plain";
  fs::create_directories(plain);
  // Answers keep the order of the paths: null for one outside a repository, while a file whose
  // folder does not exist yet belongs to the repository above it.
  auto answer = test::invoke_command(states, "git_locate_files",
                                     "{\"paths\":[" + test::json_quoted((repo / "src" / "main.cpp").string()) + "," +
                                         test::json_quoted((plain / "x").string()) + "," +
                                         test::json_quoted((repo / "src" / "not-yet" / "y.txt").string()) + "]}");
  ASSERT_TRUE(answer.ok) << answer.json;
  EXPECT_EQ(answer.json, "[{\"root\":" + test::json_quoted(repo.string()) +
                             ",\"relative\":\"src/main.cpp\"},null,{\"root\":" + test::json_quoted(repo.string()) +
                             ",\"relative\":\"src/not-yet/y.txt\"}]");
  // One relative path makes the whole call fail instead of giving null.
  EXPECT_EQ(test::invoke_command(states, "git_locate_files", R"({"paths":["relative/x"]})").json,
            "\"Invalid file path\"");
}

// Untracked names that a cleaned-up reading of the path (trimmed, the part
// after " => ", backslashes as slashes) would turn into a tracked file with
// edits, or into git's own files. Each is listed, staged and discarded as
// itself; the tracked files keep their edits and .git stays whole.
TEST_F(GitStagingTest, ChangesAreActedOnByTheExactPathGitListed) {
  auto repo = sandbox.make_repo("r");
  test::write_file(repo / "README.md", "base\n");
  test::write_file(repo / "docs" / "README.md", "docs base\n");
  sandbox.commit_all(repo, "base");
  test::write_file(repo / "README.md", "edited\n");
  test::write_file(repo / "docs" / "README.md", "docs edited\n");
  const std::string config = test::read_file(repo / ".git" / "config");
  const char* junk[] = {"notes => README.md", "README.md ", "docs\\README.md", "notes => .git/config"};
  for (const char* name : junk) test::write_file(repo / name, "junk\n");

  // Compares the name exactly, so a trimmed or rewritten name reads as not listed.
  auto listed = [&](const std::string& relative) {
    for (const auto& file : read_git_status(repo.string(), false).files)
      if (file.relative == relative) return file.status;
    return std::string("<not listed>");
  };
  for (const std::string name : junk) {
    SCOPED_TRACE(name);
    EXPECT_EQ(listed(name), "untracked");
    ASSERT_TRUE(git_stage_path(repo.string(), name));
    // -z ends each name with a zero byte and leaves out the quoting that would alter the name with
    // the backslash. The byte is added as a one-character string because a literal holding only a
    // zero appends nothing.
    EXPECT_EQ(test::git_ok(repo, {"diff", "--cached", "--name-only", "-z"}), name + std::string(1, '\0'));
    // Back to untracked, so that discarding deletes the file; a staged one would be restored from
    // the index.
    ASSERT_TRUE(git_unstage_path(repo.string(), name));
    ASSERT_TRUE(git_discard_path(repo.string(), name));
    EXPECT_FALSE(fs::exists(repo / name));
    EXPECT_EQ(test::read_file(repo / "README.md"), "edited\n");
    EXPECT_EQ(test::read_file(repo / "docs" / "README.md"), "docs edited\n");
    EXPECT_EQ(test::read_file(repo / ".git" / "config"), config);
  }

  // Discarding everything goes through the same listed paths.
  for (const char* name : junk) test::write_file(repo / name, "junk\n");
  ASSERT_TRUE(git_discard_unstaged(repo.string()));
  for (const char* name : junk) EXPECT_FALSE(fs::exists(repo / name)) << name;
  EXPECT_EQ(test::read_file(repo / ".git" / "config"), config);
  EXPECT_EQ(test::read_file(repo / "README.md"), "base\n");

  // A path into git's own folder is never written or removed.
  for (const char* refused : {".git/config", ".GIT/config", "sub/.git/HEAD", ".git"}) {
    EXPECT_EQ(error_of(git_discard_path(repo.string(), refused)), "Invalid path") << refused;
    EXPECT_EQ(error_of(git_stage_path(repo.string(), refused)), "Invalid path") << refused;
  }
  EXPECT_EQ(test::read_file(repo / ".git" / "config"), config);
}

// "old => new" stands for the new path only when git itself reports that
// rename; the page's file list never sends that form, but a caller may.
TEST_F(GitStagingTest, TheRenameFormNamesOnlyARenameGitReports) {
  auto repo = sandbox.make_repo("r");
  test::write_file(repo / "old.txt", "same\n");
  sandbox.commit_all(repo, "base");
  test::git_ok(repo, {"mv", "old.txt", "new.txt"});
  // Left unstaged, so that staging by the rename form has something to add.
  test::write_file(repo / "new.txt", "same\nmore\n");
  ASSERT_TRUE(git_stage_path(repo.string(), "old.txt => new.txt"));
  EXPECT_EQ(test::git_ok(repo, {"diff", "--name-only"}), "");
  ASSERT_TRUE(git_discard_path(repo.string(), "other.txt => new.txt"));  // no such rename: nothing there
  EXPECT_EQ(test::read_file(repo / "new.txt"), "same\nmore\n");
}

}  // namespace
}  // namespace orvex::git
