// The computer's Bluetooth through BlueZ on the system bus: the first
// adapter is the radio (on = Powered), the paired devices are its Device1
// objects with Paired set.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/result.h"
#include "platform/dbus_client.h"

namespace orvex::platform {

struct BluetoothPeer {
  std::string name;  // the device's alias, as BlueZ gives it
  bool connected = false;
};

struct BluetoothRadio {
  std::string path;  // the adapter's object
  bool on = false;
  std::vector<BluetoothPeer> paired;  // in object-path order
};

class BluetoothService {
 public:
  // Errors are the bus's message.
  static Result<std::unique_ptr<BluetoothService>> open();

  // The radio with its paired devices; nothing when BlueZ does not run or
  // knows no adapter; the bus's message when the question fails otherwise.
  Result<std::optional<BluetoothRadio>> radio();
  // Powers the adapter on or off; `failure` gets BlueZ's error.
  Status set_powered(const std::string& path, bool on, BusError* failure);

 private:
  explicit BluetoothService(std::unique_ptr<BusClient> bus) : bus_(std::move(bus)) {}
  std::unique_ptr<BusClient> bus_;
};

}  // namespace orvex::platform
