// The checks of a quick launch in their order, the queue's claim and
// acknowledgement, and the capture files: their hand-over into the
// attachment store and the start-up clean-up.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/types.h>
#include <unistd.h>
#include <utime.h>

#include <filesystem>
#include <string>

#include "common/uuid.h"
#include "framework/state.h"
#include "json/codec.h"
#include "quick_composer/launch_queue.h"
#include "quick_composer/screenshots.h"
#include "support/command_invoke.h"
#include "support/env_guard.h"
#include "support/temp_dir.h"

namespace orvex::quick_composer {
namespace {

namespace fs = std::filesystem;

// The id is built from the name, so "a.png" gets "id-a.png" and two attachments with the same name
// share an id. The size is a fixed 3 whatever the file holds, and nothing here looks at the path,
// so it may point to a folder or to a file that does not exist.
records::QuickAttachment attachment(const fs::path& path, std::string name = "a.png") {
  return {"id-" + name, name, "image/png", "image", 3, path.string()};
}

// A launch that passes the checks when the composer sends it. Each test then changes just the
// fields it is about; fields not set here keep the record's defaults.
records::QuickLaunch launch(std::string prompt = "fix it", std::string cwd = "/p") {
  records::QuickLaunch l;
  l.prompt = std::move(prompt);
  l.cwd = std::move(cwd);
  l.harness = "claude";
  return l;
}

// Several rows break more than one rule, and the expected message fixes which check speaks first.
// The first row has the wrong caller and an empty prompt and must hear about the caller. The row
// with 21 files for the harness "fx" must hear about the count, although "fx" refuses even a
// single file.
TEST(QuickLaunchChecks, RefusalsComeInTheirOrder) {
  test::TempDir dir;
  fs::path file = dir / "a.png";
  test::write_file(file, "png");
  fs::create_directories(dir / "tree");
  // Takes the launch by value and returns the changed copy, so a row cannot affect another one.
  auto with = [](records::QuickLaunch l, auto change) {
    change(l);
    return l;
  };
  // Exactly at the limit, which is inclusive: the row with this prompt is accepted, and the row
  // with one more "x" is refused.
  const std::string long_prompt(k_max_prompt_bytes, 'x');
  // The worktree rows depend on combinations. A base without the "worktree" mode is refused, and
  // so is that mode together with an existing working copy. The mode alone passes, but a base of
  // one space does not. An existing working copy passes without the mode, and a missing one gets
  // its own message. Blank prompts are refused only when nothing is attached.
  struct Case {
    std::string caller;
    records::QuickLaunch launch;
    std::string error;  // "" when accepted
  } cases[] = {
      {"main", launch(""), "Only the quick composer can start quick sessions."},
      {"quick-composer", launch("   "), "Write a prompt first."},
      {"quick-composer", with(launch("  "), [&](auto& l) { l.attachments = {attachment(file)}; }), ""},
      {"quick-composer", launch(long_prompt), ""},
      {"quick-composer", launch(long_prompt + "x"), "That prompt is too long for the quick composer."},
      {"quick-composer", launch("x", "  "), "Pick a project first."},
      {"quick-composer", with(launch(), [](auto& l) { l.worktree_base = "HEAD"; }), "Select a valid workspace for this session."},
      {"quick-composer", with(launch(), [](auto& l) { l.workspace_mode = "elsewhere"; }), "Select a valid workspace for this session."},
      {"quick-composer", with(launch(), [&](auto& l) { l.workspace_mode = "worktree"; l.worktree_cwd = (dir / "tree").string(); }),
       "Select a valid workspace for this session."},
      {"quick-composer", with(launch(), [](auto& l) { l.workspace_mode = "worktree"; }), ""},
      {"quick-composer", with(launch(), [](auto& l) { l.workspace_mode = "worktree"; l.worktree_base = " "; }),
       "Select a valid workspace for this session."},
      {"quick-composer", with(launch(), [&](auto& l) { l.worktree_cwd = (dir / "tree").string(); }), ""},
      {"quick-composer", with(launch(), [&](auto& l) { l.worktree_cwd = (dir / "gone").string(); }),
       "This worktree is no longer available. Select another working copy."},
      {"quick-composer", with(launch(), [&](auto& l) { l.harness = "fx"; l.attachments.assign(21, attachment(file)); }),
       "You can attach up to 20 files."},
      {"quick-composer", with(launch(), [&](auto& l) { l.harness = "fx"; l.attachments = {attachment(file)}; }),
       "This provider does not support attachments."},
      {"quick-composer", with(launch(), [&](auto& l) { l.attachments = {attachment(dir / "tree", "folder")}; }),
       "Could not read attachment: folder"},
      {"quick-composer", with(launch(), [&](auto& l) { l.attachments = {attachment(file), attachment(dir / "no.png", "no.png")}; }),
       "Could not read attachment: no.png"},
      {"quick-composer", with(launch(), [&](auto& l) { auto a = attachment(file); a.kind = "video"; l.attachments = {a}; }),
       "Could not read attachment: a.png"},
  };
  for (const Case& c : cases) {
    Status s = check_quick_launch(c.caller, c.launch);
    // An expected refusal that is accepted by mistake compares as an empty string, so the test
    // fails with a readable difference and never asks a successful status for its error.
    if (c.error.empty()) EXPECT_TRUE(s) << s.error();
    else EXPECT_EQ(s ? std::string() : s.error(), c.error);
  }
}

// These launches are built in C++ and never pass through the JSON reader, yet an unknown harness
// must give the same kind of error as a bad command argument.
TEST(QuickLaunchChecks, ValuesNoWindowCouldTakeFailAsTheArgumentRead) {
  records::QuickLaunch unknown = launch();
  unknown.harness = "vim";
  Status s = check_quick_launch("quick-composer", unknown);
  ASSERT_FALSE(s);
  EXPECT_NE(s.error().find("invalid args `request` for command `quick_composer_submit`"), std::string::npos);
  records::QuickLaunch huge = launch();
  huge.attachments = {attachment("/etc/hostname")};
  // 2^53 is 9007199254740992. Sizes must stay below it, because a double, the number type of a web
  // page, holds every whole number exactly only up to that point. One less, 9007199254740991, is
  // still accepted.
  huge.attachments[0].size = std::uint64_t{1} << 53;
  EXPECT_FALSE(check_launch_values(huge));
  huge.attachments[0].size = (std::uint64_t{1} << 53) - 1;
  EXPECT_TRUE(check_launch_values(huge));
}

TEST(QuickLaunchCommands, TheArgumentReadRefusesBadRecordsBeforeAnyCheck) {
  framework::StateRegistry states;
  states.manage(std::make_shared<QuickComposerState>());
  // A repeated key is an error in itself; neither "a" nor "b" wins.
  std::string error = test::invoke_error(states, "quick_composer_submit",
                                         R"({"request":{"prompt":"a","prompt":"b","cwd":"/p","harness":"claude","reveal":false}})");
  EXPECT_NE(error.find("duplicate field `prompt`"), std::string::npos) << error;
  // The string "yes" is not converted to a boolean.
  error = test::invoke_error(states, "quick_composer_submit", R"({"request":{"prompt":"a","cwd":"/p","harness":"claude","reveal":"yes"}})");
  EXPECT_NE(error.find("invalid args `request`"), std::string::npos) << error;
  // The extra `draft` key holding null is what spoils this request: the next call sends the same
  // fields without it and gets as far as the caller check.
  error = test::invoke_error(states, "quick_composer_submit", R"({"request":{"prompt":"a","cwd":"/p","harness":"claude","draft":null,"reveal":true}})");
  EXPECT_NE(error.find("invalid args `request`"), std::string::npos) << error;
  EXPECT_EQ(test::invoke_command_from(states, "main", "quick_composer_submit",
                                      R"({"request":{"prompt":"a","cwd":"/p","harness":"claude","reveal":true}})")
                .json,
            "\"Only the quick composer can start quick sessions.\"");
  // No launch "x" was ever queued, but the composer hears about its role and not about the id.
  EXPECT_EQ(test::invoke_command_from(states, "quick-composer", "quick_composer_ack", R"({"id":"x"})").json,
            "\"Only a workspace can acknowledge a session.\"");
}

TEST(QuickLaunchQueue, ClaimReaddressesAndAckRemovesOnlyTheCallersLaunch) {
  std::deque<PendingLaunch> queue;
  // The launch for the other window sits at the front, so a claim by "main" has to look past it
  // instead of simply taking the first entry.
  queue.push_back({"a", launch("one"), "window-1"});
  queue.push_back({"b", launch("two"), "main"});
  std::set<std::string> open = {"main", "window-1"};
  // Reads `open` by reference, so erasing a label further down acts as closing that window for
  // later claims.
  auto exists = [&](const std::string& label) { return open.count(label) > 0; };

  std::optional<PendingLaunch> taken = claim_pending_launch(queue, "main", exists);
  ASSERT_TRUE(taken);
  EXPECT_EQ(taken->id, "b");
  // Taken again until acknowledged; the other window's launch is never handed over.
  EXPECT_EQ(claim_pending_launch(queue, "main", exists)->id, "b");
  acknowledge_launch(queue, "window-1", "b");  // not its launch
  EXPECT_EQ(queue.size(), 2u);
  acknowledge_launch(queue, "main", "b");
  // Launch "a" is still queued, but its window is open, so "main" gets nothing.
  EXPECT_FALSE(claim_pending_launch(queue, "main", exists));

  // A closed window's launch goes to the next asker, re-addressed.
  open.erase("window-1");
  taken = claim_pending_launch(queue, "main", exists);
  ASSERT_TRUE(taken);
  EXPECT_EQ(taken->id, "a");
  // The claim changed the target in the queue itself and left the entry there. From now on "main"
  // is the window that can acknowledge it.
  EXPECT_EQ(queue.front().target, "main");
  // An id that matches nothing is ignored, even from the window that holds the remaining launch.
  acknowledge_launch(queue, "main", "unknown");
  EXPECT_EQ(queue.size(), 1u);
}

TEST(QuickLaunchRecord, WrittenWithOnlyTheSetKeys) {
  records::QuickLaunch l = launch("p");
  // The model and its settings are written even when unset, as null and an empty object, while
  // unset fields such as the worktree base leave no key at all.
  EXPECT_EQ(*json::to_json(l), R"({"prompt":"p","cwd":"/p","harness":"claude","model":null,"modelSettings":{},"reveal":false})");
  Result<records::QuickLaunch> array = json::from_json<records::QuickLaunch>(R"(["p",true,"plan","/p","codex"])");
  EXPECT_FALSE(array);  // the array form still needs `reveal`
}

// --- captures -----------------------------------------------------------------------------

fs::path make_capture(const fs::path& root, long long pid, const std::string& text) {
  // The folder name carries the pid of the program that made the capture, then a dash and a fresh
  // uuid. The clean-up tests rely on that pid to tell captures of running programs from those of
  // ended ones.
  fs::path folder = root / (std::to_string(pid) + "-" + new_uuid_v4());
  test::write_file(folder / k_capture_file, text);
  return folder / k_capture_file;
}

TEST(QuickCaptures, HandOverCopiesRegisteredCapturesAndRewritesOnlyTheirPaths) {
  test::TempDir tmp, data;
  Captures captures;
  fs::path one = make_capture(tmp.path(), getpid(), "one"), two = make_capture(tmp.path(), getpid(), "two");
  fs::path plain = tmp / "plain.txt";
  test::write_file(plain, "plain");
  // Only the two captures are registered. The plain file stays out, which is why its path must
  // come back unchanged from the middle of the list.
  register_capture(captures, one.string());
  register_capture(captures, two.string());
  std::vector<records::QuickAttachment> list = {attachment(one, "1"), attachment(plain, "p"), attachment(two, "2")};

  Result<std::vector<records::QuickAttachment>> kept = persist_quick_captures_into(captures, data.path(), list);
  ASSERT_TRUE(kept) << kept.error();
  fs::path base = data / "attachments/quick-captures";
  for (std::size_t i : {0u, 2u}) {
    fs::path p = (*kept)[i].path;
    // Each kept capture has a folder of its own below the base, so files that all share one name
    // cannot overwrite each other.
    EXPECT_EQ(p.parent_path().parent_path(), base);
    EXPECT_EQ(p.filename(), k_capture_file);
  }
  EXPECT_EQ(test::read_file((*kept)[0].path), "one");
  EXPECT_EQ(test::read_file((*kept)[2].path), "two");
  EXPECT_EQ((*kept)[1].path, plain.string());
  // After a successful hand-over the source folder is gone too, not just the file, and the
  // registrations are dropped.
  EXPECT_FALSE(fs::exists(one.parent_path()));
  EXPECT_TRUE(captures.paths.empty());
}

TEST(QuickCaptures, AFailedCopyChangesNothing) {
  test::TempDir tmp, data;
  Captures captures;
  fs::path one = make_capture(tmp.path(), getpid(), "one");
  // Registered but never written, so copying it fails. It comes second in the list, after a
  // capture that can be copied, which makes this a test of all or nothing.
  fs::path missing = tmp / "gone" / k_capture_file;
  register_capture(captures, one.string());
  register_capture(captures, missing.string());
  std::vector<records::QuickAttachment> list = {attachment(one, "1"), attachment(missing, "2")};
  Result<std::vector<records::QuickAttachment>> kept = persist_quick_captures_into(captures, data.path(), list);
  ASSERT_FALSE(kept);
  EXPECT_TRUE(fs::exists(one));
  // Both registrations survive the failure along with the source file, so the captures still
  // belong to the composer.
  EXPECT_EQ(captures.paths.size(), 2u);
  EXPECT_TRUE(test::entry_names(data / "attachments/quick-captures").empty());
}

TEST(QuickCaptures, CleanUpDeletesOnlyDayOldFoldersOfEndedPrograms) {
  test::TempDir root;
  // A fixed time handed to the clean-up, so ages are exact to the second and do not depend on the
  // clock.
  const long long now = 2'000'000'000;
  auto aged = [&](long long pid, long long age) {
    fs::path file = make_capture(root.path(), pid, "x");
    // The age is set on the folder, and only after the capture is written, because creating a file
    // inside a folder renews the folder's modification time.
    struct utimbuf times{static_cast<time_t>(now - age), static_cast<time_t>(now - age)};
    utime(file.parent_path().c_str(), &times);
    return file.parent_path();
  };
  // A pid that is not running: a child that has been reaped.
  pid_t ended = fork();
  // _exit ends the child at once, without running the test program's exit handlers or any more of
  // the tests.
  if (ended == 0) _exit(0);
  // Until it is reaped, an ended child still occupies its pid and would look like a running
  // program.
  waitpid(ended, nullptr, 0);
  // A program still running: a child of this test, stopped by its pid below.
  pid_t running = fork();
  if (running == 0) {
    pause();
    _exit(0);
  }
  // A day is 86,400 seconds, and that age already counts as old: 86,399 stays and 86,400 goes. The
  // capture of this very process is more than two days old and stays because its program runs.
  fs::path young = aged(ended, 86'399), old = aged(ended, 86'400), live = aged(getpid(), 200'000);
  fs::path child = aged(running, 200'000);
  fs::path odd = root / "not-a-capture";
  fs::create_directories(odd);
  quick_captures_cleanup_in(root.path(), now);
  EXPECT_TRUE(fs::exists(young));
  EXPECT_FALSE(fs::exists(old));
  EXPECT_TRUE(fs::exists(live));
  EXPECT_TRUE(fs::exists(child));
  EXPECT_TRUE(fs::exists(odd));
  // Once that program has ended its day-old capture goes at the next start.
  kill(running, SIGKILL);
  // Reaping comes before the second clean-up, since a killed child that is not yet waited for
  // still holds its pid.
  waitpid(running, nullptr, 0);
  quick_captures_cleanup_in(root.path(), now);
  EXPECT_FALSE(fs::exists(child));
  EXPECT_TRUE(fs::exists(young));
}

TEST(QuickCaptures, TheRootIsPrivateAndRefusesALink) {
  test::TempDir runtime, elsewhere;
  test::EnvGuard env;
  env.set("XDG_RUNTIME_DIR", runtime.path().string());
  Result<fs::path> root = captures_root();
  ASSERT_TRUE(root) << root.error();
  struct stat st {};
  ASSERT_EQ(stat(root->c_str(), &st), 0);
  // The mask keeps only the permission bits: the owner has full access, group and others none.
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  fs::remove(*root);
  // The link takes the exact place of the root and leads to a real, usable directory, so the
  // refusal is about the link and not about a missing target.
  fs::create_directory_symlink(elsewhere.path(), *root);
  EXPECT_FALSE(captures_root());
}

TEST(QuickCaptures, ReleaseOnlyFromTheComposer) {
  framework::StateRegistry states;
  auto captures = std::make_shared<Captures>();
  states.manage(captures);
  test::TempDir tmp;
  fs::path one = make_capture(tmp.path(), getpid(), "one");
  register_capture(*captures, one.string());
  EXPECT_EQ(test::invoke_command_from(states, "main", "quick_composer_release_capture", R"({"paths":[]})").json,
            "\"Invalid capture owner.\"");
  // The list mixes a registered capture with a path nobody registered. The command still succeeds,
  // deletes the capture and leaves the other file alone.
  std::string body = R"({"paths":[")" + one.string() + R"(","/etc/hostname"]})";
  EXPECT_TRUE(test::invoke_command_from(states, "quick-composer", "quick_composer_release_capture", body).ok);
  EXPECT_FALSE(fs::exists(one));
  EXPECT_TRUE(fs::exists("/etc/hostname"));
}

}  // namespace
}  // namespace orvex::quick_composer
