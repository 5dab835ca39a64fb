// The tray icon: a StatusNotifierItem of our own on the session bus (tray id
// "main", tooltip "Orvex"), with its two-item menu exported over
// com.canonical.dbusmenu. A left click (the item's Activate) brings the
// workspace windows forward; the menu's items go to the tray menu handler.
// The item registers with the desktop's StatusNotifierWatcher whenever one
// is there; without one it stays reachable on the bus.
#pragma once

#include <string>
#include <vector>

#include "common/result.h"
#include "framework/app.h"

namespace orvex::app {

struct TrayMenuItem {
  std::string id;    // "tray_show"
  std::string text;  // "Show Orvex"
};

// The tray's menu in its order.
const std::vector<TrayMenuItem>& tray_menu_items();

// The object path of the item and of its menu on the bus.
inline constexpr const char* kTrayItemPath = "/StatusNotifierItem";
inline constexpr const char* kTrayMenuPath = "/StatusNotifierItem/Menu";

// The bus name the item owns: "org.kde.StatusNotifierItem-{pid}-1".
std::string tray_bus_name();

// Builds the tray once, on the main thread; the tray lives in the app's
// state. An error when the session bus cannot be reached.
Status build_tray(framework::App& app);

}  // namespace orvex::app
