#include "platform/bluetooth_radio.h"

#include <map>

namespace orvex::platform {

namespace {

constexpr char k_service[] = "org.bluez";
constexpr char k_adapter[] = "org.bluez.Adapter1";
constexpr char k_device[] = "org.bluez.Device1";

bool is_absent_service(const BusError& error) {
  return error.name == "org.freedesktop.DBus.Error.ServiceUnknown" ||
         error.name == "org.freedesktop.DBus.Error.NameHasNoOwner";
}

}  // namespace

Result<std::unique_ptr<BluetoothService>> BluetoothService::open() {
  auto bus = TRY(BusClient::connect(Bus::system));
  return std::unique_ptr<BluetoothService>(new BluetoothService(std::move(bus)));
}

Result<std::optional<BluetoothRadio>> BluetoothService::radio() {
  BusError failure;
  auto reply = bus_->call(k_service, "/", "org.freedesktop.DBus.ObjectManager", "GetManagedObjects", nullptr,
                          G_VARIANT_TYPE("(a{oa{sa{sv}}})"), &failure);
  if (!reply.ok()) {
    if (is_absent_service(failure)) return std::optional<BluetoothRadio>();
    return std::move(reply).take_error();
  }
  // Sorted by object path, so hci0 comes before hci1 and devices keep a
  // stable order.
  std::map<std::string, VariantPtr> adapters, devices;
  GVariant* objects = g_variant_get_child_value(reply->get(), 0);
  GVariantIter iter;
  g_variant_iter_init(&iter, objects);
  const gchar* path = nullptr;
  GVariant* interfaces = nullptr;
  while (g_variant_iter_next(&iter, "{&o@a{sa{sv}}}", &path, &interfaces)) {
    if (GVariant* a = g_variant_lookup_value(interfaces, k_adapter, G_VARIANT_TYPE("a{sv}"))) adapters[path].reset(a);
    if (GVariant* d = g_variant_lookup_value(interfaces, k_device, G_VARIANT_TYPE("a{sv}"))) devices[path].reset(d);
    g_variant_unref(interfaces);
  }
  g_variant_unref(objects);
  if (adapters.empty()) return std::optional<BluetoothRadio>();
  BluetoothRadio radio;
  radio.path = adapters.begin()->first;
  radio.on = dict_bool(adapters.begin()->second.get(), "Powered").value_or(false);
  for (const auto& [device_path, props] : devices) {
    if (!dict_bool(props.get(), "Paired").value_or(false)) continue;
    BluetoothPeer peer;
    peer.name = dict_string(props.get(), "Alias").value_or(dict_string(props.get(), "Name").value_or(""));
    peer.connected = dict_bool(props.get(), "Connected").value_or(false);
    radio.paired.push_back(std::move(peer));
  }
  return std::optional<BluetoothRadio>(std::move(radio));
}

Status BluetoothService::set_powered(const std::string& path, bool on, BusError* failure) {
  return bus_->set_property(k_service, path, k_adapter, "Powered", g_variant_new_boolean(on), failure);
}

}  // namespace orvex::platform
