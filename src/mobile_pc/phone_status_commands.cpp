// The desktop's side of the phone's status and ringing: asking the paired
// phones for reports and making one ring, through their event logs.
#include <utility>
#include <vector>

#include "app_services/window.h"
#include "commands/command.h"
#include "common/clock.h"
#include "mobile_access/mobile_access.h"
#include "mobile_events/mobile_events.h"
#include "mobile_pc/pc_control_state.h"

namespace orvex::mobile_pc {

namespace {

using Phones = std::vector<std::pair<std::string, std::string>>;  // (fingerprint, name)

constexpr std::string_view kWorkspaceOnly = "Only workspace windows can do this";

}  // namespace

// One event to every paired phone; done when any log took it.
Status mobile_pc_push_to_phones(const Phones& phones, const std::string& kind, const json::Value& payload) {
  // An empty list would skip the loop and end as "Couldn't reach the phone", hiding that nothing
  // is paired.
  if (phones.empty()) return make_error("Pair a phone first");
  bool any = false;
  std::string failure;
  // The loop goes on after a failure. With two phones, one failure and one success give ok; if
  // both fail, the last error is returned.
  for (const auto& [fingerprint, name] : phones) {
    auto appended = mobile_events::mobile_events_append(fingerprint, kind, payload);
    if (appended) any = true;
    else failure = appended.error();
  }
  if (any) return ok_status();
  return make_error(failure.empty() ? "Couldn't reach the phone" : failure);
}

// Answers from the reports already stored, so what the phones send in reply to this ask shows in a
// later call. With no phones paired nothing is asked and the list is empty.
Result<json::Value> mobile_pc_phone_stats(const std::string& window, const Phones& phones) {
  if (!app::is_workspace_window_label(window)) return make_error(std::string(kWorkspaceOnly));
  // When no log takes the ask, the call ends here with that error instead of listing old reports.
  // Asked at 1,000,000 ms, `until` is 1,060,000.
  if (!phones.empty()) TRY(mobile_pc_push_to_phones(phones, "stats.want", json::Object{{"until", unix_now_ms() + 60'000}}));
  std::map<std::string, std::pair<std::uint64_t, json::Value>> reports;
  {
    // The reports are copied inside this block, so the answer is built after the lock is given up.
    auto state = TRY(pc_control_state().lock());
    mobile_pc_state_ensure(*state);
    reports = state->phone_reports;
  }
  json::Array out;
  for (const auto& [fingerprint, name] : phones) {
    auto it = reports.find(fingerprint);
    // A paired phone without a report keeps its row, with null in `at` and `stats`; reports of
    // phones not in `phones` are left out.
    out.push_back(json::Object{{"peer", fingerprint},
                               {"name", name},
                               {"at", it == reports.end() ? json::Value(nullptr) : json::Value(it->second.first)},
                               {"stats", it == reports.end() ? json::Value(nullptr) : it->second.second}});
  }
  return json::Object{{"phones", std::move(out)}};
}

// Unlike the stats, ringing with no paired phone is an error, because the push refuses an empty
// list.
Status mobile_pc_ring(const std::string& window, const Phones& phones, bool start) {
  if (!app::is_workspace_window_label(window)) return make_error(std::string(kWorkspaceOnly));
  return mobile_pc_push_to_phones(phones, "ring", json::Object{{"action", start ? "start" : "stop"}, {"at", unix_now_ms()}});
}

using namespace orvex::commands;

ORVEX_COMMAND(mobile_pc_phone_stats, sync, params(window(), commands::app()), [](CallingWindow w, AppHandle handle) {
  return mobile_pc_phone_stats(w.label, mobile_access::mobile_access_paired_phones(handle.app()->states()));
});

ORVEX_COMMAND(mobile_pc_ring, sync, params(window(), commands::app(), arg<bool>("start")),
              [](CallingWindow w, AppHandle handle, bool start) -> Result<json::Value> {
                // A failed push returns from here; success has no value to give, so the window
                // gets null.
                TRY(mobile_pc_ring(w.label, mobile_access::mobile_access_paired_phones(handle.app()->states()), start));
                return json::Value(nullptr);
              });

}  // namespace orvex::mobile_pc
