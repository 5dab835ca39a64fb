// Keeping file-copy records and carrying a worker's recorded changes from
// its linked worktree into the lead checkout.
#include "checkpoint/checkpoint_integration.h"

#include <gtest/gtest.h>

#include "checkpoint/checkpoint_fixture.h"
#include "checkpoint/checkpoint_recording.h"

namespace orvex::checkpoint {
namespace {

using test::error_of;
using test::git_ok;
using test::ok;
using test::read_file;
using test::write_file;

// Lead and worker are two worktrees of one repository, both at the same commit when a test starts.
// Edits are recorded under session w1 in the worker, and apply carries them over by comparing the
// lead with the worker's baselines.
class Integration : public test::CheckpointTest {
 protected:
  void SetUp() override {
    lead = repo("lead");
    write_file(lead / "b.txt", "bee\n");
    // b.txt is committed before the worktree is added, so both sides start with it and a test can
    // delete it in the worker.
    sandbox.commit_all(lead, "b");
    worker = sandbox.dir / "worker";
    git_ok(lead, {"worktree", "add", "-q", "-b", "ox/orch-w", worker.string()});
    // The checkpoint starts while the worker is still unchanged; edits made before this would not
    // be part of its record.
    ok(ensure_checkpoint(store, "w1", text(worker)));
  }
  // Runs prepare, write and capture in that order; nullopt deletes the file.
  void edit(const std::string& path, const std::optional<std::string>& content) {
    ok(prepare_paths(store, "w1", text(worker), {path}));
    if (content) write_file(worker / path, *content);
    else std::filesystem::remove(worker / path);
    ok(capture_paths(store, "w1", text(worker), {path}));
  }
  // Returns the unopened Result, because several tests look at the error.
  Result<records::CheckpointApplyResult> apply() { return apply_checkpoint(store, "w1", text(worker), text(lead)); }

  std::filesystem::path lead, worker;
};

TEST_F(Integration, CarriesEditsCreationsAndDeletions) {
  edit("a.txt", "worker\n");
  edit("new/dir/c.txt", "c\n");
  edit("b.txt", std::nullopt);
  write_file(lead / "new/dir/c.txt", "c\n");  // already applied on the lead side
  // Recorded changes that differ from their baselines make removal of the worker unsafe.
  EXPECT_FALSE(ok(cleanup_check(store, "w1", text(worker))));
  auto result = ok(apply());
  EXPECT_EQ(result.files, (std::vector<std::string>{"a.txt", "b.txt", "new/dir/c.txt"}));
  // new/dir/c.txt already has the worker's content in the lead. It counts as applied and is still
  // listed among the files, instead of being refused as a lead change.
  EXPECT_EQ(result.already_applied, 1u);
  EXPECT_EQ(read_file(lead / "a.txt"), "worker\n");
  EXPECT_FALSE(exists(lead / "b.txt"));
  EXPECT_EQ(read_file(lead / "new/dir/c.txt"), "c\n");
}

TEST_F(Integration, RefusalsWriteNothing) {
  edit("a.txt", "worker\n");
  // The lead no longer holds the baseline "one\n" nor the worker's content, so writing would lose
  // the lead's edit.
  write_file(lead / "a.txt", "lead edit\n");
  EXPECT_EQ(error_of(apply()),
            "Cannot integrate a.txt: the lead checkout changed since this worker started. The worker worktree was kept.");
  EXPECT_EQ(read_file(lead / "a.txt"), "lead edit\n");

  // Back to the baseline, so that the next refusal can only come from the stray file.
  write_file(lead / "a.txt", "one\n");
  // Written without prepare and capture: the worker differs from its commit in a path the record
  // does not know.
  write_file(worker / "stray.txt", "never recorded\n");
  EXPECT_EQ(error_of(apply()),
            "Cannot safely integrate stray.txt: its change was not captured for this worker. The worker worktree was "
            "kept.");
  std::filesystem::remove(worker / "stray.txt");

  // The path is recorded, but its content is no longer what capture saw.
  write_file(worker / "a.txt", "changed again\n");
  EXPECT_EQ(error_of(apply()),
            "Cannot safely integrate a.txt: it changed after the worker checkpoint. The worker worktree was kept.");
  EXPECT_EQ(read_file(lead / "a.txt"), "one\n");
}

TEST_F(Integration, MovedHeadsAndSelfIntegrationAreRefusedFirst) {
  edit("a.txt", "worker\n");
  write_file(lead / "z.txt", "z\n");
  // The commit moves only the lead, so the two heads now differ.
  sandbox.commit_all(lead, "lead moved");
  // With the baseline copy gone, an apply that read files before comparing the heads would fail
  // with some other error.
  std::filesystem::remove(store.session_folder("w1") / "files" / "a.txt");  // nothing may be read before
  EXPECT_EQ(error_of(apply()),
            "The worker or lead branch moved while this task was running. The worker worktree was kept for manual "
            "review.");
  // The added slash makes the two texts differ, so the folders themselves have to be compared.
  EXPECT_EQ(error_of(apply_checkpoint(store, "w1", text(worker), text(worker) + "/")),
            "An isolated worker cannot be integrated into itself");
  EXPECT_EQ(error_of(apply_checkpoint(store, "none", text(worker), text(lead))),
            "This worker has no recoverable change checkpoint");
}

TEST_F(Integration, CleanupSafeWhenEveryFileIsBackAtItsBaseline) {
  edit("a.txt", "worker\n");
  // The second edit ends at the baseline "one\n", so the worker holds nothing that would be lost.
  edit("a.txt", "one\n");
  EXPECT_TRUE(ok(cleanup_check(store, "w1", text(worker))));
  // A session without a record is not safe to clean up, because nothing shows what its worker
  // changed.
  EXPECT_FALSE(ok(cleanup_check(store, "nobody", text(worker))));
}

TEST_F(Integration, KeepOneFileOrEverything) {
  edit("a.txt", "worker\n");
  edit("b.txt", "worker b\n");
  // Keeping one file drops it from the review and returns the rest.
  auto left = ok(keep_checkpoint(store, "w1", text(worker), std::string("a.txt")));
  ASSERT_EQ(left.files.size(), 1u);
  EXPECT_EQ(left.files[0].relative, "b.txt");
  EXPECT_TRUE(ok(keep_checkpoint(store, "w1", text(worker), std::nullopt)).files.empty());
  EXPECT_FALSE(exists(store.session_folder("w1")));
  // Keeping everything in an unknown session succeeds with an empty list, so the call can be
  // repeated.
  EXPECT_TRUE(ok(keep_checkpoint(store, "none", text(worker), std::nullopt)).files.empty());
  // Keep only ends the review; the worker's content stays as edited.
  EXPECT_EQ(read_file(worker / "a.txt"), "worker\n");
}

}  // namespace
}  // namespace orvex::checkpoint
