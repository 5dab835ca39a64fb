// The per-phone event log ("the phone outbox"): for every paired phone the
// events it is still to receive, kept in mobile-events.json until the phone
// acknowledges them; beside them, not written down, the change signals all
// phones get and the registration of each phone's event watcher. One store
// per process behind one lock ("Phone link unavailable" once broken).
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"
#include "json/value.h"
#include "records/phone_link_records.h"

namespace orvex::background_work {
class WakeSignal;
}
namespace orvex::framework {
class App;
}

namespace orvex::mobile_events {

inline constexpr std::string_view kStoreUnavailable = "Phone link unavailable";

// Start-up: reads mobile-events.json from the application-data folder into
// the store. A missing or unreadable file starts empty (an unreadable one is
// kept as "{name}.bad"); only a folder that cannot be found is an error.
Status mobile_events_load(framework::App& app);
// The same with the file named, for tests and the setup step.
Status mobile_events_load_file(const std::filesystem::path& file);

// Appends an event to the phone's log (made on first use) and wakes its
// watcher: "Item too large" for a payload over 64 KiB of compact JSON.
Result<records::Item> mobile_events_append(const std::string& phone_key, std::string kind, json::Value payload);
// "events.ack": removes the events up to `seq` when `epoch` is the log's
// own; the removed events, oldest first.
Result<std::vector<records::Item>> mobile_events_ack(const std::string& phone_key, std::string_view epoch,
                                                     std::uint64_t seq);
// Drops everything kept for a phone that is no longer paired: its log and
// its watcher registration.
void mobile_events_forget(const std::string& phone_key);

// A copy of the phone's log, if it has one (for the watcher and tests).
std::optional<records::Outbox> mobile_events_outbox(const std::string& phone_key);

// --- change signals and watchers -------------------------------------------------

// Publishes a change signal to every watching phone; only the latest payload
// of a kind is kept. Never fails.
void mobile_events_signal(std::string_view kind, json::Value payload);

struct SignalSnapshot {
  std::string kind;
  std::uint64_t change = 0;
  json::Value payload;
};

// Registers a new watcher for the phone (the phone's log is made when it has
// none), replacing and waking an older one: its registration number.
Result<std::uint64_t> mobile_events_register(const std::string& phone_key,
                                             std::shared_ptr<background_work::WakeSignal> wake);
// Removes the phone's registration if it still carries this number.
void mobile_events_unwatch(const std::string& phone_key, std::uint64_t registration);

// One collection for a watcher: the items after `cursor` (at most 32, or
// every one from the oldest when the log's epoch is no longer `epoch`) and
// the signals not yet sent. Nothing when the watcher is no longer registered.
struct WatchBatch {
  std::vector<records::Item> items;
  std::vector<SignalSnapshot> signals;
};
std::optional<WatchBatch> mobile_events_collect(const std::string& phone_key, std::uint64_t registration,
                                                std::string_view epoch, std::uint64_t cursor,
                                                const std::vector<std::pair<std::string, std::uint64_t>>& sent);

// Which ids of "events.send" were carried out: an id is recorded as seen
// only after its handler succeeded; while one runs, the same id from another
// request waits for that run and gets its verdict.
struct SendClaim {
  enum Kind { Run, Done, Failed } kind = Run;
  std::string error;  // Failed: the other run's error
};
Result<SendClaim> mobile_events_claim_item(const std::string& phone_key, const std::string& id);
// Ends a claimed run: success records the id as seen (and saves the file);
// those waiting for the run get `outcome`.
void mobile_events_finish_item(const std::string& phone_key, const std::string& id, const Status& outcome);

// Only for tests: an empty store with no file.
void mobile_events_reset_for_test();

}  // namespace orvex::mobile_events
