// Removing worktrees through the commands on a real repository: the checks,
// the parked sessions in orvex.db, git refusing, the deletion claim against
// real terminals and agent processes, and a program killed half-way.
#include "worktrees/worktree_removal.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <future>
#include <thread>

#include "harness/agent_launch.h"
#include "platform/environment.h"
#include "platform/managed_child.h"
#include "support/recording_emitter.h"
#include "support/tool_search_path.h"
#include "worktrees/working_copy.h"
#include "worktrees/worktree_fixture.h"

namespace orvex::worktrees {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::q;

// Removes worktrees through the commands and checks the folder, git's list and the session rows
// after each outcome. A removal claims the working copy, parks its sessions under a journal row,
// runs git, then clears the journal or puts the sessions back if git refuses. A script standing in
// for git can stop it in the middle, which lets the tests try competing starts or kill the program
// there. After a kill, opening the store again settles the journal, depending on whether the
// folder still exists.
constexpr const char* kSessionsStillUse =
    "Sessions still use this worktree. Move or delete those sessions first (including archived sessions).";
// Wording of the removal itself; the check command has another text, which names terminals only.
constexpr const char* kProcessesInside = "Close the terminals and agent processes using this worktree first.";

// A git ahead of the real one that holds "worktree remove" until a release
// file appears: before running it (`after_git` false) or after.
constexpr const char* kHoldingGit = R"(case "$*" in
  *"worktree remove"*)
    if [ -n "$AFTER_GIT" ]; then /usr/bin/git "$@" || exit $?; fi
    echo $$ > "$HELD.tmp" && /bin/mv "$HELD.tmp" "$HELD"
    while [ ! -e "$RELEASE" ]; do /bin/sleep 0.02; done
    [ -n "$AFTER_GIT" ] && exit 0;;
esac
exec /usr/bin/git "$@"
)";

// Looks every 10 ms and gives up with false after the limit, so a caller can fail its test instead
// of waiting forever.
bool wait_for_file(const fs::path& file, std::chrono::milliseconds limit = 20s) {
  auto deadline = std::chrono::steady_clock::now() + limit;
  while (!fs::exists(file)) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(10ms);
  }
  return true;
}

// Gives each test a clean worktree `wt` on ox/topic, made after the base fixture has set up the
// repository, store and hosts.
class WorktreeRemoval : public testing::WorktreeFixture {
 protected:
  void SetUp() override {
    WorktreeFixture::SetUp();
    wt = add_worktree("ox-topic", "ox/topic");
  }
  // `keep` is pasted in as raw JSON, so a test can send true or null; an empty string leaves the
  // key out altogether.
  std::string body(const fs::path& path, bool force, const std::string& keep = "") {
    return "{\"cwd\":" + q(repo) + ",\"path\":" + q(path) + ",\"force\":" + (force ? "true" : "false") +
           (keep.empty() ? "" : ",\"keepSessions\":" + keep) + "}";
  }
  // Two sessions of the worktree: one working inside it (running, third in
  // the list), one working elsewhere that only belongs to it.
  void add_two_sessions() {
    // "inside" belongs to the worktree only by its cwd and has no worktree_cwd; "outside" belongs
    // only by its worktree_cwd.
    add_session("inside", (wt / "src").string());
    add_session("outside", (git.dir / "notes").string(), wt.string(), ", archived", ", 1");
    sql("INSERT INTO in_flight_sessions (session_id, cwd, sort_index) VALUES ('inside', '" + (wt / "src").string() +
        "', 3);");
  }
  // The in-flight rows follow the sessions in one text, so a single comparison covers both tables.
  // NULL prints as "-", which keeps it apart from an empty string.
  std::string sessions_now() {
    return sql("SELECT id, cwd, ifnull(worktree_cwd,'-'), ifnull(branch,'-'), ifnull(provider_session_id,'-'), "
               "ifnull(context_used,'-'), ifnull(context_window,'-'), worktree_removed FROM sessions ORDER BY id;"
               "SELECT * FROM in_flight_sessions;");
  }
  Status start_terminal(const std::string& id, const fs::path& cwd) {
    // exec replaces the shell with sleep, so the terminal has one long-lived process.
    pty::PtyProgram program{"/bin/sh", {"-c", "exec sleep 100"}, {}, {}};
    return terminals->spawn(id, cwd.string(), 80, 24, program);
  }
  Result<std::uint32_t> start_agent(const std::string& session, const fs::path& cwd) {
    // A fake agent tool, first on the search path.
    const char* path = std::getenv("PATH");
    // Puts the fake tool's folder first and falls back to the usual system folders when PATH is
    // unset.
    agent_env.set("PATH", (git.dir / "tools").string() + ":" + (path ? path : "/usr/bin:/bin"));
    harness::HarnessSpawnArgs args;
    args.session_id = session;
    args.command = test::write_script(git.dir / "tools" / "codex", "exec sleep 100").string();
    args.binary_provider = "codex";
    args.cwd = cwd.string();
    return harness::harness_spawn(events, agents, args);
  }

  fs::path wt;
  test::RecordingEmitter events;
  // A member and not a local of start_agent, so the changed PATH outlives the call that starts the
  // agent.
  test::EnvGuard agent_env;
};

TEST_F(WorktreeRemoval, CheckAnswersWhetherARemovalMayStart) {
  auto locked = add_worktree("locked", "ox/locked");
  test::git_ok(repo, {"worktree", "lock", locked.string()});
  auto detached = root() / "detached";
  test::git_ok(repo, {"worktree", "add", "-q", "--detach", detached.string()});
  auto busy = add_worktree("busy", "ox/busy");
  // A live terminal makes this worktree refuse even a forced removal.
  ASSERT_TRUE(start_terminal("t", busy).ok());
  struct Case {
    std::string body;
    std::string error;  // "" for null
  } cases[] = {
      {body(repo, false), "The main working copy cannot be deleted"},
      {body(locked, true), "This worktree is locked. Unlock it in Git before deleting it."},
      {body(detached, true), "Create a branch for this detached worktree before deleting it."},
      {body(git.dir / "nowhere", true), "This path is not a registered worktree of this repository"},
      {body(busy, true), "Close the terminals using this worktree first."},
      {body(wt, false), ""},
  };
  // Compares the raw JSON, because "may start" is the literal null and a refusal is an answer of a
  // quoted string. The locked, detached, unregistered and busy cases pass force and are refused
  // all the same.
  for (const auto& c : cases) {
    auto answer = call("git_worktree_check_remove", c.body);
    EXPECT_EQ(answer.json, c.error.empty() ? "null" : test::json_quoted(c.error)) << c.body;
  }
  // Written only now, since the last case of the table needs `wt` clean. Force does lift this
  // refusal.
  test::write_file(wt / "untracked.txt", "x");
  EXPECT_EQ(error("git_worktree_check_remove", body(wt, false)), "This worktree has uncommitted or untracked changes.");
  EXPECT_EQ(call("git_worktree_check_remove", body(wt, true)).json, "null");
}

TEST_F(WorktreeRemoval, WithoutSessionsNothingIsJournaled) {
  const json::Value removal = ok("git_worktree_remove", body(wt, false));
  EXPECT_EQ(json::to_text(removal), "{\"projectCwd\":" + q(repo) + ",\"sessionIds\":[]}");
  EXPECT_FALSE(fs::exists(wt));
  EXPECT_EQ(sql("SELECT count(*) FROM worktree_removals;"), "0\n");
  // Git's own registration must be gone as well, not just the folder.
  EXPECT_EQ(test::git_ok(repo, {"worktree", "list", "--porcelain"}).find(wt.string()), std::string::npos);
}

TEST_F(WorktreeRemoval, SessionsAreRefusedOrParked) {
  add_two_sessions();
  const std::string before = sessions_now();
  EXPECT_EQ(error("git_worktree_remove", body(wt, false)), kSessionsStillUse);
  // An explicit null counts like a missing keepSessions: sessions are not kept, so the removal is
  // refused.
  EXPECT_EQ(error("git_worktree_remove", body(wt, false, "null")), kSessionsStillUse);
  EXPECT_EQ(sessions_now(), before);
  EXPECT_TRUE(fs::exists(wt));

  const json::Value removal = ok("git_worktree_remove", body(wt, false, "true"));
  EXPECT_EQ(json::to_text(removal["sessionIds"]), R"(["inside","outside"])");
  EXPECT_FALSE(fs::exists(wt));
  // "inside" moves to the repository and its old folder wt/src becomes its worktree_cwd. "outside"
  // keeps both paths, because it worked elsewhere. No in-flight line follows, so that row is gone
  // too.
  EXPECT_EQ(sessions_now(), "inside|" + repo.string() + "|" + (wt / "src").string() + "|-|-|-|-|1\n" +
                                "outside|" + (git.dir / "notes").string() + "|" + wt.string() + "|-|-|-|-|1\n");
  EXPECT_EQ(sql("SELECT count(*) FROM worktree_removals;"), "0\n");
}

TEST_F(WorktreeRemoval, GitRefusingPutsEverythingBack) {
  add_two_sessions();
  // Without force the command leaves this to git, which refuses after the sessions were parked;
  // the equality below therefore depends on the restore.
  test::write_file(wt / "untracked.txt", "x");
  const std::string before = sessions_now();
  std::string refused = error("git_worktree_remove", body(wt, false, "true"));
  EXPECT_NE(refused.find("contains modified or untracked files"), std::string::npos) << refused;
  EXPECT_EQ(sessions_now(), before);
  EXPECT_EQ(sql("SELECT count(*) FROM worktree_removals;"), "0\n");

  // A journal row left for the path stops the park: nothing changes.
  sql("INSERT INTO worktree_removals VALUES ('" + wt.string() + "', '[]');");
  // Force is set, so git would have deleted the folder with its untracked file had it been run.
  // The file still being there shows that the failed park stopped the removal first.
  EXPECT_EQ(error("git_worktree_remove", body(wt, true, "true")), "UNIQUE constraint failed: worktree_removals.path");
  EXPECT_EQ(sessions_now(), before);
  EXPECT_TRUE(fs::exists(wt / "untracked.txt"));
}

TEST_F(WorktreeRemoval, ProcessesInsideAndTheDeletionClaim) {
  auto sub = wt / "sub";
  fs::create_directories(sub);
  // The terminal sits in a subfolder: a process below the worktree blocks the removal just like
  // one at its top.
  ASSERT_TRUE(start_terminal("t", sub).ok());
  EXPECT_EQ(error("git_worktree_remove", body(wt, true)), kProcessesInside);
  // Ended before the agent starts, so the next refusal can only come from the agent.
  terminals->kill_all();
  auto agent = start_agent("s", wt);
  ASSERT_TRUE(agent.ok()) << agent.error();
  EXPECT_EQ(error("git_worktree_remove", body(wt, true)), kProcessesInside);
  agents->kill_all();

  // A start being set up in a subfolder keeps the removal out.
  {
    // Held until the end of this block; a claim that lasted longer would also refuse the removal
    // further down.
    auto starting = claim_working_copy(sub, WorkingCopyUse::ProcessStart);
    ASSERT_TRUE(starting.ok());
    EXPECT_EQ(error("git_worktree_remove", body(wt, true)), kWorkingCopyBusy);
  }

  // While the removal runs (git held), nothing starts in the worktree.
  test::EnvGuard env;
  test::TempDir tools;
  test::ToolSearchPath search(env, tools);
  // For "worktree remove" the script writes its process id to HELD, by way of a temporary file so
  // that it appears complete, and waits for RELEASE. AFTER_GIT is not set here, so the real git
  // runs after the release.
  test::write_script(search.bin() / "git", kHoldingGit);
  env.set("HELD", (tools / "held").string());
  env.set("RELEASE", (tools / "release").string());
  // The command blocks while git is held, so it needs its own thread.
  auto removal = std::async(std::launch::async, [&] { return call("git_worktree_remove", body(wt, true)); });
  // Once this file exists git has been started, so the removal already holds its claim.
  ASSERT_TRUE(wait_for_file(tools / "held"));
  // Refused for the subfolder and, with the agent, for the worktree itself; the orchestration
  // command meets the same claim.
  EXPECT_EQ(start_terminal("late", sub).error(), kWorkingCopyBusy);
  EXPECT_EQ(start_agent("late", wt).error(), kWorkingCopyBusy);
  EXPECT_EQ(error("git_orchestration_worktree_remove", "{\"cwd\":" + q(repo) + ",\"path\":" + q(wt) + "}"),
            kWorkingCopyBusy);
  // The folder must still be there until this point, since the real git has not run yet.
  test::write_file(tools / "release", "");
  auto answer = removal.get();
  EXPECT_TRUE(answer.ok) << answer.json;
  EXPECT_FALSE(fs::exists(wt));
  // A claim left behind would refuse later starts in that folder.
  EXPECT_EQ(working_copy_claim_count(), 0u);

  // A folder deleted by hand can still be claimed and removed.
  auto gone = add_worktree("gone", "ox/gone");
  // With no folder there is nothing uncommitted to protect, so the removal succeeds without force,
  // and git's stale entry goes with it.
  fs::remove_all(gone);
  EXPECT_TRUE(call("git_worktree_remove", body(gone, false)).ok);
  EXPECT_EQ(test::git_ok(repo, {"worktree", "list", "--porcelain"}).find(gone.string()), std::string::npos);
}

TEST_F(WorktreeRemoval, TheHostsAreLookedUpStoreFirst) {
  const std::string body = "{\"cwd\":" + q(repo) + ",\"path\":" + q(wt) + ",\"force\":true}";
  // Starts empty and gains one host at a time. The error names the first state not found, which
  // reveals the order: store, then terminals, then agents.
  framework::StateRegistry partial;
  auto missing = [&](const std::string& name) { return test::invoke_command(partial, name, body).json; };
  for (const char* name : {"git_worktree_remove", "git_orchestration_worktree_remove"}) {
    EXPECT_NE(missing(name).find("state() called before manage() for orvex::session_store::SessionStore"),
              std::string::npos)
        << name;
  }
  partial.manage(store);
  EXPECT_NE(missing("git_worktree_remove").find("state() called before manage() for orvex::pty::PtyHost"),
            std::string::npos);
  partial.manage(terminals);
  EXPECT_NE(missing("git_worktree_remove").find("state() called before manage() for orvex::harness::HarnessHost"),
            std::string::npos);
  // None of the failed lookups got as far as touching the worktree.
  EXPECT_TRUE(fs::exists(wt));
}

// Runs as its own process (the test below starts this binary again): removes
// the worktree named in the environment, keeping its sessions, with git held.
TEST(WorktreeRemovalHelper, RemovesWithGitHeld) {
  // Set only by remove_and_kill, so an ordinary run of the test binary skips this test.
  const char* db = std::getenv("ORVEX_TEST_WORKTREE_DB");
  if (!db) GTEST_SKIP() << "helper only";
  // This process opens the database itself; the file is what it shares with the test that started
  // it.
  auto store = session_store::SessionStore::open_at(db);
  ASSERT_TRUE(store.ok()) << store.error();
  auto terminals = pty::PtyHost::create(pty::testing::shared_emitter());
  harness::HarnessHost agents;
  auto removed = remove_worktree(std::getenv("ORVEX_TEST_WORKTREE_REPO"), std::getenv("ORVEX_TEST_WORKTREE_PATH"),
                                 true, true, **store, *terminals, agents);
  std::printf("REMOVED %s\n", removed.ok() ? "ok" : removed.error().c_str());
}

// Plays a program that dies during a removal, followed by its next start. A second process parks
// the sessions and is killed while git is held; the tests then read the database with sql() and
// call reopen(), which does the recovery.
class WorktreeRemovalRecovery : public WorktreeRemoval {
 protected:
  // Starts this binary as the program removing `wt`, waits until git is held
  // (before or after it removed the folder) and kills the program and the
  // held git by their pids.
  void remove_and_kill(bool after_git) {
    store.reset();
    test::TempDir tools;
    // The script calls the real git by its full path, so being first on the search path does not
    // make it call itself.
    test::write_script(tools / "bin" / "git", kHoldingGit);
    char self[4096];
    // readlink writes no terminating NUL, so the returned length marks the end of the path.
    ssize_t len = ::readlink("/proc/self/exe", self, sizeof self - 1);
    ASSERT_GT(len, 0);
    platform::ChildCommand program;
    program.program = std::string(self, static_cast<size_t>(len));
    // Runs the helper alone in the new process, not the whole suite again.
    program.args = {"--gtest_filter=WorktreeRemovalHelper.RemovesWithGitHeld"};
    platform::Environment env = platform::Environment::current();
    env.set("PATH", (tools / "bin").string() + ":/usr/bin:/bin");
    env.set("SHELL", test::write_script(tools / "quiet-shell", "exit 0").string());
    env.set("HELD", (tools / "held").string());
    // This file is never created, so the held git cannot go on by itself.
    env.set("RELEASE", (tools / "never").string());
    // With this set the script runs the real git first and holds afterwards, when the folder is
    // already gone.
    if (after_git) env.set("AFTER_GIT", "1");
    env.set("ORVEX_TEST_WORKTREE_DB", db.string());
    env.set("ORVEX_TEST_WORKTREE_REPO", repo.string());
    env.set("ORVEX_TEST_WORKTREE_PATH", wt.string());
    program.env = env.entries();
    program.stdout_stream = platform::Stdio::null();
    auto child = platform::spawn_managed_child(program);
    ASSERT_TRUE(child.ok()) << child.error();
    // From here the sessions are parked and the program is waiting for git.
    ASSERT_TRUE(wait_for_file(tools / "held"));
    // The script is a process of its own and has to be killed separately. The program must die
    // first: if git ended before it, it would see a failed command and put the sessions back
    // itself.
    pid_t held_git = static_cast<pid_t>(std::stol(test::read_file(tools / "held")));
    ::kill((*child)->pid(), SIGKILL);
    (*child)->wait();
    ::kill(held_git, SIGKILL);
  }
  void reopen() {
    // Opening the store is the whole recovery step; the tests call nothing else to settle the
    // journal.
    auto opened = session_store::SessionStore::open_at(db);
    ASSERT_TRUE(opened.ok()) << opened.error();
    store = *opened;
  }
};

TEST_F(WorktreeRemovalRecovery, KilledBeforeGitRanTheNextStartRestores) {
  add_two_sessions();
  // A further session inside the worktree, to be moved away between the kill and the next start.
  add_session("third", (wt / "x").string());
  const std::string before = sessions_now();
  remove_and_kill(false);
  // The journal row and the parked sessions were committed before git ran; otherwise the kill
  // would have lost them.
  EXPECT_EQ(sql("SELECT count(*) FROM worktree_removals;"), "1\n");
  EXPECT_EQ(sql("SELECT cwd, worktree_removed FROM sessions WHERE id = 'inside';"), repo.string() + "|1\n");
  // The user moves one session somewhere else before the next start.
  sql("UPDATE sessions SET cwd = '/moved', worktree_removed = 0 WHERE id = 'third';");
  // The expected text is the state before the removal with one line changed. "third" keeps what
  // the user set (/moved, flag 0) and what the park left: wt/x as worktree_cwd and the cleared
  // branch, provider id and context.
  std::string expected = before;
  std::string third_before = "third|" + (wt / "x").string() + "|-|ox/topic|p-third|10|200|0\n";
  // Guards the replace below, which would throw if the line were not found.
  ASSERT_NE(expected.find(third_before), std::string::npos);
  expected.replace(expected.find(third_before), third_before.size(),
                   "third|/moved|" + (wt / "x").string() + "|-|-|-|-|0\n");
  reopen();
  EXPECT_EQ(sql("SELECT count(*) FROM worktree_removals;"), "0\n");
  // Covers the in-flight row of "inside" too, which must return with its sort index 3.
  EXPECT_EQ(sessions_now(), expected);
  // Git never ran, so the folder exists and restoring was the right outcome.
  EXPECT_TRUE(fs::exists(wt));
}

TEST_F(WorktreeRemovalRecovery, KilledAfterGitRemovedTheFolderTheSessionsStayDetached) {
  add_two_sessions();
  remove_and_kill(true);
  EXPECT_FALSE(fs::exists(wt));
  // Taken after the kill: the recovery has to leave the rows exactly like this.
  const std::string parked = sessions_now();
  EXPECT_EQ(sql("SELECT count(*) FROM worktree_removals;"), "1\n");
  reopen();
  // The journal row is settled here as well, though nothing is restored, so a later start does not
  // come back to it.
  EXPECT_EQ(sql("SELECT count(*) FROM worktree_removals;"), "0\n");
  EXPECT_EQ(sessions_now(), parked);
  // Still at the repository with the flag set, because the folder it came from no longer exists;
  // worktree_cwd remembers where it was.
  EXPECT_EQ(sql("SELECT cwd, worktree_cwd, worktree_removed FROM sessions WHERE id = 'inside';"),
            repo.string() + "|" + (wt / "src").string() + "|1\n");
}

}  // namespace
}  // namespace orvex::worktrees
