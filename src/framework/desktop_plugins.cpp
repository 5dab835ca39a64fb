/*
 * Registers the desktop commands that pages invoke as "plugin:<area>|<name>" on the App. The
 * commands defined here go through add, which parses the arguments, runs the handler at once and
 * turns its Result into a resolve or a reject; those for one window first find it with
 * target_window. A handler returns JSON text and not a plain value, so strings must be quoted, and
 * commands with nothing to report return "null". Closing or destroying a window is posted to the
 * main loop, so the command is answered first. read_plugin_args is also used by the dialog
 * commands, which answer later and therefore register themselves directly.
 */
#include "framework/desktop_plugins.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "framework/app.h"
#include "framework/desktop_dialogs.h"
#include "framework/updater.h"
#include "framework/bridge_script.h"
#include "json/reader.h"
#include "json/value.h"
#include "json/writer.h"
#include "platform/opener.h"

namespace orvex::framework {

namespace {

using Args = json::Value;

// A missing key and a value of another type look the same to the caller: {"label":5} gives no
// label. The string is copied, so it may outlive the arguments.
std::optional<std::string> string_arg(const Args& args, std::string_view key) {
  const json::Value* v = args.find(key);
  if (!v || !v->is_string()) return std::nullopt;
  return v->as_string();
}

std::string quote_path(const std::string& s) { return json_quote(s); }

// Registers a command answered with JSON text or an error message.
void add(App& app, std::string name, std::function<Result<std::string>(App&, const InvokeRequest&, const Args&)> fn) {
  // The name is copied into the handler to prefix argument errors, as in "plugin:event|emit:
  // invalid arguments: expected an object". Errors returned by fn are passed on without the
  // prefix.
  app.register_plugin_command(name, [fn = std::move(fn), name](App& a, InvokeRequest req, Responder r) {
    Result<Args> args = read_plugin_args(req);
    if (!args) {
      r.reject(json_quote(name + ": " + args.error()));
      return;
    }
    // The handler has finished its work when it returns, so the answer goes out right here. A
    // command that must wait for the user cannot be registered through add.
    Result<std::string> out = fn(a, req, *args);
    if (out) r.resolve(std::move(out).value());
    else r.reject(json_quote(out.error()));
  });
}

// The window named by "label", or the caller's window.
Result<Window*> target_window(App& app, const InvokeRequest& req, const Args& args) {
  // Only an absent or non-string label falls back to the caller's window. A label that names no
  // window is an error, so a mistyped one never acts on the caller by accident. The pointer is for
  // use during the call only, as the window may be gone later.
  std::string label = string_arg(args, "label").value_or(req.window_label);
  Window* w = app.window(label);
  if (!w) return make_error("window not found: " + label);
  return w;
}

using WindowAction = std::function<void(Window&)>;
using WindowQuery = std::function<std::string(Window&)>;

void add_window_action(App& app, const std::string& command, WindowAction action) {
  add(app, "plugin:window|" + command, [action](App& a, const InvokeRequest& req, const Args& args) -> Result<std::string> {
    // TRY returns the lookup error from this lambda, so the action runs only with a window that
    // exists.
    Window* w = TRY(target_window(a, req, args));
    action(*w);
    return std::string("null");
  });
}

void add_window_query(App& app, const std::string& command, WindowQuery query) {
  add(app, "plugin:window|" + command, [query](App& a, const InvokeRequest& req, const Args& args) -> Result<std::string> {
    Window* w = TRY(target_window(a, req, args));
    // The text goes to the page as it is, so a query must return valid JSON.
    return query(*w);
  });
}

// Spelled out because std::to_string would give 1 or 0, which a page would read as numbers.
std::string boolean(bool b) { return b ? "true" : "false"; }

std::string size_json(int w, int h) {
  return "{\"width\":" + std::to_string(w) + ",\"height\":" + std::to_string(h) + "}";
}
std::string position_json(int x, int y) { return "{\"x\":" + std::to_string(x) + ",\"y\":" + std::to_string(y) + "}"; }

// GDK reports geometry in logical pixels, and multiplying by the scale gives physical ones: a
// 1920x1080 monitor at x 1920 with scale 2 is answered as 3840x2160 at x 3840. No monitor gives
// null, and a monitor without a model name gets a null name.
std::string monitor_json(GdkMonitor* monitor) {
  if (!monitor) return "null";
  GdkRectangle g{};
  gdk_monitor_get_geometry(monitor, &g);
  int scale = gdk_monitor_get_scale_factor(monitor);
  const char* model = gdk_monitor_get_model(monitor);
  return "{\"name\":" + (model ? json_quote(model) : std::string("null")) + ",\"size\":" +
         size_json(g.width * scale, g.height * scale) + ",\"position\":" + position_json(g.x * scale, g.y * scale) +
         ",\"scaleFactor\":" + std::to_string(scale) + "}";
}

void register_window(App& app) {
  add_window_action(app, "minimize", [](Window& w) { w.minimize(); });
  add_window_action(app, "unminimize", [](Window& w) { w.unminimize(); });
  add_window_action(app, "hide", [](Window& w) { w.hide(); });
  add_window_action(app, "show", [](Window& w) { w.show(); });
  add_window_action(app, "set_focus", [](Window& w) { w.set_focus(); });
  add_window_action(app, "close", [](Window& w) {
    App* a = &w.app();
    std::string label = w.label();
    // Posted because the command may come from the very window it closes, which must last until
    // the answer is sent. The label is captured and not the window, since the window may be gone
    // when the task runs; the second lookup then finds nothing and the task does nothing.
    a->post_to_main([a, label] {
      if (Window* x = a->window(label)) x->close();
    });
  });
  add_window_action(app, "destroy", [](Window& w) {
    App* a = &w.app();
    std::string label = w.label();
    // Deferred and looked up again for the same reasons as close.
    a->post_to_main([a, label] {
      if (Window* x = a->window(label)) x->destroy();
    });
  });
  // One toggle serves two command names, so both behave alike.
  auto toggle = [](Window& w) {
    if (w.is_maximized()) w.unmaximize();
    else w.maximize();
  };
  add_window_action(app, "toggle_maximize", toggle);
  add_window_action(app, "internal_toggle_maximize", toggle);
  add_window_action(app, "start_dragging", [](Window& w) {
    GdkDisplay* display = gdk_display_get_default();
    GdkSeat* seat = display ? gdk_display_get_default_seat(display) : nullptr;
    GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
    // Without a pointer device no drag starts, yet the page still gets its normal null answer.
    if (!pointer) return;
    int x = 0, y = 0;
    gdk_device_get_position(pointer, nullptr, &x, &y);
    // Hands the move to the window manager as a drag with button 1, from the pointer's position in
    // root coordinates. The time is that of the event being handled, or GDK's "current time" value
    // when there is none.
    gtk_window_begin_move_drag(w.gtk_window(), 1, x, y, gtk_get_current_event_time());
  });
  // Registered through add and not add_window_action, because an action receives only the window
  // and not the arguments.
  add(app, "plugin:window|set_title", [](App& a, const InvokeRequest& req, const Args& args) -> Result<std::string> {
    Window* w = TRY(target_window(a, req, args));
    auto title = string_arg(args, "value");
    if (!title) return make_error("invalid args `value` for command `set_title`: missing required key value");
    w->set_title(*title);
    return std::string("null");
  });
  add(app, "plugin:window|set_theme", [](App& a, const InvokeRequest& req, const Args& args) -> Result<std::string> {
    // The window is looked up only to refuse an unknown label. The setting below belongs to the
    // whole program, so it changes the theme of all its windows.
    TRY(target_window(a, req, args));
    auto theme = string_arg(args, "value");
    GtkSettings* settings = gtk_settings_get_default();
    // Only "dark" turns the preference on; any other value, or none, turns it off.
    if (settings) g_object_set(settings, "gtk-application-prefer-dark-theme", theme && *theme == "dark", nullptr);
    return std::string("null");
  });
  add(app, "plugin:window|get_all_windows", [](App& a, const InvokeRequest&, const Args&) -> Result<std::string> {
    std::string out = "[";
    // The text starts as "[", so a length above 1 means that a label has been written and a comma
    // is due.
    for (const auto& label : a.window_labels()) out += (out.size() > 1 ? "," : "") + json_quote(label);
    return out + "]";
  });
  // GTK returns null for a window without a title, which is answered as an empty string.
  add_window_query(app, "title", [](Window& w) { return json_quote(gtk_window_get_title(w.gtk_window()) ?: ""); });
  add_window_query(app, "is_visible", [](Window& w) { return boolean(w.is_visible()); });
  add_window_query(app, "is_focused", [](Window& w) { return boolean(w.is_focused()); });
  add_window_query(app, "is_minimized", [](Window& w) { return boolean(w.is_minimized()); });
  add_window_query(app, "is_maximized", [](Window& w) { return boolean(w.is_maximized()); });
  add_window_query(app, "is_fullscreen", [](Window& w) {
    // The GDK window exists only once the widget is realized; before that the answer is false.
    GdkWindow* g = gtk_widget_get_window(GTK_WIDGET(w.gtk_window()));
    return boolean(g && (gdk_window_get_state(g) & GDK_WINDOW_STATE_FULLSCREEN));
  });
  add_window_query(app, "is_decorated", [](Window& w) { return boolean(gtk_window_get_decorated(w.gtk_window())); });
  add_window_query(app, "is_resizable", [](Window& w) { return boolean(gtk_window_get_resizable(w.gtk_window())); });
  // Answers the same flag as is_resizable, since a GTK 3 window has no separate one for
  // maximizing.
  add_window_query(app, "is_maximizable", [](Window& w) { return boolean(gtk_window_get_resizable(w.gtk_window())); });
  add_window_query(app, "is_minimizable", [](Window&) { return std::string("true"); });
  add_window_query(app, "is_closable", [](Window& w) { return boolean(gtk_window_get_deletable(w.gtk_window())); });
  add_window_query(app, "is_enabled", [](Window& w) { return boolean(gtk_widget_get_sensitive(GTK_WIDGET(w.gtk_window()))); });
  add_window_query(app, "is_always_on_top", [](Window& w) {
    GdkWindow* g = gtk_widget_get_window(GTK_WIDGET(w.gtk_window()));
    return boolean(g && (gdk_window_get_state(g) & GDK_WINDOW_STATE_ABOVE));
  });
  // GTK measures in logical pixels while the pages are given physical ones, so the queries below
  // multiply by this factor: an inner size of 800x600 at scale 2 is answered as 1600x1200.
  auto scale = [](Window& w) { return gtk_widget_get_scale_factor(GTK_WIDGET(w.gtk_window())); };
  add_window_query(app, "scale_factor", [scale](Window& w) { return std::to_string(scale(w)); });
  add_window_query(app, "inner_size", [scale](Window& w) {
    auto [width, height] = w.inner_size();
    return size_json(width * scale(w), height * scale(w));
  });
  add_window_query(app, "outer_size", [scale](Window& w) {
    GdkWindow* g = gtk_widget_get_window(GTK_WIDGET(w.gtk_window()));
    GdkRectangle frame{};
    // The frame extents include the title bar and borders drawn by the window manager. Before the
    // window is realized there are none to ask for, and the inner size stands in.
    if (g) gdk_window_get_frame_extents(g, &frame);
    else std::tie(frame.width, frame.height) = w.inner_size();
    return size_json(frame.width * scale(w), frame.height * scale(w));
  });
  add_window_query(app, "inner_position", [scale](Window& w) {
    GdkWindow* g = gtk_widget_get_window(GTK_WIDGET(w.gtk_window()));
    int x = 0, y = 0;
    // Gives the screen position of the window's content, without the window manager's frame; it
    // stays 0,0 until the window is realized.
    if (g) gdk_window_get_origin(g, &x, &y);
    return position_json(x * scale(w), y * scale(w));
  });
  add_window_query(app, "outer_position", [scale](Window& w) {
    auto [x, y] = w.outer_position();
    return position_json(x * scale(w), y * scale(w));
  });
  add_window_query(app, "theme", [](Window&) {
    gboolean dark = FALSE;
    // Reads back the property that set_theme writes, so it tells the preference and not which
    // theme is loaded.
    if (GtkSettings* s = gtk_settings_get_default()) g_object_get(s, "gtk-application-prefer-dark-theme", &dark, nullptr);
    return std::string(dark ? "\"dark\"" : "\"light\"");
  });
  add_window_query(app, "current_monitor", [](Window& w) {
    GdkWindow* g = gtk_widget_get_window(GTK_WIDGET(w.gtk_window()));
    GdkDisplay* d = gdk_display_get_default();
    return monitor_json(g && d ? gdk_display_get_monitor_at_window(d, g) : nullptr);
  });
  add(app, "plugin:window|primary_monitor", [](App&, const InvokeRequest&, const Args&) -> Result<std::string> {
    GdkDisplay* d = gdk_display_get_default();
    GdkMonitor* m = d ? gdk_display_get_primary_monitor(d) : nullptr;
    // GDK may know no primary monitor, as is usual on Wayland; the first one is then taken, and
    // null is answered only when there is none at all.
    if (!m && d && gdk_display_get_n_monitors(d) > 0) m = gdk_display_get_monitor(d, 0);
    return monitor_json(m);
  });
  add(app, "plugin:window|available_monitors", [](App&, const InvokeRequest&, const Args&) -> Result<std::string> {
    GdkDisplay* d = gdk_display_get_default();
    std::string out = "[";
    // The display is tested in the loop condition, so having no display gives an empty list and
    // not an error.
    for (int i = 0; d && i < gdk_display_get_n_monitors(d); ++i)
      out += (i ? "," : "") + monitor_json(gdk_display_get_monitor(d, i));
    return out + "]";
  });
  add(app, "plugin:window|monitor_from_point", [](App&, const InvokeRequest&, const Args& args) -> Result<std::string> {
    GdkDisplay* d = gdk_display_get_default();
    const json::Value& x = args["x"];
    const json::Value& y = args["y"];
    if (!x.is_number() || !y.is_number()) return make_error("monitor_from_point needs the numbers x and y");
    // The cast drops the fraction, so 100.9 becomes 100. For a point outside all monitors GDK
    // answers one close to it.
    return monitor_json(d ? gdk_display_get_monitor_at_point(d, static_cast<int>(x.as_double()),
                                                             static_cast<int>(y.as_double()))
                          : nullptr);
  });
  add(app, "plugin:window|cursor_position", [](App&, const InvokeRequest&, const Args&) -> Result<std::string> {
    GdkDisplay* d = gdk_display_get_default();
    GdkSeat* seat = d ? gdk_display_get_default_seat(d) : nullptr;
    GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
    int x = 0, y = 0;
    // Without a pointer device the position stays 0,0.
    if (pointer) gdk_device_get_position(pointer, nullptr, &x, &y);
    return position_json(x, y);
  });
}

void register_webview(App& app) {
  add(app, "plugin:webview|set_webview_zoom", [](App& a, const InvokeRequest& req, const Args& args) -> Result<std::string> {
    Window* w = TRY(target_window(a, req, args));
    const json::Value& value = args["value"];
    // Written as a negated comparison so that NaN is refused along with zero and negative numbers.
    if (!value.is_number() || !(value.as_double() > 0))
      return make_error("invalid args `value` for command `set_webview_zoom`: expected a positive number");
    w->set_zoom(value.as_double());
    return std::string("null");
  });
  add(app, "plugin:webview|get_all_webviews", [](App& a, const InvokeRequest&, const Args&) -> Result<std::string> {
    std::string out = "[";
    // Each window is reported as one webview that bears the window's own label, so "main" appears
    // as both label and windowLabel.
    for (const auto& label : a.window_labels())
      out += (out.size() > 1 ? "," : "") + std::string("{\"label\":") + json_quote(label) +
             ",\"windowLabel\":" + json_quote(label) + "}";
    return out + "]";
  });
  add(app, "plugin:webview|webview_size", [](App& a, const InvokeRequest& req, const Args& args) -> Result<std::string> {
    Window* w = TRY(target_window(a, req, args));
    GtkAllocation al{};
    gtk_widget_get_allocation(GTK_WIDGET(w->webview()), &al);
    return size_json(al.width, al.height);
  });
  add(app, "plugin:webview|webview_position", [](App&, const InvokeRequest&, const Args&) -> Result<std::string> {
    return position_json(0, 0);
  });
  add(app, "plugin:webview|internal_toggle_devtools", [](App& a, const InvokeRequest& req, const Args& args) -> Result<std::string> {
    Window* w = TRY(target_window(a, req, args));
    WebKitSettings* s = webkit_web_view_get_settings(w->webview());
    // The inspector needs WebKit's developer extras, so a view without them gets an error and not
    // a silent null.
    if (!webkit_settings_get_enable_developer_extras(s)) return make_error("developer tools are off in this build");
    WebKitWebInspector* inspector = webkit_web_view_get_inspector(w->webview());
    // The attached height is above zero only while the inspector is docked in the view. A docked
    // one is closed; in every other state it is shown.
    if (webkit_web_inspector_get_attached_height(inspector) > 0) webkit_web_inspector_close(inspector);
    else webkit_web_inspector_show(inspector);
    return std::string("null");
  });
}

void register_events(App& app) {
  add(app, "plugin:event|emit", [](App& a, const InvokeRequest&, const Args& args) -> Result<std::string> {
    auto event = string_arg(args, "event");
    if (!event || event->empty()) return make_error("invalid args `event` for command `emit`: missing event name");
    // The payload is written out again as JSON text, the form in which emit takes it.
    a.emit(*event, json::to_text(args["payload"]));
    return std::string("null");
  });
  add(app, "plugin:event|emit_to", [](App& a, const InvokeRequest&, const Args& args) -> Result<std::string> {
    auto event = string_arg(args, "event");
    if (!event || event->empty()) return make_error("invalid args `event` for command `emit_to`: missing event name");
    // The target may come in three forms: {"label":"main"}, {"target":"main"} or
    // {"target":{"label":"main"}}. A top-level label wins over target, and a target object without
    // a string label is refused.
    std::optional<std::string> label = string_arg(args, "label");
    if (!label) {
      const json::Value& target = args["target"];
      if (target.is_string()) label = target.as_string();
      else if (target.is_object() && target["label"].is_string()) label = target["label"].as_string();
    }
    if (!label) return make_error("invalid args `target` for command `emit_to`: missing target label");
    a.emit_to(*label, *event, json::to_text(args["payload"]));
    return std::string("null");
  });
  // The pages keep their listeners themselves; these only answer, and note
  // which window's page takes its close requests.
  static std::atomic<std::uint64_t> next_listener{1};
  auto note_close_listener = [](App& a, const InvokeRequest& req, const Args& args, bool on) {
    // Any event other than the close request leaves the window's flag alone.
    if (string_arg(args, "event").value_or("") != kCloseRequestedEvent) return;
    // Uses the caller's window and not a "label" argument, since the flag tells whether that
    // window's own page handles closing.
    if (Window* w = a.window(req.window_label)) w->set_page_handles_close(on);
  };
  add(app, "plugin:event|listen", [note_close_listener](App& a, const InvokeRequest& req, const Args& args) -> Result<std::string> {
    note_close_listener(a, req, args, true);
    // The counter is shared by all windows and starts at 1, so no two listens get the same id. The
    // id is answered as a JSON number.
    return std::to_string(next_listener.fetch_add(1));
  });
  add(app, "plugin:event|unlisten", [note_close_listener](App& a, const InvokeRequest& req, const Args& args) -> Result<std::string> {
    note_close_listener(a, req, args, false);
    return std::string("null");
  });
}

void register_opener(App& app) {
  add(app, "plugin:opener|open_url", [](App&, const InvokeRequest&, const Args& args) -> Result<std::string> {
    auto url = string_arg(args, "url");
    if (!url) return make_error("invalid args `url` for command `open_url`: missing required key url");
    // A failure to open becomes the command's error through TRY_STATUS. "with" may be left out and
    // is then passed on as an empty optional.
    TRY_STATUS(platform::open_url(*url, string_arg(args, "with")));
    return std::string("null");
  });
  add(app, "plugin:opener|open_path", [](App&, const InvokeRequest&, const Args& args) -> Result<std::string> {
    auto path = string_arg(args, "path");
    if (!path) return make_error("invalid args `path` for command `open_path`: missing required key path");
    TRY_STATUS(platform::open_path(*path, string_arg(args, "with")));
    return std::string("null");
  });
  add(app, "plugin:opener|reveal_item_in_dir", [](App&, const InvokeRequest&, const Args& args) -> Result<std::string> {
    std::vector<std::string> paths;
    const json::Value& list = args["paths"];
    // "path" is read only when "paths" is not a list, so an empty list is an error even beside a
    // path. Entries that are not strings are skipped.
    if (list.is_array()) {
      for (const auto& p : list.as_array())
        if (p.is_string()) paths.push_back(p.as_string());
    } else if (auto one = string_arg(args, "path")) {
      paths.push_back(*one);
    }
    if (paths.empty()) return make_error("invalid args `paths` for command `reveal_item_in_dir`: no paths given");
    TRY_STATUS(platform::reveal_items_in_dir(paths));
    return std::string("null");
  });
}

void register_process(App& app) {
  add(app, "plugin:process|exit", [](App& a, const InvokeRequest&, const Args& args) -> Result<std::string> {
    const json::Value& code = args["code"];
    // A missing code, or one that is not an integer such as 1.5, exits with 0.
    a.exit(code.is_integer() ? static_cast<int>(code.as_double()) : 0);
    return std::string("null");
  });
  add(app, "plugin:process|restart", [](App& a, const InvokeRequest&, const Args&) -> Result<std::string> {
    // A restart is asked for only through this exit code, by the same call that a normal exit
    // uses.
    a.exit(kRestartExitCode);
    return std::string("null");
  });
}

void register_app_queries(App& app) {
  add(app, "plugin:app|framework_version", [](App&, const InvokeRequest&, const Args&) -> Result<std::string> {
    // Asks the WebKitGTK library loaded at run time, which may be newer than the headers the
    // program was built with.
    return json_quote(std::to_string(webkit_get_major_version()) + "." + std::to_string(webkit_get_minor_version()) +
                      "." + std::to_string(webkit_get_micro_version()));
  });
  add(app, "plugin:resources|close", [](App&, const InvokeRequest&, const Args&) -> Result<std::string> {
    // Answers success without doing anything, so that pages which release their resources get no
    // error.
    return std::string("null");
  });
}

void register_paths(App& app) {
  namespace fs = std::filesystem;
  // Shared by the commands that take one path. An empty string is accepted; only a missing or
  // non-string path is an error.
  auto path_of = [](const Args& args) -> Result<std::string> {
    auto p = string_arg(args, "path");
    if (!p) return make_error("invalid args `path`: missing required key path");
    return *p;
  };
  add(app, "plugin:path|basename", [path_of](App&, const InvokeRequest&, const Args& args) -> Result<std::string> {
    std::string p = TRY(path_of(args));
    fs::path path(p);
    // A trailing slash leaves the file name empty, so it is dropped first: "/a/b/" becomes "/a/b"
    // and answers "b". For "/" the name stays empty.
    if (path.filename().empty()) path = path.parent_path();
    return quote_path(path.filename().string());
  });
  add(app, "plugin:path|dirname", [path_of](App&, const InvokeRequest&, const Args& args) -> Result<std::string> {
    std::string p = TRY(path_of(args));
    // Works on the text alone: "/a/b.txt" gives "/a", and a bare "b.txt" gives an empty string.
    return quote_path(fs::path(p).parent_path().string());
  });
  add(app, "plugin:path|extname", [path_of](App&, const InvokeRequest&, const Args& args) -> Result<std::string> {
    std::string p = TRY(path_of(args));
    std::string ext = fs::path(p).extension().string();
    // A leading dot does not start an extension, so ".profile" ends here, as does a name without a
    // dot.
    if (ext.empty()) return make_error("Couldn't get the extension of the file");
    // Drops the dot. Only the last part counts, so "b.tar.gz" gives "gz".
    return quote_path(ext.substr(1));
  });
  add(app, "plugin:path|is_absolute", [path_of](App&, const InvokeRequest&, const Args& args) -> Result<std::string> {
    std::string p = TRY(path_of(args));
    return std::string(fs::path(p).is_absolute() ? "true" : "false");
  });
  add(app, "plugin:path|normalize", [path_of](App&, const InvokeRequest&, const Args& args) -> Result<std::string> {
    std::string p = TRY(path_of(args));
    // "/a/./b/../c" gives "/a/c". The file system is not consulted, so the path need not exist and
    // symbolic links are not followed.
    return quote_path(fs::path(p).lexically_normal().string());
  });
  auto joined = [](const Args& args) {
    fs::path out;
    const json::Value& list = args["paths"];
    if (list.is_array())
      for (const auto& p : list.as_array())
        if (p.is_string()) out /= p.as_string();
    return out;
  };
  add(app, "plugin:path|join", [joined](App&, const InvokeRequest&, const Args& args) -> Result<std::string> {
    return quote_path(joined(args).lexically_normal().string());
  });
  add(app, "plugin:path|resolve", [joined](App&, const InvokeRequest&, const Args& args) -> Result<std::string> {
    std::error_code ec;
    // Unlike join, this starts a relative path from the working directory: "src" and "../x" in
    // "/w" give "/w/x". The error code form keeps a failure from throwing, so it can be returned
    // as the command's error.
    fs::path p = fs::absolute(joined(args), ec);
    if (ec) return make_error(ec.message());
    return quote_path(p.lexically_normal().string());
  });
}

}  // namespace

// On success the value is always an object, so callers may look up keys without checking it. An
// empty body counts as {}, which lets a page call a command without arguments; a list such as [1]
// is refused, as is any body that is not JSON.
Result<json::Value> read_plugin_args(const InvokeRequest& request) {
  if (request.body_kind != BodyKind::Json) return make_error("this command takes JSON arguments");
  if (request.body.empty()) return json::Value(json::Object{});
  Result<json::Value> parsed = json::parse(request.body);
  if (!parsed) return make_error("invalid arguments: " + parsed.error());
  if (!parsed->is_object()) return make_error("invalid arguments: expected an object");
  return std::move(parsed).value();
}

// The single entry point for all these commands. The dialog and updater commands are defined
// elsewhere but registered here too, so a caller needs only this function; a new group of commands
// has to be added to this list to be reachable.
void register_desktop_plugins(App& app) {
  register_window(app);
  register_webview(app);
  register_events(app);
  register_opener(app);
  register_process(app);
  register_app_queries(app);
  register_paths(app);
  register_dialog_plugin(app);
  register_updater(app, build_updater_config());
}

}  // namespace orvex::framework
