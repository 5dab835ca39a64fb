/*
 * Runs real shells and tools in pseudo-terminals through PtyHost and checks what comes back as
 * events, replays, status answers and changes in /proc. The fixture makes a new host for each of
 * its tests, but the recording emitter belongs to the whole process: output threads put pty-data
 * and pty-exit events into it, and the tests poll it with a timeout. Since the emitter keeps its
 * events from test to test, a terminal id has to be new wherever a test waits for or counts that
 * id's events. Process checks compare pid and start time, not the pid alone.
 */
#include "pty/pty_host.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <thread>

#include "worktrees/working_copy.h"
#include "common/base64.h"
#include "platform/environment.h"
#include "platform/managed_child.h"
#include "platform/orphan_reaper.h"
#include "platform/process_safety.h"
#include "platform/process_snapshot.h"
#include "pty/pty_test_support.h"
#include "support/temp_dir.h"

namespace orvex::pty {
namespace {

using namespace std::chrono_literals;
using testing::live_identity;
using testing::RecordingEmitter;
using testing::shared_emitter;

// Every process whose /proc/<pid>/stat matches.
std::vector<platform::ProcStat> processes_where(const std::function<bool(const platform::ProcStat&)>& wanted) {
  // The scan uses the error_code forms, so a failure while reading /proc ends the loop with what
  // was found so far instead of throwing. A process can vanish between the listing and the read,
  // which is why an empty stat is skipped.
  std::vector<platform::ProcStat> found;
  std::error_code ec;
  for (std::filesystem::directory_iterator it("/proc", ec), end; !ec && it != end; it.increment(ec)) {
    std::string name = it->path().filename();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    if (auto stat = platform::read_proc_stat(static_cast<uint32_t>(std::stoul(name))); stat && wanted(*stat))
      found.push_back(*stat);
  }
  return found;
}

// Members are destroyed in reverse order, so the test's reference to the host goes before the
// temporary home folder. The emitter is only a reference to the shared one and outlives the
// fixture.
class PtyHostTest : public ::testing::Test {
 protected:
  void SetUp() override { host = PtyHost::create(shared_emitter()); }
  // The flood tests switch keep_data off on the shared emitter. It is switched on again here, or
  // later tests would find their recorded output empty.
  void TearDown() override {
    host->kill_all();
    emitter.keep_data = true;
  }

  // A shell command run through /bin/sh in a terminal of its own.
  Status run(const std::string& id, const std::string& script, uint16_t cols = 80, uint16_t rows = 24,
             std::vector<std::pair<std::string, std::string>> env = {}, std::vector<std::string> remove = {}) {
    // The fields are the program, its arguments, the variables to set and the names of variables
    // to remove.
    PtyProgram program{"/bin/sh", {"-c", script}, std::move(env), std::move(remove)};
    return host->spawn(id, home.path, cols, rows, program);
  }

  // Returns 0 when no session has the id, so callers that need a real process check the value
  // first.
  uint32_t pid_of(const std::string& id) {
    for (auto& s : host->snapshot_sessions())
      if (s.id == id) return s.pid;
    return 0;
  }

  // Looks through all exits recorded since the process started, so an id that already ended in an
  // earlier test would satisfy it at once.
  bool wait_exit(const std::string& id, std::chrono::milliseconds timeout = 10s) {
    return emitter.wait_until([&] { return !emitter.events("pty-exit", id).empty(); }, timeout);
  }

  testing::TempHome home;
  RecordingEmitter& emitter = shared_emitter();
  std::shared_ptr<PtyHost> host;
};

TEST_F(PtyHostTest, ShellStartsAtHomeWithAtLeastTwoByTwoAndFollowsResizes) {
  // The folder does not exist and the size is 0 by 0; the first marker below shows that the shell
  // got the home folder and 2 by 2 instead.
  ASSERT_TRUE(host->spawn("t1", "/no/such", 0, 0).ok());
  auto status = host->status("t1");
  ASSERT_TRUE(status.ok());
  EXPECT_FALSE(status->foreground.has_value());

  // The markers are computed by the shell so that the echoed input never
  // matches them.
  ASSERT_TRUE(host->write("t1", "echo \"S$((6*7)):$(stty size):$(pwd)\"\r").ok());
  EXPECT_TRUE(emitter.wait_output("t1", "S42:2 2:" + home.path)) << emitter.output("t1");

  // resize takes columns first and then rows, while stty size prints rows first. Here tput cols
  // must give 100.
  ASSERT_TRUE(host->resize("t1", 100, 30).ok());
  ASSERT_TRUE(host->write("t1", "echo \"C$((6*7)):$(tput cols)\"\r").ok());
  EXPECT_TRUE(emitter.wait_output("t1", "C42:100")) << emitter.output("t1");

  ASSERT_TRUE(host->resize("t1", 1, 1).ok());
  ASSERT_TRUE(host->write("t1", "echo \"R$((6*7)):$(stty size)\"\r").ok());
  EXPECT_TRUE(emitter.wait_output("t1", "R42:2 2")) << emitter.output("t1");

  ASSERT_TRUE(host->write("t1", "exit 3\r").ok());
  ASSERT_TRUE(wait_exit("t1"));
  auto exits = emitter.events("pty-exit", "t1");
  ASSERT_EQ(exits.size(), 1u);
  EXPECT_EQ(exits[0].raw, R"({"id":"t1","code":3})");
  auto gone = host->status("t1");
  ASSERT_FALSE(gone.ok());
  EXPECT_EQ(gone.error(), "Terminal is not running");
}

TEST_F(PtyHostTest, ChildEnvironmentHasTerminalVariablesUnlessTheProgramChangesThem) {
  // ${EXTRA-unset} prints "unset" only when the variable does not exist, so an empty value would
  // look different. The exec keeps the terminal open after the line is printed.
  const std::string show = "printf '<%s|%s|%s|%s>' \"$TERM\" \"$COLORTERM\" \"$TERM_PROGRAM\" \"${EXTRA-unset}\"; exec sleep 100";
  ASSERT_TRUE(run("env-default", show).ok());
  EXPECT_TRUE(emitter.wait_output("env-default", "<xterm-256color|truecolor|Orvex|unset>"))
      << emitter.output("env-default");

  // TERM is overridden, the later of the two EXTRA values wins, and the two removed names print as
  // nothing, which gives <dumb|||2>.
  ASSERT_TRUE(run("env-changed", show, 80, 24, {{"TERM", "dumb"}, {"EXTRA", "1"}, {"EXTRA", "2"}},
                  {"COLORTERM", "TERM_PROGRAM"})
                  .ok());
  EXPECT_TRUE(emitter.wait_output("env-changed", "<dumb|||2>")) << emitter.output("env-changed");
}

TEST_F(PtyHostTest, UnknownIdsAreNotRunning) {
  for (auto result : {host->write("nobody", "x"), host->resize("nobody", 10, 10)}) {
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error(), "Terminal is not running");
  }
  auto activity = host->output_activity("nobody");
  ASSERT_FALSE(activity.ok());
  EXPECT_EQ(activity.error(), "Native terminal exited before submission");
  // Ending a terminal that does not exist counts as success and sends no exit event, unlike write
  // and resize, which report an error.
  EXPECT_TRUE(host->terminate_session("nobody").ok());
  host->kill_session("nobody");
  EXPECT_TRUE(emitter.events("pty-exit", "nobody").empty());
}

TEST_F(PtyHostTest, ReplayKeepsTheNewestOutputCountedFromTheStart) {
  // The output has no line feeds, so the terminal adds no carriage returns and the byte count is
  // exactly 200000.
  ASSERT_TRUE(run("replay", "head -c 200000 /dev/zero | tr '\\0' a; exec sleep 100").ok());
  ASSERT_TRUE(emitter.wait_until([&] { return host->replay("replay", 0).total >= 200000; }));
  auto all = host->replay("replay", 0);
  // The replay keeps the last 131072 bytes: 200000 - 131072 = 68928 is the offset of the oldest
  // byte still held.
  EXPECT_EQ(all.start, 68928u);
  EXPECT_EQ(all.total, 200000u);
  EXPECT_EQ(base64_decode(all.data).value(), std::string(131072, 'a'));
  auto tail = host->replay("replay", 190000);
  EXPECT_EQ(tail.start, 190000u);
  EXPECT_EQ(base64_decode(tail.data)->size(), 10000u);
  // An offset at the end or past it gives no data, and start is brought back to the total: 250000
  // becomes 200000.
  for (uint64_t offset : {200000ull, 250000ull}) {
    auto none = host->replay("replay", offset);
    EXPECT_EQ(none.start, 200000u);
    EXPECT_EQ(none.total, 200000u);
    EXPECT_EQ(none.data, "");
  }
  // An unknown id gives the caller's own offset back as both start and total.
  EXPECT_EQ(json::to_json(host->replay("never", 42)).value(), R"({"start":42,"total":42,"data":""})");
  EXPECT_EQ(json::to_json(PtyStatus{}).value(), R"({"foreground":null})");

  auto activity = host->output_activity("replay");
  ASSERT_TRUE(activity.ok());
  EXPECT_EQ(activity->total, 200000u);
}

TEST_F(PtyHostTest, AFloodLosesNothingAndGoesInBoundedBatches) {
  // Must come before the terminal starts: the loop below reads the "size" field, which the emitter
  // adds only while keep_data is false. It also avoids storing 50 MB of decoded text.
  emitter.keep_data = false;
  const uint64_t size = 50'000'000;
  ASSERT_TRUE(run("flood", "head -c " + std::to_string(size) + " /dev/zero | tr '\\0' a; exec sleep 100").ok());
  ASSERT_TRUE(emitter.wait_until([&] { return host->replay("flood", 0).total >= size; }, 60s));
  uint64_t sum = 0;
  size_t largest = 0;
  auto batches = emitter.events("pty-data", "flood");
  for (auto& e : batches) {
    size_t n = e.payload.at("size").get<size_t>();
    EXPECT_LE(n, 65535u);
    largest = std::max(largest, n);
    sum += n;
  }
  EXPECT_EQ(sum, size);
  EXPECT_GT(largest, 32767u) << "the terminal's small reads are merged";
  EXPECT_EQ(host->replay("flood", 0).total, size);
  EXPECT_TRUE(emitter.decoded_ok());
}

TEST_F(PtyHostTest, BytesReachTheWindowUnchangedAndAnExitAtOnceKeepsItsOutput) {
  // A UTF-8 character split across two writes, NUL and invalid bytes.
  ASSERT_TRUE(run("bytes", "stty raw -echo; printf '\\342\\202'; sleep 0.1; printf '\\254\\000\\377\\033['; exec sleep 100").ok());
  // The length is given because the NUL would otherwise end the string. The seven bytes are the
  // three of the split character, NUL, 0xff, ESC and the bracket.
  std::string expected = std::string("\xe2\x82\xac\0\xff\x1b[", 7);
  EXPECT_TRUE(emitter.wait_output("bytes", expected)) << emitter.output("bytes");
  // The pause between the two writes puts them in separate batches, so the character really is cut
  // between two events and only joins up when the decoded bytes are appended.
  EXPECT_GE(emitter.events("pty-data", "bytes").size(), 2u);

  ASSERT_TRUE(run("quick", "printf quick-done").ok());
  ASSERT_TRUE(wait_exit("quick"));
  // The exit event may arrive before the last output, so the text is waited for even after the
  // exit was seen.
  EXPECT_TRUE(emitter.wait_output("quick", "quick-done"));
  EXPECT_EQ(emitter.events("pty-exit", "quick")[0].raw, R"({"id":"quick","code":0})");
}

TEST_F(PtyHostTest, KillEmitsOneNullExitAndSpawningAgainReplacesSilently) {
  ASSERT_TRUE(run("k", "exec sleep 100").ok());
  uint32_t first = pid_of("k");
  ASSERT_GT(first, 1u);
  host->kill_session("k");
  host->kill_session("k");
  // Gives a second exit event time to show up before counting; the second kill must not add one.
  std::this_thread::sleep_for(200ms);
  auto exits = emitter.events("pty-exit", "k");
  ASSERT_EQ(exits.size(), 1u);
  EXPECT_EQ(exits[0].raw, R"({"id":"k","code":null})");

  ASSERT_TRUE(run("r", "exec sleep 100").ok());
  uint32_t old_pid = pid_of("r");
  // The start time is part of the identity, so a new process that happens to get the old pid is
  // not taken for the replaced child.
  auto old_identity = live_identity(old_pid);
  ASSERT_TRUE(run("r", "exec sleep 101").ok());
  EXPECT_NE(pid_of("r"), old_pid);
  EXPECT_TRUE(emitter.wait_until([&] { return live_identity(old_pid) != old_identity; }, 3s));
  std::this_thread::sleep_for(300ms);
  EXPECT_TRUE(emitter.events("pty-exit", "r").empty()) << "the replaced child ends silently";
  ASSERT_TRUE(host->status("r").ok());
}

TEST_F(PtyHostTest, AKilledTerminalKeepsNoReplayWhileItsLastOutputDrains) {
  emitter.keep_data = false;
  constexpr int kTerminals = 30;
  auto id_of = [](int i) { return "yes-" + std::to_string(i); };
  for (int i = 0; i < kTerminals; ++i) ASSERT_TRUE(run(id_of(i), "exec yes").ok());
  // Waits until all terminals have produced output, so that the kills below hit terminals with a
  // replay to drop and output still flowing.
  ASSERT_TRUE(emitter.wait_until([&] {
    for (int i = 0; i < kTerminals; ++i)
      if (host->replay(id_of(i), 0).total == 0) return false;
    return true;
  }, 30s));
  for (int i = 0; i < kTerminals; ++i) host->kill_session(id_of(i));
  // Every output and exit thread holds the host until it has delivered its
  // last batch.
  ASSERT_TRUE(emitter.wait_until([&] { return host.use_count() == 1; }, 30s));
  for (int i = 0; i < kTerminals; ++i) {
    EXPECT_EQ(host->status(id_of(i)).error(), "Terminal is not running");
    auto replay = host->replay(id_of(i), 0);
    // Output that drained after the kill must not have brought the replay back; a total of 0 is
    // what an unknown id gives for offset 0.
    EXPECT_EQ(replay.total, 0u) << id_of(i);
    EXPECT_TRUE(replay.data.empty()) << id_of(i);
  }
}

TEST_F(PtyHostTest, JobsOfKilledTerminalsLeaveNoZombies) {
  ASSERT_TRUE(platform::init_process_safety());  // orphans come back to this program
  constexpr int kTerminals = 20;
  auto id_of = [](int i) { return "job-" + std::to_string(i); };
  std::set<uint32_t> shells;
  for (int i = 0; i < kTerminals; ++i) {
    ASSERT_TRUE(host->spawn(id_of(i), home.path, 80, 24).ok());
    ASSERT_TRUE(host->write(id_of(i), "sleep 1000\r").ok());
    shells.insert(pid_of(id_of(i)));
  }
  // Each shell's job runs in a group of its own.
  ASSERT_TRUE(emitter.wait_until([&] {
    // The shell leads its terminal's session, so a job's session number is the shell's pid. A pid
    // equal to its process group marks the job as leader of its own group.
    return processes_where([&](const platform::ProcStat& p) {
             return p.name == "sleep" && shells.count(p.session) && p.process_group == p.pid && p.state != 'Z';
           }).size() == kTerminals;
  }, 30s));
  for (int i = 0; i < kTerminals; ++i) host->kill_session(id_of(i));
  const auto self = static_cast<uint32_t>(::getpid());
  // Once its shell is dead, a job becomes a child of this process. The state is not checked, so
  // zombies count too until reap_orphans collects them.
  auto own_sleepers = [&] {
    return processes_where([&](const platform::ProcStat& p) {
      return p.name == "sleep" && p.parent_pid == self && shells.count(p.session);
    });
  };
  EXPECT_TRUE(emitter.wait_until([&] {
    platform::reap_orphans();
    return own_sleepers().empty();
  }, 15s)) << own_sleepers().size() << " jobs are left as zombies";
}

TEST_F(PtyHostTest, KillEndsTheWholeTreeOfTheShell) {
  ASSERT_TRUE(host->spawn("tree", home.path, 80, 24).ok());
  // Three ways to hang below a shell: a background job, a process orphaned when its subshell ends,
  // and the foreground job.
  ASSERT_TRUE(host->write("tree", "sleep 1000 & (sleep 1001 &); sleep 1002\r").ok());
  uint32_t shell = pid_of("tree");
  // Every process of the terminal's session, by pid and start time.
  std::set<std::string> recorded;
  ASSERT_TRUE(emitter.wait_until([&] {
    // The condition runs again on each poll, so finds from an earlier scan are dropped first.
    recorded.clear();
    std::error_code ec;
    for (std::filesystem::directory_iterator it("/proc", ec), end; !ec && it != end; it.increment(ec)) {
      const auto& entry = *it;
      std::string name = entry.path().filename();
      if (name.find_first_not_of("0123456789") != std::string::npos) continue;
      std::string line = test::read_file(entry.path() / "cmdline");
      std::string text = test::read_file(entry.path() / "stat");
      // The process name in stat stands in parentheses and may itself hold spaces or parentheses,
      // so the fields are read after the last one: state, parent, group, session.
      auto close = text.rfind(')');
      if (close == std::string::npos) continue;
      std::istringstream rest(text.substr(close + 2));
      std::string state, ppid, pgrp, session;
      rest >> state >> ppid >> pgrp >> session;
      if (session == std::to_string(shell) && line.rfind("sleep", 0) == 0)
        if (auto id = live_identity(std::stoul(name))) recorded.insert(*id);
    }
    return recorded.size() == 3;
  }));
  host->kill_session("tree");
  EXPECT_TRUE(emitter.wait_until(
      [&] {
        for (auto& id : recorded)
          if (live_identity(std::stoul(id.substr(0, id.find(':')))) == id) return false;
        return true;
      },
      3s));
}

TEST_F(PtyHostTest, SnapshotsFoldersAndTerminate) {
  std::filesystem::create_directories(home.path + "/project/sub");
  std::filesystem::create_directories(home.path + "/sibling");
  PtyProgram sleeper{"/bin/sleep", {"100"}, {}, {}};
  ASSERT_TRUE(host->spawn("claude-interactive:x", home.path + "/project/sub", 80, 24, sleeper).ok());
  ASSERT_TRUE(host->spawn("claude-interactive", home.path + "/project", 80, 24, sleeper).ok());

  std::map<std::string, PtySessionSnapshot> by_id;
  // The snapshots are copied into the map, so their pids and identities can still be compared
  // after the sessions are gone.
  for (auto& s : host->snapshot_sessions()) by_id[s.id] = s;
  ASSERT_EQ(by_id.size(), 2u);
  EXPECT_EQ(by_id["claude-interactive:x"].kind, "interactive");
  EXPECT_EQ(by_id["claude-interactive"].kind, "terminal");
  EXPECT_EQ(by_id["claude-interactive:x"].cwd, home.path + "/project/sub");
  auto& one = by_id["claude-interactive:x"];
  ASSERT_TRUE(one.identity.has_value());
  EXPECT_EQ(one.identity, live_identity(one.pid));

  // A session counts as inside a folder when it runs in it or anywhere below it; a neighbouring
  // folder does not count.
  EXPECT_TRUE(host->any_session_inside(home.path + "/project"));
  EXPECT_TRUE(host->any_session_inside(home.path));
  EXPECT_FALSE(host->any_session_inside(home.path + "/sibling"));

  // No polling follows: terminate_session has to return only after the process is gone. After
  // kill_all below, the end of the process is waited for.
  ASSERT_TRUE(host->terminate_session("claude-interactive:x").ok());
  EXPECT_FALSE(host->status("claude-interactive:x").ok());
  EXPECT_FALSE(live_identity(one.pid).has_value() && live_identity(one.pid) == one.identity);

  uint32_t other = by_id["claude-interactive"].pid;
  host->kill_all();
  EXPECT_TRUE(host->snapshot_sessions().empty());
  EXPECT_TRUE(emitter.wait_until([&] { return !live_identity(other).has_value(); }, 3s));
  std::this_thread::sleep_for(200ms);
  EXPECT_TRUE(emitter.events("pty-exit", "claude-interactive").empty()) << "kill_all sends no event";
}

TEST_F(PtyHostTest, SpawnFailuresLeaveNothingRegistered) {
  PtyProgram missing{"/no/such/tool", {}, {}, {}};
  auto failed = host->spawn("missing", home.path, 80, 24, missing);
  ASSERT_FALSE(failed.ok());
  // The exec failure comes back from spawn itself. Only the start of the message is compared,
  // which leaves the system's reason open.
  EXPECT_EQ(failed.error().rfind("Failed to start /no/such/tool: execve", 0), 0u) << failed.error();
  EXPECT_FALSE(host->status("missing").ok());

  ::setenv("SHELL", "/no/such/shell", 1);
  EXPECT_TRUE(platform::find_user_shell().ok()) << "falls back to the login shell or /bin/bash";
  ::setenv("SHELL", "/bin/bash", 1);
}

TEST_F(PtyHostTest, AFolderBeingDeletedStartsNothing) {
  // The claim stays in scope until the end of the test, so it is in force when the terminal is
  // started in the same folder.
  auto deleting = worktrees::claim_working_copy(home.path, worktrees::WorkingCopyUse::Delete);
  ASSERT_TRUE(deleting.ok()) << deleting.error();
  auto refused = run("claimed", "exec sleep 100");
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(), "This working copy is starting a process or being deleted. Try again when it finishes.");
  EXPECT_FALSE(host->status("claimed").ok());
  EXPECT_TRUE(host->snapshot_sessions().empty());
}

// Runs as its own process (the test below starts this binary again): opens a
// terminal whose shell leaves background and orphaned children, prints the
// pids and waits to be killed.
TEST(PtyHostHelper, OpensATerminalAndWaits) {
  if (!std::getenv("ORVEX_TEST_PTY_HELPER")) GTEST_SKIP() << "helper only";
  // The home folder is the starting test's, which removes it.
  std::string home = std::getenv("HOME");
  auto host = PtyHost::create(shared_emitter());
  auto& emitter = shared_emitter();
  // Prints three pids: a background sleep, one orphaned by its subshell, and the shell's own,
  // which the final exec keeps for sleep 1002.
  PtyProgram program{"/bin/sh", {"-c", "sleep 1000 & echo \"P $!\"; (sleep 1001 & echo \"P $!\"); echo \"P $$\"; exec sleep 1002"}, {}, {}};
  ASSERT_TRUE(host->spawn("t", home, 80, 24, program).ok());
  ASSERT_TRUE(emitter.wait_until([&] {
    auto out = emitter.output("t");
    return std::count(out.begin(), out.end(), 'P') >= 3;
  }));
  // Dumping as JSON escapes the line breaks, so the whole output fits on the one line the parent
  // looks for. The flush is needed because stdout is a buffered pipe and the process is killed
  // before a normal exit.
  std::printf("OUTPUT %s\n", nlohmann::json(emitter.output("t")).dump().c_str());
  std::fflush(stdout);
  std::this_thread::sleep_for(120s);
}

TEST(PtyHostProgramDeath, NothingOfATerminalOutlivesAKilledProgram) {
  testing::TempHome home;
  char self[4096];
  // readlink adds no terminating NUL, so the path is built from the returned length.
  ssize_t len = ::readlink("/proc/self/exe", self, sizeof self - 1);
  ASSERT_GT(len, 0);
  platform::ChildCommand helper;
  helper.program = std::string(self, static_cast<size_t>(len));
  helper.args = {"--gtest_filter=PtyHostHelper.OpensATerminalAndWaits"};
  // Taken after TempHome has set HOME, so the helper works in this test's folder.
  platform::Environment env = platform::Environment::current();
  env.set("ORVEX_TEST_PTY_HELPER", "1");
  helper.env = env.entries();
  helper.stdout_stream = platform::Stdio::pipe();
  auto program = platform::spawn_managed_child(helper);
  ASSERT_TRUE(program.ok()) << program.error();
  // release hands the descriptor to the FILE, and fclose below closes it.
  FILE* out = ::fdopen((*program)->take_stdout().release(), "r");
  ASSERT_NE(out, nullptr);
  std::string line;
  char buffer[65536];
  // Skips the lines gtest prints before the helper's own.
  while (line.rfind("OUTPUT ", 0) != 0) {
    ASSERT_NE(std::fgets(buffer, sizeof buffer, out), nullptr) << "helper ended early";
    line = buffer;
  }
  std::fclose(out);
  std::istringstream words(nlohmann::json::parse(line.substr(7)).get<std::string>());
  std::vector<std::string> identities;
  // Reads pairs of "P" and a pid. The identities must be taken while the helper still lives, as a
  // dead process has none.
  for (std::string word; words >> word;)
    if (word == "P" && words >> word)
      if (auto id = live_identity(static_cast<uint32_t>(std::stoul(word)))) identities.push_back(*id);
  ASSERT_EQ(identities.size(), 3u);

  ::kill((*program)->pid(), SIGKILL);
  (*program)->wait();
  auto deadline = std::chrono::steady_clock::now() + 2s;
  auto any_left = [&] {
    // stoul stops at the colon, so "123:456" gives pid 123; the full text is then compared to rule
    // out a reused pid.
    for (auto& id : identities)
      if (live_identity(static_cast<uint32_t>(std::stoul(id))) == id) return true;
    return false;
  };
  while (any_left() && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(20ms);
  EXPECT_FALSE(any_left());
}

TEST(PtyHelpers, ShellArgumentsAndKinds) {
  EXPECT_EQ(shell_arguments("/usr/bin/pwsh"), std::vector<std::string>{"-NoLogo"});
  // Backslash paths, capitals and the .exe ending are recognised whatever system the test runs on.
  EXPECT_EQ(shell_arguments("C:\\x\\PowerShell.EXE"), std::vector<std::string>{"-NoLogo"});
  EXPECT_TRUE(shell_arguments("/bin/bash").empty());
  EXPECT_EQ(session_kind("claude-interactive:"), "terminal");
  // The quote in the id is escaped for JSON, and the bytes 00 ff become AP8= in base64, so NUL and
  // invalid UTF-8 pass through.
  EXPECT_EQ(pty_data_payload("a\"b", std::string("\0\xff", 2)), R"({"id":"a\"b","data":"AP8="})");
  EXPECT_EQ(pty_exit_payload("t", -2), R"({"id":"t","code":-2})");
}

}  // namespace
}  // namespace orvex::pty
