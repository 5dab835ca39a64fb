// Snapshot commits through a private index on real repositories, the change
// list between two snapshots, reading sides back, and the path checks.
#include "checkpoint/turn/checkpoint_git.h"

#include <gtest/gtest.h>

#include <fstream>

#include "checkpoint/checkpoint_fixture.h"
#include "platform/private_folder.h"
#include "support/child_process.h"
#include "support/env_guard.h"

namespace orvex::checkpoint {
namespace {

using test::git_ok;
using test::ok;
using test::write_file;

// Takes snapshots of real repositories, changes files between them and checks what the change list
// and the blob reader say about each pair. Most tests follow one path: snapshot_workspace gives a
// commit id, two such ids go to turn_files, and the sides it lists go to read_checkpoint_blob or
// file_matches_after. The fixture also records the user's git state and looks for index files left
// in the temporary folder. The last tests need no repository and check path rules and text parsing
// alone.
class CheckpointGit : public test::CheckpointTest {
 protected:
  // A temporary folder of this test's own, so leftovers of tests running
  // beside it are not counted as this one's.
  CheckpointGit() {
    std::filesystem::create_directories(sandbox.dir / "tmp");
    temp_env.set("TMPDIR", (sandbox.dir / "tmp").string());
  }
  test::EnvGuard temp_env;
  // What a snapshot must never change in the user's repository.
  std::string user_state(const std::filesystem::path& repo) {
    // The index is compared by the hash of its bytes, so even a rewrite that leaves status
    // unchanged would show.
    auto index = test::run_child({"sha256sum", (repo / ".git" / "index").string()});
    return index.out + git_ok(repo, {"rev-parse", "HEAD"}) + git_ok(repo, {"stash", "list"}) +
           git_ok(repo, {"status", "--porcelain=v2"});
  }
  std::vector<std::string> leftover_index_files() {
    std::vector<std::string> names;
    auto temp = ok(platform::user_temp_folder());
    for (const auto& entry : std::filesystem::directory_iterator(temp))
      if (entry.path().filename().string().rfind("orvex-checkpoint-", 0) == 0) names.push_back(entry.path());
    return names;
  }
};

TEST_F(CheckpointGit, SnapshotsLeaveTheUserIndexHeadStashAndStatusAlone) {
  auto r = repo();
  write_file(r / "stash.txt", "x\n");
  // Stashing with -u takes stash.txt out of the working tree, so there is a stash entry to protect
  // and the file is missing from the snapshot's tree below.
  git_ok(r, {"stash", "push", "-u", "-q"});
  // From here the tree holds one file of each kind: staged, changed but not staged, untracked and
  // ignored.
  write_file(r / "staged.txt", "staged\n");
  git_ok(r, {"add", "staged.txt"});
  write_file(r / "a.txt", "changed\n");
  write_file(r / "new.txt", "new\n");
  write_file(r / ".gitignore", "ignored.log\n");
  write_file(r / "ignored.log", "noise\n");
  std::string before = user_state(r);

  std::string commit = ok(snapshot_workspace(r, checkpoint_ref("s1", "t1", "before")));
  EXPECT_EQ(user_state(r), before);
  EXPECT_TRUE(leftover_index_files().empty());
  EXPECT_EQ(git_ok(r, {"rev-parse", "refs/orvex/checkpoints/s1/t1/before"}), commit + "\n");
  // The line starts with a bar because %P is empty: a snapshot commit has no parent and stays
  // apart from the user's history.
  EXPECT_EQ(git_ok(r, {"log", "-1", "--format=%P|%an|%ae|%cn|%s", commit}),
            "|Orvex|checkpoints@orvex.invalid|Orvex|Orvex workspace checkpoint\n");
  std::string tree = git_ok(r, {"ls-tree", "-r", "--name-only", commit});
  EXPECT_EQ(tree, ".gitignore\na.txt\nnew.txt\nstaged.txt\n");  // ignored files stay out
  // The snapshot holds the working tree's text, not the committed "one".
  EXPECT_EQ(git_ok(r, {"show", commit + ":a.txt"}), "changed\n");
  // Has git check that the objects written by the snapshot are well formed and connected.
  git_ok(r, {"fsck", "--no-progress"});
}

TEST_F(CheckpointGit, ChangeListRenamesBinariesAndCounts) {
  auto r = repo();
  write_file(r / "keep.txt", "1\n2\n3\n");
  // The explicit length keeps the zero byte, which makes git treat the file as binary.
  write_file(r / "bin.dat", std::string("a\0b", 3));
  sandbox.commit_all(r, "more");
  std::string before = ok(snapshot_workspace(r, checkpoint_ref("s", "t", "before")));
  // A rename is not reported as such: it comes out as a.txt deleted and moved.txt added.
  std::filesystem::rename(r / "a.txt", r / "moved.txt");
  write_file(r / "keep.txt", "1\nchanged\n3\nextra\n");
  write_file(r / "bin.dat", std::string("c\0d", 3));
  std::string after = ok(snapshot_workspace(r, checkpoint_ref("s", "t", "after")));

  auto files = ok(turn_files(r, before, after));
  // The entries come in path order, which the fixed positions below rely on.
  ASSERT_EQ(files.size(), 4u);
  EXPECT_EQ(files[0].path, "a.txt");
  EXPECT_EQ(files[0].status, "deleted");
  EXPECT_FALSE(files[0].after);
  EXPECT_EQ(files[1].path, "bin.dat");
  EXPECT_EQ(files[1].status, "modified");
  // A binary file has no line counts, so both stay 0 although its content changed.
  EXPECT_EQ(files[1].additions, 0);
  EXPECT_EQ(files[1].deletions, 0);
  EXPECT_EQ(files[2].path, "keep.txt");
  EXPECT_EQ(files[2].additions, 2);
  EXPECT_EQ(files[2].deletions, 1);
  EXPECT_EQ(files[3].path, "moved.txt");
  EXPECT_EQ(files[3].status, "added");
  EXPECT_FALSE(files[3].before);
  EXPECT_EQ(files[3].after->mode, "100644");
  // The id is the full 40-digit SHA-1, not a shortened one.
  EXPECT_EQ(files[3].after->id.size(), 40u);
}

// The change list and the line counts come from one listing: names shaped
// like the listing's own records are still read as names, with their counts.
TEST_F(CheckpointGit, NamesShapedLikeListingRecordsKeepTheirCounts) {
  auto r = repo();
  // One name looks like a raw diff record, the other like a line of counts with its tabs. A parser
  // that guesses a record's kind from its shape would misread both.
  const std::string header_like = ":100644 100644 a b M";
  const std::string counts_like = "7\t9\tnot-a-count.txt";
  write_file(r / header_like, "1\n");
  write_file(r / counts_like, "1\n2\n");
  sandbox.commit_all(r, "odd names");
  std::string before = ok(snapshot_workspace(r, checkpoint_ref("s", "t", "before")));
  write_file(r / header_like, "1\n2\n3\n");
  write_file(r / counts_like, "2\n");
  std::string after = ok(snapshot_workspace(r, checkpoint_ref("s", "t", "after")));

  auto files = ok(turn_files(r, before, after));
  ASSERT_EQ(files.size(), 2u);
  // '7' sorts before ':', so the name shaped like counts comes first.
  EXPECT_EQ(files[0].path, counts_like);
  // Going from "1", "2" to "2" removes one line and adds none; the stray 7 and 9 in the name must
  // not turn up here.
  EXPECT_EQ(files[0].additions, 0);
  EXPECT_EQ(files[0].deletions, 1);
  EXPECT_EQ(files[1].path, header_like);
  EXPECT_EQ(files[1].additions, 2);
  EXPECT_EQ(files[1].deletions, 0);
}

// The list of a pair of commits is kept between calls: asked from a folder
// inside the repository, the same pair lists that folder's files alone.
TEST_F(CheckpointGit, ChangeListOfOnePairFollowsTheFolderAskedFrom) {
  auto r = repo();
  std::string before = ok(snapshot_workspace(r, checkpoint_ref("s", "t", "before")));
  write_file(r / "top.txt", "top\n");
  write_file(r / "sub/inner.txt", "inner\n");
  std::string after = ok(snapshot_workspace(r, checkpoint_ref("s", "t", "after")));
  auto paths = [](const std::vector<TurnFileChange>& files) {
    std::string out;
    for (const auto& f : files) out += f.path + ";";
    return out;
  };
  EXPECT_EQ(paths(ok(turn_files(r, before, after))), "sub/inner.txt;top.txt;");
  // The folder must be part of what a kept list is filed under, and paths are relative to it. The
  // root is asked again afterwards to show that this answer didn't replace the root's.
  EXPECT_EQ(paths(ok(turn_files(r / "sub", before, after))), "inner.txt;");
  EXPECT_EQ(paths(ok(turn_files(r, before, after))), "sub/inner.txt;top.txt;");
  // A name that is not a full commit id is read anew each time.
  git_ok(r, {"update-ref", "refs/heads/moving", after});
  EXPECT_EQ(paths(ok(turn_files(r, before, "moving"))), "sub/inner.txt;top.txt;");
  git_ok(r, {"update-ref", "refs/heads/moving", before});
  // The branch now names the same commit as before, so nothing differs. A list kept under the name
  // "moving" would still show two files.
  EXPECT_EQ(paths(ok(turn_files(r, before, "moving"))), "");
}

TEST_F(CheckpointGit, RepositoryWithoutCommitsListsEveryFileAdded) {
  auto r = sandbox.make_repo("empty", true);
  // With no HEAD to start from, the snapshot must still work and gives an empty tree, against
  // which each later file counts as added.
  std::string before = ok(snapshot_workspace(r, checkpoint_ref("s", "t", "before")));
  write_file(r / "one.txt", "1\n");
  write_file(r / "dir/two.txt", "2\n2\n");
  std::string after = ok(snapshot_workspace(r, checkpoint_ref("s", "t", "after")));
  auto files = ok(turn_files(r, before, after));
  ASSERT_EQ(files.size(), 2u);
  EXPECT_EQ(files[0].path, "dir/two.txt");
  EXPECT_EQ(files[0].status, "added");
  EXPECT_EQ(files[0].additions, 2);
  EXPECT_EQ(files[1].status, "added");
}

TEST_F(CheckpointGit, SparseCheckoutIsRefusedBeforeAnyIndexFile) {
  auto r = repo();
  // Setting the option is enough for the refusal; no sparse patterns are written.
  git_ok(r, {"config", "core.sparseCheckout", "true"});
  EXPECT_EQ(test::error_of(snapshot_workspace(r, checkpoint_ref("s", "t", "before"))),
            "Workspace checkpoints are unavailable for sparse checkouts");
  EXPECT_TRUE(leftover_index_files().empty());
  // The refusal also comes before any checkpoint ref is made.
  EXPECT_EQ(git_ok(r, {"for-each-ref", "refs/orvex"}), "");
}

TEST_F(CheckpointGit, ReadingSidesSubmodulesAndSizeLimit) {
  auto r = repo();
  // This is 8 * 1024 * 1024 bytes, the largest content still read in full; over.bin has one byte
  // more and is reported as too large.
  std::string exact(8'388'608, 'x');
  write_file(r / "exact.bin", exact);
  write_file(r / "over.bin", exact + "y");
  std::string commit = ok(snapshot_workspace(r, checkpoint_ref("s", "t", "before")));
  auto side = [&](const std::string& path) {
    // rev-parse ends its output with a newline, so only the 40 digits of the id are kept.
    std::string id = git_ok(r, {"rev-parse", commit + ":" + path});
    return std::optional<FileSide>(FileSide{"100644", id.substr(0, 40)});
  };
  auto read = ok(read_checkpoint_blob(r, side("exact.bin")));
  EXPECT_EQ(read.kind, BlobContent::Kind::bytes);
  EXPECT_EQ(read.bytes.size(), exact.size());
  EXPECT_EQ(ok(read_checkpoint_blob(r, side("over.bin"))).kind, BlobContent::Kind::too_large);
  EXPECT_EQ(ok(read_checkpoint_blob(r, std::nullopt)).kind, BlobContent::Kind::absent);
  // This id names no object in the repository. The text for a submodule is built from the id
  // alone, without looking it up.
  auto sub = ok(read_checkpoint_blob(r, FileSide{"160000", "0123456789abcdef0123456789abcdef01234567"}));
  EXPECT_EQ(sub.bytes, "Subproject commit 0123456789abcdef0123456789abcdef01234567\n");
}

TEST_F(CheckpointGit, SubmoduleEntryIsListedAsAGitlink) {
  auto inner = repo("inner");
  auto outer = repo("outer");
  std::string before = ok(snapshot_workspace(outer, checkpoint_ref("s", "t", "before")));
  // Git refuses to clone submodules from local paths by default, so the file protocol is allowed
  // for this one command.
  git_ok(outer, {"-c", "protocol.file.allow=always", "submodule", "add", "-q", inner.string(), "sub"});
  std::string after = ok(snapshot_workspace(outer, checkpoint_ref("s", "t", "after")));
  auto files = ok(turn_files(outer, before, after));
  // Adding a submodule also creates .gitmodules, so the entry is searched by name instead of by
  // position.
  auto sub = std::find_if(files.begin(), files.end(), [](const TurnFileChange& f) { return f.path == "sub"; });
  ASSERT_NE(sub, files.end());
  EXPECT_EQ(sub->after->mode, "160000");
  auto read = ok(read_checkpoint_blob(outer, sub->after));
  EXPECT_EQ(read.bytes, "Subproject commit " + sub->after->id + "\n");
  // A submodule entry never counts as matching, even right after the snapshot that recorded it.
  EXPECT_FALSE(file_matches_after(outer, *sub));
}

TEST_F(CheckpointGit, FileMatchesAfterFollowsAttributesAndRefusesExecutablesAndLinks) {
  auto r = repo();
  // With eol=crlf git stores line ends as LF and writes CRLF into the working tree.
  write_file(r / ".gitattributes", "*.txt text eol=crlf\n");
  sandbox.commit_all(r, "attributes");
  std::string before = ok(snapshot_workspace(r, checkpoint_ref("s", "t", "before")));
  write_file(r / "crlf.txt", "a\r\nb\r\n");
  write_file(r / "run.sh", "echo\n");
  std::filesystem::permissions(r / "run.sh", std::filesystem::perms::owner_exec, std::filesystem::perm_options::add);
  std::string after = ok(snapshot_workspace(r, checkpoint_ref("s", "t", "after")));
  auto files = ok(turn_files(r, before, after));
  // Gives a copy of the entry; the path has to be in the list, as the search result is used
  // directly.
  auto find = [&](const std::string& p) {
    return *std::find_if(files.begin(), files.end(), [&](const TurnFileChange& f) { return f.path == p; });
  };
  // The stored blob is "a\nb\n" while the file on disk has CRLF ends, so this holds only if the
  // attributes are applied before comparing.
  EXPECT_TRUE(file_matches_after(r, find("crlf.txt")));
  EXPECT_FALSE(file_matches_after(r, find("run.sh")));  // 100755 never matches
  // The new text has the same length as the old, so comparing sizes alone would miss the change.
  write_file(r / "crlf.txt", "a\r\nc\r\n");
  EXPECT_FALSE(file_matches_after(r, find("crlf.txt")));
  std::filesystem::remove(r / "crlf.txt");
  EXPECT_FALSE(file_matches_after(r, find("crlf.txt")));
  // A deletion has no after side, and it matches as long as no file stands at the path.
  TurnFileChange deleted{"gone.txt", "deleted", FileSide{"100644", "x"}, std::nullopt, 0, 1};
  EXPECT_TRUE(file_matches_after(r, deleted));
}

TEST(CheckpointPaths, ValidationTable) {
  // Refused are absolute paths, zero bytes, empty parts as in "a//b" or "a/", and any part that is
  // ".", ".." or ".git".
  for (const std::string& bad : std::vector<std::string>{"", "/abs", "a/../b", "./a", "a/.", "..", "a//b", "a/", ".git/config", "x/.git",
                          std::string("a\0b", 3)})
    EXPECT_EQ(test::error_of(validate_checkpoint_path(bad)), "Invalid checkpoint path") << bad;
  // Only whole parts are compared, so .gitignore and names that merely begin or end with dots
  // pass.
  for (std::string good : {"a.txt", "src/dir/file.cc", ".gitignore", "a b/c", "..a/b.."})
    EXPECT_EQ(ok(validate_checkpoint_path(good)), good);
}

TEST(CheckpointPaths, EditedPathsResolveAgainstEitherRoot) {
  std::filesystem::path root = "/work/project";
  // A path may start with the root as given or with its second form; whichever fits is cut off,
  // leaving a path relative to the project.
  EXPECT_EQ(ok(resolve_edited_path(root, "/real/project", "/work/project/src/a.c")), "src/a.c");
  EXPECT_EQ(ok(resolve_edited_path(root, "/real/project", "/real/project/b.c")), "b.c");
  EXPECT_EQ(ok(resolve_edited_path(root, "/real/project", "rel/c.c")), "rel/c.c");
  // "/work/projectx" begins with the same letters as the root but is another folder, so the prefix
  // has to end at a slash.
  EXPECT_EQ(test::error_of(resolve_edited_path(root, "/real/project", "/work/projectx/a")),
            "Path is outside the project");
  // What remains after the root is cut off still goes through the path check, which refuses the
  // .git part.
  EXPECT_EQ(test::error_of(resolve_edited_path(root, "/real/project", "/work/project/.git/HEAD")),
            "Invalid checkpoint path");
  EXPECT_EQ(test::error_of(resolve_edited_path(root, "/real/project", "../x")), "Invalid checkpoint path");
}

TEST(CheckpointListing, SplitRefLine) {
  using Pair = std::pair<std::string, std::string>;
  EXPECT_EQ(split_ref_line("refs/a 0123"), Pair("refs/a", "0123"));
  // The split is at the first space, and later ones stay in the second half.
  EXPECT_EQ(split_ref_line("refs/a b c"), Pair("refs/a", "b c"));
  // Either half may be empty; only a line without any space gives no pair.
  EXPECT_EQ(split_ref_line(" id"), Pair("", "id"));
  EXPECT_EQ(split_ref_line("refs/a "), Pair("refs/a", ""));
  EXPECT_EQ(split_ref_line("refs/a"), std::nullopt);
  EXPECT_EQ(split_ref_line(""), std::nullopt);
}

TEST(CheckpointListing, OutputEqualsText) {
  EXPECT_TRUE(output_equals_text(Result<std::string>("abc\n"), "abc"));
  // A no-break space in front and a CRLF at the end are both trimmed, so more than ASCII blanks
  // count. The literal is split because the hex escape would otherwise take in the "abc" after it.
  EXPECT_TRUE(output_equals_text(Result<std::string>("\xc2\xa0" "abc\r\n"), "abc"));
  EXPECT_FALSE(output_equals_text(Result<std::string>("abd"), "abc"));
  // A failed result never counts as equal, whatever text it is compared with.
  EXPECT_FALSE(output_equals_text(Result<std::string>(make_error("")), ""));
}

}  // namespace
}  // namespace orvex::checkpoint
