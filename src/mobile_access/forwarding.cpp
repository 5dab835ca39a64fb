/*
 * Carries a phone's request to the desktop window that holds the item and waits for that window's
 * answer. forward_to_window picks the window from the catalogs, stores a reply callback under a
 * fresh request id, emits an event and then sleeps on a ReplySlot shared with the callback. The
 * callback fills the slot, and destroying it unanswered marks the slot dropped, so the waiter also
 * learns that nobody will reply. install_phone_request_handlers connects this and the other phone
 * methods to their handlers and must run before requests are dispatched.
 */
#include "mobile_access/forwarding.h"

#include <gnutls/crypto.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <vector>

#include "background_work/wake_signal.h"
#include "common/uuid.h"
#include "json/writer.h"
#include "mobile_access/catalog.h"
#include "mobile_events/event_stream.h"
#include "mobile_notifications/notification_feed.h"
#include "mobile_phone_notifications/phone_notifications.h"
#include "mobile_pc/mobile_pc.h"

namespace orvex::mobile_access {

namespace {

// Window methods whose item is a project. Any other window method is looked up by
// "conversationId", so a new method about a project must be added here; models.list is decided
// separately.
constexpr std::array<std::string_view, 12> kByProject{
    "usage.all", "accounts.usage", "project.changes", "project.worktrees", "project.files", "project.file",
    "project.search", "project.fileHighlight", "project.git", "project.gitAction", "project.logo", "session.start"};

// The one answer a window gives; the waiter learns of it, or of the slot
// being dropped unanswered, through its wake-up.
struct ReplySlot {
  // Guards answer and dropped, which the replying side and the waiting coroutine both touch.
  std::mutex lock;
  std::optional<json::Value> answer;
  bool dropped = false;
  std::shared_ptr<background_work::WakeSignal> wake = background_work::WakeSignal::make();
};

// Its lifetime is the signal: when the last owner lets go, the destructor tells the waiter that no
// answer can come any more. It cannot be copied, since a destroyed copy would report a drop while
// the original could still reply.
struct ReplySender {
  explicit ReplySender(std::shared_ptr<ReplySlot> s) : slot(std::move(s)) {}
  ReplySender(const ReplySender&) = delete;
  std::shared_ptr<ReplySlot> slot;
  ~ReplySender() {
    {
      std::lock_guard g(slot->lock);
      slot->dropped = true;
    }
    slot->wake->wake();
  }
  void give(json::Value value) {
    {
      std::lock_guard g(slot->lock);
      // The first answer stands; later ones are ignored.
      if (!slot->answer) slot->answer = std::move(value);
    }
    slot->wake->wake();
  }
};

// Removes the pending entry however the wait ends, the phone giving up included.
struct PendingGuard {
  std::weak_ptr<MobileAccessHost::Shared> host;
  std::string id;
  ~PendingGuard() {
    auto live = MobileAccessHost::from_weak(host);
    if (!live) return;
    // Declared outside the lock's scope on purpose: the callback moved into it is destroyed after
    // the state lock is released, so ReplySender's destructor takes the slot lock and wakes the
    // waiter without holding the state lock.
    std::function<void(json::Value)> gone;
    if (auto guard = live->lock(); guard.ok()) {
      auto it = (*guard)->pending_requests.find(id);
      if (it == (*guard)->pending_requests.end()) return;
      gone = std::move(it->second.reply);
      (*guard)->pending_requests.erase(it);
    }
  }
};

// A true "ok" without "result" succeeds with null; anything else is an error, with the window's
// own text when it gave one.
Result<json::Value> window_answer(const json::Value& answer) {
  const json::Value* ok = answer.find("ok");
  if (ok && ok->is_bool() && ok->as_bool()) {
    const json::Value* result = answer.find("result");
    return result ? *result : json::Value();
  }
  const json::Value* error = answer.find("error");
  if (error && error->is_string()) return make_error(error->as_string());
  return make_error("Desktop request failed");
}

}  // namespace

std::optional<RoutingKey> window_routing_key(std::string_view method, const json::Value& params) {
  if (mobile_method_area(method) != MethodArea::Window) return std::nullopt;
  // The one method that can concern either kind of item: a string conversationId wins, otherwise
  // the project is used.
  if (method == "models.list") {
    const json::Value* conversation = params.find("conversationId");
    if (conversation && conversation->is_string()) return RoutingKey{"conversationId", false};
    return RoutingKey{"projectId", true};
  }
  if (std::find(kByProject.begin(), kByProject.end(), method) != kByProject.end()) return RoutingKey{"projectId", true};
  return RoutingKey{"conversationId", false};
}

// The same command gives the same id each time, which lets a repeated "session.start" find the
// session it made before.
std::string mobile_session_id_for_command(std::string_view command_id) {
  std::string text = "orvex-mobile/session:" + std::string(command_id);
  std::array<unsigned char, 32> digest{};
  gnutls_hash_fast(GNUTLS_DIG_SHA256, text.data(), text.size(), digest.data());
  // Shapes the first 16 digest bytes as a version 8 UUID: 0x3c in byte 6 becomes 0x8c, and 0xff in
  // byte 8 becomes 0xbf. The other bits stay as hashed.
  digest[6] = static_cast<unsigned char>((digest[6] & 0x0f) | 0x80);
  digest[8] = static_cast<unsigned char>((digest[8] & 0x3f) | 0x80);
  std::string out;
  for (int i = 0; i < 16; ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) out += '-';
    char hex[3];
    std::snprintf(hex, sizeof hex, "%02x", digest[static_cast<std::size_t>(i)]);
    out += hex;
  }
  return out;
}

asio::awaitable<Result<json::Value>> forward_to_window(MobileCall call) {
  const MobileAccessHost& host = call.host;
  auto slot = std::make_shared<ReplySlot>();
  const std::string request_id = new_uuid_v4();
  {
    // The lock covers the choice of window, the registration and the event, and ends with this
    // block, so it is not held across the co_await below.
    auto guard = host.lock();
    if (!guard) co_return make_error(guard.error());
    MobileAccessState& state = **guard;
    auto routing = window_routing_key(call.method, call.params);
    if (!routing) co_return make_error("Unsupported mobile operation");
    if (state.pending_requests.size() >= kMaxPendingRequests) co_return make_error("Desktop is busy; try again");
    // Must come before the lookup, or a closed window could be chosen and the phone would wait for
    // nothing.
    drop_closed_catalogs(host, state);
    const json::Value* item = call.params.find(routing->key);
    if (!item || !item->is_string()) co_return make_error("Missing workspace item");
    const json::Value* phone_command = call.request.find("id");
    const bool has_command = phone_command && phone_command->is_string() && !phone_command->as_string().empty() &&
                             phone_command->as_string().size() <= 128;
    // The device id keeps equal command ids from two phones apart.
    const std::string command_id = has_command ? call.device_id + ":" + phone_command->as_string() : std::string();
    const bool start = call.method == "session.start";
    const std::string started_id = start && has_command ? mobile_session_id_for_command(command_id) : std::string();
    auto window = start && has_command ? mobile_window_for_start(state.catalogs, item->as_string(), started_id)
                                       : mobile_window_for_item(state.catalogs, routing->by_project, item->as_string());
    if (!window) co_return make_error("This workspace item is no longer available");
    // Tested after the window lookup, so an item that is gone is reported first even when the
    // command ID is missing too.
    if (!has_command) co_return make_error("Missing command ID");
    json::Value params = call.params;
    // Sets the derived id in the copy sent to the window, the same id mobile_window_for_start
    // searched for above.
    if (start) params.as_object().set("sessionId", started_id);
    framework::EventEmitter* events = host.events();
    if (!events) co_return make_error("Desktop window is unavailable");
    // Held through a shared_ptr because std::function needs a copyable callable, and ReplySender
    // is not copyable.
    auto sender = std::make_shared<ReplySender>(slot);
    // Stored before the event is sent, so the request id is already known when the window replies.
    state.pending_requests[request_id] =
        PendingRequest{*window, [sender](json::Value answer) { sender->give(std::move(answer)); }};
    json::Object payload{
        {"commandId", command_id}, {"id", request_id}, {"method", call.method}, {"params", std::move(params)}};
    events->emit_to(*window, "orvex-mobile-request", json::to_text(payload));
  }
  PendingGuard pending{host.weak(), request_id};

  const auto deadline = std::chrono::steady_clock::now() + host.options().window_answer_wait;
  std::optional<json::Value> answer;
  for (;;) {
    {
      std::lock_guard g(slot->lock);
      // Looked at before dropped, because a callback that answers and is then destroyed sets both,
      // and the answer must win.
      if (slot->answer) {
        answer = std::move(slot->answer);
        break;
      }
      if (slot->dropped) break;
    }
    // Worked out anew on each round, so a wake-up without an answer does not extend the total
    // wait.
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) co_return make_error("Desktop window did not answer");
    co_await slot->wake->wait_for(left);
  }
  if (!answer) co_return make_error("Desktop window closed");
  // Access may have been withdrawn during the wait, so it is checked again before any result goes
  // to the phone.
  if (!host.gate().is_allowed(call.fingerprint)) co_return make_error("Device revoked");
  co_return window_answer(*answer);
}

namespace {

void register_handlers() {
  MobileMethodHandler sessions;
  sessions.locked = [](const MobileCall& call, MobileAccessState& state) -> Result<json::Value> {
    // Runs on the state that the handler is given, and clears closed windows first so their
    // sessions do not reach the page.
    drop_closed_catalogs(call.host, state);
    json::Value snapshot = mobile_workspace_snapshot(state);
    return mobile_sessions_page(snapshot["sessions"].as_array(), call.params);
  };
  register_mobile_method("sessions.list", sessions);

  MobileMethodHandler events;
  events.plain = [](const MobileCall& call) {
    return mobile_events::mobile_events_handle(call.fingerprint, call.method, call.params);
  };
  register_mobile_method("events.send", events);
  register_mobile_method("events.ack", events);

  MobileMethodHandler window;
  window.window = [](MobileCall call) { return forward_to_window(std::move(call)); };
  for (std::string_view method : mobile_methods_of(MethodArea::Window)) register_mobile_method(method, window);

  mobile_notifications::install_notification_feed_handlers();
  mobile_phone_notifications::install_phone_notifications_handler();
  mobile_pc::install_pc_control_handler();
}

}  // namespace

void install_phone_request_handlers() {
  // Further calls do nothing, so several callers may ask for the handlers, and a concurrent caller
  // waits until the first has finished registering.
  static std::once_flag once;
  std::call_once(once, register_handlers);
}

}  // namespace orvex::mobile_access
