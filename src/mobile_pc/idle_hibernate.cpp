#include "mobile_pc/idle_hibernate.h"

#include <atomic>

#include "commands/command.h"
#include "framework/app.h"
#include "platform/session_power.h"

namespace orvex::mobile_pc {

namespace {

std::atomic<bool> g_armed{false};

void announce(framework::EventEmitter* events, bool armed) {
  if (events) events->emit("orvex-idle-hibernate", armed ? "true" : "false");
}

}  // namespace

bool idle_hibernate_armed() { return g_armed.load(); }

bool idle_hibernate_set(framework::EventEmitter* events, bool armed) {
  g_armed.store(armed);
  announce(events, armed);
  return armed;
}

Status mobile_pc_hibernate_if_armed(framework::EventEmitter* events) {
  bool expected = true;
  if (!g_armed.compare_exchange_strong(expected, false)) return make_error("Hibernate on idle was turned off");
  announce(events, false);
  return platform::power_hibernate();
}

json::Value phone_idle_hibernate_action(framework::EventEmitter* events, const json::Value& params) {
  const json::Value* armed = params.is_object() ? params.find("armed") : nullptr;
  if (armed && armed->is_bool()) idle_hibernate_set(events, armed->as_bool());
  return json::Object{{"armed", idle_hibernate_armed()}};
}

using namespace orvex::commands;

ORVEX_COMMAND(idle_hibernate_get, sync, params(), [] { return idle_hibernate_armed(); });
ORVEX_COMMAND(idle_hibernate_set, sync, params(commands::app(), arg<bool>("armed")),
              [](AppHandle handle, bool armed) { return idle_hibernate_set(handle.app(), armed); });
ORVEX_COMMAND(idle_hibernate_now, sync, params(commands::app()), [](AppHandle handle) -> Result<json::Value> {
  TRY(mobile_pc_hibernate_if_armed(handle.app()));
  return json::Value(nullptr);
});

}  // namespace orvex::mobile_pc
