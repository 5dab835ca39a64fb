/*
 * Keeps a phone's long-lived watches supplied with updates. mobile_handle_watch checks the request
 * and either passes an event watch on or starts a conversation watch, which means telling the
 * serving window, recording an entry in the host's `watches` table and spawning a task to
 * supervise it. The window then sends updates through mobile_push, which finds the phone's queue
 * by watch id. The table entry is what keeps a watch alive: once it is gone, pushes answer "gone"
 * and the task ends and tells the window to stop.
 */
#include "mobile_access/watches.h"

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/steady_timer.hpp>
#include <asio/use_awaitable.hpp>

#include <algorithm>

#include "background_work/runtime.h"
#include "common/uuid.h"
#include "json/writer.h"
#include "mobile_access/catalog.h"
#include "mobile_access/request_router.h"
#include "mobile_events/event_stream.h"

namespace orvex::mobile_access {

namespace {

using namespace std::chrono_literals;
constexpr auto kClosedCheck = 250ms;  // how soon a closed phone stream is noticed

bool paired(const MobileAccessState& state, const std::string& fingerprint) {
  return std::any_of(state.config.devices.begin(), state.config.devices.end(),
                     [&](const records::Device& d) { return d.fingerprint == fingerprint; });
}

// Ends a conversation watch when the phone's stream closes, its window goes,
// or the watch left the table (revoked, access off, a push found it closed);
// then tells the window to stop.
asio::awaitable<void> mobile_watch_task(std::weak_ptr<MobileAccessHost::Shared> weak, std::string id,
                                        std::string window, mobile_link::PushSender queue,
                                        std::chrono::milliseconds check) {
  // Two rhythms share one loop. The queue is tested on every pass without the host lock, while the
  // table and window are tested only once per `check`. With a `check` of 1000 ms the loop wakes
  // about every 250 ms but locks only about once a second.
  auto next_check = std::chrono::steady_clock::now() + check;
  for (;;) {
    if (queue.closed()) break;
    auto now = std::chrono::steady_clock::now();
    if (now >= next_check) {
      // The task keeps only a weak reference while it sleeps, so a waiting watch does not keep the
      // host alive. If the host is gone there is no table to clean and no window to tell, so it
      // just returns.
      auto host = MobileAccessHost::from_weak(weak);
      if (!host) co_return;
      auto guard = host->lock();
      if (!guard || !(*guard)->watches.contains(id) || !host->window_open(window)) break;
      next_check = now + check;
    }
    // Sleeps for the shorter of the two waits, so the table check is not delayed by a full
    // closed-stream interval.
    asio::steady_timer pause(co_await asio::this_coro::executor,
                             std::min<std::chrono::steady_clock::duration>(kClosedCheck, next_check - now));
    co_await pause.async_wait(asio::use_awaitable);
  }
  auto host = MobileAccessHost::from_weak(weak);
  if (!host) co_return;
  // Erasing an id that has already left the table does nothing. The guard ends with this
  // statement, so the stop event is sent without the lock, and it is sent even if locking failed.
  if (auto guard = host->lock(); guard.ok()) (*guard)->watches.erase(id);
  if (framework::EventEmitter* events = host->events())
    events->emit_to(window, "orvex-mobile-watch", json::to_text(json::Object{{"action", "stop"}, {"id", id}}));
}

// Reads the shared state, so the caller must hold the host lock.
Status check_access(const MobileAccessState& state, const std::string& fingerprint) {
  if (!state.config.enabled) return make_error(std::string(kAccessDisabled));
  if (!paired(state, fingerprint)) return make_error("Device revoked or not paired");
  return ok_status();
}

Status watch_conversation(const MobileAccessHost& host, const std::string& fingerprint, const json::Value& params,
                          mobile_link::PushSender sender) {
  const json::Value* conversation = params.find("conversationId");
  if (!conversation || !conversation->is_string() || conversation->as_string().empty() ||
      conversation->as_string().size() > 256)
    return make_error("Missing workspace item");
  const std::string& conversation_id = conversation->as_string();
  std::string id = new_uuid_v4();
  std::string window;
  {
    auto guard = TRY(host.lock());
    MobileAccessState& state = *guard;
    TRY_STATUS(check_access(state, fingerprint));
    // Closed streams are removed before counting. Their tasks may not have noticed yet, and a
    // phone that reconnects quickly would otherwise be refused because of its own dead watches.
    std::erase_if(state.watches, [](const auto& entry) { return entry.second.queue.closed(); });
    auto mine = std::count_if(state.watches.begin(), state.watches.end(),
                              [&](const auto& entry) { return entry.second.fingerprint == fingerprint; });
    if (static_cast<std::size_t>(mine) >= kMaxWatchesPerPhone) return make_error("Desktop is busy; try again");
    // Done before the lookup, so the window chosen below comes from the catalogs that remain.
    drop_closed_catalogs(host, state);
    auto serving = mobile_window_for_item(state.catalogs, false, conversation_id);
    if (!serving) return make_error("This workspace item is no longer available");
    window = *serving;
    const json::Value* tail = params.find("tail");
    const json::Value* from = params.find("from");
    const json::Value* incremental = params.find("incremental");
    // Optional fields of the wrong type do not fail the request: "from" and "tail" become null and
    // "incremental" becomes false. A "tail" of 50 is passed on, while the string "50" is sent as
    // null.
    json::Object start{
        {"action", "start"},
        {"conversationId", conversation_id},
        {"from", from && from->is_string() && from->as_string().size() <= 256 ? *from : json::Value()},
        {"id", id},
        {"incremental", incremental && incremental->is_bool() && incremental->as_bool()},
        {"tail", tail && tail->kind() == json::Kind::UInt ? *tail : json::Value()},
    };
    // Told while the lock is held: a watch is recorded only once its window knows.
    framework::EventEmitter* events = host.events();
    // Nothing has been recorded at this point, so returning leaves no entry behind.
    if (!events) return make_error("Desktop window is unavailable");
    events->emit_to(window, "orvex-mobile-watch", json::to_text(start));
    // The sender is copied here because the original is moved into the task below: mobile_push
    // writes through this copy, and the task watches the other for closing.
    state.watches[id] = WatchEntry{window, fingerprint, sender};
  }
  // Spawned only after the entry is in the table, since the task treats a missing id as the end of
  // the watch. Nobody awaits it; it does its own cleanup.
  asio::co_spawn(background_work::Runtime::shared().executor(),
                 mobile_watch_task(host.weak(), id, window, std::move(sender), host.options().watch_check),
                 asio::detached);
  return ok_status();
}

}  // namespace

asio::awaitable<Status> mobile_handle_watch(MobileAccessHost host, std::string fingerprint, json::Value request,
                                            mobile_link::PushSender sender) {
  if (!request.is_object() || !mobile_request_version_ok(request["version"]))
    co_return make_error("Update Orvex on both devices");
  const json::Value& method = request["method"];
  const json::Value& given = request["params"];
  // Missing or non-object params become an empty object, so the code below can look up fields
  // without testing the type again.
  const json::Value params = given.is_object() ? given : json::Value(json::Object{});
  if (method.is_string() && method.as_string() == "events.watch") {
    {
      // The lock covers only the access check and is released before the event watch starts. The
      // conversation branch does the same check itself, under the lock it also needs for the
      // table.
      auto guard = host.lock();
      if (!guard) co_return make_error(guard.error());
      if (Status allowed = check_access(**guard, fingerprint); !allowed) co_return allowed;
    }
    co_return mobile_events::mobile_events_watch(fingerprint, params, std::move(sender));
  }
  if (method.is_string() && method.as_string() == "conversation.watch")
    co_return watch_conversation(host, fingerprint, params, std::move(sender));
  co_return make_error("Unsupported mobile operation");
}

Status mobile_push(const MobileAccessHost& host, const std::string& window, const std::string& id,
                   json::Value update) {
  auto guard = TRY(host.lock());
  auto it = guard->watches.find(id);
  // An unknown id and another window's id get the same answer, and the other window's watch is
  // left as it was.
  if (it == guard->watches.end() || it->second.window != window) return make_error("gone");
  switch (it->second.queue.try_push(std::move(update))) {
    case mobile_link::PushOutcome::Sent: return ok_status();
    // The entry stays, so a full queue costs only this update and the window can try again.
    case mobile_link::PushOutcome::Full: return make_error("busy");
    case mobile_link::PushOutcome::Closed: break;
  }
  // Reached only for a closed queue. Erasing the entry frees its place in the phone's watch limit
  // at once, without waiting for the task.
  guard->watches.erase(it);
  return make_error("gone");
}

}  // namespace orvex::mobile_access
