/*
 * Turns a shortcut press into one task from the managed ShortcutTargets and posts it to the main
 * thread.
 */
#include "app_services/global_shortcut.h"

#include <system_error>
#include <thread>

namespace orvex::app {

void on_global_shortcut(framework::App& app, const std::string& shortcut, framework::ShortcutState state) {
  if (state != framework::ShortcutState::Pressed) return;
  auto targets = app.state<ShortcutTargets>();
  bool share_bar = targets && targets->is_share_bar_shortcut && targets->is_share_bar_shortcut(shortcut);
  std::function<void()> task;
  if (targets) task = share_bar ? targets->share_bar_task : targets->quick_composer_show;
  // Empty when no targets are registered or the chosen one is unset.
  if (!task) return;
  try {
    // The detached thread owns its task but only refers to app, which must outlive it.
    std::thread([&app, task = std::move(task)] { app.post_to_main(task); }).detach();
  } catch (const std::system_error&) {
    // No thread for this press: the press is dropped.
  }
}

void install_global_shortcuts(framework::App& app) {
  if (!app.state<framework::GlobalShortcuts>())
    app.manage(std::make_shared<framework::GlobalShortcuts>(app, on_global_shortcut));
}

}  // namespace orvex::app
