/*
 * Launches a fake Codex script through harness_spawn and follows it by the events it causes and
 * the records the host keeps. A launch passes its first checks, takes a ticket from the host and
 * later registers its process under that ticket; a stop in between makes the launch end as
 * cancelled. Writes and kills find the process by session id. The end of a process is reported as
 * a harness-exit event, so the tests wait for that event before they look at the records. Host
 * functions are also tested directly, with records made by hand.
 */
#include "harness/agent_launch.h"

#include <unistd.h>

#include <fstream>
#include <thread>

#include <gtest/gtest.h>

#include "harness/harness_fixture.h"
#include "harness/output_relay.h"
#include "json/reader.h"
#include "platform/process_snapshot.h"
#include "support/recording_emitter.h"

namespace orvex::harness {
namespace {

using namespace std::chrono_literals;

// A fake Codex: answers "--version", and as "app-server" starts a grandchild
// (its pid goes to $PIDFILE), answers an initialize line and echoes others.
constexpr const char* kFakeCodex = R"(case "$1" in
  --version) echo "codex-cli 0.5.0"; exit 0;;
esac
if [ -n "$PIDFILE" ]; then sleep 300 & echo $! > "$PIDFILE"; fi
while IFS= read -r line; do
  case "$line" in
    *initialize*) printf '{"id":1,"result":{"userAgent":"fake"}}\n';;
    *) printf 'echo:%s\n' "$line";;
  esac
done
)";

using test::gone_within;

json::Value payload(const test::RecordedEvent& event) { return json::parse(event.payload).value(); }

class AgentLaunch : public test::HarnessFixture {
 protected:
  void SetUp() override {
    HarnessFixture::SetUp();
    codex = tool("codex", kFakeCodex);
  }
  // Ends processes that a failed assertion left behind, and clears the seam, whose callback refers
  // to locals of the test that set it.
  void TearDown() override {
    host->kill_all();
    launch_seams() = LaunchSeams{};
  }
  // Arguments that pass the launch checks; the refusal tests spoil one field at a time.
  HarnessSpawnArgs codex_args(const std::string& session = "s1") {
    HarnessSpawnArgs args;
    args.session_id = session;
    args.command = codex;
    args.args = {"app-server"};
    args.cwd = "~";
    args.binary_provider = "codex";
    return args;
  }
  // Looks for the pid with the closing brace after it, so that pid 12 does not match 123; this
  // relies on pid being the last field of the payload.
  bool exit_seen(std::uint32_t pid) {
    return events.wait_until([&](const std::vector<test::RecordedEvent>& all) {
      for (auto& e : all)
        if (e.name == "harness-exit" && e.payload.find("\"pid\":" + std::to_string(pid) + "}") != std::string::npos)
          return true;
      return false;
    });
  }

  std::string codex;
  test::RecordingEmitter events;
  std::shared_ptr<HarnessHost> host = std::make_shared<HarnessHost>();
};

TEST_F(AgentLaunch, SpawnWriteKillLeavesNothing) {
  // With this variable set the fake starts a sleeping grandchild, which shows whether a kill
  // reaches the whole tree.
  env.set("PIDFILE", (home / "grandchild.pid").string());
  auto pid = harness_spawn(events, host, codex_args());
  ASSERT_TRUE(pid.ok()) << pid.error();
  ASSERT_TRUE(harness_write(*host, "s1", R"({"id":1,"method":"initialize"})", false).ok());
  ASSERT_TRUE(events.wait_for_event("harness-stdout"));
  auto out = payload(events.named("harness-stdout").front());
  EXPECT_EQ(out["sessionId"].as_string(), "s1");
  EXPECT_EQ(out["lines"][0].as_string(), R"({"id":1,"result":{"userAgent":"fake"}})");
  // The tool runs in the home folder ("~").
  ASSERT_EQ(host->process_records().size(), 1u);
  EXPECT_EQ(host->process_records()[0].cwd, home.path().string());
  EXPECT_EQ(host->process_records()[0].kind, "structured");
  // Compares with the identity of the live process, so this has to come before the kill.
  EXPECT_EQ(host->process_records()[0].identity, platform::process_identity(*pid));

  std::uint32_t grandchild = 0;
  // Tries for about 2 s: a file that is missing or still empty leaves the number at 0, and the
  // loop reads again.
  for (int i = 0; i < 200 && !grandchild; ++i) {
    std::ifstream in(home / "grandchild.pid");
    if (!(in >> grandchild)) std::this_thread::sleep_for(10ms);
  }
  ASSERT_GT(grandchild, 0u);
  host->kill_session("s1");
  ASSERT_TRUE(exit_seen(*pid));
  auto exit = payload(events.named("harness-exit").front());
  EXPECT_EQ(exit["sessionId"].as_string(), "s1");
  // A process ended by signal 9 is reported as 128 + 9 = 137, as a shell does it.
  EXPECT_EQ(exit["code"].as_uint(), 128u + 9u);
  EXPECT_FALSE(platform::process_is_active(*pid));
  // The exit event concerns the direct child; the grandchild gets up to 3 s more to vanish.
  EXPECT_TRUE(gone_within(grandchild, 3000ms));
  EXPECT_TRUE(host->process_records().empty());
}

TEST_F(AgentLaunch, RefusalsInTheirOrderKeepTheOldProcess) {
  auto first = harness_spawn(events, host, codex_args());
  ASSERT_TRUE(first.ok()) << first.error();

  auto bad_cwd = codex_args();
  bad_cwd.cwd = "~/missing";
  EXPECT_EQ(harness_spawn(events, host, bad_cwd).error(),
            "Working directory does not exist: " + (home / "missing").string());
  auto no_provider = codex_args();
  no_provider.binary_provider.reset();
  EXPECT_EQ(harness_spawn(events, host, no_provider).error(), "harness_spawn: not a resolved harness CLI");
  auto other_program = codex_args();
  // This file can be launched, but it is not the provider's CLI, so it gets the same refusal as a
  // missing provider.
  other_program.command = tool("other", "exit 0\n");
  EXPECT_EQ(harness_spawn(events, host, other_program).error(), "harness_spawn: not a resolved harness CLI");
  auto devin_edits = codex_args();
  devin_edits.devin_ask_edits = true;
  EXPECT_EQ(harness_spawn(events, host, devin_edits).error(), "Edit approvals are only supported for `devin acp`");
  auto store = codex_args();
  store.codex_store = "orvo";
  EXPECT_EQ(harness_spawn(events, host, store).error(),
            "Private Orvo storage is only supported for Codex app-server");  // no account; old one now stopped
  EXPECT_TRUE(exit_seen(*first));
}

TEST_F(AgentLaunch, AToolThatCannotStartNamesTheCommandAndTheSystemError) {
  // The resolved file is there, but its interpreter is not.
  test::write_file(codex, "#!/nonexistent/interpreter\n");
  // The kernel reports a missing interpreter as ENOENT, so the error reads as if the tool itself
  // were absent.
  auto result = harness_spawn(events, host, codex_args());
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error(), "Failed to start " + codex + ": No such file or directory (os error 2)");
  EXPECT_TRUE(host->process_records().empty());
}

TEST_F(AgentLaunch, RefusedStepsBeforeTheGuardLeaveTheProcessRunning) {
  auto first = harness_spawn(events, host, codex_args());
  ASSERT_TRUE(first.ok());
  auto bad = codex_args();
  // The command is still the fake Codex, so it does not fit this provider, and the launch is
  // refused while the first process keeps its record.
  bad.binary_provider = "claude";
  EXPECT_FALSE(harness_spawn(events, host, bad).ok());
  EXPECT_TRUE(platform::process_is_active(*first));
  ASSERT_EQ(host->process_records().size(), 1u);
  EXPECT_EQ(host->process_records()[0].pid, *first);
}

TEST_F(AgentLaunch, RelaunchKillsTheOldProcessWhoseExitSparesTheNewOne) {
  auto first = harness_spawn(events, host, codex_args());
  ASSERT_TRUE(first.ok());
  auto second = harness_spawn(events, host, codex_args());
  ASSERT_TRUE(second.ok());
  EXPECT_NE(*first, *second);
  ASSERT_TRUE(exit_seen(*first));
  // Read after the first exit was seen: the clean-up of an exit must tell processes apart, not
  // just session ids, or it would remove the second one's record here.
  auto records = host->process_records();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].pid, *second);
  EXPECT_TRUE(harness_write(*host, "s1", "ping", false).ok());
  ASSERT_TRUE(events.wait_until([](const std::vector<test::RecordedEvent>& all) {
    for (auto& e : all)
      if (e.payload.find("echo:ping") != std::string::npos) return true;
    return false;
  }));
}

TEST_F(AgentLaunch, StopsDuringTheLaunchWin) {
  // The control seam runs between the guard and the registration.
  for (bool all : {false, true}) {
    std::uint32_t seen_pid = 0;
    // Stops the session from inside its own launch, after the ticket was taken, so the launch ends
    // as cancelled and leaves no record. One pass stops the session alone, the other the whole
    // host.
    launch_seams().control_apply_session_env = [&](const std::string& session, platform::Environment&) {
      if (all) host->kill_all();
      else host->kill_session(session);
    };
    auto result = harness_spawn(events, host, codex_args(all ? "s2" : "s1"));
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error(), kHarnessStartCancelled);
    EXPECT_TRUE(host->process_records().empty());
    (void)seen_pid;
  }
  // No child is left: every fake codex below this test process is gone.
  launch_seams() = LaunchSeams{};
  auto tree = platform::process_tree_list({static_cast<std::uint32_t>(::getpid())});
  ASSERT_TRUE(tree.ok());
  auto deadline = std::chrono::steady_clock::now() + 3s;
  bool any_codex = true;
  // Killed children may take a moment to disappear, so the scan is repeated for up to 3 s. The
  // list contains this program too, which is left out.
  while (any_codex && std::chrono::steady_clock::now() < deadline) {
    any_codex = false;
    for (const auto& entry : *platform::process_tree_list({static_cast<std::uint32_t>(::getpid())}))
      if (entry.pid != static_cast<std::uint32_t>(::getpid()) && platform::process_is_active(entry.pid) &&
          entry.name == "codex")
        any_codex = true;
    if (any_codex) std::this_thread::sleep_for(20ms);
  }
  EXPECT_FALSE(any_codex);
}

TEST_F(AgentLaunch, ChildEnvironment) {
  // This tool writes its environment and ends by itself, so its exit event tells that the file is
  // complete.
  std::string envtool = tool("claude", "env > \"$ENVFILE\"\n");
  env.set("ENVFILE", (home / "env.txt").string());
  // Without both locale variables the launch has to supply LANG itself, which is checked below.
  env.unset("LANG");
  env.unset("LC_ALL");
  env.set("ANTHROPIC_API_KEY", "");  // empty counts as present: stays empty
  HarnessSpawnArgs args;
  args.session_id = "env";
  args.command = envtool;
  args.args = {};
  args.cwd = home.path().string();
  args.binary_provider = "claude";
  auto pid = harness_spawn(events, host, args);
  ASSERT_TRUE(pid.ok()) << pid.error();
  ASSERT_TRUE(exit_seen(*pid));
  std::ifstream in(home / "env.txt");
  std::map<std::string, std::string> vars;
  // Splits at the first equals sign, so a value such as a=b stays whole; lines without one are
  // skipped.
  for (std::string line; std::getline(in, line);)
    if (auto eq = line.find('='); eq != std::string::npos) vars[line.substr(0, eq)] = line.substr(eq + 1);
  EXPECT_EQ(vars["HOME"], home.path().string());
  EXPECT_EQ(vars["LANG"], "en_US.UTF-8");
  EXPECT_EQ(vars["ORVEX_HARNESS_PARENT"], std::to_string(::getpid()));
  EXPECT_EQ(vars["ANTHROPIC_API_KEY"], "");
  // PATH: the program's own entries (after the shell's), then the fixed
  // folders, each once.
  std::string path = vars["PATH"];
  EXPECT_NE(path.find(bin().string()), std::string::npos);
  EXPECT_NE(path.find((home / ".local/bin").string()), std::string::npos);
  EXPECT_NE(path.find("/usr/local/bin"), std::string::npos);
  // insert reports false for an entry already seen, so a folder listed twice fails with its name.
  std::set<std::string> seen;
  std::stringstream entries(path);
  for (std::string entry; std::getline(entries, entry, ':');) EXPECT_TRUE(seen.insert(entry).second) << entry;
}

TEST_F(AgentLaunch, HostGuardsAndStops) {
  // pid 0 and 1 are never signalled; their records are dropped all the same.
  for (std::uint32_t pid : {0u, 1u}) {
    // A ticket ties a registration to its launch: register_process answers null when it accepts
    // the record and hands the record back when the launch was stopped meanwhile.
    auto ticket = host->begin_launch("p");
    auto record = std::make_shared<HarnessProcess>();
    record->pid = pid;
    EXPECT_EQ(host->register_process("p", ticket.start_count, ticket.generation, record), nullptr);
    host->kill_session("p");
    EXPECT_TRUE(host->process_records().empty());
  }
  // A kill of a session without a process still cancels its launch.
  auto ticket = host->begin_launch("q");
  // There is no process to kill, yet the ticket taken before is void afterwards, and the record
  // below comes back.
  host->kill_session("q");
  auto record = std::make_shared<HarnessProcess>();
  record->pid = 0;
  EXPECT_EQ(host->register_process("q", ticket.start_count, ticket.generation, record), record);
  // A process that survives the kill (here: this test program, which the kill
  // never touches) is put back with the message.
  ticket = host->begin_launch("self");
  auto self = std::make_shared<HarnessProcess>();
  self->pid = static_cast<std::uint32_t>(::getpid());
  // A pid can be reused by the system, so the record also carries the identity of the process it
  // means.
  self->identity = platform::process_identity(self->pid);
  ASSERT_EQ(host->register_process("self", ticket.start_count, ticket.generation, self), nullptr);
  // stop_confirmed gives a message while the process lives on, and nullopt when there is nothing
  // to stop.
  EXPECT_EQ(host->stop_confirmed("self"), std::optional<std::string>(kPreviousClaudeNotExited));
  EXPECT_EQ(host->process_records().size(), 1u);
  EXPECT_EQ(host->stop_confirmed("unknown"), std::nullopt);
  auto taken = host->take_process("self");
  EXPECT_EQ(taken, self);

  // The first call fixes the table: a later B does not replace A.
  EXPECT_EQ(host->runtime_binary_paths({{"codex", "A"}}), (std::map<std::string, std::string>{{"codex", "A"}}));
  EXPECT_EQ(host->runtime_binary_paths({{"codex", "B"}}), (std::map<std::string, std::string>{{"codex", "A"}}));
  EXPECT_EQ(host->runtime_binary_path_for("codex"), std::optional<std::string>("A"));
  HarnessHost empty_first;
  // An empty first table is fixed just as well, so the later entry is not taken up.
  EXPECT_TRUE(empty_first.runtime_binary_paths({}).empty());
  EXPECT_TRUE(empty_first.runtime_binary_paths({{"codex", "B"}}).empty());
}

TEST_F(AgentLaunch, AnyProcessWithin) {
  std::filesystem::create_directories(home / "project" / "sub");
  auto args = codex_args();
  args.cwd = (home / "project" / "sub").string();
  // The process runs in project/sub, so that folder and its parent count as containing it, while a
  // folder below or beside it does not.
  ASSERT_TRUE(harness_spawn(events, host, args).ok());
  EXPECT_TRUE(host->any_process_within(home / "project"));
  EXPECT_TRUE(host->any_process_within(home / "project" / "sub"));
  EXPECT_FALSE(host->any_process_within(home / "project" / "sub" / "deeper"));
  EXPECT_FALSE(host->any_process_within(home / "other"));
}

TEST_F(AgentLaunch, SseStreamsCloseWithTheirSession) {
  // The flag turns true when its stream has to close.
  auto flag = host->open_sse_entry("s1");
  auto second = host->open_sse_entry("s1");
  EXPECT_TRUE(flag->load());  // a new stream closes the old
  EXPECT_FALSE(second->load());
  host->kill_session("s1");
  EXPECT_TRUE(second->load());
  auto third = host->open_sse_entry("s3");
  // Reaches the stream of a session that has no process.
  host->kill_all();
  EXPECT_TRUE(third->load());
}

}  // namespace
}  // namespace orvex::harness
