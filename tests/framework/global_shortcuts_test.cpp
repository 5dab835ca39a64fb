// Global shortcuts on a private X display: the written form turned into key
// grabs, a press delivered once (never its release), and the failures.
#include "framework/global_shortcuts.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <chrono>

#include "framework/app.h"
#include "support/app_config.h"
#include "support/env_guard.h"
#include "support/temp_dir.h"
#include "support/x_keys.h"
#include "support/xvfb.h"

namespace orvex::framework {
namespace {

TEST(ShortcutAccelerator, WrittenFormsBecomeGtkAccelerators) {
  struct Case {
    const char* shortcut;
    const char* accel;
  };
  // Modifiers and keys are matched without regard to case, as "super+f5" shows. "CommandOrControl"
  // becomes Control here, the "Key" and "Digit" prefixes are dropped, and "Enter" takes the GTK
  // key name "Return".
  for (Case c : {Case{"Ctrl+Alt+K", "<Control><Alt>k"}, Case{"CommandOrControl+Shift+Space", "<Control><Shift>space"},
                 Case{"super+f5", "<Super>F5"}, Case{"Alt+KeyQ", "<Alt>q"}, Case{"Ctrl+Digit1", "<Control>1"},
                 Case{"Shift+Enter", "<Shift>Return"}})
    EXPECT_EQ(shortcut_accelerator(c.shortcut).value(), c.accel) << c.shortcut;
  // The error repeats the whole shortcut and then names the part that was not understood.
  EXPECT_EQ(shortcut_accelerator("Ctrl+Hyper+K").error(), "invalid shortcut \"Ctrl+Hyper+K\": unknown modifier Hyper");
  EXPECT_EQ(shortcut_accelerator("Ctrl+").error(), "invalid shortcut \"Ctrl+\": no key");
  EXPECT_EQ(shortcut_accelerator("Ctrl+Nokey").error(), "invalid shortcut \"Ctrl+Nokey\": unknown key Nokey");
}

class GlobalShortcutKeys : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!test::use_shared_display(env_)) GTEST_SKIP() << "Xvfb is not available";
    env_.set("HOME", dir_.path().string());
  }

  // Presses and releases Ctrl+Alt+K through the XTest extension.
  static void press_ctrl_alt_k() { ASSERT_TRUE(test::type_chord({"Control_L", "Alt_L", "k"})); }

  // Runs for the full time and does not stop at the first event, because the tests must also see
  // that no second call comes. The iteration does not block, so the end time is checked even when
  // nothing happens.
  static void pump(std::chrono::milliseconds for_how_long) {
    auto end = std::chrono::steady_clock::now() + for_how_long;
    while (std::chrono::steady_clock::now() < end) g_main_context_iteration(nullptr, FALSE);
  }

  test::EnvGuard env_;
  test::TempDir dir_;
};

TEST_F(GlobalShortcutKeys, APressReachesTheHandlerOnceAndUnregisteredKeysNever) {
  App app(test::app_config(dir_.path()));
  ASSERT_TRUE(app.build());
  // Declared before `shortcuts`, whose handler refers to it, so it is destroyed after the handler.
  std::vector<std::pair<std::string, ShortcutState>> seen;
  GlobalShortcuts shortcuts(app, [&](App&, const std::string& s, ShortcutState st) { seen.emplace_back(s, st); });
  Status registered = shortcuts.register_shortcut("Ctrl+Alt+K");
  ASSERT_TRUE(registered) << registered.error();
  EXPECT_TRUE(shortcuts.is_registered("Ctrl+Alt+K"));
  // Registering the same text twice is an error and leaves the first registration working, as the
  // press below shows.
  EXPECT_EQ(shortcuts.register_shortcut("Ctrl+Alt+K").error(), "shortcut \"Ctrl+Alt+K\" is already registered");
  EXPECT_FALSE(shortcuts.register_shortcut("Ctrl+Hyper+K"));

  press_ctrl_alt_k();
  pump(std::chrono::milliseconds(800));
  // One chord is a press and a release, and only the press may be reported. The test stops here on
  // another count, since the next lines index the first entry.
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].first, "Ctrl+Alt+K");
  EXPECT_EQ(seen[0].second, ShortcutState::Pressed);

  shortcuts.unregister_shortcut("Ctrl+Alt+K");
  EXPECT_FALSE(shortcuts.is_registered("Ctrl+Alt+K"));
  press_ctrl_alt_k();
  pump(std::chrono::milliseconds(500));
  // The count is still 1 after the second chord, so unregistering released the key.
  EXPECT_EQ(seen.size(), 1u);
}

}  // namespace
}  // namespace orvex::framework
