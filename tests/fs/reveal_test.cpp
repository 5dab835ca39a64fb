// Revealing and opening paths on a private session bus, with a stand-in
// file manager that owns the FileManager1 name and a default handler set up
// for the test's own home folder.
#include <gtest/gtest.h>

#include <gio/gio.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "fs/reveal.h"
#include "support/env_guard.h"
#include "support/temp_dir.h"
#include "support/xvfb.h"

namespace orvex::fs {
namespace {

namespace stdfs = std::filesystem;

constexpr const char* kFileManagerXml =
    "<node><interface name='org.freedesktop.FileManager1'>"
    "<method name='ShowItems'><arg type='as' direction='in'/><arg type='s' direction='in'/></method>"
    "</interface></node>";

// Owns org.freedesktop.FileManager1 on the session bus from a thread of its
// own and notes every ShowItems call.
class FileManagerStandIn {
 public:
  FileManagerStandIn() {
    thread_ = std::thread([this] { run(); });
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return ready_; });
  }
  ~FileManagerStandIn() {
    g_main_context_invoke(context_, [](gpointer loop) -> gboolean {
      g_main_loop_quit(static_cast<GMainLoop*>(loop));
      return G_SOURCE_REMOVE;
    }, loop_);
    thread_.join();
  }
  bool owns_name() const { return owns_; }

  // The calls so far, each as its URIs and startup id; waits up to 10 s for
  // at least `count`.
  std::vector<std::pair<std::vector<std::string>, std::string>> calls(std::size_t count) {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, std::chrono::seconds(10), [&] { return calls_.size() >= count; });
    return calls_;
  }

 private:
  void run() {
    context_ = g_main_context_new();
    g_main_context_push_thread_default(context_);
    loop_ = g_main_loop_new(context_, FALSE);
    GError* error = nullptr;
    gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    GDBusConnection* bus = address ? g_dbus_connection_new_for_address_sync(
                                         address,
                                         static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                                                           G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
                                         nullptr, nullptr, &error)
                                   : nullptr;
    g_free(address);
    if (error) g_clear_error(&error);
    guint registration = 0;
    if (bus) {
      GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kFileManagerXml, nullptr);
      static const GDBusInterfaceVTable vtable = {&FileManagerStandIn::on_call, nullptr, nullptr, {}};
      registration = g_dbus_connection_register_object(bus, "/org/freedesktop/FileManager1", node->interfaces[0],
                                                       &vtable, this, nullptr, nullptr);
      g_dbus_node_info_unref(node);
      GVariant* reply = g_dbus_connection_call_sync(
          bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
          g_variant_new("(su)", "org.freedesktop.FileManager1", 4u), G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE,
          5000, nullptr, nullptr);
      if (reply) {
        guint32 result = 0;
        g_variant_get(reply, "(u)", &result);
        owns_ = result == 1;
        g_variant_unref(reply);
      }
    }
    {
      std::lock_guard lock(mutex_);
      ready_ = true;
    }
    changed_.notify_all();
    g_main_loop_run(loop_);
    if (bus) {
      g_dbus_connection_unregister_object(bus, registration);
      g_dbus_connection_close_sync(bus, nullptr, nullptr);
      g_object_unref(bus);
    }
    g_main_loop_unref(loop_);
    g_main_context_pop_thread_default(context_);
    g_main_context_unref(context_);
  }

  static void on_call(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method,
                      GVariant* parameters, GDBusMethodInvocation* invocation, gpointer self_data) {
    auto* self = static_cast<FileManagerStandIn*>(self_data);
    std::vector<std::string> uris;
    GVariantIter* iter = nullptr;
    const gchar* startup = nullptr;
    g_variant_get(parameters, "(as&s)", &iter, &startup);
    const gchar* uri = nullptr;
    while (g_variant_iter_loop(iter, "&s", &uri)) uris.emplace_back(uri);
    g_variant_iter_free(iter);
    {
      std::lock_guard lock(self->mutex_);
      self->calls_.emplace_back(std::move(uris), startup);
    }
    self->changed_.notify_all();
    g_dbus_method_invocation_return_value(invocation, nullptr);
    (void)method;
  }

  std::thread thread_;
  GMainContext* context_ = nullptr;
  GMainLoop* loop_ = nullptr;
  bool owns_ = false;
  std::mutex mutex_;
  std::condition_variable changed_;
  bool ready_ = false;
  std::vector<std::pair<std::vector<std::string>, std::string>> calls_;
};

// A home folder whose default handler for folders and text files is a
// script that writes what it was given to `opened`.
struct HandlerHome {
  HandlerHome(test::EnvGuard& env, const test::TempDir& dir) : opened(dir / "opened") {
    const stdfs::path home = dir / "home";
    env.set("HOME", home.string());
    env.set("XDG_DATA_HOME", (home / ".local/share").string());
    env.set("XDG_CONFIG_HOME", (home / ".config").string());
    env.set("XDG_DATA_DIRS", (dir / "no-system-apps").string());
    env.set("XDG_CONFIG_DIRS", (dir / "no-system-config").string());
    const stdfs::path script =
        test::write_script(dir / "handler.sh", "printf '%s\\n' \"$@\" > '" + opened.string() + ".part'\nmv '" +
                                                   opened.string() + ".part' '" + opened.string() + "'");
    test::write_file(home / ".local/share/applications/orvex-test-handler.desktop",
                     "[Desktop Entry]\nType=Application\nName=Test handler\nExec=" + script.string() +
                         " %f\nMimeType=inode/directory;text/plain;\nNoDisplay=true\n");
    test::write_file(home / ".config/mimeapps.list",
                     "[Default Applications]\ninode/directory=orvex-test-handler.desktop\n"
                     "text/plain=orvex-test-handler.desktop\n");
  }
  // What the handler was given, waiting up to 10 s for it.
  std::string wait_opened() const {
    for (int i = 0; i < 200 && !stdfs::exists(opened); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    return stdfs::exists(opened) ? test::read_file(opened) : "";
  }
  stdfs::path opened;
};

TEST(Reveal, ShowsTheItemInTheFileManager) {
  test::TempDir dir;
  test::EnvGuard env;
  ASSERT_TRUE(test::use_session_bus(env));
  FileManagerStandIn manager;
  ASSERT_TRUE(manager.owns_name());
  test::write_file(dir / "a b.txt", "x");

  const std::string missing = (dir / "missing.txt").string();
  EXPECT_EQ(reveal_path(missing).error(), missing + ": No such file or directory");
  ASSERT_TRUE(reveal_path((dir / "a b.txt").string()).ok());
  auto calls = manager.calls(1);
  ASSERT_EQ(calls.size(), 1u);  // the missing path reached nothing
  GFile* file = g_file_new_for_path((dir / "a b.txt").c_str());
  gchar* uri = g_file_get_uri(file);
  EXPECT_EQ(calls[0].first, std::vector<std::string>{uri});
  EXPECT_EQ(calls[0].second, "");
  EXPECT_EQ(std::string(uri).rfind("file:///", 0), 0u);
  g_free(uri);
  g_object_unref(file);
}

// A session bus without a file manager, and the test's default handler.
class DefaultHandler : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(test::use_session_bus(env)); }
  test::TempDir dir;
  test::EnvGuard env;
  HandlerHome home{env, dir};
};

TEST_F(DefaultHandler, RevealWithoutAFileManagerOpensTheFolder) {
  test::write_file(dir / "project" / "main.c", "");
  ASSERT_TRUE(reveal_path((dir / "project" / "main.c").string()).ok());
  EXPECT_EQ(home.wait_opened(), (dir / "project").string() + "\n");
}

TEST_F(DefaultHandler, OpensAbsolutePathsOnly) {
  test::write_file(dir / "home" / "notes.txt", "n");

  EXPECT_EQ(open_path_with_default_app("notes.txt").error(), "Expected an absolute file path");
  const std::string missing = (dir / "missing.txt").string();
  EXPECT_EQ(open_path_with_default_app(missing).error(), missing + ": No such file or directory (os error 2)");
  EXPECT_FALSE(stdfs::exists(home.opened));
  ASSERT_TRUE(open_path_with_default_app("~/notes.txt").ok());
  EXPECT_EQ(home.wait_opened(), (dir / "home" / "notes.txt").string() + "\n");
}

}  // namespace
}  // namespace orvex::fs
