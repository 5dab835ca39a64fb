// A D-Bus connection of its own to the session or the system bus, for
// short exchanges with another program's service: method calls and
// property reads, each waiting a few seconds at most.
#pragma once

#include <gio/gio.h>

#include <memory>
#include <optional>
#include <string>

#include "common/result.h"

namespace orvex::platform {

struct VariantUnref {
  void operator()(GVariant* v) const { g_variant_unref(v); }
};
using VariantPtr = std::unique_ptr<GVariant, VariantUnref>;

enum class Bus { session, system };

// What a failed call says: the remote error's name ("org.bluez.Error.Blocked")
// and the message without GIO's prefix.
struct BusError {
  std::string name;
  std::string message;
};

class BusClient {
 public:
  // A new connection, closed when the object goes away; nothing is ever
  // started to provide a bus. The error is the system's message.
  static Result<std::unique_ptr<BusClient>> connect(Bus bus);
  ~BusClient();
  BusClient(const BusClient&) = delete;
  BusClient& operator=(const BusClient&) = delete;

  // Calls a method; `args` (floating or not) may be null. On failure the
  // error is left in `failure` when given, and the result is its message.
  Result<VariantPtr> call(const std::string& service, const std::string& path, const std::string& interface,
                          const std::string& method, GVariant* args, const GVariantType* reply = nullptr,
                          BusError* failure = nullptr);
  // org.freedesktop.DBus.Properties.GetAll: the a{sv} of the interface.
  Result<VariantPtr> all_properties(const std::string& service, const std::string& path, const std::string& interface);
  Status set_property(const std::string& service, const std::string& path, const std::string& interface,
                      const std::string& name, GVariant* value, BusError* failure = nullptr);

 private:
  explicit BusClient(GDBusConnection* connection) : connection_(connection) {}
  GDBusConnection* connection_;
};

// A string member of an a{sv} dictionary, or nothing.
std::optional<std::string> dict_string(GVariant* dict, const char* key);
std::optional<bool> dict_bool(GVariant* dict, const char* key);

}  // namespace orvex::platform
