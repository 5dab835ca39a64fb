/*
 * Puts a tray item on the session bus through GDBus and its menu through libdbusmenu. The start-up
 * order is connection, item object, menu, bus name, then the watch for a tray host, so a host that
 * learns the name finds the object and the menu in place. After that, control comes in through
 * callbacks for property reads, clicks and menu activations, which pass the app on to the tray
 * handlers. The callbacks hold the tray object as a raw pointer, so it must stay at its address
 * while they are registered.
 */
#include "app/tray.h"

#include <gio/gio.h>
#include <gtk/gtk.h>
#include <libdbusmenu-glib/menuitem.h>
#include <libdbusmenu-glib/server.h>
#include <unistd.h>

#include <memory>

#include "app/app_menu.h"

namespace orvex::app {

namespace {

constexpr const char* kWatcherName = "org.kde.StatusNotifierWatcher";
constexpr const char* kWatcherPath = "/StatusNotifierWatcher";
constexpr const char* kItemInterface = "org.kde.StatusNotifierItem";

// GDBus checks incoming calls against this description, so a property or method left out here
// would not reach the callbacks. The types must match what on_get_property builds, for example
// a(iiay) for IconPixmap.
constexpr const char* kItemXml = R"XML(<node>
  <interface name="org.kde.StatusNotifierItem">
    <property name="Category" type="s" access="read"/>
    <property name="Id" type="s" access="read"/>
    <property name="Title" type="s" access="read"/>
    <property name="Status" type="s" access="read"/>
    <property name="WindowId" type="i" access="read"/>
    <property name="IconName" type="s" access="read"/>
    <property name="IconPixmap" type="a(iiay)" access="read"/>
    <property name="OverlayIconName" type="s" access="read"/>
    <property name="AttentionIconName" type="s" access="read"/>
    <property name="ToolTip" type="(sa(iiay)ss)" access="read"/>
    <property name="ItemIsMenu" type="b" access="read"/>
    <property name="Menu" type="o" access="read"/>
    <method name="Activate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="SecondaryActivate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="ContextMenu"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="Scroll"><arg name="delta" type="i" direction="in"/><arg name="orientation" type="s" direction="in"/></method>
    <signal name="NewTitle"/>
    <signal name="NewIcon"/>
    <signal name="NewToolTip"/>
    <signal name="NewStatus"><arg name="status" type="s"/></signal>
  </interface>
</node>)XML";

// The tray's bus objects; kept in the app's state for the program's life.
class Tray {
 public:
  explicit Tray(framework::App& app) : app_(app) {}
  // Callbacks are cut off first, since they carry this object's address, and the connection goes
  // last because unregistering still needs it. Each handle is tested because start() can fail part
  // way: without a session bus they are all still null or zero.
  ~Tray() {
    if (watch_id_) g_bus_unwatch_name(watch_id_);
    if (name_id_) g_bus_unown_name(name_id_);
    if (connection_ && object_id_) g_dbus_connection_unregister_object(connection_, object_id_);
    if (menu_server_) g_object_unref(menu_server_);
    if (node_) g_dbus_node_info_unref(node_);
    if (connection_) g_object_unref(connection_);
  }
  Tray(const Tray&) = delete;
  Tray& operator=(const Tray&) = delete;

  Status start() {
    GError* error = nullptr;
    // The bus connection is shared within the process; the reference taken here is given back in
    // the destructor.
    connection_ = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (!connection_) return take_error(error, "tray: no session bus");
    node_ = g_dbus_node_info_new_for_xml(kItemXml, &error);
    if (!node_) return take_error(error, "tray");
    // Every property in the XML is read-only, so the setter slot stays empty.
    static const GDBusInterfaceVTable vtable = {&Tray::on_method, &Tray::on_get_property, nullptr, {}};
    object_id_ = g_dbus_connection_register_object(connection_, kTrayItemPath, node_->interfaces[0], &vtable, this,
                                                   nullptr, &error);
    if (!object_id_) return take_error(error, "tray");
    build_menu();
    // The watch callback below sends name_, so it has to be filled before the watch starts.
    name_ = tray_bus_name();
    name_id_ = g_bus_own_name_on_connection(connection_, name_.c_str(), G_BUS_NAME_OWNER_FLAGS_NONE, nullptr,
                                            nullptr, nullptr, nullptr);
    // Each time a tray host's watcher appears, the item registers with it.
    watch_id_ = g_bus_watch_name_on_connection(
        connection_, kWatcherName, G_BUS_NAME_WATCHER_FLAGS_NONE,
        +[](GDBusConnection* c, const gchar*, const gchar*, gpointer data) {
          auto* self = static_cast<Tray*>(data);
          // The reply is not waited for, so a slow watcher cannot hold up the main thread.
          g_dbus_connection_call(c, kWatcherName, kWatcherPath, kWatcherName, "RegisterStatusNotifierItem",
                                 g_variant_new("(s)", self->name_.c_str()), nullptr, G_DBUS_CALL_FLAGS_NONE, -1,
                                 nullptr, nullptr, nullptr);
        },
        nullptr, this, nullptr);
    return ok_status();
  }

 private:
  // Takes ownership of the error: its text is copied into the message before it is freed. A null
  // error gives "unknown error".
  static Status take_error(GError* error, const std::string& what) {
    std::string message = what + ": " + (error ? error->message : "unknown error");
    if (error) g_error_free(error);
    return make_error(message);
  }

  void build_menu() {
    DbusmenuMenuitem* root = dbusmenu_menuitem_new();
    // Id 0 stands for the root in the dbusmenu protocol, so the entries count from 1: tray_show
    // gets 1 and tray_quit gets 2.
    int next_id = 1;
    for (const TrayMenuItem& item : tray_menu_items()) {
      DbusmenuMenuitem* mi = dbusmenu_menuitem_new_with_id(next_id++);
      dbusmenu_menuitem_property_set(mi, DBUSMENU_MENUITEM_PROP_LABEL, item.text.c_str());
      dbusmenu_menuitem_property_set_bool(mi, DBUSMENU_MENUITEM_PROP_ENABLED, TRUE);
      // The pointer is borrowed from the static list in tray_menu_items(), which outlives the
      // menu, so no destroy function is attached. A temporary list would leave it dangling.
      g_object_set_data(G_OBJECT(mi), "orvex-tray-id", const_cast<char*>(item.id.c_str()));
      g_signal_connect(mi, DBUSMENU_MENUITEM_SIGNAL_ITEM_ACTIVATED,
                       G_CALLBACK(+[](DbusmenuMenuitem* mi, guint, gpointer data) {
                         auto* self = static_cast<Tray*>(data);
                         auto* id = static_cast<const char*>(g_object_get_data(G_OBJECT(mi), "orvex-tray-id"));
                         if (id) handle_tray_menu_event(self->app_, id);
                       }),
                       this);
      dbusmenu_menuitem_child_append(root, mi);
      // The parent keeps its own reference after the append, so the local one is dropped; the root
      // is treated the same way once the server has it.
      g_object_unref(mi);
    }
    menu_server_ = dbusmenu_server_new(kTrayMenuPath);
    dbusmenu_server_set_root(menu_server_, root);
    g_object_unref(root);
  }

  // The application's default window icon as ARGB32 rows in network byte
  // order, the form the item's IconPixmap carries; empty without an icon.
  static GVariant* icon_pixmaps() {
    GVariantBuilder list;
    g_variant_builder_init(&list, G_VARIANT_TYPE("a(iiay)"));
    GList* icons = gtk_window_get_default_icon_list();
    for (GList* i = icons; i; i = i->next) {
      // This gives a new four-channel copy even when the icon already has alpha, so the loop below
      // can count on four bytes a pixel.
      GdkPixbuf* pixbuf = gdk_pixbuf_add_alpha(GDK_PIXBUF(i->data), FALSE, 0, 0, 0);
      if (!pixbuf) continue;
      int w = gdk_pixbuf_get_width(pixbuf), h = gdk_pixbuf_get_height(pixbuf);
      int stride = gdk_pixbuf_get_rowstride(pixbuf);
      const guchar* px = gdk_pixbuf_read_pixels(pixbuf);
      GByteArray* bytes = g_byte_array_sized_new(static_cast<guint>(w * h * 4));
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
          // Rows are addressed by stride because they may end in padding; stepping by w * 4 would
          // drift on such images.
          const guchar* p = px + y * stride + x * 4;  // R G B A
          // Alpha moves to the front: an opaque orange pixel FF 80 00 FF becomes FF FF 80 00.
          guchar argb[4] = {p[3], p[0], p[1], p[2]};
          g_byte_array_append(bytes, argb, 4);
        }
      // The variant uses the byte array in place and releases it when it is freed itself, so the
      // array must not be unreferenced here.
      GVariant* data = g_variant_new_from_data(G_VARIANT_TYPE("ay"), bytes->data, bytes->len, TRUE,
                                               reinterpret_cast<GDestroyNotify>(g_byte_array_unref), bytes);
      g_variant_builder_add(&list, "(ii@ay)", w, h, data);
      g_object_unref(pixbuf);
    }
    // Only the list cells belong to the caller; the icons in them stay GTK's.
    g_list_free(icons);
    return g_variant_builder_end(&list);
  }

  static GVariant* on_get_property(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* name,
                                   GError** error, gpointer) {
    std::string_view p = name;
    if (p == "Category") return g_variant_new_string("ApplicationStatus");
    if (p == "Id") return g_variant_new_string("main");
    if (p == "Title") return g_variant_new_string("Orvex");
    if (p == "Status") return g_variant_new_string("Active");
    if (p == "WindowId") return g_variant_new_int32(0);
    // No themed icon is named; the picture travels in IconPixmap instead.
    if (p == "IconName" || p == "OverlayIconName" || p == "AttentionIconName") return g_variant_new_string("");
    if (p == "IconPixmap") return icon_pixmaps();
    if (p == "ToolTip") {
      // An empty array still needs its element type, which the builder supplies; g_variant_new
      // consumes the builder.
      GVariantBuilder none;
      g_variant_builder_init(&none, G_VARIANT_TYPE("a(iiay)"));
      return g_variant_new("(sa(iiay)ss)", "", &none, "Orvex", "");
    }
    if (p == "ItemIsMenu") return g_variant_new_boolean(FALSE);
    if (p == "Menu") return g_variant_new_object_path(kTrayMenuPath);
    // GDBus expects an error to be set whenever a property read returns null.
    g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_PROPERTY, "no property %s", name);
    return nullptr;
  }

  static void on_method(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method, GVariant*,
                        GDBusMethodInvocation* invocation, gpointer data) {
    auto* self = static_cast<Tray*>(data);
    // Activate is the primary (left) click; the menu is the host's to open
    // from the exported menu, and the other clicks and scrolling do nothing.
    if (std::string_view(method) == "Activate") handle_tray_left_click(self->app_);
    // Every call is answered, even one that does nothing, or its sender would wait until the
    // timeout. A null value makes an empty reply.
    g_dbus_method_invocation_return_value(invocation, nullptr);
  }

  framework::App& app_;
  GDBusConnection* connection_ = nullptr;
  GDBusNodeInfo* node_ = nullptr;
  guint object_id_ = 0;
  guint name_id_ = 0;
  guint watch_id_ = 0;
  std::string name_;
  DbusmenuServer* menu_server_ = nullptr;
};

}  // namespace

const std::vector<TrayMenuItem>& tray_menu_items() {
  static const std::vector<TrayMenuItem> items{{"tray_show", "Show Orvex"}, {"tray_quit", "Quit Orvex"}};
  return items;
}

std::string tray_bus_name() { return "org.kde.StatusNotifierItem-" + std::to_string(getpid()) + "-1"; }

Status build_tray(framework::App& app) {
  auto tray = std::make_shared<Tray>(app);
  // When start() fails, the last reference goes away on return and the destructor undoes the steps
  // already done; the app is handed only a tray that started.
  TRY_STATUS(tray->start());
  app.manage(tray);
  return ok_status();
}

}  // namespace orvex::app
