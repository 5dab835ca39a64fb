/*
 * Reads and writes the ActiveProfile property over a system-bus connection that each call opens
 * for itself. The getter turns a failed connection or read into an empty answer, while the setter
 * tells an absent service from a refused change.
 */
#include "platform/power_profiles.h"

#include "platform/dbus_client.h"

namespace orvex::platform {

namespace {

constexpr const char* kService = "net.hadess.PowerProfiles";
constexpr const char* kPath = "/net/hadess/PowerProfiles";
constexpr const char* kInterface = "net.hadess.PowerProfiles";

}  // namespace

std::optional<std::string> power_profile_get() {
  auto bus = BusClient::connect(Bus::system);
  if (!bus) return std::nullopt;
  auto props = (*bus)->all_properties(kService, kPath, kInterface);
  if (!props) return std::nullopt;
  return dict_string(props->get(), "ActiveProfile");
}

Status power_profile_set(const std::string& profile) {
  auto bus = BusClient::connect(Bus::system);
  if (!bus) return make_error("This Windows has no power modes");
  BusError failure;
  Status set = (*bus)->set_property(kService, kPath, kInterface, "ActiveProfile", g_variant_new_string(profile.c_str()),
                                    &failure);
  if (set) return ok_status();
  // Both errors say that nobody owns the service name, so they share the text of an unreachable
  // bus; other errors pass on their message.
  if (failure.name == "org.freedesktop.DBus.Error.ServiceUnknown" || failure.name == "org.freedesktop.DBus.Error.NameHasNoOwner")
    return make_error("This Windows has no power modes");
  return make_error("Windows refused the power mode (" + set.error() + ")");
}

}  // namespace orvex::platform
