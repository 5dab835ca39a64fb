/*
 * Turns each lock or power request into one method call on logind's manager object, over a system
 * bus connection obtained for that call; a failed connection or call comes back as the returned
 * status.
 */
#include "platform/session_power.h"

#include <cstdlib>
#include <string>

#include "platform/dbus_client.h"

namespace orvex::platform {

namespace {

constexpr const char* kLogind = "org.freedesktop.login1";
constexpr const char* kManagerPath = "/org/freedesktop/login1";
constexpr const char* kManager = "org.freedesktop.login1.Manager";

Status call_manager(const char* method, GVariant* args) {
  auto bus = TRY(BusClient::connect(Bus::system));
  TRY(bus->call(kLogind, kManagerPath, kManager, method, args));
  return ok_status();
}

}  // namespace

Status lock_session() {
  // An empty variable counts as unset; without an id, LockSessions asks logind to lock every
  // session, not just this one.
  const char* session = std::getenv("XDG_SESSION_ID");
  if (session && *session) return call_manager("LockSession", g_variant_new("(s)", session));
  return call_manager("LockSessions", nullptr);
}

Status power_restart() { return call_manager("Reboot", g_variant_new("(b)", FALSE)); }
Status power_shut_down() { return call_manager("PowerOff", g_variant_new("(b)", FALSE)); }
Status power_hibernate() { return call_manager("Hibernate", g_variant_new("(b)", FALSE)); }

}  // namespace orvex::platform
