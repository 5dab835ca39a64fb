/*
 * Holds the fixed list of framework commands that pages may call. The commands are kept grouped by
 * plugin in grants(), and allowed_plugin_commands flattens them once into full names. Both lists
 * are built on first use and then stay unchanged for the life of the program.
 */
#include "app/capability.h"

#include <string_view>
#include <utility>

namespace orvex::app {

namespace {

// The views point at string literals, which last as long as the program; text from a temporary
// string would dangle.
struct PluginGrant {
  std::string_view plugin;
  std::vector<std::string_view> commands;
};

// The one place to edit when a page needs another command. The names must be exact, as they are
// joined into the full command name without any check, and the count stated in the header has to
// follow.
const std::vector<PluginGrant>& grants() {
  static const std::vector<PluginGrant> list = {
      {"app",
       {"bundle_type", "identifier", "name", "register_listener", "remove_listener", "supports_multiple_windows",
        "version", "framework_version"}},
      {"dialog", {"message", "open", "save"}},
      {"event", {"emit", "emit_to", "listen", "unlisten"}},
      {"image", {"from_bytes", "from_path", "new", "rgba", "size"}},
      {"menu",
       {"append", "create_default", "get", "insert", "is_checked", "is_enabled", "items", "new", "popup",
        "prepend", "remove", "remove_at", "set_accelerator", "set_as_app_menu", "set_as_help_menu_for_nsapp",
        "set_as_window_menu", "set_as_windows_menu_for_nsapp", "set_checked", "set_enabled", "set_icon",
        "set_text", "text"}},
      {"opener", {"open_path", "open_url", "reveal_item_in_dir"}},
      {"path", {"basename", "dirname", "extname", "is_absolute", "join", "normalize", "resolve", "resolve_directory"}},
      {"process", {"exit", "restart"}},
      {"resources", {"close"}},
      {"tray",
       {"get_by_id", "new", "remove_by_id", "set_icon", "set_icon_as_template", "set_icon_with_as_template",
        "set_menu", "set_show_menu_on_left_click", "set_temp_dir_path", "set_title", "set_tooltip",
        "set_visible"}},
      {"updater", {"check", "download", "download_and_install", "install"}},
      {"webview",
       {"get_all_webviews", "internal_toggle_devtools", "set_webview_zoom", "webview_position", "webview_size"}},
      {"window",
       {"activity_name", "available_monitors", "close", "current_monitor", "cursor_position", "destroy",
        "get_all_windows", "hide", "inner_position", "inner_size", "internal_toggle_maximize", "is_always_on_top",
        "is_closable", "is_decorated", "is_enabled", "is_focused", "is_fullscreen", "is_maximizable",
        "is_maximized", "is_minimizable", "is_minimized", "is_resizable", "is_visible", "minimize",
        "monitor_from_point", "outer_position", "outer_size", "primary_monitor", "scale_factor",
        "scene_identifier", "set_focus", "set_theme", "set_title", "start_dragging", "theme", "title",
        "toggle_maximize", "unminimize"}},
      {"window-state", {"filename", "restore_state", "save_window_state"}},
  };
  return list;
}

}  // namespace

// Joins each pair in table order, so plugin "app" with "bundle_type" becomes
// "plugin:app|bundle_type". The static is initialised once, even with several threads calling, and
// the returned reference stays valid afterwards.
const std::vector<std::string>& allowed_plugin_commands() {
  static const std::vector<std::string> names = [] {
    std::vector<std::string> out;
    for (const auto& grant : grants())
      for (std::string_view command : grant.commands)
        out.push_back("plugin:" + std::string(grant.plugin) + "|" + std::string(command));
    return out;
  }();
  return names;
}

}  // namespace orvex::app
