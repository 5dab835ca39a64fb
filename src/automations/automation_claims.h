// Claiming a due occurrence or an inbox event: each is decided in one
// transaction under the store's writer, so exactly one caller wins however
// many windows ask. Losers and ineligible automations get nothing (no error).
#pragma once

#include <optional>
#include <string>

#include "common/result.h"
#include "records/automation_records.h"

namespace orvex::framework {
class EventEmitter;
}
namespace orvex::session_store {
class SessionStore;
}

namespace orvex::automations {

using records::AutomationEventClaim;
using records::AutomationRun;
using ClaimedAutomationRun = records::AutomationWithRun;

inline constexpr const char* kMissedRunError = "Missed the scheduled run beyond its grace period.";

// A new "event" run carrying the claim's key, kind and event.
AutomationRun automation_event_run_new(std::string automation_id, const AutomationEventClaim& claim,
                                       int64_t scheduled_for, int64_t now);

// Moves the automation's stored next run from `expected_next_run_at` (which
// must be due) to `next_run_at` and records the occurrence's run: "pending",
// or "skipped" when it is later than the grace period allows.
Result<std::optional<ClaimedAutomationRun>> automations_store_claim_due(framework::EventEmitter* events,
                                                                        session_store::SessionStore& store,
                                                                        const std::string& automation_id,
                                                                        int64_t expected_next_run_at,
                                                                        int64_t next_run_at, int64_t now);

// Claims the event once for the life of the automation, when it is enabled and
// one of its triggers has exactly the claim's kind and event.
Result<std::optional<ClaimedAutomationRun>> automations_store_claim_event(framework::EventEmitter* events,
                                                                          session_store::SessionStore& store,
                                                                          const std::string& automation_id,
                                                                          const AutomationEventClaim& claim,
                                                                          int64_t now);

}  // namespace orvex::automations
