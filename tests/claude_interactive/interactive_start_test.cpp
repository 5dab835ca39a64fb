// Start, stop and park of the native Claude CLI in a real terminal, with a
// stand-in script for the CLI that records its arguments and environment.
#include "claude_interactive/interactive_start.h"

#include <sys/stat.h>
#include <sys/wait.h>

#include <gtest/gtest.h>
#include <httplib.h>

#include "claude_interactive/interactive_poll.h"
#include "harness/tool_environment.h"
#include "json/reader.h"
#include "platform/process_snapshot.h"
#include "provider_sessions/account_home.h"
#include "pty/pty_test_support.h"
#include "support/env_guard.h"
#include "support/temp_dir.h"

namespace orvex::claude_interactive {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// Starts a script in place of the CLI through a real pty host, then checks what it received, how
// its hook reports change the session, and when the session may be parked or stopped. Environment
// variables point the home, runtime and data folders into a temporary root. The script records its
// arguments and environment there, and tests post reports to the URL found in the settings file
// named among the arguments. One native id is shared by the sessions, so a running one blocks
// another start until it is stopped or parked. Two further tests cover folder comparison and the
// busy check of processes.
constexpr const char* kNative = "7d1f3b0a-2e4c-4a5b-9c6d-8e7f0a1b2c3d";

// Text after the last line feed is dropped, so only finished lines are returned.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> out;
  std::size_t start = 0;
  for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
    out.push_back(text.substr(start, end - start));
  return out;
}

class InteractiveStartTest : public ::testing::Test {
 protected:
  void SetUp() override {
    env.set("HOME", (root / "home").string());
    env.unset("CLAUDE_CONFIG_DIR");
    env.set("XDG_RUNTIME_DIR", (root / "run").string());
    env.set("XDG_DATA_HOME", (root / "data").string());
    // These two variables are set so that tests can see which inherited values reach the CLI and
    // which are removed.
    env.set("CLAUDECODE", "1");
    env.set("ANTHROPIC_API_KEY", "dummy");
    env.set("ORVEX_TEST_RECORD", (root / "record").string());
    fs::create_directories(root / "run");
    fs::create_directories(root / "project");
    cli = write_cli("2.1.301");
    auto opened = session_store::SessionStore::open_at(root / "orvex.db");
    ASSERT_TRUE(opened.ok()) << opened.error();
    store = *opened;
  }
  // The script ends in a sleep of 600 seconds, so sessions still running are stopped here. The
  // result is ignored because a test may have stopped or parked them already.
  void TearDown() override {
    for (const std::string& id : started) (void)stop_claude_interactive(host, *pty, id);
  }

  // Builds a shell script that answers --version and --help and otherwise records its start. With
  // helps false, --help exits with 3 and the file name gets a suffix, so both forms of a version
  // can exist side by side.
  fs::path write_cli(const std::string& version, bool helps = true) {
    // The arguments are written to a temporary name and renamed only after the environment is
    // saved. Once the .args file exists, both records are complete. The final exec replaces the
    // shell, so the process has no child and doesn't look busy.
    return test::write_script(root / ("claude-" + version + (helps ? "" : "-mute")),
                              "case \"$1\" in --version) echo '" + version + " (Claude Code)'; exit 0 ;;\n" +
                                  (helps ? "  --help) echo 'Claude Code --input-format --output-format stream-json'; exit 0 ;; esac\n"
                                         : "  --help) exit 3 ;; esac\n") +
                              "printf '%s\\n' \"$@\" > \"$ORVEX_TEST_RECORD.args.tmp\"\n"
                              "env > \"$ORVEX_TEST_RECORD.env\"\n"
                              "mv \"$ORVEX_TEST_RECORD.args.tmp\" \"$ORVEX_TEST_RECORD.args\"\n"
                              "exec sleep 600\n");
  }
  // Returns an input that passes the checks, so a test changes only the field it is about.
  records::StartInput input(const std::string& session_id = "s1") {
    records::StartInput in;
    in.session_id = session_id;
    in.native_id = kNative;
    in.cwd = (root / "project").string();
    in.binary = cli.string();
    in.model = "sonnet";
    in.permission_mode = "default";
    return in;
  }
  Status start(const records::StartInput& in) {
    // Removes the previous record, or recorded_args() would return at once with the arguments of
    // an earlier start.
    fs::remove(root / "record.args");
    Status status = start_claude_interactive(host, *pty, *store, in);
    if (status) started.push_back(in.session_id);
    return status;
  }
  std::vector<std::string> recorded_args() {
    EXPECT_TRUE(emitter.wait_until([&] { return fs::exists(root / "record.args"); }));
    return lines_of(test::read_file(root / "record.args"));
  }
  // Doesn't wait by itself: call recorded_args() first, since its file appears only after the
  // environment has been written. A value is split at the first equals sign, so later ones stay in
  // it.
  std::map<std::string, std::string> recorded_env() {
    std::map<std::string, std::string> out;
    for (const std::string& line : lines_of(test::read_file(root / "record.env")))
      if (auto eq = line.find('='); eq != std::string::npos) out[line.substr(0, eq)] = line.substr(eq + 1);
    return out;
  }
  // Posts a report to the URL in the settings file the CLI was given.
  // Starts `binary` as s1, reports a finished turn with nothing running, and asks to park it.
  bool parks_after_an_idle_turn(const fs::path& binary) {
    records::StartInput in = input();
    in.binary = binary.string();
    if (!start(in).ok()) return false;
    // Index 7 is the value after --settings; the session id, model and permission mode take three
    // pairs, indexes 0 to 5, before it.
    const fs::path settings = recorded_args()[7];
    // The transcript is under the default .claude folder because CLAUDE_CONFIG_DIR is unset. It is
    // empty, so no unread line can hold up the parking.
    const fs::path transcript = root / "home" / ".claude" / "projects" / "-p" / (std::string(kNative) + ".jsonl");
    test::write_file(transcript, "");
    EXPECT_EQ(post_hook(settings, "Stop", json::Object{{"transcript_path", transcript.string()},
                                                       {"background_tasks", json::Array{}},
                                                       {"session_crons", json::Array{}}}),
              200);
    // The Stop report is the first event, so 1 says the caller has seen everything. The final true
    // lets the timeout of 0 through, which is refused when it is false.
    return park_claude_interactive(host, *pty, "s1", 1, 0, true).value();
  }
  int post_hook(const fs::path& settings, const std::string& event, json::Object extra = {}) {
    json::Value doc = json::parse(test::read_file(settings)).value();
    const std::string url = doc["hooks"]["Stop"][0]["hooks"][0]["url"].as_string();
    const std::string rest = url.substr(std::string("http://127.0.0.1:").size());
    const int port = std::stoi(rest.substr(0, rest.find('/')));
    extra.set("session_id", kNative);
    extra.set("hook_event_name", event);
    httplib::Client client("127.0.0.1", port);
    auto r = client.Post(rest.substr(rest.find('/')), json::to_text(json::Value(std::move(extra))), "application/json");
    return r ? r->status : -1;
  }

  test::TempDir root;
  test::EnvGuard env;
  pty::testing::RecordingEmitter emitter;
  // Built from emitter, which therefore has to be declared first; members are created in this
  // order and destroyed in reverse.
  std::shared_ptr<pty::PtyHost> pty = pty::PtyHost::create(emitter);
  std::shared_ptr<session_store::SessionStore> store;
  InteractiveHost host;
  fs::path cli;
  std::vector<std::string> started;
};

TEST_F(InteractiveStartTest, InputChecksComeInOrder) {
  // Applies one change to a valid input and returns "ok" or the error text, so each expectation
  // shows the first check that fails.
  auto with = [&](auto change) {
    records::StartInput in = input();
    change(in);
    auto status = check_start_input(in);
    return status ? std::string("ok") : status.error();
  };
  auto prompt = [](std::string text, std::string id = "sub-1") {
    return [text, id](records::StartInput& in) { in.prompt = records::LaunchPrompt{id, text}; };
  };
  const std::string cannot = "This message cannot be passed to Claude at launch";
  // Four fields are wrong at once; the native id is reported, so it is checked before the others.
  EXPECT_EQ(with([](auto& in) {
              in.native_id = "nope";
              in.session_id.clear();
              in.model.clear();
              in.prompt = records::LaunchPrompt{"", "x"};
            }),
            "Invalid Claude native session ID");
  // A launch prompt needs at least two words. After leading blanks it may not begin with a slash
  // or a dash, which the CLI could take for a command or an option. Tabs and carriage returns are
  // refused, while a line feed between words is allowed.
  EXPECT_EQ(with(prompt("word")), cannot);
  EXPECT_EQ(with(prompt("/x y")), cannot);
  EXPECT_EQ(with(prompt("  -x y")), cannot);
  EXPECT_EQ(with(prompt("two\twords")), cannot);
  EXPECT_EQ(with(prompt("two\r\nwords")), cannot);
  // U+3000 is a wide space outside ASCII; it counts as blank, so this prompt is empty.
  EXPECT_EQ(with(prompt(" \u3000 \n ")), cannot);
  EXPECT_EQ(with(prompt("two words")), "ok");
  EXPECT_EQ(with(prompt("line one\nline two")), "ok");
  // The limit is 16,384: two characters and 16,382 letters just fit, and one letter more doesn't.
  EXPECT_EQ(with(prompt("a " + std::string(16'382, 'b'))), "ok");
  EXPECT_EQ(with(prompt("a " + std::string(16'383, 'b'))), cannot);
  // The emoji counts as two, as in UTF-16: 2 + 16,380 + 2 is 16,384 and passes, while one letter
  // more fails. Counting bytes would refuse the first, and counting code points would accept the
  // second.
  EXPECT_EQ(with(prompt("a " + std::string(16'380, 'b') + "\U0001F600")), "ok");
  EXPECT_EQ(with(prompt("a " + std::string(16'381, 'b') + "\U0001F600")), cannot);
  EXPECT_EQ(with(prompt("two words", "")), "Launch prompt needs a submission ID");
  EXPECT_EQ(with([](auto& in) { in.session_id.clear(); }), "Claude Interactive requires an existing project folder");
  EXPECT_EQ(with([&](auto& in) { in.cwd = (root / "missing").string(); }),
            "Claude Interactive requires an existing project folder");
  EXPECT_EQ(with([](auto& in) { in.model = "-x"; }), "Invalid Claude model");
  // The length is given because a plain literal would end at the zero byte and leave the valid
  // looking model "a".
  EXPECT_EQ(with([](auto& in) { in.model = std::string("a\0b", 3); }), "Invalid Claude model");
  EXPECT_EQ(with([](auto& in) { in.permission_mode = "Plan"; }), "Unsupported Claude permission mode");
  EXPECT_EQ(with([](auto& in) { in.permission_mode = "acceptEdits"; }), "ok");
  EXPECT_EQ(with([](auto& in) { in.effort = "ultrathink"; }),
            "Unsupported interactive effort; use the native terminal to configure this setting");
  EXPECT_EQ(with([](auto& in) { in.thinking_display = "full"; }), "Unsupported Claude reasoning display");
  EXPECT_EQ(with([](auto& in) { in.fork = records::ForkInput{"bad", std::nullopt}; }), "Invalid fork source");
  // The source equals the input's own native id, so the fork would not have a new owner. Resuming
  // together with a fork, below, gets the same refusal.
  EXPECT_EQ(with([](auto& in) { in.fork = records::ForkInput{kNative, std::nullopt}; }),
            "Fork must create a new native owner");
  EXPECT_EQ(with([](auto& in) {
              in.resume = true;
              in.fork = records::ForkInput{"11111111-2222-4333-8444-555555555555", std::nullopt};
            }),
            "Fork must create a new native owner");
  EXPECT_EQ(with([](auto& in) { in.fork = records::ForkInput{"11111111-2222-4333-8444-555555555555", "turn-3"}; }),
            "Interactive Claude forks the full native history; a selected historical turn needs copied context");
}

TEST_F(InteractiveStartTest, RunsTheCliWithItsArgumentsEnvironmentAndPrivateSettings) {
  records::StartInput in = input();
  in.effort = "high";
  in.prompt = records::LaunchPrompt{"sub-1", "hello there"};
  ASSERT_TRUE(start(in).ok());
  std::vector<std::string> args = recorded_args();
  // Ten arguments form five option pairs. The prompt is the eleventh and stays one argument
  // despite its space.
  ASSERT_EQ(args.size(), 11u);
  const fs::path settings = args[7];
  EXPECT_EQ(args, (std::vector<std::string>{"--session-id", kNative, "--model", "sonnet", "--permission-mode", "default",
                                            "--settings", settings.string(), "--effort", "high", "hello there"}));
  struct stat info {};
  // Only the user may read the settings file or enter its folder.
  ASSERT_EQ(::stat(settings.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  ASSERT_EQ(::stat(settings.parent_path().c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);
  // The comparison stops before the port, which differs from run to run.
  EXPECT_TRUE(test::read_file(settings).starts_with(
      R"({"fastMode":false,"hooks":{"Notification":[{"hooks":[{"timeout":10,"type":"http","url":"http://127.0.0.1:)"));
  auto vars = recorded_env();
  // PATH is replaced by the tool search path, not inherited. Without an account of its own the API
  // key is passed on, but CLAUDECODE is removed.
  EXPECT_EQ(vars["PATH"], harness::tool_search_path());
  EXPECT_FALSE(vars.contains("CLAUDECODE"));
  EXPECT_EQ(vars["ANTHROPIC_API_KEY"], "dummy");
  EXPECT_FALSE(vars.contains("CLAUDE_SECURESTORAGE_CONFIG_DIR"));

  auto session = host.get("s1").value();
  // A launch prompt puts the session in "sending", and its submission id is noted as attempted.
  // The UserPromptSubmit report then moves it to "busy".
  EXPECT_EQ(poll_claude_interactive(host, "s1", 0).value().phase, "sending");
  EXPECT_EQ(session->state.attempted_submissions.count("sub-1"), 1u);
  EXPECT_EQ(post_hook(settings, "UserPromptSubmit"), 200);
  EXPECT_EQ(poll_claude_interactive(host, "s1", 0).value().phase, "busy");

  // One owner per conversation, whatever the session id.
  EXPECT_EQ(start(input("s2")).error(), "This Claude conversation already has an interactive owner");
  EXPECT_EQ(start(input("s1")).error(), "This Claude conversation already has an interactive owner");
  // Stopping deletes the settings file and frees the conversation, so the start as s2 that was
  // refused above now succeeds. Stopping an id that was never started is no error.
  ASSERT_TRUE(stop_claude_interactive(host, *pty, "s1").ok());
  EXPECT_FALSE(fs::exists(settings));
  EXPECT_EQ(host.get("s1").error(), "Claude Interactive is not running");
  ASSERT_TRUE(start(input("s2")).ok());
  EXPECT_TRUE(stop_claude_interactive(host, *pty, "unknown").ok());
}

TEST_F(InteractiveStartTest, AnAccountOfItsOwnGetsItsFolderAndLosesTheCredentialVariables) {
  records::StartInput in = input();
  in.account_id = "work";
  in.thinking_display = "omitted";
  ASSERT_TRUE(start(in).ok());
  std::vector<std::string> args = recorded_args();
  // No prompt was given, so the reasoning display's value is the last argument.
  EXPECT_EQ(args.back(), "omitted");
  auto vars = recorded_env();
  ASSERT_TRUE(vars.contains("CLAUDE_CONFIG_DIR"));
  // Both variables name the same existing folder. The inherited API key is removed in this case,
  // unlike in the test without an account.
  EXPECT_EQ(vars["CLAUDE_SECURESTORAGE_CONFIG_DIR"], vars["CLAUDE_CONFIG_DIR"]);
  EXPECT_TRUE(fs::is_directory(vars["CLAUDE_CONFIG_DIR"]));
  EXPECT_FALSE(vars.contains("ANTHROPIC_API_KEY"));
  EXPECT_FALSE(vars.contains("CLAUDECODE"));
}

TEST_F(InteractiveStartTest, AFailedSpawnLeavesNothingRegistered) {
  records::StartInput in = input();
  in.binary = (root / "claude-2.1.301").string();
  fs::remove_all(root / "project");
  EXPECT_EQ(start(in).error(), "Claude Interactive requires an existing project folder");
  fs::create_directories(root / "project");
  // Replaces all permissions with read only, so the script can't be executed and the start fails
  // after the input checks have passed.
  fs::permissions(cli, fs::perms::owner_read);
  EXPECT_FALSE(start(in).ok());
  EXPECT_EQ(host.get("s1").error(), "Claude Interactive is not running");
  const fs::path folder = root / "run" / "orvex-claude-hooks";
  // The hook folder may be absent or empty, but a settings file left in it would belong to no
  // session.
  EXPECT_TRUE(!fs::exists(folder) || fs::is_empty(folder));
}

TEST_F(InteractiveStartTest, ParkOnlyWhenNothingCanBeLost) {
  // Nothing is running yet, so these show that the timeout is checked before the session is looked
  // up: 4, 61 and 0 fail on the range, and 5 gets as far as the missing session.
  EXPECT_EQ(park_claude_interactive(host, *pty, "s1", 0, 4, false).error(), "Idle timeout must be 5–60 minutes");
  EXPECT_EQ(park_claude_interactive(host, *pty, "s1", 0, 61, false).error(), "Idle timeout must be 5–60 minutes");
  EXPECT_EQ(park_claude_interactive(host, *pty, "s1", 0, 0, false).error(), "Idle timeout must be 5–60 minutes");
  EXPECT_EQ(park_claude_interactive(host, *pty, "s1", 0, 5, false).error(), "Claude Interactive is not running");

  ASSERT_TRUE(start(input()).ok());
  const fs::path settings = recorded_args()[7];
  auto session = host.get("s1").value();
  // A fresh session: no transcript known yet.
  EXPECT_FALSE(park_claude_interactive(host, *pty, "s1", 0, 0, true).value());
  EXPECT_FALSE(park_claude_interactive(host, *pty, "s1", 0, 60, false).value()) << "not idle long enough";

  const fs::path transcript = root / "home" / ".claude" / "projects" / "-project" / (std::string(kNative) + ".jsonl");
  test::write_file(transcript, "{\"a\":1}\n");
  // This report is event 1 and tells the session where its transcript is. A caller that passes 0
  // has not seen it, and one that passes 1 still has the unread line against it.
  ASSERT_EQ(post_hook(settings, "SessionStart", json::Object{{"transcript_path", transcript.string()}}), 200);
  EXPECT_FALSE(park_claude_interactive(host, *pty, "s1", 0, 0, true).value()) << "an event the caller has not seen";
  EXPECT_FALSE(park_claude_interactive(host, *pty, "s1", 1, 0, true).value()) << "an unread transcript";
  // Not only a check: this poll reads the waiting line and so removes that obstacle to parking.
  EXPECT_EQ(poll_claude_interactive(host, "s1", 1).value().lines, std::vector<std::string>{"{\"a\":1}"});
  {
    // From here each block clears the obstacle set by the one before and sets another, so that the
    // refusals can be told apart.
    std::lock_guard lock(session->state_lock);
    session->state.terminal_owner = true;
  }
  EXPECT_FALSE(park_claude_interactive(host, *pty, "s1", 1, 0, true).value()) << "the user owns the terminal";
  {
    std::lock_guard lock(session->state_lock);
    session->state.terminal_owner = false;
    session->state.background_work.insert("task:t1");
  }
  EXPECT_FALSE(park_claude_interactive(host, *pty, "s1", 1, 0, true).value()) << "background work";
  {
    std::lock_guard lock(session->state_lock);
    session->state.background_work.clear();
    // An approval without a decision is one still waiting for its answer.
    session->state.approval_decisions[9] = std::nullopt;
  }
  EXPECT_FALSE(park_claude_interactive(host, *pty, "s1", 1, 0, true).value()) << "a pending approval";
  {
    std::lock_guard lock(session->state_lock);
    session->state.approval_decisions.clear();
    session->state.phase = "busy";
  }
  EXPECT_FALSE(park_claude_interactive(host, *pty, "s1", 1, 0, true).value()) << "not ready";
  {
    std::lock_guard lock(session->state_lock);
    session->state.phase = "ready";
  }
  // With the phase at "ready" and the other obstacles gone, parking ends the session, takes it out
  // of the host and deletes its settings file.
  ASSERT_TRUE(park_claude_interactive(host, *pty, "s1", 1, 0, true).value());
  EXPECT_FALSE(session->alive);
  EXPECT_EQ(host.get("s1").error(), "Claude Interactive is not running");
  EXPECT_FALSE(fs::exists(settings));
}

TEST_F(InteractiveStartTest, OtherCliVersionsNeverPark) {
  EXPECT_FALSE(parks_after_an_idle_turn(write_cli("2.1.300")));
  // The helper also returns false when the start fails; finding the session still registered shows
  // that the parking was what was refused.
  EXPECT_TRUE(host.get("s1").ok());
}

TEST_F(InteractiveStartTest, TheVersionAloneDecidesParking) {
  // A tool whose help fails (or outlasts the probe on a busy machine) still parks by its version.
  for (const auto& [version, parks] : std::vector<std::pair<std::string, bool>>{{"2.1.301", true}, {"2.1.300", false}}) {
    fs::remove(root / "record.args");
    // The false makes the script's --help exit with 3. The session is stopped after each round
    // because 2.1.300 stays running and would keep its hold on the conversation.
    EXPECT_EQ(parks_after_an_idle_turn(write_cli(version, false)), parks) << version;
    (void)stop_claude_interactive(host, *pty, "s1");
  }
}

TEST(ConversationFolder, ComparableForms) {
  // Trailing separators go, but "/" stays. Unix paths keep their case, while drive and backslash
  // share paths become lower case with forward slashes; "C:\" loses its separator and ends as
  // "c:".
  for (const auto& [folder, form] : std::vector<std::pair<std::string, std::string>>{
           {"/work/app/", "/work/app"}, {"/work/App", "/work/App"}, {"///", "/"}, {"", ""},
           {"C:\\Work\\App\\", "c:/work/app"}, {"C:\\", "c:"}, {"\\\\Server\\Share", "//server/share"}})
    EXPECT_EQ(provider_sessions::normalize_conversation_folder(folder), form) << folder;
}

TEST(ProcessBusy, AChildOrAMissingProcessCountsAsBusy) {
  test::TempDir dir;
  // Forks and runs the script in the child; _exit is reached only if execl fails, and keeps the
  // child from going on with the test program.
  auto run = [&](const std::string& name, const std::string& body) {
    const fs::path script = test::write_script(dir / name, body);
    pid_t pid = ::fork();
    if (pid == 0) {
      ::execl(script.c_str(), name.c_str(), nullptr);
      ::_exit(127);
    }
    return pid;
  };
  // The exec turns the shell itself into sleep, so it has no child. In the second script the shell
  // stays and waits for one.
  pid_t idle = run("idle", "exec sleep 30\n");
  pid_t parent = run("parent", "sleep 30 & wait\n");
  // Until the first has become "sleep" and the second has started its child.
  auto comm = [](pid_t pid) { return test::read_file("/proc/" + std::to_string(pid) + "/comm"); };
  // Waits at most about 10 seconds, 1000 rounds of 10 ms, so a process that never gets there fails
  // the checks below instead of hanging the test.
  for (int i = 0; i < 1000 && (comm(idle) != "sleep\n" || !platform::process_is_busy(parent).value()); ++i)
    std::this_thread::sleep_for(10ms);
  EXPECT_FALSE(platform::process_is_busy(idle).value());
  EXPECT_TRUE(platform::process_is_busy(parent).value());
  for (pid_t pid : {idle, parent}) {
    ::kill(-pid, SIGKILL);
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
  }
  // waitpid has collected the process, so its entry is gone; until then a killed child would still
  // be listed.
  EXPECT_TRUE(platform::process_is_busy(idle).value());
}

}  // namespace
}  // namespace orvex::claude_interactive
