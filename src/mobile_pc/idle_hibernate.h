// "Hibernate when idle": one armed flag for the whole program (never saved),
// set from the windows or the phone; the windows count the idle time and
// ask for the hibernation, which only a caller that finds the flag set gets.
#pragma once

#include "common/result.h"
#include "framework/events.h"
#include "json/value.h"

namespace orvex::mobile_pc {

bool idle_hibernate_armed();
// Sets the flag and tells every window ("orvex-idle-hibernate").
bool idle_hibernate_set(framework::EventEmitter* events, bool armed);
// Clears the flag (one compare-and-exchange, so of two callers at once only
// one hibernates) and hibernates; "Hibernate on idle was turned off" when it
// was clear.
Status mobile_pc_hibernate_if_armed(framework::EventEmitter* events);
// "pc.idleHibernate": "armed" sets the flag; answers {"armed"}.
json::Value phone_idle_hibernate_action(framework::EventEmitter* events, const json::Value& params);

}  // namespace orvex::mobile_pc
