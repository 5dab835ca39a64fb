/*
 * Holds the phones' event logs, their watchers, the latest change signals and the items being
 * carried out, in one store behind one lock. Appending saves the logs and wakes the phone's
 * watcher, which collects what lies past its cursor; acknowledging takes events out. A watcher is
 * valid while its number is the one registered for the phone, so a replaced or forgotten one ends
 * at its next collect. An item is claimed, run by the caller without the lock, then finished, and
 * others sending the same id wait for that outcome. The logs reach the disk only once a file has
 * been loaded.
 */
#include "mobile_events/mobile_events.h"

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <map>
#include <mutex>
#include <utility>

#include "background_work/wake_signal.h"
#include "common/breakable_lock.h"
#include "common/clock.h"
#include "common/uuid.h"
#include "json/writer.h"
#include "platform/app_paths.h"

namespace orvex::mobile_events {

namespace fs = std::filesystem;

namespace {

struct Registration {
  std::shared_ptr<background_work::WakeSignal> wake;
  std::uint64_t number = 0;
};

struct ChangeSignal {
  // Drawn from a counter shared by all kinds, so a later change has a higher number than the one a
  // watcher noted as sent.
  std::uint64_t change = 0;
  json::Value payload;
};

// One "events.send" item being carried out; those sending the same id meanwhile wait for it.
struct Run {
  std::mutex lock;
  std::condition_variable ended;
  bool done = false;
  Status outcome = ok_status();
};

struct Store {
  std::optional<fs::path> file;
  records::EventLogs logs;
  std::map<std::string, Registration> watchers;
  std::map<std::string, ChangeSignal> signals;
  std::uint64_t signal_counter = 0;
  std::uint64_t registration_counter = 0;
  std::map<std::pair<std::string, std::string>, std::shared_ptr<Run>> running;
};

BreakableLock<Store>& store() {
  static BreakableLock<Store> s(std::string(kStoreUnavailable), Store{});
  return s;
}

void report(const std::string& error) {
  std::string line = "orvex: phone outbox: " + error + "\n";
  std::fputs(line.c_str(), stderr);
  std::fflush(stderr);
}

// With the lock held, so writes never overlap.
void save(const Store& s) {
  if (!s.file) return;
  // A failed save is reported and not returned, so the caller's change stands in memory.
  if (Status saved = records::save_event_logs(*s.file, s.logs); !saved) report(saved.error());
}

// The phone's log, a new one made and saved at once when it has none: its
// epoch is what the phone resumes with, whichever request made it.
records::Outbox& saved_log_for(Store& s, const std::string& phone_key) {
  if (auto it = s.logs.find(phone_key); it != s.logs.end()) return it->second;
  records::Outbox& made = records::event_log_for(s.logs, phone_key);
  save(s);
  return made;
}

void wake_watcher(const Store& s, const std::string& phone_key) {
  auto it = s.watchers.find(phone_key);
  if (it != s.watchers.end()) it->second.wake->wake();
}

}  // namespace

Status mobile_events_load(framework::App&) {
  auto folder = platform::app_data_folder();
  if (!folder) return make_error(folder.error());
  return mobile_events_load_file(*folder / "mobile-events.json");
}

Status mobile_events_load_file(const fs::path& file) {
  // The file is read before the lock is taken, so other requests do not wait for it; the logs held
  // until then are replaced as a whole.
  records::EventLogs logs = records::load_event_logs(file, unix_now_ms());
  auto guard = TRY(store().lock());
  guard->file = file;
  guard->logs = std::move(logs);
  return ok_status();
}

Result<records::Item> mobile_events_append(const std::string& phone_key, std::string kind, json::Value payload) {
  // Measured in bytes of JSON text and ahead of the lock, so an oversized payload changes nothing.
  if (json::to_text(payload).size() > records::Outbox::kMaxPayloadBytes) return make_error("Item too large");
  auto guard = TRY(store().lock());
  Store& s = *guard;
  records::Outbox& outbox = records::event_log_for(s.logs, phone_key);
  std::uint64_t seq = TRY(outbox.append(new_uuid_v4(), std::move(kind), unix_now_ms(), std::move(payload)));
  records::Item appended = outbox.items.back();
  (void)seq;
  // Save and wake both happen under the lock, so the watcher cannot collect the event before the
  // save has been tried.
  save(s);
  wake_watcher(s, phone_key);
  return appended;
}

Result<std::vector<records::Item>> mobile_events_ack(const std::string& phone_key, std::string_view epoch,
                                                     std::uint64_t seq) {
  auto guard = TRY(store().lock());
  Store& s = *guard;
  std::vector<records::Item> removed;
  auto it = s.logs.find(phone_key);
  // Sequence numbers count within one epoch, so an acknowledgement for another epoch, or from a
  // phone without a log, removes nothing and is no error.
  if (it == s.logs.end() || it->second.epoch != epoch) return removed;
  auto& items = it->second.items;
  // Both parts keep their order: with 3, 4, 5 and 6 held and 4 acknowledged, 5 and 6 stay while 3
  // and 4 are returned.
  auto keep = std::stable_partition(items.begin(), items.end(), [&](const records::Item& i) { return i.seq > seq; });
  removed.assign(std::make_move_iterator(keep), std::make_move_iterator(items.end()));
  items.erase(keep, items.end());
  if (!removed.empty()) save(s);
  return removed;
}

void mobile_events_forget(const std::string& phone_key) {
  auto guard = store().lock();
  if (!guard) return;
  Store& s = **guard;
  bool had_log = s.logs.erase(phone_key) > 0;
  if (auto it = s.watchers.find(phone_key); it != s.watchers.end()) {
    it->second.wake->wake();  // it finds itself unregistered and ends
    s.watchers.erase(it);
  }
  if (had_log) save(s);
}

std::optional<records::Outbox> mobile_events_outbox(const std::string& phone_key) {
  auto guard = store().lock();
  if (!guard) return std::nullopt;
  auto it = (*guard)->logs.find(phone_key);
  if (it == (*guard)->logs.end()) return std::nullopt;
  return it->second;
}

void mobile_events_signal(std::string_view kind, json::Value payload) {
  auto guard = store().lock();
  if (!guard) return;
  Store& s = **guard;
  // A newer change overwrites the older payload, so a slow watcher gets the latest one and not
  // each step between. Signals are not saved with the logs.
  s.signals[std::string(kind)] = ChangeSignal{++s.signal_counter, std::move(payload)};
  for (const auto& [phone, registration] : s.watchers) registration.wake->wake();
}

Result<std::uint64_t> mobile_events_register(const std::string& phone_key,
                                             std::shared_ptr<background_work::WakeSignal> wake) {
  auto guard = TRY(store().lock());
  Store& s = *guard;
  std::uint64_t number = ++s.registration_counter;
  saved_log_for(s, phone_key);
  auto [it, added] = s.watchers.try_emplace(phone_key);
  if (!added) it->second.wake->wake();  // the replaced watcher ends
  it->second = Registration{std::move(wake), number};
  return number;
}

void mobile_events_unwatch(const std::string& phone_key, std::uint64_t registration) {
  auto guard = store().lock();
  if (!guard) return;
  auto it = (*guard)->watchers.find(phone_key);
  // If watcher 7 was replaced by 8, the late call from 7 finds number 8 and leaves it registered.
  if (it != (*guard)->watchers.end() && it->second.number == registration) (*guard)->watchers.erase(it);
}

std::optional<WatchBatch> mobile_events_collect(const std::string& phone_key, std::uint64_t registration,
                                                std::string_view epoch, std::uint64_t cursor,
                                                const std::vector<std::pair<std::string, std::uint64_t>>& sent) {
  auto guard = store().lock();
  if (!guard) return std::nullopt;
  const Store& s = **guard;
  auto reg = s.watchers.find(phone_key);
  if (reg == s.watchers.end() || reg->second.number != registration) return std::nullopt;
  auto log = s.logs.find(phone_key);
  if (log == s.logs.end()) return std::nullopt;
  // A cursor from another epoch says nothing about this log, so collecting starts at its first
  // item.
  const std::uint64_t after = log->second.epoch == epoch ? cursor : 0;
  WatchBatch batch;
  for (const records::Item& item : log->second.items) {
    if (item.seq <= after) continue;
    batch.items.push_back(item);
    // With 70 items waiting, the batches hold 32, 32 and 6; the watcher collects again without
    // sleeping in between.
    if (batch.items.size() == 32) break;
  }
  for (const auto& [kind, signal] : s.signals) {
    auto was = std::find_if(sent.begin(), sent.end(), [&](const auto& p) { return p.first == kind; });
    // A new watcher has noted nothing as sent, so it gets the latest signal of each kind.
    if (was == sent.end() || was->second < signal.change) batch.signals.push_back({kind, signal.change, signal.payload});
  }
  return batch;
}

Result<SendClaim> mobile_events_claim_item(const std::string& phone_key, const std::string& id) {
  std::shared_ptr<Run> other;
  {
    auto guard = TRY(store().lock());
    Store& s = *guard;
    records::Outbox& outbox = saved_log_for(s, phone_key);
    // This test and the entry in `running` share one hold of the lock, as do the removal and the
    // mark in mobile_events_finish_item, so a finishing item cannot slip between the two lookups.
    if (std::find(outbox.seen.begin(), outbox.seen.end(), id) != outbox.seen.end()) return SendClaim{SendClaim::Done, ""};
    auto [it, added] = s.running.try_emplace({phone_key, id});
    if (added) {
      it->second = std::make_shared<Run>();
      return SendClaim{SendClaim::Run, ""};
    }
    other = it->second;
  }
  // The store's lock is released by now: the finishing call needs it, so waiting while holding it
  // would not end. The wait blocks the thread, and `other` keeps the run alive after it has left
  // the map.
  std::unique_lock wait(other->lock);
  other->ended.wait(wait, [&] { return other->done; });
  if (other->outcome) return SendClaim{SendClaim::Done, ""};
  return SendClaim{SendClaim::Failed, other->outcome.error()};
}

void mobile_events_finish_item(const std::string& phone_key, const std::string& id, const Status& outcome) {
  std::shared_ptr<Run> run;
  {
    // The run is ended even with a broken lock, so no one waits for ever.
    const bool broken = store().broken();
    auto guard = store().lock_anyway();
    Store& s = *guard;
    if (auto it = s.running.find({phone_key, id}); it != s.running.end()) {
      run = std::move(it->second);
      s.running.erase(it);
    }
    // A failed item is not marked as seen, so the phone can send the same id again and have it
    // run.
    if (outcome && !broken) {
      records::event_log_for(s.logs, phone_key).mark_seen(id);
      save(s);
    }
  }
  if (!run) return;
  {
    // Set under the run's own lock, so a waiter cannot find `done` false, miss the notification
    // and then sleep on.
    std::lock_guard g(run->lock);
    run->done = true;
    run->outcome = outcome;
  }
  run->ended.notify_all();
}

void mobile_events_reset_for_test() {
  // The file path goes too, so later changes stay in memory until a file is loaded again.
  auto guard = store().lock_anyway();
  *guard = Store{};
}

}  // namespace orvex::mobile_events
