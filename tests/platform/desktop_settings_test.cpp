// The desktop's switches in GSettings: GNOME's camera switch from a paired
// phone over the real link, the per-program notification switch, and the
// stores and schemas that are missing, against the real dconf service and the
// real gsettings tool.
#include "platform/desktop_settings.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "common/clock.h"
#include "json/reader.h"
#include "json/writer.h"
#include "mobile_access/invitations.h"
#include "mobile_access/mobile_access.h"
#include "mobile_pc/mobile_pc.h"
#include "mobile_pc/mobile_pc_extra.h"
#include "notifications/desktop_notifications.h"
#include "support/child_process.h"
#include "support/env_guard.h"
#include "support/phone_link.h"
#include "support/secret_service_session.h"
#include "support/spawned_tree.h"
#include "support/temp_dir.h"

namespace orvex::platform {
namespace {

// GSettings wants a path that starts and ends with a slash. It picks one program's instance of the
// relocatable notification schema.
const char* const kNotificationPath = "/org/gnome/desktop/notifications/application/com-orvex-desktop/";

// Looks only at files on disk, so a test can skip before GSettings is touched: the schema source,
// the gsettings tool and the dconf service.
bool have_gnome_schemas() {
  return std::filesystem::exists("/usr/share/glib-2.0/schemas/org.gnome.desktop.privacy.gschema.xml") &&
         access("/usr/bin/gsettings", X_OK) == 0 && access("/usr/libexec/dconf-service", X_OK) == 0;
}

// dconf on the bus of a private keyring (the phone link keeps its identity
// there): the service is started here, so it shares this test's configuration
// and runtime folders, where the in-process reader looks too.
class OnDconf : public ::testing::Test {
 protected:
  // The order matters. Folders and environment come first because children inherit them at their
  // start, then the keyring session that brings the bus, then dconf-service, which needs that bus.
  // A failed ASSERT or a skip here keeps the test body from running.
  void SetUp() override {
    if (!have_gnome_schemas()) GTEST_SKIP() << "gsettings-desktop-schemas, gsettings or dconf-service is missing";
    std::filesystem::create_directories(dir_ / "run");
    // The runtime folder has to belong to its user alone, mode 0700.
    std::filesystem::permissions(dir_ / "run", std::filesystem::perms::owner_all);
    env_.set("XDG_CONFIG_HOME", (dir_ / "config").string());
    env_.set("XDG_RUNTIME_DIR", (dir_ / "run").string());
    // An inherited value such as "memory" would lead GSettings away from dconf, and the tool and
    // this process would no longer share a store.
    env_.unset("GSETTINGS_BACKEND");
    keyring_ = std::make_unique<test::SecretServiceSession>();
    ASSERT_EQ(keyring_->failure(), "");
    dconf_ = std::make_unique<test::RunningChild>(std::vector<std::string>{"/usr/libexec/dconf-service"});
    // A started process doesn't own its bus name yet. NameHasOwner only asks and does not activate
    // the service, so polling it until the reply holds "true" shows that this very child has
    // registered.
    ASSERT_TRUE(test::wait_for([] {
      auto r = test::run_child({"/usr/bin/gdbus", "call", "--session", "--dest", "org.freedesktop.DBus", "--object-path",
                                "/org/freedesktop/DBus", "--method", "org.freedesktop.DBus.NameHasOwner", "ca.desrt.dconf"});
      return r.out.find("true") != std::string::npos;
    })) << "dconf-service did not take its name";
  }
  // The gsettings tool's answer ("true"/"false"), or its error.
  static std::string gsettings(const std::vector<std::string>& args) {
    std::vector<std::string> argv{"/usr/bin/gsettings"};
    argv.insert(argv.end(), args.begin(), args.end());
    auto r = test::run_child(argv);
    // The "error " prefix keeps a failed call from looking like a value or like the silence of a
    // successful set, and puts the tool's message into the failed comparison.
    std::string out = r.exit_code == 0 ? r.out : "error " + r.err;
    while (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
  }
  // Members are destroyed in reverse order: dconf_ goes before the session whose bus it uses, and
  // the environment and folder outlast both.
  test::TempDir dir_;
  test::EnvGuard env_;
  std::unique_ptr<test::SecretServiceSession> keyring_;
  std::unique_ptr<test::RunningChild> dconf_;
};

// Pairs over a first connection, then asks over a second one with the saved identity, and compares
// each answer with what the gsettings tool sees.
TEST_F(OnDconf, ThePhoneSwitchesGnomesCameraSwitch) {
  test::TempDir desk;
  mobile_access::MobileAccessOptions options;
  options.settings_path = desk / "mobile-access.json";
  // Port 0 lets the system pick a free port; the real one is read from the endpoint below.
  options.port = 0;
  options.interfaces = [] { return std::vector<std::string>{"192.168.1.20"}; };
  auto host = mobile_access::MobileAccessHost::load(std::move(options)).value();
  ASSERT_TRUE(mobile_access::mobile_configure(host, true, false, "").ok());
  std::uint16_t port = 0;
  {
    // The inner block ends the guard before host is passed on to mobile_invite_create. A missing
    // endpoint leaves port at 0.
    auto guard = host.lock();
    port = (*guard)->endpoint ? (*guard)->endpoint->local_port() : 0;
  }
  std::string url = mobile_access::mobile_invite_create(host).value()["url"].as_string();
  using mobile_link::test::Phone;
  // Pairing has to finish first: it saves the phone.crt and phone.key in desk that the second
  // connection presents.
  Phone pairing({"--pair", url, "--host", "::1", "--port", std::to_string(port), "--save-identity", desk.path().string()});
  ASSERT_TRUE(pairing.next_of_stream(0)["frame"]["ok"].as_bool());
  pairing.send(R"({"peer":"close"})");
  Phone phone({"--host", "::1", "--port", std::to_string(port), "--cert", (desk / "phone.crt").string(), "--key",
               (desk / "phone.key").string()});
  ASSERT_TRUE(phone.next()["connected"].as_bool());

  // Requests on this connection are numbered from 0 in the order they are sent, so the caller
  // passes the number of its own request. The whole reply is compared as text, which also catches
  // extra fields.
  auto ask = [&](int stream, const std::string& params) {
    phone.send(R"({"version":1,"method":"pc.camera","params":)" + params + "}");
    return json::to_text(phone.next_of_stream(stream)["frame"]);
  };
  const std::string sent = std::to_string(unix_now_ms());
  EXPECT_EQ(ask(0, "{}"), R"({"ok":true,"result":{"allowed":true}})") << "never set: the schema's default";
  EXPECT_EQ(ask(1, R"({"allowed":false,"sentAt":)" + sent + "}"), R"({"ok":true,"result":{"allowed":false}})");
  // The key is the inverse of the answer: allowed false is stored as disable-camera true.
  EXPECT_EQ(gsettings({"get", "org.gnome.desktop.privacy", "disable-camera"}), "true");
  // Changes the value behind the program's back, so the next answer can't come from what the phone
  // last wrote.
  ASSERT_EQ(gsettings({"set", "org.gnome.desktop.privacy", "disable-camera", "false"}), "");
  EXPECT_EQ(ask(2, "{}"), R"({"ok":true,"result":{"allowed":true}})") << "a change made elsewhere shows";
  EXPECT_EQ(ask(3, R"({"allowed":"no","sentAt":)" + sent + "}"), R"({"ok":true,"result":{"allowed":true}})")
      << "a value that is no boolean only reads";
  phone.send(R"({"peer":"close"})");
}

TEST_F(OnDconf, TheNotificationSwitchOfThisProgram) {
  using notifications::NotificationSettingStatus;
  // The tool addresses a relocatable schema as "schema:path". Using the program's path here shows
  // that notification_setting_status reads that same instance.
  const std::string schema = std::string("org.gnome.desktop.notifications.application:") + kNotificationPath;
  // Has to come before the first set, since values stay in dconf for the rest of the test.
  EXPECT_EQ(notifications::notification_setting_status(), NotificationSettingStatus::Enabled) << "unset";
  ASSERT_EQ(gsettings({"set", schema, "enable", "false"}), "");
  EXPECT_EQ(notifications::notification_setting_status(), NotificationSettingStatus::Disabled);
  ASSERT_EQ(gsettings({"set", schema, "enable", "true"}), "");
  EXPECT_EQ(notifications::notification_setting_status(), NotificationSettingStatus::Enabled);

  // Written here, read by the tool; schemas, keys and paths that don't fit
  // are refused without touching GSettings' fatal checks.
  ASSERT_TRUE(desktop_switch_write({"org.gnome.desktop.notifications.application", kNotificationPath, "enable"}, false).ok());
  // The tool is a separate process, so it sees the write only once dconf has it.
  EXPECT_EQ(gsettings({"get", schema, "enable"}), "false");
  struct Case {
    DesktopSwitch key;
  } missing[] = {
      {{"org.example.not-installed", "", "enable"}},
      {{"org.gnome.desktop.privacy", "", "no-such-key"}},
      {{"org.gnome.desktop.privacy", "", "recent-files-max-age"}},  // not a boolean
      {{"org.gnome.desktop.notifications.application", "", "enable"}},  // relocatable without a path
      {{"org.gnome.desktop.privacy", "/org/elsewhere/", "disable-camera"}},  // fixed with a path
  };
  // GSettings aborts the process on an unknown schema or key, so reaching the end of this loop is
  // part of the check. A read gives nullopt and a write gives an error.
  for (const Case& c : missing) {
    EXPECT_EQ(desktop_switch_read(c.key), std::nullopt) << c.key.schema << " " << c.key.key;
    EXPECT_FALSE(desktop_switch_write(c.key, true).ok()) << c.key.schema << " " << c.key.key;
  }
}

// GSettings picks its store and schemas once per process, so each of these
// runs in a process of its own.
class WithoutAStore : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!have_gnome_schemas()) GTEST_SKIP() << "gsettings-desktop-schemas is missing";
    // The threadsafe style starts the binary anew for the child and runs the test up to its
    // EXPECT_EXIT. A plain fork would inherit any GSettings state that earlier tests had loaded.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
  }
};

// A memory store takes a value but loses it with the process, so the write has to report an error
// and the read still says allowed. The child folds both checks into its exit code, 0 when they
// hold.
TEST_F(WithoutAStore, AMemoryStoreNeverReportsACameraChange) {
  EXPECT_EXIT(
      {
        ::setenv("GSETTINGS_BACKEND", "memory", 1);
        auto written = mobile_pc::camera_access_write(false);
        bool refused = !written.ok() && written.error().rfind("Couldn't change the camera setting: ", 0) == 0;
        auto read = mobile_pc::camera_access_read();
        std::_Exit(refused && read.ok() && *read ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

// With an empty data folder and no extra schema folder, no schema is found. Reading and writing
// the camera switch then return errors, and the notification status is Unknown rather than Enabled
// or Disabled.
TEST_F(WithoutAStore, NoSchemasAnswerUnavailableAndUnknown) {
  test::TempDir empty;
  EXPECT_EXIT(
      {
        ::setenv("XDG_DATA_DIRS", empty.path().c_str(), 1);
        ::unsetenv("GSETTINGS_SCHEMA_DIR");
        auto read = mobile_pc::camera_access_read();
        auto written = mobile_pc::camera_access_write(true);
        bool ok = !read.ok() && read.error() == "Camera setting unavailable" && !written.ok() &&
                  written.error().rfind("Couldn't change the camera setting: ", 0) == 0 &&
                  notifications::notification_setting_status() == notifications::NotificationSettingStatus::Unknown;
        std::_Exit(ok ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace orvex::platform
