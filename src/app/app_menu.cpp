/*
 * Turns menu and tray item ids into actions. handle_app_menu_event deals with quitting, new
 * windows and help pages first, then looks the id up in two tables that decide whether the event
 * goes to one window or to every window. The tray handlers only bring windows forward or quit.
 */
#include "app/app_menu.h"

#include <array>
#include <string_view>

#include "app/quit.h"
#include "app_services/window.h"
#include "platform/opener.h"

#ifndef ORVEX_HELP_REPOSITORY_URL
// Used only when the build does not define the address itself; the same holds for the two below.
#define ORVEX_HELP_REPOSITORY_URL ""
#endif
#ifndef ORVEX_HELP_WEBSITE_URL
#define ORVEX_HELP_WEBSITE_URL ""
#endif
#ifndef ORVEX_HELP_NEW_ISSUE_URL
#define ORVEX_HELP_NEW_ISSUE_URL ""
#endif

namespace orvex::app {

namespace {

// Events that should act once, in the window the user is working in. The size must match the
// entries: a larger one would leave empty views, which an empty id would match.
constexpr std::array<std::string_view, 10> kToOneWindow = {
    "reload",  "new_tab",  "close_tab",      "close_all_tabs",         "zoom_in",
    "zoom_out", "zoom_reset", "toggle_sidebar", "toggle_session_sidebar", "open_command_palette"};

// Events broadcast to all windows under the item's own id.
constexpr std::array<std::string_view, 25> kToEveryWindow = {
    "find",          "find_in_project", "next_tab",         "prev_tab",        "back_tab",
    "forward_tab",   "close_other_tabs", "new_terminal",    "new_terminal_tab", "toggle_terminal",
    "split_right",   "split_down",      "focus_left",       "focus_right",     "focus_up",
    "focus_down",    "go_to_file",      "open_search",      "open_project",    "open_inbox",
    "open_notes",    "open_settings",   "open_model_picker", "sidebar_opacity", "check_for_updates"};

template <std::size_t N>
bool listed(const std::array<std::string_view, N>& ids, const std::string& id) {
  for (std::string_view v : ids)
    if (v == id) return true;
  return false;
}

void open_page(const std::string& address) {
  if (address.empty()) return;
  (void)platform::open_url(address, std::nullopt);
}

}  // namespace

HelpAddresses help_addresses() {
  return HelpAddresses{ORVEX_HELP_REPOSITORY_URL, ORVEX_HELP_WEBSITE_URL, ORVEX_HELP_NEW_ISSUE_URL};
}

// Each test runs over all windows before the next begins, so a focused window wins even if a
// visible one stands earlier in the list.
framework::Window* menu_target_window(framework::App& app) {
  std::vector<framework::Window*> windows = workspace_windows(app);
  for (framework::Window* w : windows)
    if (w->is_focused()) return w;
  for (framework::Window* w : windows)
    if (w->is_visible()) return w;
  return windows.empty() ? nullptr : windows.front();
}

void handle_app_menu_event(framework::App& app, const std::string& id) {
  if (id == "quit") return quit_request(app);
  if (id == "new_window") {
    (void)open_workspace_window(app, true);
    return;
  }
  HelpAddresses help = help_addresses();
  if (id == "help_github") return open_page(help.repository);
  if (id == "help_website") return open_page(help.website);
  // The empty test comes before the query is added, since "?template=…" alone would get past the
  // one in open_page.
  if (id == "help_report_bug")
    return open_page(help.new_issue.empty() ? "" : help.new_issue + "?template=bug_report.yml");
  if (id == "help_request_feature")
    return open_page(help.new_issue.empty() ? "" : help.new_issue + "?template=feature_request.yml");
  // With no workspace window to aim at, the event is broadcast instead. The payload is the JSON
  // text null.
  if (listed(kToOneWindow, id)) {
    if (framework::Window* target = menu_target_window(app))
      app.emit_to(target->label(), id, "null");
    else
      app.emit(id, "null");
    return;
  }
  // An id in neither table is ignored.
  if (listed(kToEveryWindow, id)) app.emit(id, "null");
}

void handle_tray_menu_event(framework::App& app, const std::string& id) {
  if (id == "tray_show") (void)focus_workspace_windows(app);
  else if (id == "tray_quit") quit_request(app);
}

void handle_tray_left_click(framework::App& app) { (void)focus_workspace_windows(app); }

}  // namespace orvex::app
