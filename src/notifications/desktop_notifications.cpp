#include "notifications/desktop_notifications.h"

#include <gio/gio.h>

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <utility>
#include <vector>

#include "framework/bridge_script.h"
#include "platform/app_paths.h"
#include "platform/desktop_settings.h"

namespace orvex::notifications {

namespace {

constexpr const char* kBusName = "org.freedesktop.Notifications";
constexpr const char* kObjectPath = "/org/freedesktop/Notifications";
constexpr const char* kInterface = "org.freedesktop.Notifications";
constexpr const char* kAppName = "Orvex";
constexpr const char* kShowActionPrefix = "show:";
constexpr int kCallTimeoutMs = 10000;

std::string take_gerror(GError* error) {
  std::string text = error && error->message ? error->message : "the notification server did not answer";
  if (error) g_error_free(error);
  return text;
}

// The notifications this process showed and is still waiting on, by the
// server's id, with the application whose router takes their clicks.
struct Shown {
  std::string click_id;
  framework::App* app = nullptr;
};

struct Listener {
  std::mutex mutex;
  std::map<std::uint32_t, Shown> shown;
  std::set<framework::App*> live_apps;
  GDBusConnection* bus = nullptr;  // the subscriptions' bus, kept for the process
};

Listener& listener() {
  static Listener* l = new Listener();  // lives as long as the process, like its subscriptions
  return *l;
}

// Managed by each application that showed a notification: while it lives,
// that application takes the clicks of its notifications. Only the instance
// the application keeps is active: a second one made by a racing show (which
// the application does not keep) must not end the first one's routes.
class ClickRoute {
 public:
  explicit ClickRoute(framework::App* app) : app_(app) {}
  void activate() {
    std::lock_guard lock(listener().mutex);
    listener().live_apps.insert(app_);
    active_ = true;
  }
  ~ClickRoute() {
    if (!active_) return;
    Listener& l = listener();
    std::lock_guard lock(l.mutex);
    l.live_apps.erase(app_);
    for (auto it = l.shown.begin(); it != l.shown.end();) {
      if (it->second.app == app_) it = l.shown.erase(it);
      else ++it;
    }
  }

 private:
  framework::App* app_;
  bool active_ = false;
};

struct RouteTable {
  std::mutex mutex;
  std::vector<std::pair<std::string, ClickHandler>> prefixes;
};

RouteTable& route_table() {
  static RouteTable* t = new RouteTable();
  return *t;
}

// Runs on the default main context (the application's main loop). Only the
// server's own signals reach here (the subscription names its bus name), and
// only for notifications this process showed.
void on_server_signal(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* signal,
                      GVariant* parameters, gpointer) {
  Listener& l = listener();
  if (g_strcmp0(signal, "NotificationClosed") == 0) {
    if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(uu)"))) return;
    guint32 id = 0, reason = 0;
    g_variant_get(parameters, "(uu)", &id, &reason);
    std::lock_guard lock(l.mutex);
    l.shown.erase(id);
    return;
  }
  if (g_strcmp0(signal, "ActionInvoked") != 0 || !g_variant_is_of_type(parameters, G_VARIANT_TYPE("(us)"))) return;
  guint32 id = 0;
  const gchar* key = nullptr;
  g_variant_get(parameters, "(u&s)", &id, &key);
  std::string action = key ? key : "";
  framework::App* app = nullptr;
  std::string click_id;
  {
    std::lock_guard lock(l.mutex);
    auto it = l.shown.find(id);
    if (it == l.shown.end() || !l.live_apps.count(it->second.app)) return;
    app = it->second.app;
    if (action == "default") click_id = it->second.click_id;
    else if (action.rfind(kShowActionPrefix, 0) == 0) click_id = action.substr(std::char_traits<char>::length(kShowActionPrefix));
    else return;
  }
  route_notification_click(*app, click_id);
}

// The bus, with the click signals subscribed once per process.
Result<GDBusConnection*> notification_bus() {
  Listener& l = listener();
  std::lock_guard lock(l.mutex);
  if (l.bus) return l.bus;
  GError* error = nullptr;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (!bus) return make_error(take_gerror(error));
  // Subscribed from a thread without a context of its own, the signals are
  // dispatched on the default main context, which the main loop runs.
  for (const char* signal : {"ActionInvoked", "NotificationClosed"})
    g_dbus_connection_signal_subscribe(bus, kBusName, kInterface, signal, kObjectPath, nullptr,
                                       G_DBUS_SIGNAL_FLAGS_NONE, on_server_signal, nullptr, nullptr);
  l.bus = bus;
  return bus;
}

bool server_reads_markup(GDBusConnection* bus) {
  GVariant* reply = g_dbus_connection_call_sync(bus, kBusName, kObjectPath, kInterface, "GetCapabilities", nullptr,
                                                G_VARIANT_TYPE("(as)"), G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs,
                                                nullptr, nullptr);
  if (!reply) return false;
  bool markup = false;
  GVariantIter* caps = nullptr;
  g_variant_get(reply, "(as)", &caps);
  const gchar* cap = nullptr;
  while (g_variant_iter_loop(caps, "&s", &cap))
    if (g_strcmp0(cap, "body-markup") == 0) markup = true;
  g_variant_iter_free(caps);
  g_variant_unref(reply);
  return markup;
}

}  // namespace

NotificationSettingStatus notification_setting_status() {
  // GNOME keeps one copy of the schema per program, under the program's id
  // in lower case with its dots made hyphens.
  std::string id;
  for (const char* c = platform::kBundleIdentifier; *c; ++c)
    id += *c == '.' ? '-' : static_cast<char>(g_ascii_tolower(*c));
  std::optional<bool> enabled = platform::desktop_switch_read(
      {"org.gnome.desktop.notifications.application", "/org/gnome/desktop/notifications/application/" + id + "/", "enable"});
  if (!enabled) return NotificationSettingStatus::Unknown;
  return *enabled ? NotificationSettingStatus::Enabled : NotificationSettingStatus::Disabled;
}

Status show_notification_body(framework::App& app, const std::string& click_id, const std::string& title,
                              const std::string& subtitle, const std::string& body, bool sound) {
  if (notification_setting_status() == NotificationSettingStatus::Disabled) return make_error(k_notifications_disabled);
  GDBusConnection* bus = TRY(notification_bus());
  if (!app.state<ClickRoute>()) {
    auto route = std::make_shared<ClickRoute>(&app);
    if (app.manage<ClickRoute>(route)) route->activate();  // once per application
  }

  std::string text;
  for (const std::string* line : {&subtitle, &body}) {
    if (line->empty()) continue;
    if (!text.empty()) text += '\n';
    text += *line;
  }
  // A server that reads markup in the text would take "<" or "&" of a
  // conversation's title as markup.
  if (server_reads_markup(bus)) {
    gchar* escaped = g_markup_escape_text(text.c_str(), static_cast<gssize>(text.size()));
    text = escaped;
    g_free(escaped);
  }

  GVariantBuilder actions;
  g_variant_builder_init(&actions, G_VARIANT_TYPE("as"));
  const std::string show_action = kShowActionPrefix + click_id;
  for (const char* item : {"default", "Open", show_action.c_str(), "Show"}) g_variant_builder_add(&actions, "s", item);
  GVariantBuilder hints;
  g_variant_builder_init(&hints, G_VARIANT_TYPE("a{sv}"));
  if (!sound) g_variant_builder_add(&hints, "{sv}", "suppress-sound", g_variant_new_boolean(TRUE));

  GError* error = nullptr;
  GVariant* reply = g_dbus_connection_call_sync(
      bus, kBusName, kObjectPath, kInterface, "Notify",
      g_variant_new("(susssasa{sv}i)", kAppName, 0u, "", title.c_str(), text.c_str(), &actions, &hints, -1),
      G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs, nullptr, &error);
  if (!reply) return make_error(take_gerror(error));
  guint32 id = 0;
  g_variant_get(reply, "(u)", &id);
  g_variant_unref(reply);
  Listener& l = listener();
  std::lock_guard lock(l.mutex);
  l.shown[id] = Shown{click_id, &app};
  return ok_status();
}

void register_click_prefix(std::string prefix, ClickHandler handler) {
  RouteTable& t = route_table();
  std::lock_guard lock(t.mutex);
  for (auto& entry : t.prefixes)
    if (entry.first == prefix) {
      entry.second = std::move(handler);
      return;
    }
  t.prefixes.emplace_back(std::move(prefix), std::move(handler));
}

void route_notification_click(framework::App& app, const std::string& click_id) {
  ClickHandler handler;
  std::string_view rest;
  {
    RouteTable& t = route_table();
    std::lock_guard lock(t.mutex);
    for (const auto& [prefix, h] : t.prefixes)
      if (click_id.size() >= prefix.size() && click_id.compare(0, prefix.size(), prefix) == 0) {
        handler = h;
        rest = std::string_view(click_id).substr(prefix.size());
        break;
      }
  }
  if (handler) {
    handler(app, rest);
    return;
  }
  app.emit("orvex:notification-click", framework::json_quote(click_id));
}

}  // namespace orvex::notifications
