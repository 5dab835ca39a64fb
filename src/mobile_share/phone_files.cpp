// The phone file browser: a listing asked of the phone through its event
// log and answered by its "share.filesResult" request, and the files asked
// for, which the phone then uploads.
#include <chrono>
#include <future>
#include <map>
#include <memory>

#include "common/breakable_lock.h"
#include "common/uuid.h"
#include "mobile_events/mobile_events.h"
#include "mobile_share/phone_share.h"
#include "mobile_share/share_history.h"

namespace orvex::mobile_share {

namespace {

using Answer = std::promise<json::Value>;
using PhoneFilesRequests = std::map<std::string, std::shared_ptr<Answer>>;

// Pending listings by request id. The lock is created on first use and not destroyed, so late
// callers during shutdown still find it.
BreakableLock<PhoneFilesRequests>& phone_files_requests() {
  static auto* lock = new BreakableLock<PhoneFilesRequests>("Share is unavailable", {});
  return *lock;
}

// Erasing an id that is already gone does nothing, so the waiting side may call this whether or
// not an answer came.
void phone_files_forget(const std::string& request_id) {
  auto requests = phone_files_requests().lock();
  if (requests.ok()) (*requests)->erase(request_id);
}

}  // namespace

Result<std::string> share_first_phone() {
  auto phones = share_services().paired_phones();
  if (phones.empty()) return make_error("Pair Orvex on your phone first");
  return phones.front().first;
}

// Turns the phone's separate request into a return value: a promise is filed under a fresh id, the
// id goes out in the event, and share_files_result fulfils the promise from another call.
Result<json::Value> share_phone_files_list(const std::optional<std::string>& path, std::optional<std::uint32_t> offset,
                                           int wait_ms) {
  const std::string phone = TRY(share_first_phone());
  const std::string request_id = new_uuid_v4();
  auto answer = std::make_shared<Answer>();
  std::future<json::Value> answered = answer->get_future();
  {
    // Filed before the event is sent, so even an immediate answer finds its entry. The block ends
    // the lock here, because share_files_result needs it while this call waits.
    auto requests = TRY(phone_files_requests().lock());
    (*requests)[request_id] = answer;
  }
  json::Object payload;
  payload.set("type", "files.list");
  payload.set("requestId", request_id);
  payload.set("path", path.value_or(""));
  payload.set("offset", json::Value(static_cast<std::uint64_t>(offset.value_or(0))));
  auto appended = mobile_events::mobile_events_append(phone, "share", json::Value(std::move(payload)));
  if (!appended.ok()) {
    phone_files_forget(request_id);
    return make_error(appended.error());
  }
  // If the promise is destroyed without a value, the future reports it at once as a future_error.
  // A copy kept here would leave only the timeout.
  answer.reset();  // the table holds the only sender now
  const bool ready = answered.wait_for(std::chrono::milliseconds(wait_ms)) == std::future_status::ready;
  // After an answer the entry is already gone; after a timeout this drops it, so a late reply
  // finds nobody waiting.
  phone_files_forget(request_id);
  if (!ready) return make_error("The phone didn't answer. Open Orvex on the phone and try again.");
  json::Value reply;
  try {
    reply = answered.get();
  } catch (const std::future_error&) {
    return make_error("The phone didn't answer. Open Orvex on the phone and try again.");
  }
  // An "error" text wins over any "result". A reply with neither yields null, not a failure.
  if (const json::Value* error = reply.find("error"); error && error->is_string()) return make_error(error->as_string());
  const json::Value* result = reply.find("result");
  return result ? *result : json::Value(nullptr);
}

// Success means the request is in the phone's event log, not that any file has arrived.
Status share_phone_files_send(const std::vector<std::string>& paths) {
  if (paths.empty() || paths.size() > 50) return make_error("Choose up to 50 files");
  const std::string phone = TRY(share_first_phone());
  json::Array list;
  for (const std::string& p : paths) list.push_back(json::Value(p));
  json::Object payload{{"type", "files.send"}, {"paths", json::Value(std::move(list))}};
  auto appended = mobile_events::mobile_events_append(phone, "share", json::Value(std::move(payload)));
  if (!appended.ok()) return make_error(appended.error());
  return ok_status();
}

// Taking the entry out under the lock lets each id be answered once; a second set_value on the
// same promise would throw. Unknown or late ids still get {}.
Result<json::Value> share_files_result(const json::Value& params) {
  const json::Value* id = params.find("requestId");
  if (!id || !id->is_string()) return make_error("Missing request");
  std::shared_ptr<Answer> waiting;
  {
    auto requests = TRY(phone_files_requests().lock());
    auto it = requests->find(id->as_string());
    if (it != requests->end()) {
      waiting = std::move(it->second);
      requests->erase(it);
    }
  }
  if (waiting) waiting->set_value(params);
  return json::Value(json::Object{});
}

}  // namespace orvex::mobile_share
