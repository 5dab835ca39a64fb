// The file-copy checkpoint: store helpers, ensure, prepare and capture, and
// its review (status, file diff, undo), on real folders and repositories.
#include <gtest/gtest.h>

#include "checkpoint/checkpoint_fixture.h"
#include "checkpoint/checkpoint_recording.h"
#include "checkpoint/turn/file_copy_review.h"
#include "checkpoint/turn/turn_review.h"

namespace orvex::checkpoint {
namespace {

using test::error_of;
using test::git_ok;
using test::ok;
using test::read_file;
using test::write_file;

// Every test gets real files in the fixture's sandbox and goes through the public calls on its
// store. The helpers fix the order those calls depend on: ensure creates the manifest, prepare
// saves the baseline, the write happens, capture records the outcome. Sessions are named s1 unless
// a test needs two.
class FileCopy : public test::CheckpointTest {
 protected:
  // A folder outside any repository the tests create, so these tests run without git.
  // create_directories accepts an existing folder, so a second call is harmless.
  std::filesystem::path plain_folder() {
    auto f = sandbox.dir / "plain";
    std::filesystem::create_directories(f);
    return f;
  }
  // Reads the manifest from disk on each call, so a copy taken earlier does not follow later
  // edits. The throw turns an absent manifest into a test failure instead of a dereference of an
  // empty optional.
  Manifest manifest(const std::string& session = "s1") {
    auto m = ok(records::read_manifest(store.session_folder(session)));
    if (!m) throw std::runtime_error("no manifest");
    return *m;
  }
  // prepare, the agent's write, capture: one edit tool call.
  void edit(const std::string& session, const std::filesystem::path& root, const std::string& path,
            const std::optional<std::string>& content) {
    // prepare has to come before the write: it saves what the file held until now as the baseline,
    // and afterwards that content would be gone.
    ok(prepare_paths(store, session, text(root), {path}));
    // nullopt stands for a deletion, while an empty string would write an empty file.
    if (content) write_file(root / path, *content);
    else std::filesystem::remove(root / path);
    // capture records the state the edit left behind; a later prepare compares against it to
    // notice changes made by others.
    ok(capture_paths(store, session, text(root), {path}));
  }
  records::CheckpointFiles status(const std::filesystem::path& root, const std::string& session = "s1") {
    return ok(checkpoint_status_command(store, session, text(root), std::nullopt));
  }
};

TEST_F(FileCopy, CwdAndPathRules) {
  auto root = plain_folder();
  write_file(root / "file.txt", "x");
  // A lone tilde and a string of blanks are treated like an empty cwd, not resolved to some
  // folder.
  EXPECT_EQ(error_of(resolve_checkpoint_cwd("~")), "cwd is required");
  EXPECT_EQ(error_of(resolve_checkpoint_cwd("  \t")), "cwd is required");
  EXPECT_EQ(error_of(resolve_checkpoint_cwd(text(root / "file.txt"))), text(root / "file.txt") + ": Not a directory");
  // An absolute path below the root and a relative one with blanks around it both end up as the
  // same relative key, so one file cannot get two entries.
  EXPECT_EQ(ok(normalize_checkpoint_path(root, text(root / "d" / "f.txt"))), "d/f.txt");
  EXPECT_EQ(ok(normalize_checkpoint_path(root, " d/f.txt ")), "d/f.txt");
  EXPECT_EQ(error_of(normalize_checkpoint_path(root, "/elsewhere/f.txt")), "Path is outside the project");
  // This path begins with the root's text but names a sibling folder. A plain prefix comparison
  // would accept it, so the check has to respect component borders.
  EXPECT_EQ(error_of(normalize_checkpoint_path(root, text(root) + "x/f.txt")), "Path is outside the project");
  // Rejected in turn: an empty path, a step to the parent, an empty component, and the filesystem
  // root.
  for (std::string bad : {"", "../x", "a//b", "/"}) EXPECT_FALSE(normalize_checkpoint_path(root, bad).ok()) << bad;
  // A trailing slash makes no difference, while a folder that does not exist is never the same as
  // an existing one.
  EXPECT_TRUE(same_working_folder(text(root), text(root) + "/"));
  EXPECT_FALSE(same_working_folder(text(root), text(root / "missing")));
}

TEST_F(FileCopy, SnapshotLimitsMissingAndLinks) {
  auto root = plain_folder();
  auto snaps = sandbox.dir / "snaps";
  // The limit is inclusive: 8 * 1024 * 1024 = 8,388,608 bytes are still copied, and one byte more
  // is skipped.
  write_file(root / "exact.bin", std::string(8'388'608, 'x'));
  write_file(root / "over.bin", std::string(8'388'609, 'x'));
  std::filesystem::create_symlink(root / "exact.bin", root / "link");
  EXPECT_EQ(ok(snapshot_file(snaps, root, "exact.bin")), SnapshotState::contents);
  EXPECT_EQ(ok(snapshot_file(snaps, root, "over.bin")), SnapshotState::skipped);
  // The link's target is within the limit, so it is skipped for being a link and not for its size.
  EXPECT_EQ(ok(snapshot_file(snaps, root, "link")), SnapshotState::skipped);
  // Reading the current content does follow the link and returns the target's bytes, unlike taking
  // a snapshot.
  EXPECT_EQ(read_current_content(root, "link").bytes.size(), 8'388'608u);
  // A missing parent folder counts as a missing file, not as an error, since an edit may create
  // both.
  EXPECT_EQ(ok(snapshot_file(snaps, root, "none/x.txt")), SnapshotState::missing);
  // Even a missing file leaves an entry on disk at its snapshot path, so the presence of that
  // entry does not prove there was content.
  EXPECT_TRUE(exists(snaps / "none" / "x.txt"));
  // The recorded state has to be passed in: it makes the reader answer missing here, although the
  // entry exists.
  EXPECT_EQ(read_snapshot(sandbox.dir.path(), "snaps", "none/x.txt", SnapshotState::missing), FileContent::missing());
  EXPECT_EQ(error_of(snapshot_file(snaps, root, "../x")), "Invalid path");
}

TEST_F(FileCopy, ManifestWithoutOptionalKeysLoadsWithoutRequiredOnesFails) {
  auto folder = store.session_folder("s1");
  // Only cwd and files are given. The other keys, such as touched, fall back to empty, so a
  // manifest without them still loads.
  write_file(folder / "manifest.json", R"({"cwd":"/x","files":{"a":"missing"}})");
  auto m = ok(records::read_manifest(folder));
  EXPECT_TRUE(m->touched.empty());
  EXPECT_EQ(m->files.at("a"), SnapshotState::missing);
  // cwd is required. Its absence is an error and not the empty result that stands for no manifest.
  write_file(folder / "manifest.json", R"({"files":{}})");
  EXPECT_FALSE(records::read_manifest(folder).ok());
}

TEST_F(FileCopy, EnsureRecordsTheFirst500ChangesOnce) {
  auto r = repo();
  // Starting at 1000 gives every name four digits, so text order equals number order and the cut
  // after 500 falls at f1499.txt.
  for (int i = 0; i < 600; ++i) write_file(r / ("f" + std::to_string(1000 + i) + ".txt"), "x\n");
  ok(ensure_checkpoint(store, "s1", text(r)));
  Manifest m = manifest();
  ASSERT_EQ(m.files.size(), 500u);
  EXPECT_EQ(m.files.begin()->first, "f1000.txt");
  EXPECT_EQ(m.files.rbegin()->first, "f1499.txt");
  // The raw text is kept, because comparing it later also catches a rewrite that would parse to
  // the same manifest.
  std::string first = manifest_text("s1");
  EXPECT_NE(first.find("\n  \"files\": {"), std::string::npos);
  write_file(r / "later.txt", "x\n");
  // A second ensure for the same folder must leave the first record alone; later.txt would
  // otherwise show up as already changed at the start.
  ok(ensure_checkpoint(store, "s1", text(r)));
  EXPECT_EQ(manifest_text("s1"), first);
  auto other = repo("other");
  // The same session in a different folder starts over: the new repository has no changes, so
  // files is empty, and the copies from the old folder must be gone.
  ok(ensure_checkpoint(store, "s1", text(other)));
  EXPECT_TRUE(manifest().files.empty());
  EXPECT_FALSE(exists(store.session_folder("s1") / "files" / "f1000.txt"));
}

TEST_F(FileCopy, AddedDeletedBinaryAndUnchangedEdits) {
  auto root = plain_folder();
  // prepare and capture do nothing without a manifest, so ensure comes first.
  ok(ensure_checkpoint(store, "s1", text(root)));
  write_file(root / "old.txt", "1\n2\n");
  write_file(root / "same.txt", "s\n");
  // One prepare saves both baselines, and the captures follow separately, so the two calls need
  // not cover the same list of paths.
  ok(prepare_paths(store, "s1", text(root), {"old.txt", "same.txt"}));
  edit("s1", root, "new.txt", "a\nb\nc\n");
  std::filesystem::remove(root / "old.txt");
  ok(capture_paths(store, "s1", text(root), {"old.txt"}));
  // The length is given because the data starts with a NUL byte, at which a plain literal would
  // end.
  edit("s1", root, "bin.dat", std::string("\0\1", 2));
  write_file(root / "same.txt", "changed\n");
  ok(capture_paths(store, "s1", text(root), {"same.txt"}));
  // The file returns to its baseline, and the second capture has to take back what the first one
  // recorded. This is why same.txt is absent from the list below.
  write_file(root / "same.txt", "s\n");
  ok(capture_paths(store, "s1", text(root), {"same.txt"}));

  Manifest m = manifest();
  EXPECT_EQ(m.stats.at("new.txt").status, "added");
  // Line counts run from the baseline to the captured state: new.txt goes from nothing to three
  // lines, and old.txt loses its two.
  EXPECT_EQ(m.stats.at("new.txt").additions, 3);
  EXPECT_EQ(m.stats.at("new.txt").deletions, 0);
  EXPECT_EQ(m.stats.at("old.txt").status, "deleted");
  EXPECT_EQ(m.stats.at("old.txt").deletions, 2);
  // A binary file is remembered as touched but gets no line statistics.
  EXPECT_TRUE(m.touched.count("bin.dat"));
  EXPECT_FALSE(m.stats.count("bin.dat"));

  auto files = status(root);
  std::vector<std::string> listed;
  for (const auto& f : files.files) listed.push_back(f.relative + ":" + f.status);
  // The list is sorted by path. bin.dat has no stats entry and appears as modified, even though
  // the edit created it.
  EXPECT_EQ(listed, (std::vector<std::string>{"bin.dat:modified", "new.txt:added", "old.txt:deleted"}));
  auto diff = ok(checkpoint_file_diff(store, "s1", text(root), "bin.dat"));
  EXPECT_TRUE(diff.binary);
}

TEST_F(FileCopy, PrepareOrCaptureWithoutManifestCreatesNothing) {
  auto root = plain_folder();
  // Without an earlier ensure these calls succeed and do nothing. They must not create the session
  // folder, since a manifest started halfway would lack the state from the beginning.
  ok(prepare_paths(store, "s1", text(root), {"a.txt"}));
  ok(capture_paths(store, "s1", text(root), {"a.txt"}));
  ok(prepare_paths(store, "s1", text(root), {}));
  EXPECT_FALSE(exists(store.session_folder("s1")));
}

TEST_F(FileCopy, ChangeByOtherMeansDivergesAndHasNoExactDiff) {
  auto root = plain_folder();
  ok(ensure_checkpoint(store, "s1", text(root)));
  write_file(root / "a.txt", "base\n");
  edit("s1", root, "a.txt", "agent\n");
  // This write falls between a capture and the next prepare, so it belongs to no tool call of the
  // session.
  write_file(root / "a.txt", "user\n");
  // prepare finds "user\n" where the last capture left "agent\n" and marks the path as diverged.
  ok(prepare_paths(store, "s1", text(root), {"a.txt"}));
  Manifest m = manifest();
  EXPECT_TRUE(m.diverged.count("a.txt"));
  // The baseline stays the one from before the first edit; the second prepare must not replace it
  // with "user\n".
  EXPECT_EQ(read_file(store.session_folder("s1") / "files" / "a.txt"), "base\n");
  auto files = status(root);
  ASSERT_EQ(files.files.size(), 1u);
  // The file stays listed, but counts from baseline to now would mix both authors' lines, so it is
  // neither exact nor undoable and reports zero additions.
  EXPECT_FALSE(files.files[0].exact);
  EXPECT_FALSE(files.files[0].undoable);
  EXPECT_EQ(files.files[0].additions, 0);
  EXPECT_EQ(error_of(checkpoint_file_diff(store, "s1", text(root), "a.txt")),
            "Exact lines are unavailable because the file changed between this session's edits");
}

TEST_F(FileCopy, PathOfAnotherSessionIsNotUndoable) {
  auto root = plain_folder();
  write_file(root / "shared.txt", "base\n");
  // Both sessions are set up before either edits, so the later edits land in two manifests that
  // cover the same folder.
  for (const char* s : {"s1", "s2"}) ok(ensure_checkpoint(store, s, text(root)));
  edit("s1", root, "shared.txt", "one\n");
  edit("s2", root, "shared.txt", "two\n");
  // With the content equal to what s1 captured, only the other session's claim on the path can
  // block the undo.
  write_file(root / "shared.txt", "one\n");  // back to s1's after-state
  auto files = status(root, "s1");
  ASSERT_EQ(files.files.size(), 1u);
  EXPECT_TRUE(files.files[0].exact);
  EXPECT_FALSE(files.files[0].undoable);
  EXPECT_EQ(error_of(checkpoint_undo(store, "s1", text(root), std::string("shared.txt"))),
            "Cannot safely undo shared.txt: it changed outside this session");
  // Undoing everything is refused as a whole when one file fails the check, with its own message;
  // the file content below shows that nothing was written.
  EXPECT_EQ(error_of(checkpoint_undo(store, "s1", text(root), std::nullopt)),
            "Cannot safely undo all: one or more files changed outside this session");
  EXPECT_EQ(read_file(root / "shared.txt"), "one\n");
}

TEST_F(FileCopy, UndoRestoresBaselinesAndUndoAllRemovesTheFolder) {
  auto r = repo();
  ok(ensure_checkpoint(store, "s1", text(r)));
  edit("s1", r, "a.txt", "changed\n");
  edit("s1", r, "created/deep.txt", "new\n");
  // Staging the new file leaves an index entry that the undo has to clear as well, or the status
  // check below would report a file added and then deleted.
  git_ok(r, {"add", "created/deep.txt"});
  auto one = ok(checkpoint_undo(store, "s1", text(r), std::string("a.txt")));
  EXPECT_EQ(read_file(r / "a.txt"), "one\n");
  // Undo returns the files still open after it, so only the created one remains.
  ASSERT_EQ(one.files.size(), 1u);
  EXPECT_EQ(one.files[0].relative, "created/deep.txt");
  auto all = ok(checkpoint_undo(store, "s1", text(r), std::nullopt));
  EXPECT_TRUE(all.files.empty());
  EXPECT_FALSE(exists(r / "created/deep.txt"));
  EXPECT_EQ(git_ok(r, {"status", "--porcelain"}), "");
  // With nothing left to review, the session's records are removed too.
  EXPECT_FALSE(exists(store.session_folder("s1")));
}

TEST_F(FileCopy, UndoRefusesAPathThroughALinkSwappedInAfterRecording) {
  auto root = plain_folder();
  auto outside = sandbox.dir / "outside";
  write_file(outside / "f.txt", "outside\n");
  ok(ensure_checkpoint(store, "s1", text(root)));
  // The file did not exist before, so its baseline is missing and restoring it means deleting
  // dir/f.txt.
  edit("s1", root, "dir/f.txt", "agent\n");
  std::filesystem::remove_all(root / "dir");
  // The recorded path now leads out of the project. Following the link would delete outside/f.txt.
  std::filesystem::create_directory_symlink(outside, root / "dir");
  Manifest m = manifest();
  // The restore is called directly, so the refusal must come from this function and not from the
  // checks that precede an undo.
  EXPECT_EQ(error_of(restore_to_baseline(store.session_folder("s1"), root, m.files, "dir/f.txt")),
            "Cannot write through symbolic link dir/f.txt");
  EXPECT_EQ(read_file(outside / "f.txt"), "outside\n");
}

TEST_F(FileCopy, UnreadableManifestFailsUntilForget) {
  auto root = plain_folder();
  write_file(store.session_folder("s1") / "manifest.json", "{not json");
  // A damaged manifest is reported and not taken for an absent one, since starting afresh would
  // silently drop the recorded baselines.
  EXPECT_FALSE(ensure_checkpoint(store, "s1", text(root)).ok());
  EXPECT_FALSE(checkpoint_status_command(store, "s1", text(root), std::nullopt).ok());
  // forget has to work without parsing the manifest, as it is the way out of this state.
  ok(forget_checkpoints(store, "s1"));
  ok(ensure_checkpoint(store, "s1", text(root)));
}

}  // namespace
}  // namespace orvex::checkpoint
