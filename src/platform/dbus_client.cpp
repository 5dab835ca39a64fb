#include "platform/dbus_client.h"

#include <sys/stat.h>

#include <cstdlib>
#include <optional>

namespace orvex::platform {

namespace {

constexpr int k_call_timeout_ms = 4000;

// The session bus's address without GIO's fall-back of launching one.
std::optional<std::string> bus_address(Bus bus) {
  const char* name = bus == Bus::session ? "DBUS_SESSION_BUS_ADDRESS" : "DBUS_SYSTEM_BUS_ADDRESS";
  if (const char* address = std::getenv(name); address && *address) return std::string(address);
  std::string socket = "/run/dbus/system_bus_socket";
  if (bus == Bus::session) {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (!runtime || !*runtime) return std::nullopt;
    socket = std::string(runtime) + "/bus";
  }
  struct stat st {};
  if (::stat(socket.c_str(), &st) != 0 || !S_ISSOCK(st.st_mode)) return std::nullopt;
  return "unix:path=" + socket;
}

BusError bus_error_of(GError* error) {
  BusError out;
  if (gchar* remote = g_dbus_error_get_remote_error(error)) {
    out.name = remote;
    g_free(remote);
  }
  g_dbus_error_strip_remote_error(error);
  out.message = error->message ? error->message : "";
  g_error_free(error);
  return out;
}

}  // namespace

Result<std::unique_ptr<BusClient>> BusClient::connect(Bus bus) {
  auto address = bus_address(bus);
  if (!address) return make_error(bus == Bus::session ? "no session bus" : "no system bus");
  GError* error = nullptr;
  GDBusConnection* connection = g_dbus_connection_new_for_address_sync(
      address->c_str(),
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, &error);
  if (!connection) return make_error(bus_error_of(error).message);
  g_dbus_connection_set_exit_on_close(connection, FALSE);
  return std::unique_ptr<BusClient>(new BusClient(connection));
}

BusClient::~BusClient() {
  g_dbus_connection_close_sync(connection_, nullptr, nullptr);
  g_object_unref(connection_);
}

Result<VariantPtr> BusClient::call(const std::string& service, const std::string& path, const std::string& interface,
                                   const std::string& method, GVariant* args, const GVariantType* reply,
                                   BusError* failure) {
  GError* error = nullptr;
  GVariant* result = g_dbus_connection_call_sync(connection_, service.c_str(), path.c_str(), interface.c_str(),
                                                 method.c_str(), args, reply, G_DBUS_CALL_FLAGS_NO_AUTO_START,
                                                 k_call_timeout_ms, nullptr, &error);
  if (!result) {
    BusError e = bus_error_of(error);
    std::string message = e.message;
    if (failure) *failure = std::move(e);
    return make_error(std::move(message));
  }
  return VariantPtr(result);
}

Result<VariantPtr> BusClient::all_properties(const std::string& service, const std::string& path,
                                             const std::string& interface) {
  auto reply = TRY(call(service, path, "org.freedesktop.DBus.Properties", "GetAll",
                        g_variant_new("(s)", interface.c_str()), G_VARIANT_TYPE("(a{sv})")));
  return VariantPtr(g_variant_get_child_value(reply.get(), 0));
}

Status BusClient::set_property(const std::string& service, const std::string& path, const std::string& interface,
                               const std::string& name, GVariant* value, BusError* failure) {
  TRY(call(service, path, "org.freedesktop.DBus.Properties", "Set",
           g_variant_new("(ssv)", interface.c_str(), name.c_str(), value), nullptr, failure));
  return ok_status();
}

std::optional<std::string> dict_string(GVariant* dict, const char* key) {
  const gchar* text = nullptr;
  if (!dict || !g_variant_lookup(dict, key, "&s", &text) || !text) return std::nullopt;
  return std::string(text);
}

std::optional<bool> dict_bool(GVariant* dict, const char* key) {
  gboolean value = FALSE;
  if (!dict || !g_variant_lookup(dict, key, "b", &value)) return std::nullopt;
  return value != FALSE;
}

}  // namespace orvex::platform
