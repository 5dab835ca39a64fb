// The quick composer's commands in a running program with real windows on a
// private X display. Launches: the queue's limit of 64 waiting launches, a
// launch addressed to a window that closed going to the next asker, and with
// no workspace window a hidden "quick-session-{uuid}" window opened to take
// it. The git popup: fits for a request no longer pending change nothing, a
// fit places and resizes it, a hidden composer closes it. The windows show
// blank pages, so no page of ours takes a launch or fits the popup itself.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "app_services/window.h"
#include "framework/app.h"
#include "json/reader.h"
#include "quick_composer/git_popup.h"
#include "quick_composer/launch_queue.h"
#include "quick_composer/quick_composer.h"
#include "support/child_process.h"
#include "support/command_invoke.h"
#include "support/display_fixture.h"
#include "support/main_loop.h"
#include "support/temp_dir.h"

namespace orvex::quick_composer {
namespace {

class QuickComposerApp : public test::DisplayFixture {
 protected:
  void SetUp() override {
    DisplayFixture::SetUp();
    if (IsSkipped()) return;
    framework::WindowConfig main;
    main.label = "main";
    main.url = "about:blank";
    main.title = "Orvex";
    main.visible = true;
    main.focused = true;
    build_app(main);
    if (HasFatalFailure()) return;
    ASSERT_TRUE(quick_composer_start_thread(*app_));
    project_ = (dir_ / "project").string();
    std::filesystem::create_directories(project_);
  }

  test::CommandAnswer submit(const std::string& prompt, bool reveal = false) {
    std::string body = R"({"request":{"prompt":")" + prompt + R"(","cwd":")" + project_ +
                       R"(","harness":"claude","reveal":)" + (reveal ? "true" : "false") + "}}";
    return test::invoke_command_in(*app_, k_composer_label, "quick_composer_submit", body);
  }

  // {id, prompt} of what `window` takes, nothing when it takes none.
  std::optional<std::pair<std::string, std::string>> take(const std::string& window) {
    test::CommandAnswer answer = test::invoke_command_in(*app_, window, "quick_composer_take", "{}");
    EXPECT_TRUE(answer.ok) << answer.json;
    Result<json::Value> v = json::parse(answer.json);
    if (!v || v->is_null()) return std::nullopt;
    return std::make_pair((*v)["id"].as_string(), (*v)["request"]["prompt"].as_string());
  }

  void ack(const std::string& window, const std::string& id) {
    EXPECT_TRUE(test::invoke_command_in(*app_, window, "quick_composer_ack", R"({"id":")" + id + R"("})").ok);
  }

  std::string project_;
};

TEST_F(QuickComposerApp, SixtyFourLaunchesWaitAndTheNextIsRefused) {
  for (int i = 0; i < 64; ++i) ASSERT_TRUE(submit("launch " + std::to_string(i)).ok) << i;
  test::CommandAnswer refused = submit("one too many");
  EXPECT_FALSE(refused.ok);
  EXPECT_EQ(refused.json, "\"Too many sessions are waiting to start. Please try again shortly.\"");
  // Taking leaves a launch waiting until it is acknowledged: still full.
  auto first = take("main");
  ASSERT_TRUE(first);
  EXPECT_EQ(first->second, "launch 0");
  EXPECT_EQ(take("main"), first);
  EXPECT_FALSE(submit("still too many").ok);
  ack("main", first->first);
  EXPECT_TRUE(submit("room for one").ok);
  EXPECT_FALSE(submit("full again").ok);
}

TEST_F(QuickComposerApp, ALaunchForAClosedWindowGoesToTheNextAsker) {
  Result<framework::Window*> second = app::open_workspace_window(*app_, true);
  ASSERT_TRUE(second) << second.error();
  const std::string other = (*second)->label();
  ASSERT_TRUE(test::pump_until([&] { return (*second)->is_focused(); }));
  ASSERT_TRUE(submit("for the focused window").ok);
  // Addressed to the focused window: the other one may not take it.
  EXPECT_FALSE(take("main"));
  (*second)->destroy();
  ASSERT_TRUE(test::pump_until([&] { return app_->window(other) == nullptr; }));
  auto taken = take("main");
  ASSERT_TRUE(taken);
  EXPECT_EQ(taken->second, "for the focused window");
  // The ack comes from a workspace window only, and only the taker's counts.
  EXPECT_EQ(test::invoke_command_in(*app_, k_composer_label, "quick_composer_ack", R"({"id":")" + taken->first + R"("})").json,
            "\"Only a workspace can acknowledge a session.\"");
  ack(other, taken->first);
  EXPECT_EQ(take("main"), taken);
  ack("main", taken->first);
  EXPECT_FALSE(take("main"));
}

TEST_F(QuickComposerApp, WithNoWorkspaceWindowAHiddenQuickSessionWindowTakesIt) {
  app_->window("main")->destroy();
  ASSERT_TRUE(test::pump_until([&] { return app::workspace_windows(*app_).empty(); }));
  ASSERT_TRUE(submit("in the background").ok);
  std::vector<framework::Window*> windows = app::workspace_windows(*app_);
  ASSERT_EQ(windows.size(), 1u);
  const std::string label = windows.front()->label();
  EXPECT_EQ(label.rfind("quick-session-", 0), 0u) << label;
  EXPECT_EQ(label.size(), std::string("quick-session-").size() + 36);
  EXPECT_FALSE(windows.front()->is_visible());
  auto taken = take(label);
  ASSERT_TRUE(taken);
  EXPECT_EQ(taken->second, "in the background");
}

TEST_F(QuickComposerApp, OnlyAFocusedWorkspacePreparesBothWindowsHidden) {
  EXPECT_EQ(test::invoke_command_in(*app_, k_composer_label, "quick_composer_prepare", "{}").json,
            "\"Only a workspace can prepare the composer.\"");
  framework::Window* main = app_->window("main");
  ASSERT_TRUE(test::pump_until([&] { return main->is_focused(); }));
  test::CommandAnswer prepared = test::invoke_command_in(*app_, "main", "quick_composer_prepare", "{}");
  EXPECT_TRUE(prepared.ok);
  EXPECT_EQ(prepared.json, "true");
  framework::Window* composer = app_->window(k_composer_label);
  framework::Window* popup = app_->window(k_popup_label);
  ASSERT_TRUE(composer && popup);
  EXPECT_FALSE(composer->is_visible());
  EXPECT_FALSE(popup->is_visible());
}

// A blank window under one of the composer's labels, shown or hidden.
framework::Window* blank_window(framework::App& app, const std::string& label, bool visible) {
  framework::WindowConfig config;
  config.label = label;
  config.url = "about:blank";
  config.title = label;
  config.width = 680;
  config.height = 200;
  config.decorations = false;
  config.resizable = true;
  config.visible = visible;
  config.focused = visible;
  Result<framework::Window*> made = app.create_window(config);
  EXPECT_TRUE(made) << made.error();
  return made ? *made : nullptr;
}

TEST_F(QuickComposerApp, GitPopupFitsOnlyThePendingRequestAndClosesForAHiddenComposer) {
  framework::Window* composer = blank_window(*app_, k_composer_label, true);
  framework::Window* popup = blank_window(*app_, k_popup_label, false);
  ASSERT_TRUE(composer && popup);
  ASSERT_TRUE(test::pump_until([&] { return composer->is_visible(); }));
  auto call = [&](const std::string& window, const std::string& name, const std::string& body) {
    test::CommandAnswer answer = test::invoke_command_in(*app_, window, name, body);
    EXPECT_TRUE(answer.ok) << name << ": " << answer.json;
    // The fit and the close run as main-thread tasks: let them run.
    test::pump_until([] { return false; }, 1);
  };
  const std::string request = R"({"request":{"id":"r1","kind":"branch","choice":{"cwd":")" + project_ +
                              R"("},"anchor":[12,20,90,28]}})";
  call(k_composer_label, "quick_git_open", request);
  auto pending = [&] { return test::invoke_command_in(*app_, k_popup_label, "quick_git_state", "{}").json; };
  EXPECT_NE(pending().find("\"r1\""), std::string::npos);

  // A fit for another id, or from another window, shows nothing.
  call(k_popup_label, "quick_git_fit", R"({"id":"stale","height":200})");
  call(k_composer_label, "quick_git_fit", R"({"id":"r1","height":200})");
  EXPECT_FALSE(popup->is_visible());

  call(k_popup_label, "quick_git_fit", R"({"id":"r1","height":200})");
  ASSERT_TRUE(test::pump_until([&] { return popup->is_visible() && popup->inner_size().second == 200; }));
  EXPECT_EQ(popup->inner_size().first, k_popup_width);
  auto [cx, cy] = composer->outer_position();
  auto [px, py] = popup->outer_position();
  EXPECT_EQ(py - cy, 20 + 28 + k_popup_gap) << "composer at " << cx << "," << cy << ", popup at " << px << "," << py;
  // A later fit resizes it, kept to 1 … 520; a stale one still changes nothing.
  call(k_popup_label, "quick_git_fit", R"({"id":"r1","height":9000})");
  ASSERT_TRUE(test::pump_until([&] { return popup->inner_size().second == k_popup_max_height; }));
  call(k_popup_label, "quick_git_fit", R"({"id":"stale","height":100})");
  EXPECT_EQ(popup->inner_size().second, k_popup_max_height);
  // A completion for a stale id leaves the picker open.
  call(k_popup_label, "quick_git_complete", R"({"id":"stale","choice":null,"restoreFocus":false})");
  EXPECT_TRUE(popup->is_visible());
  EXPECT_NE(pending().find("\"r1\""), std::string::npos);

  // With the composer hidden the next fit closes the picker instead.
  composer->hide();
  call(k_popup_label, "quick_git_fit", R"({"id":"r1","height":150})");
  EXPECT_TRUE(test::pump_until([&] { return !popup->is_visible(); }));
  EXPECT_EQ(pending(), "null");
}

TEST_F(QuickComposerApp, CaptureHidesTheComposerOnceAndShowsItAgainWhateverComesOfIt) {
  if (!std::filesystem::exists("/usr/bin/xclip") || !std::filesystem::exists("/usr/bin/xdotool"))
    GTEST_SKIP() << "xclip or xdotool is missing";
  env_.set("XDG_RUNTIME_DIR", (dir_ / "runtime").string());
  std::filesystem::create_directories(dir_ / "runtime");
  framework::Window* composer = blank_window(*app_, k_composer_label, true);
  ASSERT_TRUE(composer);
  ASSERT_TRUE(test::pump_until([&] { return composer->is_visible(); }));
  // The region tool the setting names waits for a region until Escape.
  std::filesystem::path tool = dir_ / "region.sh", mode = dir_ / "mode", picture = dir_ / "region.png";
  ASSERT_EQ(test::run_child({"/usr/local/bin/convert", "-size", "30x20", "xc:teal", picture.string()}).exit_code, 0);
  test::write_file(tool, "#!/bin/sh\nif [ \"$(cat '" + mode.string() + "')\" = image ]; then exec /usr/bin/xclip -selection clipboard -t image/png -i '" +
                             picture.string() + "'; fi\nexec sleep 60\n");
  std::filesystem::permissions(tool, std::filesystem::perms::owner_all);
  test::write_file(dir_ / "xdg-data/com.orvex.desktop/quick-composer.json", R"({"regionCaptureCommand":[")" + tool.string() + R"("]})");
  test::write_file(mode, "wait");

  EXPECT_EQ(test::invoke_command_in(*app_, "main", "quick_composer_capture", "{}").json,
            "\"Only the quick composer can capture an attachment.\"");
  std::future<test::CommandAnswer> first = test::start_command_in(*app_, k_composer_label, "quick_composer_capture", "{}");
  ASSERT_TRUE(test::pump_until([&] { return !composer->is_visible(); }));
  // A second call while the first waits is refused and changes nothing.
  composer->show();
  ASSERT_TRUE(test::pump_until([&] { return composer->is_visible(); }));
  EXPECT_EQ(test::invoke_command_in(*app_, k_composer_label, "quick_composer_capture", "{}").json,
            "\"A screenshot is already in progress.\"");
  EXPECT_TRUE(composer->is_visible());
  composer->hide();
  // Escape tapped, down and up again well within one of the capture's looks
  // at the keyboard: no capture, the composer back.
  ASSERT_EQ(test::run_child({"/usr/bin/xdotool", "keydown", "Escape", "keyup", "Escape"}).exit_code, 0);
  test::CommandAnswer cancelled = test::answer_of(first, "quick_composer_capture");
  EXPECT_TRUE(cancelled.ok);
  EXPECT_EQ(cancelled.json, "null");
  EXPECT_TRUE(test::pump_until([&] { return composer->is_visible(); }));

  // A picture: its path, registered until the composer releases it.
  test::write_file(mode, "image");
  test::CommandAnswer taken = test::invoke_command_in(*app_, k_composer_label, "quick_composer_capture", "{}");
  ASSERT_TRUE(taken.ok) << taken.json;
  Result<json::Value> path = json::parse(taken.json);
  ASSERT_TRUE(path && path->is_string()) << taken.json;
  EXPECT_EQ(std::filesystem::path(path->as_string()).parent_path().parent_path(), dir_ / "runtime/orvex-captures");
  EXPECT_TRUE(test::pump_until([&] { return composer->is_visible(); }));
  const std::string release = R"({"paths":[")" + path->as_string() + R"("]})";
  EXPECT_EQ(test::invoke_command_in(*app_, "main", "quick_composer_release_capture", release).json, "\"Invalid capture owner.\"");
  EXPECT_TRUE(std::filesystem::exists(path->as_string()));
  EXPECT_TRUE(test::invoke_command_in(*app_, k_composer_label, "quick_composer_release_capture", release).ok);
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(path->as_string()).parent_path()));
}

}  // namespace
}  // namespace orvex::quick_composer
