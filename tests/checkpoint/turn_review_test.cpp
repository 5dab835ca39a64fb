// Reviewing a recorded turn on real repositories: status, dismissal after a
// commit, undo of the working tree only, file diffs, attribution of edits to
// an earlier turn, keep and forget.
#include "checkpoint/turn/turn_review.h"

#include <gtest/gtest.h>

#include "checkpoint/checkpoint_fixture.h"
#include "support/child_process.h"

namespace orvex::checkpoint {
namespace {

using test::error_of;
using test::git_ok;
using test::ok;
using test::read_file;
using test::write_file;

// The tests record a turn and then review it through the session commands. A review compares the
// turn's snapshots with the present repository, so most tests change one condition after the turn,
// such as the head, a file or another session, and check what remains listed and undoable.
class TurnReviewTest : public test::CheckpointTest {
 protected:
  // One turn of session `session` that changes a.txt, creates new.txt and
  // deletes gone.txt.
  std::filesystem::path recorded_turn(const std::string& session = "s1") {
    auto r = repo();
    write_file(r / "gone.txt", "bye\n");
    // gone.txt has to be committed before the turn begins, so that its removal counts as a change
    // of the turn.
    sandbox.commit_all(r, "gone");
    ok(begin_turn(store, session, text(r), "t1"));
    write_file(r / "a.txt", "one\ntwo\n");
    write_file(r / "new.txt", "n\n");
    std::filesystem::remove(r / "gone.txt");
    ok(finish_turn(store, session, text(r), "t1"));
    return r;
  }
  records::CheckpointFiles status(const std::filesystem::path& r, const std::string& session = "s1") {
    return ok(checkpoint_status_command(store, session, text(r), std::nullopt));
  }
  // Keeps the order of the result, so comparing with a literal list also checks the sorting.
  static std::vector<std::string> relatives(const records::CheckpointFiles& files) {
    std::vector<std::string> out;
    for (const auto& f : files.files) out.push_back(f.relative);
    return out;
  }
};

TEST_F(TurnReviewTest, StatusListsTheTurnExactlyAndUndoable) {
  auto r = recorded_turn();
  auto files = status(r);
  ASSERT_EQ(relatives(files), (std::vector<std::string>{"a.txt", "gone.txt", "new.txt"}));
  EXPECT_EQ(files.files[0].status, "modified");
  // a.txt starts as "one\n" and gains "two\n", which is one added line.
  EXPECT_EQ(files.files[0].additions, 1);
  // path is absolute and resolved, while relative is counted from the root.
  EXPECT_EQ(files.files[0].path, std::filesystem::canonical(r).string() + "/a.txt");
  EXPECT_EQ(files.files[1].status, "deleted");
  EXPECT_EQ(files.files[2].status, "added");
  for (const auto& f : files.files) {
    EXPECT_TRUE(f.exact);
    EXPECT_TRUE(f.undoable) << f.relative;
  }
}

TEST_F(TurnReviewTest, CommittingTheChangeDismissesIt) {
  auto r = recorded_turn();
  // The commit contains exactly what the turn left behind, so there is nothing more to review.
  sandbox.commit_all(r, "take it");
  EXPECT_TRUE(status(r).files.empty());
  auto saved = ok(turn_review_read(store.session_folder("s1")));
  // The status call itself saved the dismissal, so asking for a status can write to the session's
  // record.
  EXPECT_EQ(saved->latest->dismissed, (std::set<std::string>{"a.txt", "gone.txt", "new.txt"}));
}

TEST_F(TurnReviewTest, MovedHeadWithChangePendingKeepsItButRefusesUndo) {
  auto r = recorded_turn();
  write_file(r / "other.txt", "o\n");
  // Only other.txt is staged and committed. The head moves, but the turn's three changes stay
  // uncommitted in the working tree and are therefore not dismissed.
  git_ok(r, {"add", "other.txt"});
  git_ok(r, {"commit", "-q", "-m", "unrelated"});
  auto files = status(r);
  EXPECT_EQ(relatives(files), (std::vector<std::string>{"a.txt", "gone.txt", "new.txt"}));
  // Once the head has moved, the before snapshot may no longer fit the branch, so undo is off for
  // all files.
  for (const auto& f : files.files) EXPECT_FALSE(f.undoable);
}

TEST_F(TurnReviewTest, AnotherSessionRunningInTheFolderBlocksUndo) {
  auto r = recorded_turn();
  // s2 begins after the turn of s1 has ended, so the turn itself was not shared; the block comes
  // from s2 being active now.
  ok(begin_turn(store, "s2", text(r), "u1"));
  for (const auto& f : status(r).files) EXPECT_FALSE(f.undoable);
  ok(finish_turn(store, "s2", text(r), "u1"));
  // The block lasts only as long as the other turn, and undo is possible again without any change
  // to s1.
  for (const auto& f : status(r).files) EXPECT_TRUE(f.undoable);
}

TEST_F(TurnReviewTest, UserEditAfterTheTurnRefusesUndoAndWritesNothing) {
  auto r = recorded_turn();
  write_file(r / "a.txt", "user edit\n");
  EXPECT_FALSE(status(r).files[0].undoable);
  // Tries one file first and then the whole turn, for which the empty optional stands; both must
  // give the same refusal.
  for (std::optional<std::string> rel : {std::optional<std::string>("a.txt"), std::optional<std::string>()}) {
    EXPECT_EQ(error_of(checkpoint_undo(store, "s1", text(r), rel)),
              "Cannot safely undo this turn: the workspace was shared, the branch moved, or a recorded file changed "
              "afterward");
  }
  EXPECT_EQ(read_file(r / "a.txt"), "user edit\n");
  // new.txt and gone.txt still match the turn and could be undone on their own. That they are
  // untouched shows that the check covers all files before the first write.
  EXPECT_TRUE(exists(r / "new.txt"));
  EXPECT_FALSE(exists(r / "gone.txt"));
}

TEST_F(TurnReviewTest, UndoRestoresTheWorkingTreeOnly) {
  auto r = recorded_turn();
  // Puts an entry into the index that the undo must leave alone, although it deletes the file
  // itself.
  git_ok(r, {"add", "new.txt"});
  // The checksum is taken after the staging, so any later write that alters the index shows up as
  // a difference.
  std::string index = test::run_child({"sha256sum", (r / ".git/index").string()}).out;
  auto one = ok(checkpoint_undo(store, "s1", text(r), std::string("a.txt")));
  EXPECT_EQ(relatives(one), (std::vector<std::string>{"gone.txt", "new.txt"}));
  EXPECT_EQ(read_file(r / "a.txt"), "one\n");
  auto rest = ok(checkpoint_undo(store, "s1", text(r), std::nullopt));
  EXPECT_TRUE(rest.files.empty());
  EXPECT_FALSE(exists(r / "new.txt"));
  EXPECT_EQ(read_file(r / "gone.txt"), "bye\n");
  // The index is byte for byte the same, so new.txt remains staged. The file-copy undo differs
  // here: it leaves a clean git status.
  EXPECT_EQ(test::run_child({"sha256sum", (r / ".git/index").string()}).out, index);
}

TEST_F(TurnReviewTest, FileDiffSidesBinaryAndUnchangedFiles) {
  auto r = repo();
  // The explicit length of 3 keeps the NUL byte inside the content.
  write_file(r / "bin.dat", std::string("x\0y", 3));
  sandbox.commit_all(r, "bin");
  ok(begin_turn(store, "s1", text(r), "t1"));
  write_file(r / "a.txt", "one\ntwo\n");
  // Only the side before the turn is binary; that is enough to mark the whole diff as binary.
  write_file(r / "bin.dat", "now text\n");
  ok(finish_turn(store, "s1", text(r), "t1"));
  auto diff = ok(checkpoint_file_diff(store, "s1", text(r), "a.txt"));
  EXPECT_EQ(diff.original, "one\n");
  EXPECT_EQ(diff.current, "one\ntwo\n");
  EXPECT_EQ(diff.status, "modified");
  EXPECT_FALSE(diff.binary);
  auto bin = ok(checkpoint_file_diff(store, "s1", text(r), "bin.dat"));
  EXPECT_TRUE(bin.binary);
  // A binary diff comes with both sides empty, including the one that is plain text now.
  EXPECT_EQ(bin.original, "");
  EXPECT_EQ(bin.current, "");
  // An unchanged path is an error and not an empty diff. The path check below has its own message,
  // so a path leading out of the root is not mistaken for an unchanged file.
  EXPECT_EQ(error_of(checkpoint_file_diff(store, "s1", text(r), "untouched.txt")),
            "This file did not change during the recorded turn");
  EXPECT_EQ(error_of(checkpoint_file_diff(store, "s1", text(r), "../a.txt")), "Invalid checkpoint path");
}

TEST_F(TurnReviewTest, KeepDismissesOneFileOrTheWholeTurn) {
  auto r = recorded_turn();
  auto left = ok(checkpoint_status_command(store, "s1", text(r), std::nullopt));
  ASSERT_EQ(left.files.size(), 3u);
  // Returns the files that remain after new.txt is dismissed, as an optional that the test
  // dereferences.
  auto one = ok(keep_turn_files(store.root(), "s1", text(r), std::string("new.txt")));
  EXPECT_EQ(relatives(*one), (std::vector<std::string>{"a.txt", "gone.txt"}));
  auto all = ok(keep_turn_files(store.root(), "s1", text(r), std::nullopt));
  EXPECT_TRUE(all->files.empty());
  // Dismissing a change leaves the file as the turn wrote it.
  EXPECT_EQ(read_file(r / "a.txt"), "one\ntwo\n");
}

TEST_F(TurnReviewTest, SharedTurnListsOnlyItsEditedFiles) {
  auto r = repo();
  ok(begin_turn(store, "s1", text(r), "t1"));
  // Begins while t1 is active in the same folder, which marks both turns as shared.
  ok(begin_turn(store, "s2", text(r), "u1"));
  // In a shared turn the snapshots cannot tell whose change is whose, so the reported paths
  // decide. Both files change between the snapshots of s1, but only mine.txt is listed.
  ok(record_edited_paths(store, "s1", text(r), {"mine.txt"}));
  write_file(r / "mine.txt", "m\n");
  write_file(r / "theirs.txt", "t\n");
  ok(finish_turn(store, "s1", text(r), "t1"));
  ok(finish_turn(store, "s2", text(r), "u1"));
  EXPECT_EQ(relatives(status(r, "s1")), (std::vector<std::string>{"mine.txt"}));
}

TEST_F(TurnReviewTest, EmptyTurnIsWidenedToTheEarlierTurnHoldingTheEdits) {
  auto r = repo();
  ok(begin_turn(store, "s1", text(r), "t1"));
  // Changed during t1 but not reported through record_edited_paths, so t1 has no list of edited
  // files.
  write_file(r / "a.txt", "edited\n");
  ok(finish_turn(store, "s1", text(r), "t1"));
  // The agent's edit reports arrive only after t1 ended: t2 records nothing.
  ok(begin_turn(store, "s1", text(r), "t2"));
  ok(finish_turn(store, "s1", text(r), "t2"));
  // Without a list of edits only the latest turn counts, and between its two snapshots nothing
  // changed.
  EXPECT_TRUE(status(r).files.empty());
  // Naming a.txt as edited makes the status look back to the turn in which it changed and stretch
  // the latest turn to include it.
  auto widened = ok(checkpoint_status_command(store, "s1", text(r), std::vector<std::string>{"a.txt"}));
  EXPECT_EQ(relatives(widened), (std::vector<std::string>{"a.txt"}));
  auto saved = ok(turn_review_read(store.session_folder("s1")));
  // The widened turn is marked as shared but keeps its own id. The file of t1 then contains the
  // after hash of t2, which records that it has been used.
  EXPECT_TRUE(saved->latest->shared);
  EXPECT_EQ(saved->latest->id, "t2");
  // t1 now stands widened into t2 and is not taken a second time.
  EXPECT_NE(read_file(store.session_folder("s1") / "turns" / "t1.json").find(*saved->latest->after), std::string::npos);
}

TEST_F(TurnReviewTest, ForgetDeletesRefsInEveryRepositoryAndSkipsGoneOnes) {
  auto r = recorded_turn();
  auto second = repo("second");
  // The same session now has turns in several repositories, while its review holds only the latest
  // one. The others have to be found through the turn files.
  ok(begin_turn(store, "s1", text(second), "t2"));
  ok(finish_turn(store, "s1", text(second), "t2"));
  auto gone = repo("gone");
  ok(begin_turn(store, "s1", text(gone), "t3"));
  ok(finish_turn(store, "s1", text(gone), "t3"));
  // A repository that no longer exists must not stop forget from clearing the others and the
  // session folder.
  std::filesystem::remove_all(gone);
  ok(forget_checkpoints(store, "s1"));
  EXPECT_EQ(git_ok(r, {"for-each-ref", "refs/orvex"}), "");
  EXPECT_EQ(git_ok(second, {"for-each-ref", "refs/orvex"}), "");
  EXPECT_FALSE(exists(store.session_folder("s1")));
  // Forgetting a session that never existed succeeds.
  ok(forget_checkpoints(store, "never"));
}

TEST_F(TurnReviewTest, DamagedReviewFailsUntilForgetClearsIt) {
  auto r = recorded_turn();
  // JSON cut off in the middle: the review exists but cannot be parsed.
  write_file(store.session_folder("s1") / "turn-review.json", "{\"cwd\":");
  EXPECT_FALSE(checkpoint_status_command(store, "s1", text(r), std::nullopt).ok());
  // Undo must fail before it writes; the content of a.txt below shows that the turn's change is
  // still in place.
  EXPECT_FALSE(checkpoint_undo(store, "s1", text(r), std::nullopt).ok());
  EXPECT_EQ(read_file(r / "a.txt"), "one\ntwo\n");
  ok(forget_checkpoints(store, "s1"));
  EXPECT_EQ(git_ok(r, {"for-each-ref", "refs/orvex"}), "");  // found through the turn record
  EXPECT_FALSE(exists(store.session_folder("s1")));
}

TEST(KeepChangedPath, Table) {
  // "d" is in all three sets to show that a dismissal wins over the rest.
  std::set<std::string> dismissed{"d"};
  std::unordered_set<std::string> since{"both", "since", "d"}, pending{"both", "pending", "d"}, none;
  EXPECT_FALSE(keep_changed_path(dismissed, since, pending, "d"));
  EXPECT_TRUE(keep_changed_path(dismissed, since, pending, "since"));
  EXPECT_TRUE(keep_changed_path(dismissed, since, pending, "pending"));
  // A path found in both sets is dropped, while one found in a single set is kept. The next two
  // rows empty one set at a time, and the same path is kept again.
  EXPECT_FALSE(keep_changed_path(dismissed, since, pending, "both"));
  EXPECT_TRUE(keep_changed_path(dismissed, none, pending, "both"));
  EXPECT_TRUE(keep_changed_path(dismissed, since, none, "both"));
  // The comparison respects case: "Both" is in neither set, and a path in neither set is kept.
  EXPECT_TRUE(keep_changed_path(dismissed, since, pending, "Both"));
  // A backslash is not turned into a slash, so this name does not match "a/b" and is kept.
  EXPECT_TRUE(keep_changed_path(dismissed, {"a/b"}, {"a/b"}, "a\\b"));
}

}  // namespace
}  // namespace orvex::checkpoint
