// Edits of notes and tasks the phone queued while offline, carried out when
// it sends them with "events.send". An edit made before the stored copy's
// last change is refused unless it started from exactly that copy, or that
// copy is the result of this phone's own last edit of the item.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "common/result.h"
#include "json/value.h"

namespace orvex::framework {
class EventEmitter;
}
namespace orvex::session_store {
class SessionStore;
}

namespace orvex::mobile_tools {

// A JSON integer within the signed 64-bit range; nothing for a fraction, a
// larger number, another type or no value.
std::optional<std::int64_t> phone_edit_integer(const json::Value* value);

// Per phone: the item id and the updatedAt of that phone's last applied edit
// of it. A phone's record holds at most 500 items: the 501st empties it first.
// Kept in memory only.
class PhoneEditLedger {
 public:
  static constexpr std::size_t kPerPhone = 500;
  void record(const std::string& phone, const std::string& id, std::int64_t updated_at);
  std::optional<std::int64_t> lookup(const std::string& phone, const std::string& id) const;

 private:
  mutable std::mutex mutex_;
  std::map<std::string, std::map<std::string, std::int64_t>> phones_;
};

// The program's one ledger.
PhoneEditLedger& phone_edit_ledger();

// Carries out one queued edit of `kind` ("tasks.create", "tasks.update",
// "notes.save") from the phone with this key: the read, the conflict
// decision and the write in one hold of the store's writer. On success the
// phones get the change signal and the windows "orvex://tasks-changed" or
// "orvex://notes-changed" (`events` may be null).
Status mobile_tools_apply_edit(session_store::SessionStore& store, framework::EventEmitter* events,
                               const std::string& phone, std::string_view kind, const json::Value& payload,
                               PhoneEditLedger& ledger = phone_edit_ledger());

}  // namespace orvex::mobile_tools
