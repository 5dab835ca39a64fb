// The run-event rules and the quit handshake joined to a real application on
// a private X display: exit requests held and turned into rounds, the three
// answers through the command bridge, the loop ending only once the round
// commits; later launches answered by the running instance, and the restart.
#include <gtest/gtest.h>

#include <glib.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <thread>
#include <string>
#include <vector>

#include "app_services/context.h"
#include "app_services/global_shortcut.h"
#include "app_services/launch_args.h"
#include "app/lib.h"
#include "app/quit.h"
#include "app_services/restart.h"
#include "app/second_launch.h"
#include "app_services/webview_recovery.h"
#include "app_services/window.h"
#include "commands/registry.h"
#include "framework/app.h"
#include "support/app_config.h"
#include "support/display_fixture.h"

namespace orvex::app {
namespace {

using framework::App;
using framework::RunEvent;

// The outcome of one command as the page would get it. A refusal's json is itself a JSON string,
// which is why the expected error texts carry escaped quotes.
struct Answer {
  bool ok = false;
  std::string json;
};

class RunEvents : public test::DisplayFixture {
 protected:

  framework::AppConfig config() {
    framework::AppConfig c = test::app_config(dir_.path());
    c.windows.push_back(main_window_config());
    return c;
  }

  // Hands each invoke to the command registry together with the app's managed states. A test that
  // uses call() has to do this first.
  static void route_commands(App& app) {
    app.set_invoke_handler([](App& a, framework::InvokeRequest request, framework::Responder responder) {
      commands::handle_invoke(&a, &a.states(), std::move(request), std::move(responder));
    });
  }

  static Answer call(App& app, const std::string& window, const std::string& name, const std::string& body) {
    framework::InvokeRequest r;
    r.command = name;
    r.window_label = window;
    r.body = body;
    Answer a;
    // The responder writes into a local variable, so this helper suits only commands that answer
    // before dispatch returns.
    app.dispatch(std::move(r), framework::Responder([&a](bool ok, std::string json) {
                   a.ok = ok;
                   a.json = std::move(json);
                 }));
    return a;
  }

  // No code and code 0 are different requests: during a webview rebuild only the one without a
  // code is kept from starting a round.
  static RunEvent exit_request(std::optional<int> code = std::nullopt) {
    RunEvent e{RunEvent::Kind::ExitRequested};
    e.exit_code = code;
    return e;
  }

  // The loop with the program's run-event handler; -1 when it hung and a
  // guard had to end it.
  static int run_guarded(App& app) {
    // Shared with the timeout callback through a plain pointer, so it is deleted only after the
    // guard has fired or been removed.
    bool* hung = new bool(false);
    guint guard = g_timeout_add_seconds_full(
        G_PRIORITY_DEFAULT, 20,
        +[](gpointer data) -> gboolean {
          *static_cast<bool*>(data) = true;
          // Ends the loop from inside, so a round that never commits fails the test after 20
          // seconds instead of blocking the whole run.
          gtk_main_quit();
          return G_SOURCE_REMOVE;
        },
        hung, nullptr);
    int code = app.run(handle_run_event);
    bool timed_out = *hung;
    // Only a guard that has not fired is removed here. One that has fired removed itself by
    // returning G_SOURCE_REMOVE, and GLib complains about an id that no longer exists.
    if (!timed_out) g_source_remove(guard);
    delete hung;
    return timed_out ? -1 : code;
  }

  static std::optional<QuitPhase> phase(App& app) {
    auto quit = app.state<QuitService>();
    // Empty both when no quit service is installed and when no round is running, so a test that
    // means the second has to install the handshake.
    return quit ? quit->handshake().phase() : std::nullopt;
  }

};

TEST_F(RunEvents, ExitRequestsAreHeldAndTurnedIntoOneRound) {
  App app(config());
  route_commands(app);
  // Installed before build(), so the service is in place by the time the first event is handled.
  install_quit_handshake(app);
  ASSERT_TRUE(app.build());

  RunEvent first = exit_request();
  handle_run_event(app, first);
  EXPECT_TRUE(first.prevented());
  EXPECT_EQ(phase(app), QuitPhase::Polling);

  // A second request during polling changes nothing and is held too.
  RunEvent second = exit_request(0);
  handle_run_event(app, second);
  EXPECT_TRUE(second.prevented());
  EXPECT_EQ(phase(app), QuitPhase::Polling);

  // An id beyond u32 is refused by the reader; the round keeps waiting.
  Answer big = call(app, "main", "quit_poll_reply", R"({"id":1,"inFlight":4294967296})");
  // 4294967296 is 2^32, one more than a u32 can hold. The refused call must not count as main's
  // answer, or the poll would be over, since main is the only window.
  EXPECT_FALSE(big.ok);
  EXPECT_EQ(big.json,
            "\"invalid args `inFlight` for command `quit_poll_reply`: invalid value: integer `4294967296`, "
            "expected u32\"");
  EXPECT_EQ(phase(app), QuitPhase::Polling);

  // The wrong round number, then the round's own: one running chat.
  EXPECT_TRUE(call(app, "main", "quit_poll_reply", R"({"id":7,"inFlight":0})").ok);
  EXPECT_EQ(phase(app), QuitPhase::Polling);
  // Main is the only window, so its answer completes the poll, and a count of 1 leads to the
  // confirmation.
  Answer reply = call(app, "main", "quit_poll_reply", R"({"id":1,"inFlight":1})");
  EXPECT_TRUE(reply.ok);
  EXPECT_EQ(reply.json, "null");
  EXPECT_EQ(phase(app), QuitPhase::Confirming);

  // Only the window asked may answer; "No" ends the round silently.
  EXPECT_TRUE(call(app, "window-9", "quit_decision", R"({"id":1,"confirmed":true})").ok);
  // An answer from the wrong window is still acknowledged with ok; only the phase shows that it
  // was ignored.
  EXPECT_EQ(phase(app), QuitPhase::Confirming);
  EXPECT_TRUE(call(app, "main", "quit_decision", R"({"id":1,"confirmed":false})").ok);
  EXPECT_EQ(phase(app), std::nullopt);
  EXPECT_FALSE(quit_committed(app));
}

TEST_F(RunEvents, ShellCommandsAnswerThroughTheBridge) {
  App app(config());
  route_commands(app);
  ASSERT_TRUE(app.build());
  // The colour may come as a list or as an object. A list needs exactly three numbers, so two are
  // refused, while the object with r, g and b below is accepted.
  Answer glass = call(app, "main", "set_window_glass_enabled", R"({"enabled":true,"background":[255,255]})");
  EXPECT_FALSE(glass.ok);
  EXPECT_EQ(glass.json,
            "\"invalid args `background` for command `set_window_glass_enabled`: invalid length 2, expected struct Rgb "
            "with 3 elements\"");
  Answer object = call(app, "main", "set_window_glass_enabled", R"({"enabled":false,"background":{"r":1,"g":2,"b":3}})");
  EXPECT_TRUE(object.ok) << object.json;
  EXPECT_EQ(object.json, "false");
  for (int i = 0; i < 2; ++i) {
    Answer usage = call(app, "main", "resource_usage", "{}");
    EXPECT_TRUE(usage.ok);
    EXPECT_EQ(usage.json, R"({"cpuPercent":null,"memoryPressure":null})");
  }
  // A negative or fractional round id is refused like one above u32.
  install_quit_handshake(app);
  // Both refusals happen while the arguments are read, so they need no running round.
  EXPECT_FALSE(call(app, "main", "quit_decision", R"({"id":-1,"confirmed":true})").ok);
  EXPECT_FALSE(call(app, "main", "quit_ready", R"({"id":1.5,"persisted":true})").ok);
}

TEST_F(RunEvents, ARebuildHoldsACodelessRequestWithoutAHandshake) {
  App app(config());
  install_quit_handshake(app);
  auto recovery = std::make_shared<WebviewRecovery>();
  app.manage(recovery);
  ASSERT_TRUE(app.build());
  // Stamped with the present moment, just before the request it is meant to cover.
  recovery->mark_rebuild(WebviewRecovery::Clock::now());

  RunEvent codeless = exit_request();
  handle_run_event(app, codeless);
  // Held, yet no round begins: the missing exit code together with the fresh rebuild mark is what
  // sets this request apart from the coded one below.
  EXPECT_TRUE(codeless.prevented());
  EXPECT_EQ(phase(app), std::nullopt);

  // A request with a code starts the handshake all the same.
  RunEvent coded = exit_request(0);
  handle_run_event(app, coded);
  EXPECT_TRUE(coded.prevented());
  EXPECT_EQ(phase(app), QuitPhase::Polling);
}

TEST_F(RunEvents, TheLoopEndsOnlyWhenEveryWindowHasSaved) {
  App app(config());
  route_commands(app);
  install_quit_handshake(app);
  ASSERT_TRUE(app.build());
  // A second workspace window makes the commit wait for two saves, so one answer sent twice can be
  // told from two answers.
  ASSERT_TRUE(open_workspace_window(app, true));  // "window-{n}" beside "main"
  std::vector<std::string> labels;
  for (auto* w : workspace_windows(app)) labels.push_back(w->label());
  ASSERT_EQ(labels.size(), 2u);

  std::vector<std::string> steps;
  // Runs as a task in the loop and notes the phase after each stage. A "?" marks a stage that was
  // not reached as expected and makes the final comparison show where it went wrong.
  auto answers = [&] {
    steps.push_back(phase(app) == QuitPhase::Polling ? "polling" : "?");
    for (const auto& l : labels) call(app, l, "quit_poll_reply", R"({"id":1,"inFlight":0})");
    // Nothing running: straight to saving.
    steps.push_back(phase(app) == QuitPhase::Committing ? "committing" : "?");
    call(app, labels[0], "quit_ready", R"({"id":1,"persisted":true})");
    call(app, labels[0], "quit_ready", R"({"id":1,"persisted":true})");  // counts once
    // The same window has reported twice by now; had the answers been counted without their
    // labels, the round would already be committed.
    steps.push_back(quit_committed(app) ? "?" : "one saved");
    call(app, labels[1], "quit_ready", R"({"id":1,"persisted":true})");
    steps.push_back(quit_committed(app) ? "committed" : "?");
  };
  // Queued before the loop starts, so the exit request arises while the loop is running.
  app.post_to_main([&] {
    app.exit(0);  // held: a round starts
    // Posted from inside the first task, after exit(), so the answers find a round that is already
    // polling.
    app.post_to_main(answers);
  });
  // The exit the handshake asks for passes.
  EXPECT_EQ(run_guarded(app), 0);
  // The loop could also have ended without a commit, so the exit code alone would not prove that
  // the round was completed.
  EXPECT_TRUE(quit_committed(app));
  EXPECT_EQ(steps, (std::vector<std::string>{"polling", "committing", "one saved", "committed"}));
}

TEST_F(RunEvents, ASaveThatFailsAbortsTheRoundAndTheProgramRuns) {
  App app(config());
  route_commands(app);
  install_quit_handshake(app);
  ASSERT_TRUE(app.build());
  quit_request(app);
  call(app, "main", "quit_poll_reply", R"({"id":1,"inFlight":0})");
  ASSERT_EQ(phase(app), QuitPhase::Committing);
  call(app, "main", "quit_ready", R"({"id":1,"persisted":false})");
  EXPECT_EQ(phase(app), std::nullopt);
  EXPECT_FALSE(quit_committed(app));
  // The next request starts round 2.
  quit_request(app);
  // Still carries the number of the aborted round, so it must not count in round 2; only the
  // answer with id 2 moves the phase on.
  call(app, "main", "quit_poll_reply", R"({"id":1,"inFlight":0})");
  EXPECT_EQ(phase(app), QuitPhase::Polling);
  call(app, "main", "quit_poll_reply", R"({"id":2,"inFlight":0})");
  EXPECT_EQ(phase(app), QuitPhase::Committing);
}

TEST_F(RunEvents, WithNoWorkspaceWindowTheRequestExitsAtOnce) {
  App app(config());
  install_quit_handshake(app);
  ASSERT_TRUE(app.build());
  // Leaves the app with a live window that is not a workspace window. The handshake must not wait
  // for it, as it would get no answer.
  ASSERT_TRUE(app.create_window(framework::WindowConfig{.label = "quick-composer", .visible = false}));
  app.window("main")->destroy();
  // The event is built and handed over by hand because this test never runs the loop.
  RunEvent destroyed{RunEvent::Kind::WindowEvent};
  destroyed.label = "main";
  destroyed.window_event = framework::WindowEventKind::Destroyed;
  handle_run_event(app, destroyed);

  RunEvent request = exit_request();
  handle_run_event(app, request);
  // Even the request that finds nobody to ask is held. The handshake commits while handling it and
  // asks for the exit itself.
  EXPECT_TRUE(request.prevented());
  EXPECT_TRUE(quit_committed(app));
  // Now the handshake has committed, the next request passes untouched.
  RunEvent after = exit_request(0);
  handle_run_event(app, after);
  EXPECT_FALSE(after.prevented());
}

TEST_F(RunEvents, ShareGoesToTheShareFlowAloneAutostartDoesNothingElseComesForward) {
  App app(config());
  ASSERT_TRUE(app.build());
  std::vector<std::vector<std::string>> shared;
  // Replaces the share flow with a recorder: one inner list for each launch that was handed over.
  app.manage(std::make_shared<ShareFileQueue>(ShareFileQueue{[&](std::vector<std::string> p) { shared.push_back(p); }}));
  framework::Window* main = app.window("main");
  // Hidden first, so its visibility tells whether a launch brought the windows forward.
  main->hide();

  on_second_instance(app, {"/usr/bin/orvex", "--share", "/a", "", "/b"}, "/");
  on_second_instance(app, {"/usr/bin/orvex", "--autostart", "--share"}, "/");
  // The empty argument is dropped, leaving /a and /b. The second launch shows that --share wins
  // over --autostart and that it is passed on even without a path, as an empty list.
  EXPECT_EQ(shared, (std::vector<std::vector<std::string>>{{"/a", "/b"}, {}}));
  on_second_instance(app, {"/usr/bin/orvex", "--autostart"}, "/");
  EXPECT_FALSE(main->is_visible());

  // The flag is matched with its exact case, so this spelling counts as an ordinary launch.
  on_second_instance(app, {"/usr/bin/orvex", "--Autostart"}, "/");
  EXPECT_TRUE(main->is_visible());

  // With every workspace window closed a new one opens.
  main->destroy();
  on_second_instance(app, {"/usr/bin/orvex"}, "/");
  auto windows = workspace_windows(app);
  ASSERT_EQ(windows.size(), 1u);
  // rfind with position 0 can match only at the start, so this checks the prefix and leaves the
  // number open.
  EXPECT_EQ(windows[0]->label().rfind("window-", 0), 0u);
  EXPECT_TRUE(windows[0]->is_visible());
  EXPECT_EQ(shared.size(), 2u);
}

TEST(HandoverArgs, RelativeSharePathsBecomeAbsoluteAgainstTheLaunchFolder) {
  // Joined to the folder and tidied, a.txt becomes /home/u/work/a.txt and ../b becomes /home/u/b.
  // Absolute paths, the empty argument and --autostart stay as they were.
  EXPECT_EQ(handover_args({"orvex", "--share", "a.txt", "/abs", "", "../b", "--autostart"}, "/home/u/work"),
            (std::vector<std::string>{"orvex", "--share", "/home/u/work/a.txt", "/abs", "", "/home/u/b",
                                      "--autostart"}));
  // Nothing after "--share" changes, and nothing without it.
  EXPECT_EQ(handover_args({"orvex", "x"}, "/w"), (std::vector<std::string>{"orvex", "x"}));
  // Without a launch folder there is nothing to resolve against, so the relative path is kept.
  EXPECT_EQ(handover_args({"orvex", "--share", "x"}, ""), (std::vector<std::string>{"orvex", "--share", "x"}));
}

TEST_F(RunEvents, ARestartPassesTheHeldExitRequestAfterItsDelay) {
  App app(config());
  install_quit_handshake(app);
  ASSERT_TRUE(app.build());
  // Taken before the thread starts, so the measured time includes the whole delay.
  auto started = std::chrono::steady_clock::now();
  // The delay is spent on its own thread because this one has to run the loop that receives the
  // exit request.
  std::thread restart([&app] { restart_after_delay(app); });
  int code = run_guarded(app);
  // The thread holds a reference to app, so it has to finish before app goes out of scope.
  restart.join();
  auto elapsed = std::chrono::steady_clock::now() - started;
  EXPECT_EQ(code, framework::kRestartExitCode);
  EXPECT_GE(elapsed, kRestartDelay);
  // The handshake the request started never committed.
  EXPECT_FALSE(quit_committed(app));
}

TEST_F(RunEvents, AShortcutPressPostsOneTaskAndItsReleaseNone) {
  App app(config());
  ASSERT_TRUE(app.build());
  std::vector<std::string> ran;
  // The first callable tells the shortcuts apart: true for Alt+Space, false for Ctrl+Alt+K, so the
  // two presses reach different targets.
  app.manage(std::make_shared<ShortcutTargets>(ShortcutTargets{
      [](const std::string& s) { return s == "Alt+Space"; },
      [&] { ran.push_back("share bar"); },
      [&] { ran.push_back("quick composer"); },
  }));
  using framework::ShortcutState;
  on_global_shortcut(app, "Alt+Space", ShortcutState::Pressed);
  on_global_shortcut(app, "Alt+Space", ShortcutState::Released);
  on_global_shortcut(app, "Ctrl+Alt+K", ShortcutState::Released);
  on_global_shortcut(app, "Ctrl+Alt+K", ShortcutState::Pressed);
  // The handler returned at once; the work arrives through the loop.
  EXPECT_TRUE(ran.empty());
  // The time limit turns a lost task into a failed comparison instead of an endless wait.
  auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (ran.size() < 2 && std::chrono::steady_clock::now() < end) g_main_context_iteration(nullptr, FALSE);
  // Keeps the loop turning a little longer, so that a task wrongly posted by a release would still
  // show up in the list.
  auto settle = std::chrono::steady_clock::now() + std::chrono::milliseconds(200);
  while (std::chrono::steady_clock::now() < settle) g_main_context_iteration(nullptr, FALSE);
  // Sorted because the order in which the two tasks arrive is not what is being tested.
  std::sort(ran.begin(), ran.end());
  EXPECT_EQ(ran, (std::vector<std::string>{"quick composer", "share bar"}));
}

}  // namespace
}  // namespace orvex::app
