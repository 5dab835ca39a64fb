// The global-shortcut plugin: key combinations that reach the program
// whichever application has the focus, through key grabs on the X11 root
// window (keybinder). Shortcuts are written as "Ctrl+Alt+Space",
// "CommandOrControl+Shift+K", "Super+F5". Main thread only.
#pragma once

#include <functional>
#include <set>
#include <string>

#include "common/result.h"

namespace orvex::framework {

class App;

enum class ShortcutState { Pressed, Released };

// Called on the main thread for each event of a registered shortcut.
using ShortcutHandler = std::function<void(App&, const std::string& shortcut, ShortcutState)>;

class GlobalShortcuts {
 public:
  GlobalShortcuts(App& app, ShortcutHandler handler);
  ~GlobalShortcuts();
  GlobalShortcuts(const GlobalShortcuts&) = delete;
  GlobalShortcuts& operator=(const GlobalShortcuts&) = delete;

  // Fails with a clear text on a display without key grabs (not X11), for
  // a shortcut that does not parse, one registered already, or one another
  // program holds.
  Status register_shortcut(const std::string& shortcut);
  void unregister_shortcut(const std::string& shortcut);
  void unregister_all();
  bool is_registered(const std::string& shortcut) const;

 private:
  static void on_key(const char* keystring, void* self);

  App& app_;
  ShortcutHandler handler_;
  std::set<std::string> registered_;  // as given
};

// "Ctrl+Alt+K" as a GTK accelerator ("<Control><Alt>k"); an error for a
// shortcut that names no key or an unknown one.
Result<std::string> shortcut_accelerator(const std::string& shortcut);

}  // namespace orvex::framework
