// The application menu's and the tray's handlers: item ids turned into
// actions (events of the same name to the windows, new windows, web pages).
#pragma once

#include <string>

#include "framework/app.h"

namespace orvex::app {

// Web pages of the project the help items open; empty ones do nothing.
struct HelpAddresses {
  std::string repository;
  std::string website;
  std::string new_issue;  // the issue form; "?template=…" is added
};
HelpAddresses help_addresses();

// The application menu: ids of the fixed table (exact, case-sensitive).
void handle_app_menu_event(framework::App& app, const std::string& id);

// The tray's menu: "tray_show" brings the workspace windows forward.
void handle_tray_menu_event(framework::App& app, const std::string& id);
// A left click on the tray icon (on release).
void handle_tray_left_click(framework::App& app);

// The window a single-window menu event goes to: focused, else visible, else
// the first workspace window; nullptr when none is open.
framework::Window* menu_target_window(framework::App& app);

}  // namespace orvex::app
