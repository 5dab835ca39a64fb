// The app shell's windows on a private X display: workspace labels, new
// windows from the main configuration, bringing them forward, the glass
// look, the hand-over payload, crash recovery, the menu ids and the
// framework-command allowlist.
#include <gtest/gtest.h>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <fstream>
#include <future>
#include <thread>
#include <regex>
#include <sstream>

#include "app/app_menu.h"
#include "app/capability.h"
#include "app_services/context.h"
#include "app_services/webview_recovery.h"
#include "app_services/window.h"
#include "app/window_transfer.h"
#include "framework/app.h"
#include "framework/desktop_plugins.h"
#include "support/app_config.h"
#include "support/display_fixture.h"

namespace orvex::app {
namespace {

using framework::App;
using framework::AppConfig;

// Both helpers build on the inherited dir_, so the app a test configures and the crash log it
// reads back lie under the same directory tree.
class WindowShell : public test::DisplayFixture {
 protected:

  // Passing false leaves the window list without "main", the state in which opening, focusing and
  // rebuilding must all report a missing configuration.
  AppConfig config(bool with_main = true) {
    AppConfig c = test::app_config(dir_.path());
    if (with_main) c.windows.push_back(main_window_config());
    return c;
  }

  // A log that does not exist yet reads as an empty string, not as an error, so a caller may poll
  // this while the app is still about to write its first line.
  std::string crash_log() {
    std::ifstream in(dir_ / "xdg-data" / "com.orvex.desktop" / "webview-crashes.log");
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

};

TEST(WorkspaceLabels, OnlyTheComposerShareBarAndOrvoChatWindowsAreNotWorkspaceWindows) {
  // The chat label counts alone or followed by a hyphen and any text, even none: "orvo-chat-" is
  // excluded here, while "orvo-chatx" below is an ordinary workspace label.
  for (const char* label : {"share-bar", "orvo-chat", "orvo-chat-x", "orvo-chat-", "quick-composer",
                            "quick-composer-git"})
    EXPECT_FALSE(is_workspace_window_label(label)) << label;
  // The comparison is case-sensitive, and anything not on the exclusion list is a workspace
  // window, including the empty label and the quick sessions.
  for (const char* label : {"main", "window-3", "orvo-chatx", "Share-bar", "Quick-Composer", "quick-session-x", ""})
    EXPECT_TRUE(is_workspace_window_label(label)) << label;
}

TEST(WindowTransfer, BlankIsRefusedAndATakeEmptiesTheSlot) {
  WindowTransferState state;
  // An empty slot is a success that holds no value, so callers must tell "nothing staged" apart
  // from an error.
  EXPECT_EQ(state.take().value(), std::nullopt);
  EXPECT_EQ(state.stage("  \n").error(), "empty window transfer payload");
  // U+3000 is the ideographic space: the blank check has to know Unicode white space, not just the
  // ASCII kind.
  EXPECT_EQ(state.stage("\u3000\t").error(), "empty window transfer payload");
  ASSERT_TRUE(state.stage(" a "));
  EXPECT_EQ(state.stage("").error(), "empty window transfer payload");  // the staged one stays
  // White space only matters for the refusal. An accepted payload comes back untrimmed.
  EXPECT_EQ(state.take().value(), std::optional<std::string>(" a "));
  EXPECT_EQ(state.take().value(), std::nullopt);
  ASSERT_TRUE(state.stage("first"));
  // The slot holds one payload, not a queue: staging again replaces what was not yet taken.
  ASSERT_TRUE(state.stage("second"));
  EXPECT_EQ(state.take().value(), std::optional<std::string>("second"));
}

TEST(WebviewRecoveryState, ThreeRecoveriesInTwoMinutesThenResumes) {
  WebviewRecovery r;
  // All instants below are offsets from this one, so minutes of crash history are tested without
  // sleeping.
  auto t0 = WebviewRecovery::Clock::now();
  using std::chrono::seconds;
  EXPECT_EQ(r.recent_attempts("main", t0), 0u);
  r.record_attempt("main", t0);
  r.record_attempt("main", t0 + seconds(30));
  r.record_attempt("main", t0 + seconds(90));
  // The attempts are 119, 89 and 29 s old here, all under the 120 s limit. One second later the
  // first reaches 120 and drops out, so the limit itself is outside the window.
  EXPECT_EQ(r.recent_attempts("main", t0 + seconds(119)), 3u);
  EXPECT_EQ(r.recent_attempts("window-1", t0 + seconds(119)), 0u);  // other windows do not count
  EXPECT_EQ(r.recent_attempts("main", t0 + seconds(120)), 2u);       // the oldest is 120 s old
  // An instant in the future counts as age 0.
  r.record_attempt("w", t0 + seconds(500));
  EXPECT_EQ(r.recent_attempts("w", t0), 1u);
  // Nothing but the recorded attempts can have left this notice. Three attempts leave a single
  // one, and taking it clears it.
  EXPECT_TRUE(r.take_notice("main"));
  EXPECT_FALSE(r.take_notice("main"));
  EXPECT_FALSE(r.rebuilt_recently(t0));
  r.mark_rebuild(t0);
  // The rebuild mark holds for less than 15 s: 14 still counts, 15 no longer does.
  EXPECT_TRUE(r.rebuilt_recently(t0 + seconds(14)));
  EXPECT_FALSE(r.rebuilt_recently(t0 + seconds(15)));
}

TEST(WebviewRecoveryState, KindTextsAndTimeStamps) {
  EXPECT_EQ(failure_kind_text(process_failure_from_kind(0)), "browser process exited");
  EXPECT_EQ(failure_kind_text(process_failure_from_kind(1)), "page process exited");
  EXPECT_EQ(failure_kind_text(process_failure_from_kind(2)), "page process unresponsive");
  EXPECT_EQ(failure_kind_text(process_failure_from_kind(3)), "frame process exited");
  EXPECT_EQ(failure_kind_text(process_failure_from_kind(6)), "GPU process exited");
  // A kind without a text of its own keeps its number through the conversion, so the log still
  // tells which one it was.
  EXPECT_EQ(failure_kind_text(process_failure_from_kind(5)), "process failure kind 5");
  // The value lies 34013 s into its day: 9 h are 32400 s, 26 min are 1560 s, and 53 s remain.
  EXPECT_EQ(crash_log_time_stamp(1741944413), "2025-03-14 09:26:53 UTC");
  // Times before the epoch are clamped to it.
  EXPECT_EQ(crash_log_time_stamp(-5), "1970-01-01 00:00:00 UTC");
  // This is the first second of the year 10000, which no longer fits a four-digit year, so the
  // bare number is written instead.
  EXPECT_EQ(crash_log_time_stamp(253402300800LL), "253402300800");
}

TEST_F(WindowShell, NewWindowsAreNumberedFromTheMainConfiguration) {
  App app(config());
  ASSERT_TRUE(app.build());
  auto first = open_workspace_window(app, true);
  ASSERT_TRUE(first) << first.error();
  std::string label = (*first)->label();
  ASSERT_EQ(label.rfind("window-", 0), 0u);
  // The number is read from the label, not assumed, so the test relies only on the next window
  // getting n + 1.
  unsigned n = static_cast<unsigned>(std::stoul(label.substr(7)));
  EXPECT_EQ((*first)->inner_size(), std::make_pair(1200, 800));
  // Size and missing decorations both come from the main window's configuration, which the new
  // window takes over apart from its label.
  EXPECT_FALSE(gtk_window_get_decorated((*first)->gtk_window()));
  EXPECT_TRUE((*first)->is_visible());

  auto quick = open_workspace_window(app, false);
  ASSERT_TRUE(quick) << quick.error();
  // The suffix has the form of a random (version 4) UUID: the third group starts with 4 and the
  // fourth with 8, 9, a or b.
  EXPECT_TRUE(std::regex_match((*quick)->label(),
                               std::regex("quick-session-[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}")));
  EXPECT_FALSE((*quick)->is_visible());
  auto next = open_workspace_window(app, true);
  ASSERT_TRUE(next);
  EXPECT_EQ((*next)->label(), "window-" + std::to_string(n + 1));  // a quick session takes no number

  // Sorted by bytes: "main" < "quick-session-…" < "window-…".
  std::vector<std::string> labels;
  for (auto* w : workspace_windows(app)) labels.push_back(w->label());
  EXPECT_TRUE(std::is_sorted(labels.begin(), labels.end()));
  EXPECT_EQ(labels.front(), "main");
}

TEST_F(WindowShell, WithoutAMainConfigurationNoWindowOpens) {
  App app(config(false));
  ASSERT_TRUE(app.build());
  EXPECT_EQ(open_workspace_window(app, true).error(), "missing main window config");
  // With no window to bring forward, focusing falls back to opening one, and so hits the same
  // error.
  EXPECT_EQ(focus_workspace_windows(app).error(), "missing main window config");
  // There is no window "main" either, yet the configuration is what gets reported: its absence
  // takes precedence over the unknown label.
  EXPECT_EQ(rebuild_workspace_window(app, "main", true).error(), "missing main window config");
  // Not a workspace window: the composer alone does not count.
  ASSERT_TRUE(app.create_window(framework::WindowConfig{.label = "quick-composer", .visible = false}));
  EXPECT_TRUE(workspace_windows(app).empty());
  show_startup_window(app);  // nothing to show, nothing opened
  // The one window is the hidden composer made above, so the startup call neither opened anything
  // nor failed.
  EXPECT_EQ(app.windows().size(), 1u);
}

TEST_F(WindowShell, StartupShowsHiddenWindowsOnlyWhenNoneIsVisible) {
  AppConfig c = config();
  c.windows[0].visible = false;
  App app(std::move(c));
  ASSERT_TRUE(app.build());
  auto quick = open_workspace_window(app, false);
  ASSERT_TRUE(quick);
  show_startup_window(app);
  // With no workspace window visible, every hidden one is shown, the quick session as well as
  // main.
  EXPECT_TRUE(app.window("main")->is_visible());
  EXPECT_TRUE((*quick)->is_visible());

  (*quick)->hide();
  show_startup_window(app);  // main is visible: nothing changes
  EXPECT_FALSE((*quick)->is_visible());
}

TEST_F(WindowShell, FocusingWithNoWorkspaceWindowOpensOne) {
  App app(config());
  ASSERT_TRUE(app.build());
  app.window("main")->destroy();
  ASSERT_TRUE(focus_workspace_windows(app));
  auto windows = workspace_windows(app);
  ASSERT_EQ(windows.size(), 1u);
  // The replacement is a freshly numbered window. The label "main" is not used again.
  EXPECT_EQ(windows[0]->label().rfind("window-", 0), 0u);
  EXPECT_TRUE(windows[0]->is_visible());
}

TEST_F(WindowShell, MenuEventsToOneWindowGoToTheVisibleOneWhenNoneHasFocus) {
  App app(config());
  ASSERT_TRUE(app.build());
  app.window("main")->hide();
  auto second = open_workspace_window(app, true);
  ASSERT_TRUE(second);
  // Visibility outranks label order: "main" sorts first but is hidden, so the event goes to the
  // second window.
  EXPECT_EQ(menu_target_window(app), *second);
  (*second)->hide();
  EXPECT_EQ(menu_target_window(app), app.window("main"));  // neither visible: the first by label
  // Unknown ids, the tray's ids and other letter cases do nothing.
  for (const char* id : {"tray_show", "tray_quit", "Zoom_in", "nope"}) handle_app_menu_event(app, id);
  // Had "tray_show" been acted on, this window would be visible now.
  EXPECT_FALSE(app.window("main")->is_visible());
  handle_app_menu_event(app, "new_window");
  // The count is main, the second window and the new one. Hidden windows stay in the list.
  EXPECT_EQ(workspace_windows(app).size(), 3u);
}

TEST_F(WindowShell, PageCrashesAreReloadedThreeTimesThenOnlyLogged) {
  App app(config());
  // The attempt counts and notices live in this managed object, which the test fetches again
  // through app.state at the end.
  app.manage(std::make_shared<WebviewRecovery>());
  ASSERT_TRUE(app.build());
  auto now = WebviewRecovery::Clock::now();
  // Sharing one instant keeps every attempt inside the two-minute window: the first three calls
  // find 0, 1 and 2 earlier attempts and reload, the fourth finds 3 and only logs.
  for (int i = 0; i < 4; ++i) handle_webview_failure(app, "main", process_failure_from_kind(1), now);
  // Main has used up its attempts by now, yet the expected text is "logged only" and not "too many
  // crashes": this kind is never a candidate for recovery.
  handle_webview_failure(app, "main", process_failure_from_kind(5), now);
  // No window has this label. A page failure then fails at the reload, a browser failure at the
  // rebuild, and each leaves its own log line.
  handle_webview_failure(app, "gone", process_failure_from_kind(1), now);
  handle_webview_failure(app, "gone", process_failure_from_kind(0), now);
  std::string log = crash_log();
  // Checks the form of the time stamp and captures the rest, so the messages can be compared
  // without depending on the clock.
  std::regex line("\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d UTC (.*)");
  std::vector<std::string> messages;
  std::istringstream in(log);
  for (std::string l; std::getline(in, l);) {
    std::smatch m;
    ASSERT_TRUE(std::regex_match(l, m, line)) << l;
    messages.push_back(m[1]);
  }
  EXPECT_EQ(messages, (std::vector<std::string>{
                          "window main: page process exited; reloaded the page",
                          "window main: page process exited; reloaded the page",
                          "window main: page process exited; reloaded the page",
                          "window main: page process exited; not recovered: too many crashes in two minutes",
                          "window main: process failure kind 5; logged only",
                          "window gone: page process exited; reload failed",
                          "window gone: browser process exited; rebuild failed: window gone",
                      }));
  auto recovery = app.state<WebviewRecovery>();
  EXPECT_TRUE(recovery->take_notice("main"));
  EXPECT_FALSE(recovery->take_notice("gone"));  // a failed reload gives no notice
}

TEST_F(WindowShell, ABrowserFailureRebuildsTheWindowUnderItsLabel) {
  App app(config());
  app.manage(std::make_shared<WebviewRecovery>());
  ASSERT_TRUE(app.build());
  // Hidden on purpose: the rebuilt window must take over this state, which is checked at the Exit
  // event.
  app.window("main")->hide();
  // Runs before the event loop does. The window's Destroyed event is then handled in the callback
  // below, where the rebuild is completed.
  handle_webview_failure(app, "main", process_failure_from_kind(0));
  bool rebuilt = false;
  int code = app.run([&](App& a, framework::RunEvent& e) {
    auto recovery = a.state<WebviewRecovery>();
    if (e.kind == framework::RunEvent::Kind::WindowEvent && e.window_event == framework::WindowEventKind::Destroyed &&
        e.label == "main") {
      if (!rebuilt) {
        // The new window is made only once the old one is gone, so that the label is free again.
        // The flag keeps a later Destroyed event from starting a second waiter.
        EXPECT_TRUE(recovery->take_pending_rebuild(a, e.label));
        rebuilt = true;
        // Wait for the new window and the rebuild's log line, which is
        // written after the window exists (up to 30 s on a loaded machine),
        // then end.
        std::thread([this, &a] {
          for (int i = 0; i < 1500; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            std::promise<bool> p;
            auto f = p.get_future();
            // The window lookup is posted to the main thread. The lambda refers to locals of this
            // iteration, which is sound because f.get() waits until it has run.
            a.post_to_main([&a, &p] { p.set_value(a.window("main") != nullptr); });
            if (f.get() && crash_log().find("rebuilt after the browser process exited") != std::string::npos) break;
          }
          // The code 7 marks this as the requested end. An exit for any other reason would fail
          // the comparison after run().
          a.exit(7);
        }).detach();
      }
    }
    // Losing the only window asks for an exit without a code. It is held off while the rebuild
    // mark is fresh, whereas a.exit(7) carries a code and passes.
    if (e.kind == framework::RunEvent::Kind::ExitRequested && !e.exit_code &&
        recovery->rebuilt_recently(WebviewRecovery::Clock::now()))
      e.prevent_exit();
    if (e.kind == framework::RunEvent::Kind::Exit) {
      framework::Window* w = a.window("main");
      ASSERT_NE(w, nullptr);
      EXPECT_FALSE(w->is_visible());  // hidden before, hidden again
      EXPECT_TRUE(recovery->take_notice("main"));
      EXPECT_FALSE(recovery->take_notice("main"));
    }
  });
  EXPECT_EQ(code, 7);
  std::string log = crash_log();
  EXPECT_NE(log.find("window main: browser process exited; rebuilding the window"), std::string::npos) << log;
  EXPECT_NE(log.find("window main: rebuilt after the browser process exited"), std::string::npos) << log;
}

TEST_F(WindowShell, OnlyListedFrameworkCommandsPassAndUnservedOnesSaySo) {
  // Pins the size of the allowlist, so adding or dropping a command has to be acknowledged here.
  EXPECT_EQ(allowed_plugin_commands().size(), 118u);
  App app(config());
  framework::register_desktop_plugins(app);
  app.allow_plugin_commands(allowed_plugin_commands());
  ASSERT_TRUE(app.build());
  // The answer is written to a local by reference, so this helper suits only commands that answer
  // before dispatch returns. Without an answer the "unanswered" default makes the comparison fail.
  auto call = [&](std::string name, std::string body = "{}") {
    std::pair<bool, std::string> out{false, "unanswered"};
    framework::InvokeRequest req;
    req.command = std::move(name);
    req.window_label = "main";
    req.body = std::move(body);
    app.dispatch(std::move(req), framework::Responder([&](bool ok, std::string json) { out = {ok, json}; }));
    return out;
  };
  // Answers are JSON text, so a string result keeps its quotes.
  EXPECT_EQ(call("plugin:app|version"), std::make_pair(true, std::string("\"0.16.0-local79\"")));
  for (const char* refused : {"plugin:window|set_size", "plugin:window|create", "plugin:webview|create_webview_window",
                              "plugin:autostart|enable", "plugin:window|show"})
    EXPECT_EQ(call(refused), std::make_pair(false, "\"Command " + std::string(refused) + " not allowed\""));
  // Passes the allowlist but has no implementation here, which must read differently from "not
  // allowed".
  EXPECT_EQ(call("plugin:image|new"), std::make_pair(false, std::string("\"not supported on this system\"")));
  // Without a label in the body the command applies to the calling window, "main". A label in the
  // body, as in the next call, takes its place.
  EXPECT_EQ(call("plugin:window|is_visible"), std::make_pair(true, std::string("true")));
  EXPECT_EQ(call("plugin:window|is_visible", R"({"label":"nope"})"),
            std::make_pair(false, std::string("\"window not found: nope\"")));
  // The command itself is listed. It is the URL that is turned down, by a second check on the
  // argument.
  EXPECT_EQ(call("plugin:opener|open_url", R"({"url":"file:///etc/passwd"})"),
            std::make_pair(false, std::string("\"Not allowed to open url file:///etc/passwd\"")));
  EXPECT_FALSE(call("plugin:opener|open_url", "{}").first);
  EXPECT_EQ(call("plugin:webview|set_webview_zoom", R"({"value":1.25})"), std::make_pair(true, std::string("null")));
  // Reads the zoom back from WebKit itself, since the answer "null" alone would not show that it
  // was applied.
  EXPECT_DOUBLE_EQ(webkit_web_view_get_zoom_level(app.window("main")->webview()), 1.25);
  // A leading hyphen in the name and a space in the directory must not change the result.
  EXPECT_EQ(call("plugin:path|basename", R"({"path":"/a/b c/-d.txt"})"), std::make_pair(true, std::string("\"-d.txt\"")));
}

}  // namespace
}  // namespace orvex::app
