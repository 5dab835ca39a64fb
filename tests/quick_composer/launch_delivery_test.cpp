// Quick launches through the real commands of a running program with real
// windows on a private X display: the queue's limit of 64 waiting launches,
// a launch addressed to a window that closed going to the next asker, and
// with no workspace window a hidden "quick-session-{uuid}" window opened to
// take it. The windows show blank pages, so no page takes a launch itself.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "app/window.h"
#include "framework/app.h"
#include "json/reader.h"
#include "quick_composer/launch_queue.h"
#include "quick_composer/quick_composer.h"
#include "support/app_config.h"
#include "support/command_invoke.h"
#include "support/env_guard.h"
#include "support/main_loop.h"
#include "support/temp_dir.h"
#include "support/xvfb.h"

namespace orvex::quick_composer {
namespace {

class QuickDelivery : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!test::use_shared_display(env_)) GTEST_SKIP() << "Xvfb is not available";
    env_.set("HOME", dir_.path().string());
    env_.set("XDG_DATA_HOME", (dir_ / "xdg-data").string());
    framework::AppConfig config = test::app_config(dir_.path());
    framework::WindowConfig main;
    main.label = "main";
    main.url = "about:blank";
    main.title = "Orvex";
    main.visible = true;
    main.focused = true;
    config.windows.push_back(main);
    app_.emplace(std::move(config));
    ASSERT_TRUE(app_->build());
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

  test::EnvGuard env_;
  test::TempDir dir_;
  std::string project_;
  std::optional<framework::App> app_;
};

TEST_F(QuickDelivery, SixtyFourLaunchesWaitAndTheNextIsRefused) {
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

TEST_F(QuickDelivery, ALaunchForAClosedWindowGoesToTheNextAsker) {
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

TEST_F(QuickDelivery, WithNoWorkspaceWindowAHiddenQuickSessionWindowTakesIt) {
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

}  // namespace
}  // namespace orvex::quick_composer
