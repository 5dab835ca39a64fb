// Phone usage sync: the phone reports how long each of its apps was in use,
// as intervals, into the activity log's phone tables. "phone.usageCursor"
// says from when to send, "phone.usage" delivers a batch.
#pragma once

#include <cstdint>
#include <string_view>

#include "common/result.h"
#include "json/value.h"

namespace orvex::framework {
class StateRegistry;
class EventEmitter;
}  // namespace orvex::framework
namespace orvex::activity {
class ActivityDb;
}

namespace orvex::mobile_access {

inline constexpr std::size_t kUsageBatchExamined = 500;

// Answers "phone.usageCursor" ({"since": latest end - 10 min, or null}) or
// "phone.usage" ({"stored", "skipped"}) for `params`; after a stored batch
// the windows get "activity-changed" (`events` may be null). `now_ms` is the
// current time.
Result<json::Value> phone_usage_sync(activity::ActivityDb& db, framework::EventEmitter* events,
                                     std::string_view method, const json::Value& params, std::int64_t now_ms);

// Registers (replacing any earlier ones) the router's handlers of the two
// methods; each call finds the activity database in `states`.
void phone_usage_sync_install(framework::StateRegistry& states, framework::EventEmitter* events);

}  // namespace orvex::mobile_access
