// The share-open and reminder-open tasks with real windows and pages: which
// window comes forward, which pages get the event, and the request left for
// the reminder's window.
#include <gtest/gtest.h>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <functional>
#include <optional>

#include "app_services/context.h"
#include "app_services/window.h"
#include "app_services/window_tasks.h"
#include "framework/app.h"
#include "reminders/reminder_service.h"
#include "support/display_fixture.h"
#include "support/main_loop.h"

namespace orvex::app {
namespace {

// Starts recording the events of these names in the window's page.
void record_events(framework::Window& w) {
  ASSERT_TRUE(test::pump_until([&] { return !webkit_web_view_is_loading(w.webview()); }));
  ASSERT_EQ(test::run_page_script(w.webview(), R"(
    window.__seen = [];
    for (const name of ["orvex-share-open", "orvex:reminder-open"])
      window.__ORVEX__.listen(name, (p) => window.__seen.push(name + " " + JSON.stringify(p)));
    return "ok";)"),
            "ok");
}

std::string seen(framework::Window& w) { return test::run_page_script(w.webview(), "return window.__seen.join('|');"); }

class FakeReminderRegistry : public ReminderOpenRegistry {
 public:
  Result<std::vector<std::string>> windows_showing(const std::string& session_id) override {
    if (broken) return make_error("poisoned lock: another task failed inside");
    asked.push_back(session_id);
    return showing;
  }
  void store_open_request(ReminderOpenRequest request) override { stored = std::move(request); }

  bool broken = false;
  std::vector<std::string> showing;
  std::vector<std::string> asked;
  std::optional<ReminderOpenRequest> stored;
};

class WindowTasks : public test::DisplayFixture {
 protected:
  void SetUp() override {
    DisplayFixture::SetUp();
    if (!IsSkipped()) build_app(main_window_config());
  }
};

TEST_F(WindowTasks, ShareOpenBringsMainForwardAndTellsEveryWindow) {
  framework::App& app = *app_;
  auto second = open_workspace_window(app, false);  // a hidden quick-session window
  ASSERT_TRUE(second);
  framework::Window& main = *app.window("main");
  record_events(main);
  record_events(**second);
  main.hide();
  ASSERT_TRUE(post_share_open(app, "phone \"key\" 1"));
  EXPECT_FALSE(main.is_visible());  // posted, not yet run
  ASSERT_TRUE(test::pump_until([&] { return main.is_visible(); }));
  std::string expected = R"(orvex-share-open {"view":"notifications","key":"phone \"key\" 1"})";
  EXPECT_TRUE(test::pump_until([&] { return seen(main) == expected && seen(**second) == expected; }))
      << seen(main) << " / " << seen(**second);
  EXPECT_FALSE((*second)->is_visible());  // only the front window comes forward
}

TEST_F(WindowTasks, AReminderGoesToTheWindowShowingItsSessionAlone) {
  framework::App& app = *app_;
  auto registry = std::make_shared<FakeReminderRegistry>();
  app.manage<ReminderOpenRegistry>(registry);
  auto second = open_workspace_window(app, false);  // hidden, unfocused
  ASSERT_TRUE(second);
  framework::Window& main = *app.window("main");
  record_events(main);
  record_events(**second);
  registry->showing = {(*second)->label()};
  reminder_open_task(app, "s-1", 1700000000000);
  EXPECT_EQ(registry->asked, std::vector<std::string>{"s-1"});
  ASSERT_TRUE(registry->stored);
  EXPECT_EQ(registry->stored->session_id, "s-1");
  EXPECT_EQ(registry->stored->due_at, 1700000000000);
  EXPECT_EQ(registry->stored->window_label, (*second)->label());
  EXPECT_TRUE((*second)->is_visible());
  EXPECT_TRUE(test::pump_until([&] { return seen(**second) == "orvex:reminder-open null"; })) << seen(**second);
  EXPECT_EQ(seen(main), "");

  // A session shown nowhere, or a registry that cannot be read: the front
  // window ("main", the only one left).
  (*second)->destroy();
  ASSERT_TRUE(test::pump_until([&] { return app.windows().size() == 1; }));
  for (bool broken : {false, true}) {
    registry->broken = broken;
    registry->showing = {"window-77"};
    main.hide();
    ASSERT_TRUE(post_reminder_open(app, "s-2", 5));
    ASSERT_TRUE(test::pump_until([&] { return main.is_visible(); })) << broken;
    EXPECT_EQ(registry->stored->window_label, std::optional<std::string>("main"));
  }
}

TEST_F(WindowTasks, WithNoWindowAReminderOpensAWorkspaceWindowAndWaits) {
  framework::App& app = *app_;
  auto registry = std::make_shared<FakeReminderRegistry>();
  app.manage<ReminderOpenRegistry>(registry);
  app.window("main")->destroy();
  ASSERT_TRUE(test::pump_until([&] { return app.windows().empty(); }));
  reminder_open_task(app, "s-3", 9);
  ASSERT_TRUE(registry->stored);
  EXPECT_EQ(registry->stored->window_label, std::nullopt);
  ASSERT_TRUE(test::pump_until([&] { return workspace_windows(app).size() == 1; }));
  EXPECT_TRUE(workspace_windows(app)[0]->is_visible());
}

// The reminder service as the open task's registry: a clicked notification
// id, the quick composer passed over, and the request left for its window.
TEST_F(WindowTasks, AClickedReminderOpensInAWorkspaceWindowThatCollectsIt) {
  framework::App& app = *app_;
  auto service = std::make_shared<reminders::ReminderService>();
  app.manage<reminders::ReminderService>(service);
  app.manage<ReminderOpenRegistry>(service);
  framework::WindowConfig composer = main_window_config();
  composer.label = "quick-composer";
  composer.visible = true;
  ASSERT_TRUE(app.create_window(composer));
  app.window("main")->destroy();
  ASSERT_TRUE(test::pump_until([&] { return app.windows().size() == 1; }));

  // Malformed ids change nothing.
  for (const char* text : {"abc", "a b:5", "x:1.5", "x:", "x:+", ":5", "x:99999999999999999999"})
    reminders::reminder_notification_clicked(app, text);
  bool drained = false;  // main-thread tasks run in order: none was posted before this one
  ASSERT_TRUE(app.post_to_main([&] { drained = true; }));
  ASSERT_TRUE(test::pump_until([&] { return drained; }));
  EXPECT_FALSE(service->take_open(&app, "quick-composer"));
  EXPECT_EQ(app.windows().size(), 1u);

  // Only the composer is open: a workspace window opens for the request.
  reminders::reminder_notification_clicked(app, "s-1:+42");
  ASSERT_TRUE(test::pump_until([&] { return workspace_windows(app).size() == 1; }));
  framework::Window& opened = *workspace_windows(app)[0];
  EXPECT_EQ(opened.label().rfind("window-", 0), 0u) << opened.label();
  auto taken = service->take_open(&app, opened.label());
  ASSERT_TRUE(taken);
  EXPECT_EQ(taken->session_id, "s-1");
  EXPECT_EQ(taken->due_at, 42);

  // A request for a window that shows the session waits for that window
  // while it lives, then goes to whoever asks.
  auto second = open_workspace_window(app, false);
  ASSERT_TRUE(second);
  service->register_window((*second)->label(), {"s-2"});
  reminders::reminder_notification_clicked(app, "s-2:-7");
  ASSERT_TRUE(test::pump_until([&] { return (*second)->is_visible(); }));
  EXPECT_FALSE(service->take_open(&app, opened.label()));
  (*second)->destroy();
  ASSERT_TRUE(test::pump_until([&] { return workspace_windows(app).size() == 1; }));
  taken = service->take_open(&app, "quick-composer");
  ASSERT_TRUE(taken);
  EXPECT_EQ(taken->due_at, -7);
}

// The reminder's window among several with real input focus (openbox under
// its own Xvfb): the rules in their order, with labels compared byte-wise.
class ReminderTargets : public WindowTasks {
 protected:
  bool open_display() override { return test::use_window_manager_display(env_); }
  const char* missing_display() const override {
    return "Xvfb or openbox is missing, or GTK is on another display in this process";
  }

  framework::Window& open(const std::string& label) {
    framework::WindowConfig config = main_window_config();
    config.label = label;
    config.visible = true;
    auto made = app_->create_window(config);
    EXPECT_TRUE(made) << label;
    return *app_->window(label);
  }
  // Gives the window the input focus and waits until the window manager did.
  void focus(framework::Window& w) {
    bring_window_forward(w);
    ASSERT_TRUE(test::pump_until([&] { return w.is_focused(); })) << w.label();
  }
  std::string target(const std::optional<std::vector<std::string>>& showing) {
    framework::Window* w = reminder_target(*app_, showing);
    return w ? w->label() : "(none)";
  }
};

TEST_F(ReminderTargets, FollowTheRulesInTheirOrderWithRealFocus) {
  framework::App& app = *app_;
  framework::Window& main = *app.window("main");
  main.show();
  framework::Window& two = open("window-2");
  framework::Window& ten = open("window-10");
  framework::Window& composer = open("quick-composer");
  const std::vector<std::string> listing = {"window-2", "window-10"};

  // A focused window that lists the conversation, though a smaller label lists it too.
  focus(two);
  EXPECT_EQ(target(listing), "window-2");
  // The listing windows unfocused, another focused: the smallest label of those
  // listing it, byte-wise ("window-10" before "window-2").
  focus(main);
  EXPECT_EQ(target(listing), "window-10");
  EXPECT_EQ(target(std::vector<std::string>{"window-2", "main"}), "main");
  // Listed nowhere (or a registry that could not be read): the focused window.
  focus(two);
  EXPECT_EQ(target(std::vector<std::string>{}), "window-2");
  EXPECT_EQ(target(std::nullopt), "window-2");
  // No workspace window focused: "main".
  focus(composer);
  EXPECT_EQ(target(std::nullopt), "main");
  // Without "main": the smallest label of all.
  main.destroy();
  ASSERT_TRUE(test::pump_until([&] { return !app.window("main"); }));
  focus(composer);
  EXPECT_EQ(target(std::vector<std::string>{"window-77"}), "window-10");

  // The open task takes the same window and brings it forward.
  auto registry = std::make_shared<FakeReminderRegistry>();
  app.manage<ReminderOpenRegistry>(registry);
  registry->showing = listing;
  focus(composer);
  reminder_open_task(app, "s-9", 3);
  ASSERT_TRUE(registry->stored);
  EXPECT_EQ(registry->stored->window_label, std::optional<std::string>("window-10"));
  EXPECT_TRUE(test::pump_until([&] { return ten.is_focused(); }));
}

}  // namespace
}  // namespace orvex::app
