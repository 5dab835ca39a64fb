// Presses of the program's global shortcuts: the share bar's shortcut runs
// the share bar's task, every other one shows the quick composer. The
// handler returns at once; a short-lived thread posts the work to the main
// thread.
#pragma once

#include <functional>
#include <string>

#include "framework/app.h"
#include "framework/global_shortcuts.h"

namespace orvex::app {

// What presses lead to; the share bar and the quick composer register their
// parts as this managed state.
struct ShortcutTargets {
  std::function<bool(const std::string& shortcut)> is_share_bar_shortcut;
  // Each runs on the main thread.
  std::function<void()> share_bar_task;
  std::function<void()> quick_composer_show;
};

// The handler given to the global-shortcut plugin. Releases do nothing.
void on_global_shortcut(framework::App& app, const std::string& shortcut, framework::ShortcutState state);

// The plugin with no shortcuts yet and this handler, as managed state.
void install_global_shortcuts(framework::App& app);

}  // namespace orvex::app
