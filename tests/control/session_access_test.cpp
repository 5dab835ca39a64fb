// Who may use the endpoint: app access bound to authorised turns, leads and
// their checkouts, workers and their folders, the agents' environment and the
// clean-up after a window goes.
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "app/lib.h"
#include "app/setup_steps.h"
#include "harness/agent_launch.h"
#include "harness/harness_host.h"
#include "json/reader.h"
#include "platform/process_snapshot.h"
#include "support/control_fixture.h"
#include "support/main_loop.h"
#include "support/recording_emitter.h"
#include "support/temp_dir.h"

namespace orvex::control {
namespace {

namespace fs = std::filesystem;
using test::ControlFixture;

// The plain two-key refusal. The refusal for inactive app access has a third key, retryable, and
// is spelled out in the fixture below.
std::string error_line(const std::string& text) { return R"({"error":")" + text + R"(","ok":false})" "\n"; }
// Failed commands return their message as a JSON string. This builds that form without escaping,
// so it suits only texts free of quotes and backslashes.
std::string quoted(const std::string& s) { return "\"" + s + "\""; }

// Both windows answer every request alike, so the reply shows whether a session was let in, and
// the windows' request lists show where it went.
class SessionAccess : public ControlFixture {
 protected:
  void SetUp() override {
    ControlFixture::SetUp();
    // A skip in the base SetUp only returns from that function. Without this check the code below
    // would go on with a fixture that never started.
    if (IsSkipped()) return;
    answer_with("main", R"({"ok":true,"result":"done"})");
    answer_with(second, R"({"ok":true,"result":"done"})");
  }
  // extra is appended behind the closing quote of cwd, so it has to bring its own leading comma,
  // as in ,"appAccess":true.
  std::string cwd_body(const std::string& session, const fs::path& cwd, const std::string& extra = "") {
    return R"({"sessionId":")" + session + R"(","cwd":")" + cwd.string() + "\"" + extra + "}";
  }
  // Returns a bare ok, or the error still in its JSON quotes, so callers compare errors through
  // quoted().
  std::string authorize(const std::string& window, const std::string& session, const fs::path& cwd, bool app) {
    auto r = call(window, "control_authorize_turn", cwd_body(session, cwd, app ? R"(,"appAccess":true)" : R"(,"appAccess":false)"));
    return r.ok ? "ok" : r.json;
  }
  // Looks the token up on every call, so it tests the session's present token. Tests about an old
  // token have to keep that one and send it themselves.
  std::string app_request(const std::string& session) {
    return exchange(line(token_of(session, kAppTokenVar), "app", "models.list"));
  }
  const std::string done = "{\"ok\":true,\"result\":\"done\"}\n";
  const std::string inactive =
      R"({"error":")" + std::string(kAppAccessInactive) + R"(","ok":false,"retryable":false})" "\n";
};

TEST_F(SessionAccess, AppAccessHoldsOnlyDuringAnAuthorisedTurn) {
  ASSERT_EQ(authorize("main", "s1", work, true), "ok");
  // Kept to show further down that finishing, revoking and authorising again all leave the same
  // token in place.
  std::string token = token_of("s1", kAppTokenVar);
  ASSERT_EQ(token.size(), 64u);
  EXPECT_EQ(app_request("s1"), done);
  EXPECT_EQ(json::parse(requests("main")).value()[0]["namespace"].as_string(), "app");

  EXPECT_EQ(call("main", "control_turn_finished", R"({"sessionId":"s1"})").json, "null");
  // The token is still recognised after the turn, so the answer is the inactive text; an unknown
  // token would get the unauthorized one.
  EXPECT_EQ(app_request("s1"), inactive);
  // A turn finished twice, or of a session without one, is no error.
  EXPECT_EQ(call("main", "control_turn_finished", R"({"sessionId":"s1"})").json, "null");

  // A turn without app access, then one with it.
  ASSERT_EQ(authorize("main", "s1", work, false), "ok");
  // Authorising a turn is not enough in itself: the appAccess flag of the latest one decides.
  EXPECT_EQ(app_request("s1"), inactive);
  ASSERT_EQ(authorize("main", "s1", work, true), "ok");
  EXPECT_EQ(app_request("s1"), done);

  // Revoking: only from the session's own window; the token stays.
  EXPECT_EQ(call(second, "control_revoke_app_access", R"({"sessionId":"s1"})").json,
            quoted(std::string(kOtherWindow)));
  // The refused revocation must not have taken effect before its error was returned.
  EXPECT_EQ(app_request("s1"), done);
  EXPECT_EQ(call("main", "control_revoke_app_access", R"({"sessionId":"s1"})").json, "null");
  EXPECT_EQ(app_request("s1"), inactive);
  // An agent gets its token in its environment at launch. Since the token outlives a revocation,
  // that agent can use it again in its next authorised turn.
  EXPECT_EQ(token_of("s1", kAppTokenVar), token);

  // A turn authorised from another window does not make the first window's
  // token work there.
  ASSERT_EQ(authorize(second, "s1", work, true), "ok");
  // The session keeps its token when the second window authorises the turn; what changes is the
  // window its requests go to.
  EXPECT_EQ(token_of("s1", kAppTokenVar), token);
  EXPECT_EQ(app_request("s1"), done);
  // Just the last request is here; the session's earlier ones went to the main window.
  EXPECT_EQ(json::parse(requests(second)).value().as_array().size(), 1u);
}

TEST_F(SessionAccess, LeadsAndWorkersNeverGetAppAccess) {
  ASSERT_EQ(authorize("main", "lead1", work, true), "ok");
  // Taken while lead1 is still an ordinary session, so there is a real app token to try once it
  // has become a lead.
  std::string app_token = token_of("lead1", kAppTokenVar);
  ASSERT_TRUE(call("main", "control_enable", cwd_body("lead1", work)).ok);
  // Asking for app access as a lead is not an error: the turn is authorised and the flag has no
  // effect, as the next request shows.
  ASSERT_EQ(authorize("main", "lead1", work, true), "ok");
  EXPECT_EQ(app_request("lead1"), inactive);
  // Its control token works; the app token is not a control token.
  EXPECT_EQ(exchange(line(token_of("lead1", kControlTokenVar), "control")), done);
  EXPECT_EQ(exchange(line(app_token, "control")), error_line(std::string(kUnauthorized)));

  // A worker of the lead may run turns in the checkout, without app access.
  ASSERT_EQ(authorize("main", "w1", dir / "work2", true), "ok");
  // Has to be read before the attach, which removes the worker's app token altogether.
  std::string worker_app_token = token_of("w1", kAppTokenVar);
  auto folder = call("main", "control_attach_worker", R"({"leadId":"lead1","sessionId":"w1"})");
  ASSERT_TRUE(folder.ok) << folder.json;
  EXPECT_EQ(token_of("w1", kAppTokenVar), "");
  // The worker may run inside the lead's checkout, where a session that is neither lead nor worker
  // is refused. Authorising it does not create a new app token.
  ASSERT_EQ(authorize("main", "w1", work / "sub", true), "ok");
  // The answer is unauthorized, not inactive as for the lead: the lead's token still exists, the
  // worker's is gone.
  EXPECT_EQ(exchange(line(worker_app_token, "app")), error_line(std::string(kUnauthorized)));
  EXPECT_EQ(token_of("w1", kAppTokenVar), "");
}

TEST_F(SessionAccess, CheckoutsOverlapByFolder) {
  // The running session sits in a subfolder and the lead asks for the folder above it, so the
  // overlap has to be found downwards as well as upwards.
  ASSERT_EQ(authorize("main", "s2", work / "sub", false), "ok");
  EXPECT_EQ(call("main", "control_enable", cwd_body("lead1", work)).json,
            quoted("Another session (s2) is running in this checkout. Stop it before enabling orchestration."));
  EXPECT_EQ(token_of("lead1", kControlTokenVar), "");  // a refused command changes nothing
  EXPECT_EQ(token_of("lead1", kAppTokenVar), "");
  // The end of the turn frees the folder, which lets the same enable succeed next.
  EXPECT_EQ(call("main", "control_turn_finished", R"({"sessionId":"s2"})").json, "null");

  ASSERT_TRUE(call("main", "control_enable", cwd_body("lead1", work)).ok);
  std::string first = token_of("lead1", kControlTokenVar);
  struct Case {
    std::string window, session;
    fs::path cwd;
    // Either ok or the bare error text; the quotes are added at the comparison.
    std::string outcome;
  } cases[] = {
      {"main", "s3", work, std::string(kControlledByOrchestrator)},
      {"main", "s3", work / "sub", std::string(kControlledByOrchestrator)},
      {"main", "s3", dir / "work2", "ok"},  // beside the checkout, not in it
      {"main", "lead1", work / "sub", "ok"},
      {second, "lead1", work, std::string(kControlledByOrchestrator)},
  };
  // The rows run in order on shared state, and an accepted row leaves its session with a turn. The
  // one lead1 gets here is finished before it is enabled again below.
  for (const Case& c : cases) {
    std::string got = authorize(c.window, c.session, c.cwd, false);
    EXPECT_EQ(got, c.outcome == "ok" ? "ok" : quoted(c.outcome)) << c.session << " in " << c.cwd;
  }
  // This command puts the folder in front of the system's message; control_enable below gives the
  // system's message alone.
  EXPECT_EQ(authorize("main", "s4", dir / "missing", false),
            quoted("Working directory " + (dir / "missing").string() + ": No such file or directory (os error 2)"));

  // Enabling again from the same window revokes the old token; from another
  // window it is another orchestrator; a second lead in the checkout too.
  ASSERT_EQ(call("main", "control_turn_finished", R"({"sessionId":"lead1"})").json, "null");
  ASSERT_TRUE(call("main", "control_enable", cwd_body("lead1", work)).ok);
  std::string renewed = token_of("lead1", kControlTokenVar);
  // A changed token alone would not prove that the old one is dead, so both are tried against the
  // endpoint next.
  EXPECT_NE(renewed, first);
  EXPECT_EQ(exchange(line(first, "control")), error_line(std::string(kUnauthorized)));
  EXPECT_EQ(exchange(line(renewed, "control")), done);
  EXPECT_EQ(call(second, "control_enable", cwd_body("lead1", work)).json, quoted(std::string(kOtherOrchestrator)));
  EXPECT_EQ(call("main", "control_enable", cwd_body("lead2", work / "sub")).json,
            quoted(std::string(kOtherOrchestrator)));
  EXPECT_EQ(call("main", "control_enable", cwd_body("lead2", work / "nothing")).json,
            quoted("No such file or directory (os error 2)"));
  // A path that exists but is no folder gets a message of its own, different from that of a
  // missing path.
  std::ofstream(work / "file.txt") << "x";
  EXPECT_EQ(call("main", "control_enable", cwd_body("lead2", work / "file.txt")).json,
            quoted(std::string(kChooseProjectFolder)));
  // None of the four refused enables above has replaced or dropped the lead's token.
  EXPECT_EQ(token_of("lead1", kControlTokenVar), renewed);

  // Disabling from another window does nothing; from its own it ends the lead.
  EXPECT_EQ(call(second, "control_disable", R"({"sessionId":"lead1"})").json, "null");
  // The null from the other window looks like success, so only a served request proves that the
  // lead is still there.
  EXPECT_EQ(exchange(line(renewed, "control")), done);
  EXPECT_EQ(call("main", "control_disable", R"({"sessionId":"lead1"})").json, "null");
  EXPECT_EQ(exchange(line(renewed, "control")), error_line(std::string(kUnauthorized)));
  // The same session and folder were refused in the table above; the checkout is free once its
  // lead is gone.
  EXPECT_EQ(authorize("main", "s3", work, false), "ok");
}

TEST_F(SessionAccess, WorkersGetAFolderOfTheirOwn) {
  ASSERT_TRUE(call("main", "control_enable", cwd_body("lead1", work)).ok);
  // To another window the lead looks just like one that does not exist: both calls get the same
  // text.
  EXPECT_EQ(call(second, "control_attach_worker", R"({"leadId":"lead1","sessionId":"w1"})").json,
            quoted(std::string(kLeadInactive)));
  EXPECT_EQ(call("main", "control_attach_worker", R"({"leadId":"nobody","sessionId":"w1"})").json,
            quoted(std::string(kLeadInactive)));
  auto attached = call("main", "control_attach_worker", R"({"leadId":"lead1","sessionId":"w1"})");
  ASSERT_TRUE(attached.ok) << attached.json;
  fs::path folder = json::parse(attached.json).value().as_string();
  // Inside the user's private temporary folder, and owner-only itself.
  EXPECT_EQ(folder.parent_path(), fs::canonical(dir / "tmp" / ("orvex-" + std::to_string(::getuid()))));
  EXPECT_EQ(folder.filename().string().rfind("orvex-worker-", 0), 0u);
  // The prefix orvex-worker- has 13 characters, and the 36 after it are the length of a UUID
  // written as text.
  EXPECT_EQ(folder.filename().string().size(), 13u + 36u);
  EXPECT_TRUE(fs::is_directory(folder));
  // The mask keeps the nine read, write and execute bits and drops set-id and sticky bits. What is
  // left must be 0700.
  EXPECT_EQ(fs::status(folder).permissions() & fs::perms::all, fs::perms::owner_all);
  // Attaching the same worker again returns the folder it already has, as long as that folder
  // exists.
  EXPECT_EQ(call("main", "control_attach_worker", R"({"leadId":"lead1","sessionId":"w1"})").json, attached.json);
  // With the folder gone, the next attach must make a new one under a new name and not hand out
  // the dead path.
  fs::remove(folder);
  auto again = call("main", "control_attach_worker", R"({"leadId":"lead1","sessionId":"w1"})");
  EXPECT_NE(again.json, attached.json);
  EXPECT_TRUE(fs::is_directory(json::parse(again.json).value().as_string()));

  platform::Environment e;
  host->apply_session_env("w1", e);
  // Programs differ in which of the three names they read, so all of them must point at the newest
  // folder.
  for (const char* name : {"TMPDIR", "TMP", "TEMP"}) EXPECT_EQ(e.get(name), json::parse(again.json).value().as_string());
  // Disabling the lead lets its workers go.
  call("main", "control_disable", R"({"sessionId":"lead1"})");
  platform::Environment after;
  host->apply_session_env("w1", after);
  EXPECT_FALSE(after.get("TMPDIR"));
}

// The program's own wiring: the setup hook's control step, the harness
// host's launches and the run event of a destroyed window.
class AgentAccess : public SessionAccess {
 protected:
  // The inherited values, the script and PATH are put in place first, before the base SetUp brings
  // up the host.
  void SetUp() override {
    // The program's own values of the four variables never reach an agent.
    for (const char* name : {kControlEndpointVar, kControlTokenVar, kAppEndpointVar, kAppTokenVar})
      env.set(name, "inherited");
    // exec replaces the shell with sleep under the same process id, so the id returned by spawn
    // stays valid for environ_of and for the checks on which agents still live.
    codex = test::write_script(dir / "bin" / "codex", "exec sleep 1000\n").string();
    const char* path = std::getenv("PATH");
    // The script's folder comes first, so its codex wins over an installed one. The old PATH stays
    // behind it because the script still needs to find sleep.
    env.set("PATH", (dir / "bin").string() + ":" + (path ? path : "/usr/bin:/bin"));
    SessionAccess::SetUp();
  }
  void start_host() override {
    app->manage<harness::HarnessHost>(agents);
    // Only the control step is picked from the program's own list, so the host is wired as in the
    // program without running the rest of its set-up.
    for (const app::SetupStep& step : app::setup_steps())
      if (step.name == "control endpoint") ASSERT_TRUE(step.run(*app));
    host = app->state<ControlHost>();
  }
  // The agents sleep for 1000 seconds and would outlive the test if not killed. The launch seams
  // are shared by the whole process, so they are put back to their defaults for the next test.
  void TearDown() override {
    agents->kill_all();
    harness::launch_seams() = harness::LaunchSeams{};
    SessionAccess::TearDown();
  }
  // A failed launch is recorded but does not stop the test; the caller then gets 0 in place of a
  // process id.
  std::uint32_t spawn(const std::string& session) {
    harness::HarnessSpawnArgs args;
    args.session_id = session;
    args.command = codex;
    args.cwd = work.string();
    args.binary_provider = "codex";
    auto pid = harness::harness_spawn(events, agents, args);
    EXPECT_TRUE(pid) << pid.error();
    return pid.value_or(0);
  }
  // The agent's control variables as /proc shows them once the tool has
  // become the sleep it ends in (before that the block may be the shell's;
  // halfway through the exec it reads empty).
  std::map<std::string, std::string> environ_of(std::uint32_t pid) {
    std::string all;
    std::string proc = "/proc/" + std::to_string(pid);
    test::pump_until([&] {
      std::error_code ec;
      // A link that cannot be read yields an empty path, whose file name is not sleep either, so a
      // process still starting is simply polled again.
      if (fs::read_symlink(proc + "/exe", ec).filename() != "sleep") return false;
      std::ifstream in(proc + "/environ");
      all.assign(std::istreambuf_iterator<char>(in), {});
      return !all.empty();
    });
    std::map<std::string, std::string> out;
    // Entries end in a zero byte. For A=1 and B=2 the 8 bytes give entries at 0 and 4, and the
    // loop stops at 8. Should the last zero be missing, find returns npos and min cuts the entry
    // off at the end of the text.
    for (std::size_t start = 0; start < all.size();) {
      std::size_t end = std::min(all.find('\0', start), all.size());
      std::string entry = all.substr(start, end - start);
      // Name and value part at the first equals sign, so a value that contains one stays whole.
      std::string name = entry.substr(0, entry.find('='));
      if (name == kControlEndpointVar || name == kControlTokenVar || name == kAppEndpointVar || name == kAppTokenVar ||
          name == "TMPDIR" || name == "TMP" || name == "TEMP")
        out[name] = entry.substr(entry.find('=') + 1);
      start = end + 1;
    }
    return out;
  }
  std::string codex;
  // The same object goes to the application and to harness_spawn, so agents started by the test
  // are the ones the program's window clean-up finds.
  std::shared_ptr<harness::HarnessHost> agents = std::make_shared<harness::HarnessHost>();
  test::RecordingEmitter events;
};

TEST_F(AgentAccess, AgentsStartWithTheirAccessAndStopWithTheirWindow) {
  std::uint32_t plain = spawn("s0");
  std::map<std::string, std::string> tmp_only = {{"TMPDIR", (dir / "tmp").string()}};
  // The maps are compared whole, so this also proves that none of the four variables set to
  // "inherited" reached the agent.
  EXPECT_EQ(environ_of(plain), tmp_only);

  ASSERT_TRUE(call(second, "control_enable", cwd_body("lead1", work)).ok);
  std::uint32_t lead = spawn("lead1");
  // A lead gets both pairs of variables, though its app token gives no access, and it keeps the
  // common temporary folder.
  std::map<std::string, std::string> lead_env = {
      {kControlEndpointVar, host->endpoint()}, {kControlTokenVar, token_of("lead1", kControlTokenVar)},
      {kAppEndpointVar, host->endpoint()},     {kAppTokenVar, token_of("lead1", kAppTokenVar)},
      {"TMPDIR", (dir / "tmp").string()}};
  EXPECT_EQ(environ_of(lead), lead_env);

  auto folder = call(second, "control_attach_worker", R"({"leadId":"lead1","sessionId":"w1"})");
  ASSERT_TRUE(folder.ok);
  std::string path = json::parse(folder.json).value().as_string();
  std::uint32_t worker = spawn("w1");
  // A worker gets no endpoint and no token of either kind, only its own folder under the three
  // names.
  std::map<std::string, std::string> worker_env = {{"TMPDIR", path}, {"TMP", path}, {"TEMP", path}};
  EXPECT_EQ(environ_of(worker), worker_env);

  // The window goes while a request of its lead waits.
  answer_with(second, "");
  auto waiting = start_exchange(line(token_of("lead1", kControlTokenVar), "control"));
  // The first request to reach this window in the test, so a count of 1 means that it is the
  // waiting one.
  ASSERT_TRUE(wait_for_requests(second, 1));
  framework::Window* w = app->window(second);
  w->destroy();
  // destroy() does not take the window off the application's list by itself; the main loop has to
  // turn until it is gone.
  ASSERT_TRUE(test::pump_until([&] { return app->window(second) == nullptr; }));
  // The test builds the destroyed event and passes it to the program's handler, which has to
  // answer the waiting client, stop the window's agents and forget its sessions.
  framework::RunEvent destroyed{framework::RunEvent::Kind::WindowEvent};
  destroyed.label = second;
  destroyed.window_event = framework::WindowEventKind::Destroyed;
  app::handle_run_event(*app, destroyed);
  EXPECT_EQ(finish(waiting), error_line(std::string(kWindowClosed)));
  EXPECT_FALSE(platform::process_is_active(lead));
  EXPECT_FALSE(platform::process_is_active(worker));
  // s0 was never tied to the window, so its agent must survive the clean-up that ended the lead
  // and its worker.
  EXPECT_TRUE(platform::process_is_active(plain));
  EXPECT_EQ(token_of("lead1", kControlTokenVar), "");
  EXPECT_EQ(host->known_session_ids(second), std::vector<std::string>{});
}

}  // namespace
}  // namespace orvex::control
