// The webview commands of the automations, each run on the blocking pool.
#include <optional>
#include <string>

#include "automations/automation_claims.h"
#include "automations/automation_recovery.h"
#include "automations/automation_runs.h"
#include "automations/automations_store.h"
#include "commands/command.h"
#include "framework/app.h"
#include "session_store/session_store.h"

namespace orvex::commands {
namespace {

using Store = session_store::SessionStore;

}  // namespace

// The params list binds to the lambda's parameters by position, here and in the commands below, so
// the two must be reordered together. This command takes no app handle: listing only reads, so
// there is no change event to emit.
ORVEX_COMMAND(automations_list, blocking, params(state<Store>("store")),
              [](Store& store) { return automations::automations_store_list(store); });

// The automation arrives as one record and is handed on as it came; automations_store_upsert
// applies its rules before anything is written.
ORVEX_COMMAND(automations_upsert, blocking,
              params(app(), state<Store>("store"), arg<records::AutomationUpsert>("automation")),
              [](AppHandle handle, Store& store, records::AutomationUpsert automation) {
                // The save's time is read here from now_ms(), while the run and claim commands
                // below take `now` from the caller. The next run must lie after this clock, so a
                // time that passes before the command runs is refused.
                return automations::automations_store_upsert(handle.app(), store, automation,
                                                             session_store::now_ms());
              });

ORVEX_COMMAND(automations_delete, blocking, params(app(), state<Store>("store"), arg<std::string>("id")),
              [](AppHandle handle, Store& store, std::string id) {
                // The store checks the id's form first. A well-formed id that no row has still
                // succeeds, so a repeated delete gives the caller no error.
                return automations::automations_store_delete(handle.app(), store, id);
              });

ORVEX_COMMAND(automation_run_now, blocking,
              params(app(), state<Store>("store"), arg<std::string>("automationId"), arg<int64_t>("now")),
              [](AppHandle handle, Store& store, std::string automation_id, int64_t now) {
                return automations::automations_store_run_now(handle.app(), store, automation_id, now);
              });

ORVEX_COMMAND(automation_run_update, blocking,
              params(app(), state<Store>("store"), arg<std::string>("runId"), arg<std::string>("status"),
                     arg<std::optional<std::string>>("sessionId"), arg<std::optional<std::string>>("error"),
                     arg<int64_t>("now")),
              [](AppHandle handle, Store& store, std::string run_id, std::string status,
                 std::optional<std::string> session_id, std::optional<std::string> error, int64_t now) {
                // The session id and the error stay optional on the way through, so a value that
                // was not given remains distinct from an empty string.
                return automations::automations_store_update_run(handle.app(), store, run_id, status, session_id,
                                                                 error, now);
              });

ORVEX_COMMAND(automation_runs_list, blocking, params(state<Store>("store"), arg<std::string>("automationId")),
              [](Store& store, std::string automation_id) {
                return automations::automations_store_list_runs(store, automation_id);
              });

// Three 64-bit times stand side by side here. Swapping two of them in params or in the lambda
// still compiles, so check the order expected, next, now against the store call after an edit.
ORVEX_COMMAND(automations_claim_due, blocking,
              params(app(), state<Store>("store"), arg<std::string>("automationId"),
                     arg<int64_t>("expectedNextRunAt"), arg<int64_t>("nextRunAt"), arg<int64_t>("now")),
              [](AppHandle handle, Store& store, std::string automation_id, int64_t expected_next_run_at,
                 int64_t next_run_at, int64_t now) {
                return automations::automations_store_claim_due(handle.app(), store, automation_id,
                                                                expected_next_run_at, next_run_at, now);
              });

ORVEX_COMMAND(automations_claim_event, blocking,
              params(app(), state<Store>("store"), arg<std::string>("automationId"),
                     arg<records::AutomationEventClaim>("claim"), arg<int64_t>("now")),
              [](AppHandle handle, Store& store, std::string automation_id, records::AutomationEventClaim claim,
                 int64_t now) {
                return automations::automations_store_claim_event(handle.app(), store, automation_id, claim, now);
              });

// The two times are again told apart by position alone: the start limit comes first, the clock
// second.
ORVEX_COMMAND(automation_runs_recover, blocking,
              params(app(), state<Store>("store"), arg<int64_t>("startedBefore"), arg<int64_t>("now")),
              [](AppHandle handle, Store& store, int64_t started_before, int64_t now) {
                return automations::automations_store_recover_runs(handle.app(), store, started_before, now);
              });

}  // namespace orvex::commands
