// The turn recorder on real repositories: begin and finish with their refs
// and files, continued and mismatched turns, overlapping sessions, and the
// hand-over to the file-copy checkpoint outside git.
#include "checkpoint/turn/turn_recorder.h"

#include <gtest/gtest.h>

#include "checkpoint/checkpoint_fixture.h"
#include "checkpoint/turn/checkpoint_git.h"

namespace orvex::checkpoint {
namespace {

using test::git_ok;
using test::ok;
using test::read_file;
using test::write_file;

// The tests check a turn in three places that must agree: the session's review file, the file kept
// for each finished turn, and the git refs that hold the snapshots before and after it.
class TurnRecorder : public test::CheckpointTest {
 protected:
  // Reads the saved review anew each time, so the checks see what reached the disk and not what a
  // call held in memory.
  TurnReview review(const std::string& session) {
    auto r = ok(turn_review_read(store.session_folder(session)));
    if (!r) throw std::runtime_error("no review for " + session);
    return *r;
  }
  // An unknown ref gives an empty string, because rev-parse with --verify fails for it. Cutting at
  // 40 characters drops the line break after the hash.
  std::string ref(const std::filesystem::path& repo, const std::string& name) {
    auto run = test::run_git_in(repo, {"rev-parse", "--verify", "-q", name});
    return run.code == 0 ? run.out.substr(0, 40) : "";
  }
};

TEST_F(TurnRecorder, BeginAndFinishRecordRefsReviewAndTurnFile) {
  auto r = repo();
  ok(begin_turn(store, "s1", text(r), "t1"));
  TurnReview active = review("s1");
  // Paths are stored in canonical form, so the expected value must be resolved too, in case the
  // sandbox lies behind a link.
  EXPECT_EQ(active.cwd, std::filesystem::canonical(r).string());
  EXPECT_EQ(active.repo, std::filesystem::canonical(r).string());
  ASSERT_TRUE(active.active);
  EXPECT_EQ(active.active->before, ref(r, "refs/orvex/checkpoints/s1/t1/before"));
  // The checked-out commit is stored beside the snapshot, so a later review can tell whether the
  // branch has moved.
  EXPECT_EQ(active.active->head, git_ok(r, {"rev-parse", "HEAD"}).substr(0, 40));

  write_file(r / "a.txt", "two\n");
  ok(finish_turn(store, "s1", text(r), "t1"));
  TurnReview done = review("s1");
  // Finishing moves the turn from active to latest.
  EXPECT_FALSE(done.active);
  ASSERT_TRUE(done.latest);
  EXPECT_EQ(done.latest->after, ref(r, "refs/orvex/checkpoints/s1/t1/after"));
  // Nothing before the bar means that the snapshot commit has no parent, so it does not join the
  // branch's history.
  EXPECT_EQ(git_ok(r, {"log", "-1", "--format=%P|%s", *done.latest->after}), "|Orvex workspace checkpoint\n");

  std::string saved = read_file(store.session_folder("s1") / "turns" / "t1.json");
  // The turn file is one compact line with a fixed key order, unlike the indented manifest.
  EXPECT_EQ(saved.rfind("{\"cwd\":", 0), 0u);
  EXPECT_NE(saved.find(",\"repo\":"), std::string::npos);
  EXPECT_NE(saved.find(",\"turn\":{\"id\":\"t1\",\"before\":"), std::string::npos);
  EXPECT_EQ(saved.find('\n'), std::string::npos);
  // No temporary file may be left beside either record once the call has returned.
  EXPECT_FALSE(exists(store.session_folder("s1") / "turns" / "t1.json.tmp"));
  EXPECT_FALSE(exists(store.session_folder("s1") / "turn-review.json.tmp"));
}

TEST_F(TurnRecorder, SecondBeginFinishesTheFirstAndKeepsItsBefore) {
  auto r = repo();
  ok(begin_turn(store, "s1", text(r), "t1"));
  std::string first_before = ref(r, "refs/orvex/checkpoints/s1/t1/before");
  write_file(r / "a.txt", "two\n");
  // t1 is still active here. Beginning t2 has to finish it first, which the after ref of t1 shows.
  ok(begin_turn(store, "s1", text(r), "t2"));
  EXPECT_NE(ref(r, "refs/orvex/checkpoints/s1/t1/after"), "");
  // t2 takes over the before state of t1 and not the present one, so the change to a.txt made in
  // between still counts within t2.
  EXPECT_EQ(ref(r, "refs/orvex/checkpoints/s1/t2/before"), first_before);
  TurnReview now = review("s1");
  ASSERT_TRUE(now.active);
  EXPECT_EQ(now.active->id, "t2");
  EXPECT_EQ(now.active->before, first_before);
  EXPECT_EQ(now.latest->id, "t1");
}

TEST_F(TurnRecorder, FinishWithAnotherTurnIdChangesNothing) {
  auto r = repo();
  ok(begin_turn(store, "s1", text(r), "t1"));
  // The whole file is compared as text, so a wrong id may not alter a single field.
  std::string before = read_file(store.session_folder("s1") / "turn-review.json");
  ok(finish_turn(store, "s1", text(r), "other"));
  EXPECT_EQ(read_file(store.session_folder("s1") / "turn-review.json"), before);
  EXPECT_EQ(ref(r, "refs/orvex/checkpoints/s1/other/after"), "");
}

TEST_F(TurnRecorder, OverlappingFoldersShareTurnsUnrelatedOnesDoNot) {
  auto r = repo();
  // One folder lies inside the other, so the two sessions can change the same files although their
  // folders differ.
  std::filesystem::create_directories(r / "sub");
  auto other = repo("other");
  ok(begin_turn(store, "outer", text(r), "t1"));
  ok(begin_turn(store, "inner", text(r / "sub"), "t2"));
  ok(begin_turn(store, "apart", text(other), "t3"));
  // outer began alone, so the later begin of inner must also have updated the record of outer.
  EXPECT_TRUE(review("outer").active->shared);
  EXPECT_TRUE(review("inner").active->shared);
  EXPECT_FALSE(review("apart").active->shared);
}

TEST_F(TurnRecorder, OutsideGitBeginHandsOverToTheFileCopyCheckpoint) {
  auto plain = sandbox.dir / "plain";
  std::filesystem::create_directories(plain);
  ok(begin_turn(store, "s1", text(plain), "t1"));
  // Outside git there is nothing to hold refs, so the file-copy manifest is created and no turn is
  // recorded.
  EXPECT_TRUE(exists(store.session_folder("s1") / "manifest.json"));
  EXPECT_FALSE(exists(store.session_folder("s1") / "turn-review.json"));
  // The false is a successful answer: no turn took the paths, and the caller can tell this from an
  // error.
  EXPECT_FALSE(ok(record_edited_paths(store, "s1", text(plain), {"a.txt"})));
}

TEST_F(TurnRecorder, FailedBeforeSnapshotIsSavedAndReported) {
  auto r = repo();
  // The sparse checkout setting makes the snapshot fail, while the rest of the repository stays
  // ordinary.
  git_ok(r, {"config", "core.sparseCheckout", "true"});
  EXPECT_EQ(test::error_of(begin_turn(store, "s1", text(r), "t1")),
            "Workspace checkpoints are unavailable for sparse checkouts");
  // The failure is reported and saved with the turn as well. Otherwise a later review would find a
  // turn without a before state and no reason for it.
  EXPECT_EQ(review("s1").active->error, "Workspace checkpoints are unavailable for sparse checkouts");
  // Finishing gives the saved error again and does not pass the turn off as recorded.
  EXPECT_EQ(test::error_of(finish_turn(store, "s1", text(r), "t1")),
            "Workspace checkpoints are unavailable for sparse checkouts");
  EXPECT_EQ(test::error_of(latest_complete_turn(review("s1"))),
            "Could not record workspace changes: Workspace checkpoints are unavailable for sparse checkouts");
}

TEST_F(TurnRecorder, EditedPathsJoinTheActiveTurnBadOnesSkipped) {
  auto r = repo();
  ok(begin_turn(store, "s1", text(r), "t1"));
  // Two of the six entries are usable: a.txt, and the absolute path, which becomes b/c.txt. The
  // others lead outside, into .git or nowhere. They are skipped without failing the call, so one
  // bad entry does not cost the good ones.
  EXPECT_TRUE(ok(record_edited_paths(store, "s1", text(r),
                                     {"a.txt", (r / "b/c.txt").string(), "../x", ".git/config", "", "/etc/passwd"})));
  EXPECT_EQ(review("s1").active->edited, (std::set<std::string>{"a.txt", "b/c.txt"}));
}

TEST_F(TurnRecorder, TurnFileWriterChecksItsPath) {
  RecordedTurn turn;
  turn.id = "t";
  // A bare file name has no parent folder and "/" has no file name, so neither can serve as a
  // target.
  EXPECT_EQ(test::error_of(write_checkpoint_turn_file("t.json", "c", "r", turn)), "Invalid checkpoint metadata path");
  EXPECT_EQ(test::error_of(write_checkpoint_turn_file("/", "c", "r", turn)), "Invalid checkpoint metadata path");
  // The parent folders do not exist yet; the writer has to create them.
  auto file = sandbox.dir / "deep" / "turns" / "7.json";
  ok(write_checkpoint_turn_file(file, "c", "r", turn));
  // Unset values are written as null, false or an empty list and not left out, so each turn file
  // has the same keys.
  EXPECT_EQ(read_file(file),
            R"({"cwd":"c","repo":"r","turn":{"id":"t","before":null,"after":null,"head":null,"shared":false,"error":null,"dismissed":[],"edited":[]}})");
}

TEST(TextSet, ExtendKeepsOneSortedCopy) {
  std::set<std::string> set{"b"};
  // The input is unsorted, repeats "a" and contains "b", which the set already has; each must end
  // up in it once.
  extend_text_set(set, {"c", "a", "b", "a"});
  EXPECT_EQ(set, (std::set<std::string>{"a", "b", "c"}));
}

}  // namespace
}  // namespace orvex::checkpoint
