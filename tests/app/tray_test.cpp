// The tray item on a private session bus, reached the way a tray host does
// (the gdbus tool): its properties, its menu, a left click and menu clicks,
// and its registration with a watcher.
#include <gtest/gtest.h>

#include <gio/gio.h>
#include <gtk/gtk.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app_services/context.h"
#include "app/tray.h"
#include "app_services/window.h"
#include "framework/app.h"
#include "support/app_config.h"
#include "support/display_fixture.h"
#include "support/main_loop.h"

namespace orvex::app {
namespace {

// Runs gdbus with these arguments while the main loop keeps serving the
// item; its standard output, or "failed: …".
std::string gdbus(std::vector<std::string> args) {
  // Holds pointers into the strings of args, which stay alive for the whole call; the null at the
  // end marks the end of the list for GLib.
  std::vector<const char*> argv{"gdbus"};
  for (const auto& a : args) argv.push_back(a.c_str());
  argv.push_back(nullptr);
  GError* error = nullptr;
  // Error output is merged into the same pipe, so the text of a D-Bus error ends up in the
  // returned string and in the test's message.
  GSubprocess* proc = g_subprocess_newv(argv.data(), GSubprocessFlags(G_SUBPROCESS_FLAGS_STDOUT_PIPE | G_SUBPROCESS_FLAGS_STDERR_MERGE),
                                        &error);
  if (!proc) {
    std::string m = std::string("failed: ") + error->message;
    g_error_free(error);
    return m;
  }
  struct Out {
    bool done = false;
    std::string text;
  } out;
  // Has to be asynchronous: the item being called lives in this same process, and a blocking wait
  // would keep it from ever answering.
  g_subprocess_communicate_utf8_async(
      proc, nullptr, nullptr,
      +[](GObject* source, GAsyncResult* res, gpointer data) {
        auto* out = static_cast<Out*>(data);
        char* text = nullptr;
        if (g_subprocess_communicate_utf8_finish(G_SUBPROCESS(source), res, &text, nullptr, nullptr) && text)
          out->text = text;
        g_free(text);
        // A non-zero exit is marked in the text, so a failed call cannot be mistaken for an
        // expected reply such as "()".
        if (!g_subprocess_get_successful(G_SUBPROCESS(source))) out->text = "failed: " + out->text;
        // Set on success and failure alike, since it is what ends the wait below.
        out->done = true;
      },
      &out);
  test::pump_until([&] { return out.done; });
  g_object_unref(proc);
  while (!out.text.empty() && out.text.back() == '\n') out.text.pop_back();
  return out.text;
}

// The "--" ends gdbus's own options; without it an argument such as the "-1" given to GetLayout
// would be read as an option.
std::string call_item(const char* path, const std::string& method, std::vector<std::string> args = {}) {
  std::vector<std::string> a{"call", "--session", "--dest", tray_bus_name(), "--object-path", path, "--method",
                             method, "--"};
  a.insert(a.end(), args.begin(), args.end());
  return gdbus(a);
}

// The reply is a variant inside a one-element tuple, so a string property with the value main
// prints as (<'main'>,).
std::string item_property(const std::string& name) {
  return call_item(kTrayItemPath, "org.freedesktop.DBus.Properties.Get", {"org.kde.StatusNotifierItem", name});
}

using Tray = test::DisplayFixture;

TEST_F(Tray, TheItemShowsItsTooltipMenuAndBringsTheWindowsForward) {
  framework::AppConfig config = test::app_config(dir_.path());
  config.windows.push_back(main_window_config());
  framework::App app(std::move(config));
  ASSERT_TRUE(app.build());
  ASSERT_TRUE(build_tray(app));

  // The fields are icon name, icon pixmaps, title and text. Only the title is filled; the empty
  // pixmap list is printed with its type because nothing in it shows one.
  EXPECT_EQ(item_property("ToolTip"), "(<('', @a(iiay) [], 'Orvex', '')>,)");
  EXPECT_EQ(item_property("Id"), "(<'main'>,)");
  // False tells the host that a left click should call Activate rather than open the menu.
  EXPECT_EQ(item_property("ItemIsMenu"), "(<false>,)");
  EXPECT_EQ(item_property("Menu"), "(<objectpath '/StatusNotifierItem/Menu'>,)");

  // Asks for the tree from the root item 0, to any depth (-1), with all properties (an empty list
  // of names).
  std::string layout = call_item(kTrayMenuPath, "com.canonical.dbusmenu.GetLayout", {"0", "-1", "[]"});
  std::size_t show = layout.find("'Show Orvex'"), quit = layout.find("'Quit Orvex'");
  ASSERT_NE(show, std::string::npos) << layout;
  ASSERT_NE(quit, std::string::npos) << layout;
  // Positions in the printed layout follow the order of the entries, so this checks that Show
  // stands above Quit.
  EXPECT_LT(show, quit);

  // A left click with the window hidden brings it back.
  app.window("main")->hide();
  // Makes sure the window really was hidden; otherwise the check after the click would prove
  // nothing.
  ASSERT_FALSE(app.window("main")->is_visible());
  EXPECT_EQ(call_item(kTrayItemPath, "org.kde.StatusNotifierItem.Activate", {"10", "10"}), "()");
  EXPECT_TRUE(test::pump_until([&] { return app.window("main")->is_visible(); }));

  // The other clicks and scrolling do nothing.
  app.window("main")->hide();
  EXPECT_EQ(call_item(kTrayItemPath, "org.kde.StatusNotifierItem.SecondaryActivate", {"1", "1"}), "()");
  EXPECT_EQ(call_item(kTrayItemPath, "org.kde.StatusNotifierItem.Scroll", {"1", "vertical"}), "()");
  // The loop has been running throughout both gdbus calls, so a handler that did show the window
  // had its chance to do so.
  EXPECT_FALSE(app.window("main")->is_visible());

  // "Show Orvex" (the first item) does what the left click does.
  EXPECT_EQ(call_item(kTrayMenuPath, "com.canonical.dbusmenu.Event", {"1", "clicked", "<0>", "0"}), "()");
  EXPECT_TRUE(test::pump_until([&] { return app.window("main")->is_visible(); }));
}

TEST_F(Tray, WithNoWorkspaceWindowALeftClickOpensOne) {
  framework::AppConfig with_main = test::app_config(dir_.path());
  with_main.windows.push_back(main_window_config());
  framework::App shell(std::move(with_main));
  ASSERT_TRUE(shell.build());
  shell.window("main")->destroy();
  // Waits until the closed window has left the list, so the click really meets an app without
  // workspace windows.
  ASSERT_TRUE(test::pump_until([&] { return workspace_windows(shell).empty(); }));
  ASSERT_TRUE(build_tray(shell));
  EXPECT_EQ(call_item(kTrayItemPath, "org.kde.StatusNotifierItem.Activate", {"0", "0"}), "()");
  // Exactly one: a single click must not open two windows.
  ASSERT_TRUE(test::pump_until([&] { return workspace_windows(shell).size() == 1; }));
  EXPECT_TRUE(workspace_windows(shell)[0]->is_visible());
}

// A watcher that records the items registering with it.
TEST_F(Tray, TheItemRegistersWithTheWatcherOfATrayHost) {
  static const char* xml =
      "<node><interface name='org.kde.StatusNotifierWatcher'><method name='RegisterStatusNotifierItem'>"
      "<arg name='service' type='s' direction='in'/></method></interface></node>";
  GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(xml, nullptr);
  ASSERT_NE(node, nullptr);
  gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  // Opens a connection of its own instead of the one GLib shares within the process, so the
  // watcher is a separate peer on the bus, as a real tray host would be.
  GDBusConnection* host = g_dbus_connection_new_for_address_sync(
      address, GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                    G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, nullptr);
  g_free(address);
  ASSERT_NE(host, nullptr);
  std::vector<std::string> registered;
  static const GDBusInterfaceVTable vtable = {
      +[](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant* params,
          GDBusMethodInvocation* invocation, gpointer data) {
        const gchar* service = nullptr;
        // The "&s" format only borrows the string from params; push_back makes the copy that
        // outlives the call.
        g_variant_get(params, "(&s)", &service);
        static_cast<std::vector<std::string>*>(data)->push_back(service);
        // Every call needs an answer, even an empty one, or the caller would wait until its
        // time-out.
        g_dbus_method_invocation_return_value(invocation, nullptr);
      },
      nullptr, nullptr, {}};
  // The object is registered before the name is claimed, so whoever sees the name can already call
  // the method.
  guint object = g_dbus_connection_register_object(host, "/StatusNotifierWatcher", node->interfaces[0], &vtable,
                                                   &registered, nullptr, nullptr);
  guint name = g_bus_own_name_on_connection(host, "org.kde.StatusNotifierWatcher", G_BUS_NAME_OWNER_FLAGS_NONE,
                                            nullptr, nullptr, nullptr, nullptr);
  // Owning a name takes effect only after the bus has answered, so the test waits until the bus
  // itself reports an owner before it builds the tray.
  ASSERT_TRUE(test::pump_until([] {
    return gdbus({"call", "--session", "--dest", "org.freedesktop.DBus", "--object-path", "/org/freedesktop/DBus",
                  "--method", "org.freedesktop.DBus.NameHasOwner", "org.kde.StatusNotifierWatcher"}) == "(true,)";
  }));

  framework::AppConfig config = test::app_config(dir_.path());
  config.windows.push_back(main_window_config());
  framework::App app(std::move(config));
  ASSERT_TRUE(app.build());
  ASSERT_TRUE(build_tray(app));
  EXPECT_TRUE(test::pump_until([&] { return !registered.empty(); }));
  // One registration only, and under the same bus name that the calls in the other tests are sent
  // to.
  EXPECT_EQ(registered, std::vector<std::string>{tray_bus_name()});

  // Taken down in the reverse order of setting up: name, object, connection, description. The
  // handler writes into a local list, so it must be gone before the test returns.
  g_bus_unown_name(name);
  g_dbus_connection_unregister_object(host, object);
  g_object_unref(host);
  g_dbus_node_info_unref(node);
}

}  // namespace
}  // namespace orvex::app
