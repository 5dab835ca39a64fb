// Bluetooth against BlueZ's stand-in from python3-dbusmock on a private
// system bus, and against a system bus without BlueZ.
#include <gtest/gtest.h>

#include <unistd.h>

#include "json/reader.h"
#include "mobile_pc/mobile_pc_extra.h"
#include "support/child_process.h"
#include "support/env_guard.h"
#include "support/private_bus.h"

namespace orvex::mobile_pc {
namespace {

// Asks phone_bluetooth_action for the radio's state and switches it, on a system bus that belongs
// to the test, and checks the merging of device names on plain values. A boolean "on" in the
// parameters switches the radio; without one the call only reports. Tests that need BlueZ call
// start_bluez first, then add the adapter, then the devices that hang below it. The radio's real
// state is read back with powered, which asks the bus directly and so doesn't rely on the answer
// being tested.
json::Value params(const char* text) { return json::parse(text).value(); }

TEST(BluetoothDeviceList, MergesDropsAndSorts) {
  // Seven peers become four. The blank and the empty name go, and the two Zed entries merge into
  // one that counts as connected because one of them is. Connected devices come first, then names
  // in byte order, so "Zed" stands before "alpha" while "Alpha" and "alpha" stay apart.
  std::vector<platform::BluetoothPeer> peers = {
      {"beta", false}, {"Zed", false}, {"   ", true}, {"Alpha", true}, {"alpha", false}, {"Zed", true}, {"", false}};
  auto list = bluetooth_device_list(peers);
  std::vector<std::pair<std::string, bool>> got;
  for (const auto& p : list) got.emplace_back(p.name, p.connected);
  EXPECT_EQ(got, (std::vector<std::pair<std::string, bool>>{{"Alpha", true}, {"Zed", true}, {"alpha", false}, {"beta", false}}));
}

class BluetoothOnBus : public ::testing::Test {
 protected:
  void SetUp() override {
    if (bus_.address().empty()) GTEST_SKIP() << "dbus-daemon is not available";
    // Has to be set before the code under test connects, or it would look for BlueZ on the
    // computer's own system bus.
    env_.set("DBUS_SYSTEM_BUS_ADDRESS", bus_.address());
  }

  void start_bluez() {
    // Tries the import in a child process first, so that a computer without the module skips here
    // and doesn't wait for a bus name that never appears.
    if (test::run_child({"/usr/bin/python3", "-c", "import dbusmock"}).exit_code != 0)
      GTEST_SKIP() << "python3-dbusmock is not installed";
    bluez_ = std::make_unique<test::RunningChild>(
        std::vector<std::string>{"/usr/bin/python3", "-m", "dbusmock", "--system", "--template", "bluez5"});
    // A started process doesn't own its bus name yet, and a call made too early would find no
    // BlueZ.
    ASSERT_TRUE(bus_.wait_for_name("org.bluez"));
  }

  // A method of the stand-in's control interface, or of a BlueZ object.
  void call(const std::string& path, const std::string& method, std::vector<std::string> args) {
    // With --print-reply dbus-send waits for the answer and exits with an error code when the
    // answer is an error. So the change has been made when this returns, and a refused call fails
    // the test.
    std::vector<std::string> argv = {"/usr/bin/dbus-send", "--bus=" + bus_.address(), "--print-reply",
                                     "--dest=org.bluez", path, method};
    argv.insert(argv.end(), args.begin(), args.end());
    auto r = test::run_child(argv);
    ASSERT_EQ(r.exit_code, 0) << method << ": " << r.err;
  }

  // Adds the device, then pairs and connects it as asked. An unpaired device is known to BlueZ but
  // must not show up in the phone's list.
  void add_device(const std::string& address, const std::string& alias, bool paired, bool connected) {
    call("/org/bluez", "org.bluez.Mock.AddDevice", {"string:hci0", "string:" + address, "string:" + alias});
    if (paired) call("/org/bluez", "org.bluez.Mock.PairDevice", {"string:hci0", "string:" + address, "int32:5898764"});
    std::string path = "/org/bluez/hci0/dev_" + address;
    // D-Bus object paths can't hold colons, so 11:22:33:44:55:01 is found below the adapter as
    // dev_11_22_33_44_55_01.
    for (char& c : path)
      if (c == ':') c = '_';
    if (connected)
      call(path, "org.freedesktop.DBus.Properties.Set",
           {"string:org.bluez.Device1", "string:Connected", "variant:boolean:true"});
  }

  std::string powered() {
    auto r = test::run_child({"/usr/bin/dbus-send", "--bus=" + bus_.address(), "--print-reply", "--dest=org.bluez",
                              "/org/bluez/hci0", "org.freedesktop.DBus.Properties.Get", "string:org.bluez.Adapter1",
                              "string:Powered"});
    return r.out.find("boolean true") != std::string::npos ? "on" : "off";
  }

  // Members are destroyed in reverse order, so the BlueZ process goes first and the bus it is
  // connected to goes last.
  test::PrivateBus bus_;
  test::EnvGuard env_;
  std::unique_ptr<test::RunningChild> bluez_;
};

// With no owner for org.bluez, asking for the state still succeeds and says unavailable. Only an
// attempt to switch is an error.
TEST_F(BluetoothOnBus, WithoutBlueZThereIsNoBluetooth) {
  auto state = phone_bluetooth_action(params("{}"));
  ASSERT_TRUE(state.ok()) << state.error();
  EXPECT_EQ(*state, params(R"({"available":false,"devices":[],"on":false})"));
  auto refused = phone_bluetooth_action(params(R"({"on":true})"));
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(), "This computer has no Bluetooth");
}

// The service answers here but has no radio, which must read the same as having no BlueZ at all.
TEST_F(BluetoothOnBus, BlueZWithoutAnAdapterHasNoBluetooth) {
  start_bluez();
  auto state = phone_bluetooth_action(params("{}"));
  ASSERT_TRUE(state.ok()) << state.error();
  EXPECT_EQ((*state)["available"], json::Value(false));
}

TEST_F(BluetoothOnBus, TheRadioFollowsTheSwitchAndListsPairedDevices) {
  start_bluez();
  // The devices below are created under hci0, so the adapter has to exist before them.
  call("/org/bluez", "org.bluez.Mock.AddAdapter", {"string:hci0", "string:desk"});
  add_device("11:22:33:44:55:01", "beta", true, false);
  add_device("11:22:33:44:55:02", "Zed", true, false);
  add_device("11:22:33:44:55:03", "Alpha", true, true);
  add_device("11:22:33:44:55:04", "alpha", true, false);
  add_device("11:22:33:44:55:05", "Zed", true, true);  // one device seen twice
  add_device("11:22:33:44:55:06", "   ", true, true);
  // Connected or not, this one is left out because it was never paired.
  add_device("11:22:33:44:55:07", "stranger", false, false);

  auto off = phone_bluetooth_action(params(R"({"on":false})"));
  ASSERT_TRUE(off.ok()) << off.error();
  EXPECT_EQ((*off)["on"], json::Value(false));
  EXPECT_EQ(powered(), "off");
  // Seven devices give four entries, by the same rules as the plain list test. They are reported
  // although the radio has just been switched off.
  EXPECT_EQ((*off)["devices"], params(R"([{"connected":true,"name":"Alpha"},{"connected":true,"name":"Zed"},
                                          {"connected":false,"name":"alpha"},{"connected":false,"name":"beta"}])"));

  auto on = phone_bluetooth_action(params(R"({"on":true})"));
  ASSERT_TRUE(on.ok()) << on.error();
  EXPECT_EQ((*on)["on"], json::Value(true));
  EXPECT_EQ(powered(), "on");
  auto again = phone_bluetooth_action(params(R"({"on":true})"));
  ASSERT_TRUE(again.ok()) << "switching on a radio that is on succeeds";
  // The text "off" isn't a boolean, so the call succeeds as a plain question and the radio keeps
  // its state.
  ASSERT_TRUE(phone_bluetooth_action(params(R"({"on":"off"})")).ok());
  EXPECT_EQ(powered(), "on") << "a text is no switch";
}

// The adapter's property setter answers as BlueZ does when rfkill holds the
// radio, or when the switch fails otherwise.
TEST_F(BluetoothOnBus, ARefusedSwitchIsReported) {
  start_bluez();
  call("/org/bluez", "org.bluez.Mock.AddAdapter", {"string:hci0", "string:desk"});
  // For Blocked and NotReady the error's name decides the answer and its message is not shown. Any
  // text of a Failed error is passed on, so "Failed to set" ends up in the answer.
  struct Case {
    const char* error;
    const char* message;
    const char* answer;
  } cases[] = {
      {"org.bluez.Error.Blocked", "Blocked through rfkill", "Windows didn't allow switching Bluetooth from here"},
      {"org.bluez.Error.NotReady", "Resource Not Ready", "Windows didn't allow switching Bluetooth from here"},
      {"org.bluez.Error.Failed", "Failed to set", "Couldn't switch Bluetooth: Failed to set"},
  };
  for (const Case& c : cases) {
    // Defines the property setter anew in each round, with three arguments in, nothing out and a
    // body that raises the round's error.
    call("/org/bluez/hci0", "org.freedesktop.DBus.Mock.AddMethod",
         {"string:org.freedesktop.DBus.Properties", "string:Set", "string:ssv", "string:",
          std::string("string:raise dbus.exceptions.DBusException('") + c.message + "', name='" + c.error + "')"});
    auto refused = phone_bluetooth_action(params(R"({"on":false})"));
    ASSERT_FALSE(refused.ok()) << c.error;
    EXPECT_EQ(refused.error(), c.answer);
  }
  // The getter was left alone, so this reads the true state: none of the three refused requests
  // switched the radio off.
  EXPECT_EQ(powered(), "on");
}

}  // namespace
}  // namespace orvex::mobile_pc
