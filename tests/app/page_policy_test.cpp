// The boot script's stored hash in a real webview: under a policy that lets
// through only that hash (no 'self', so the bundle stays out of the way) the
// boot script runs; with the hash one letter off it does not.
#include <gtest/gtest.h>

#include <webkit2/webkit2.h>

#include "framework/app.h"
#include "support/app_config.h"
#include "support/env_guard.h"
#include "support/main_loop.h"
#include "support/temp_dir.h"
#include "support/xvfb.h"

namespace orvex::app {
namespace {

// Whether the boot script of index.html ran: it always marks the root
// element "has-glass".
std::string boot_script_ran(const test::TempDir& dir, bool stale_hash) {
  framework::AppConfig config = test::app_config(dir.path() / (stale_hash ? "stale" : "current"));
  const framework::AssetTable* assets = config.assets;
  config.page_policy = [assets, stale_hash](std::string_view page, std::string_view) {
    std::string hash(assets->script_hashes_for_page(page).back());  // the page's own, listed last
    if (stale_hash) hash[8] = hash[8] == 'A' ? 'B' : 'A';
    return "default-src 'self'; script-src " + hash + "; style-src 'self' 'unsafe-inline'";
  };
  config.windows.push_back(framework::WindowConfig{.label = "main", .title = "Orvex"});
  framework::App app(std::move(config));
  if (!app.build()) return "not built";
  WebKitWebView* view = app.window("main")->webview();
  test::pump_until([&] { return !webkit_web_view_is_loading(view); });
  return test::run_page_script(view, "return String(document.documentElement.classList.contains('has-glass'));");
}

TEST(PagePolicy, TheBootScriptRunsOnlyWithItsCurrentHash) {
  test::EnvGuard env;
  if (!test::use_shared_display(env)) GTEST_SKIP() << "Xvfb is not available";
  test::TempDir dir;
  env.set("HOME", dir.path().string());
  EXPECT_EQ(boot_script_ran(dir, false), "true");
  EXPECT_EQ(boot_script_ran(dir, true), "false");
}

}  // namespace
}  // namespace orvex::app
