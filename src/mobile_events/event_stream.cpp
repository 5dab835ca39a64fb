/*
 * Feeds a phone its logged events and change signals over a push stream, and carries out the items
 * and acknowledgements the phone sends back. mobile_events_watch registers with the event store
 * and starts a watcher coroutine, which greets the phone, then collects and sends batches and
 * sleeps when there is nothing new. Sending leaves events in the log; an acknowledgement takes
 * them out. Items from the phone go through a claim, a handler and a finish, so an id already
 * carried out is accepted without running again.
 */
#include "mobile_events/event_stream.h"

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/steady_timer.hpp>
#include <asio/use_awaitable.hpp>

#include <array>
#include <map>
#include <mutex>
#include <optional>
#include <utility>

#include "background_work/wake_signal.h"
#include "common/text.h"
#include "mobile_events/mobile_events.h"
#include "mobile_tools/mobile_tools_notify.h"
#include "records/phone_rows.h"

namespace orvex::mobile_events {

namespace {

using namespace std::chrono_literals;

// How often an idle watcher looks whether its stream has ended.
constexpr auto kClosedCheck = 250ms;
constexpr std::size_t kMaxSendItems = 50;

constexpr std::array<std::string_view, 4> kItemKinds{"tasks.create", "tasks.update", "notes.save", "share"};

struct Handlers {
  std::mutex lock;
  std::map<std::string, PhoneItemHandler, std::less<>> items;
  ShareAcknowledged share_acknowledged;
};
Handlers& handlers() {
  static Handlers h;
  return h;
}

// Waits for room in the stream's queue; false once the stream has ended.
asio::awaitable<bool> send_message(const mobile_link::PushSender& stream, json::Value message) {
  for (;;) {
    switch (stream.try_push(message)) {
      case mobile_link::PushOutcome::Sent: co_return true;
      case mobile_link::PushOutcome::Closed: co_return false;
      case mobile_link::PushOutcome::Full: break;
    }
    // Reached on Full alone, as that break leaves only the switch. The timer gives the executor
    // back while the queue drains, then the same message is tried again.
    asio::steady_timer pause(co_await asio::this_coro::executor, 10ms);
    co_await pause.async_wait(asio::use_awaitable);
  }
}

// Arguments are taken by value because the coroutine goes on after the call that started it has
// returned. Each way out unregisters by number, so a replaced watcher cannot remove its successor.
asio::awaitable<void> watcher_task(std::string phone, std::optional<std::string> epoch, std::uint64_t after,
                                   std::uint64_t registration, std::shared_ptr<background_work::WakeSignal> wake,
                                   mobile_link::PushSender stream) {
  auto outbox = mobile_events_outbox(phone);
  if (!outbox) co_return mobile_events_unwatch(phone, registration);
  // The phone's last sequence number counts only within the same epoch; with another epoch, or
  // none, the cursor is 0 and the whole log is sent. With next_seq 8 the hello says "last" 7.
  const bool resume = epoch && *epoch == outbox->epoch;
  const std::string current = outbox->epoch;
  std::uint64_t cursor = resume ? after : 0;
  json::Value hello = json::Object{
      {"epoch", current}, {"last", outbox->next_seq - 1}, {"resume", resume}, {"type", "hello"}};
  if (!co_await send_message(stream, std::move(hello))) co_return mobile_events_unwatch(phone, registration);
  std::vector<std::pair<std::string, std::uint64_t>> sent;
  for (;;) {
    auto batch = mobile_events_collect(phone, registration, current, cursor, sent);
    if (!batch) co_return mobile_events_unwatch(phone, registration);
    if (batch->items.empty() && batch->signals.empty()) {
      // A wake leads to a new collect, a wait that runs out to a look at the stream. An idle
      // watcher pushes nothing, so it would not notice a closed stream otherwise.
      while (!co_await wake->wait_for(kClosedCheck))
        if (stream.closed()) co_return mobile_events_unwatch(phone, registration);
      continue;
    }
    // Read before the next step moves the items away; a batch of signals alone leaves the cursor
    // where it is.
    const std::uint64_t last = batch->items.empty() ? cursor : batch->items.back().seq;
    for (json::Value& message : records::event_stream_items(std::move(batch->items)))
      if (!co_await send_message(stream, std::move(message))) co_return mobile_events_unwatch(phone, registration);
    for (SignalSnapshot& signal : batch->signals) {
      json::Value message = json::Object{{"kind", signal.kind}, {"payload", std::move(signal.payload)}, {"type", "signal"}};
      if (!co_await send_message(stream, std::move(message))) co_return mobile_events_unwatch(phone, registration);
    }
    cursor = last;
    // Noting the change number by kind makes the next collect return a signal only after a newer
    // change.
    for (const SignalSnapshot& signal : batch->signals) {
      auto was = std::find_if(sent.begin(), sent.end(), [&](const auto& p) { return p.first == signal.kind; });
      if (was == sent.end()) sent.emplace_back(signal.kind, signal.change);
      else was->second = signal.change;
    }
  }
}

std::optional<std::uint64_t> non_negative(const json::Value& v) {
  // A value of another kind, such as a text, gives nothing; a watch then starts from 0, while an
  // acknowledgement is refused.
  if (v.kind() == json::Kind::UInt) return v.as_uint();
  return std::nullopt;
}

// A usable item id: a non-empty text of at most 128 characters.
const std::string* item_id(const json::Value& element) {
  const json::Value* id = element.find("id");
  if (!id || !id->is_string() || id->as_string().empty()) return nullptr;
  if (char_count(id->as_string()) > 128) return nullptr;
  return &id->as_string();
}

Status carry_out(const std::string& phone, const json::Value& element) {
  const json::Value* kind = element.find("kind");
  if (!kind || !kind->is_string() || kind->as_string().empty() || kind->as_string().size() > 64)
    return make_error("Unsupported item");
  const std::string& name = kind->as_string();
  if (std::find(kItemKinds.begin(), kItemKinds.end(), name) == kItemKinds.end()) return make_error("Unsupported item");
  PhoneItemHandler handler;
  {
    // The handler is copied out so that it runs without the lock, and a slow one holds up neither
    // registrations nor other phones' items.
    std::lock_guard g(handlers().lock);
    auto it = handlers().items.find(name);
    if (it != handlers().items.end()) handler = it->second;
  }
  if (!handler) return make_error("Unsupported item");
  const json::Value* payload = element.find("payload");
  return handler(phone, name, payload ? *payload : json::Value());
}

Result<json::Value> events_send(const std::string& phone, const json::Value& params) {
  const json::Value* items = params.find("items");
  if (!items || !items->is_array()) return make_error("Missing items");
  // Tested before any item runs, so 51 items are refused as a whole.
  if (items->as_array().size() > kMaxSendItems) return make_error("Too many items");
  json::Array accepted;
  json::Array rejected;
  for (const json::Value& element : items->as_array()) {
    const std::string* id = item_id(element);
    // An item without a usable id appears in neither list, as there is nothing to name it by.
    if (!id) continue;
    // After a Run claim the finish below must follow, since others sending the same id wait for
    // it. If an id comes twice in one request, the second is accepted unrun when the first
    // succeeded, and run again when it failed.
    SendClaim claim = TRY(mobile_events_claim_item(phone, *id));
    if (claim.kind == SendClaim::Run) {
      Status outcome = carry_out(phone, element);
      mobile_events_finish_item(phone, *id, outcome);
      if (!outcome) claim = SendClaim{SendClaim::Failed, outcome.error()};
    }
    if (claim.kind == SendClaim::Failed) rejected.push_back(json::Object{{"error", claim.error}, {"id", *id}});
    else accepted.push_back(*id);
  }
  return json::Value(json::Object{{"accepted", std::move(accepted)}, {"rejected", std::move(rejected)}});
}

Result<json::Value> events_ack(const std::string& phone, const json::Value& params) {
  const json::Value* epoch = params.find("epoch");
  if (!epoch || !epoch->is_string()) return make_error("Missing epoch");
  const json::Value* seq = params.find("seq");
  std::optional<std::uint64_t> upto = seq ? non_negative(*seq) : std::nullopt;
  if (!upto) return make_error("Missing sequence");
  // Events leave the log before the share handler hears of them, so a repeated acknowledgement
  // does not report them twice. Another epoch removes nothing and is still answered "ok".
  auto removed = TRY(mobile_events_ack(phone, epoch->as_string(), *upto));
  json::Array shares = records::share_payloads(std::move(removed));
  ShareAcknowledged tell;
  {
    std::lock_guard g(handlers().lock);
    tell = handlers().share_acknowledged;
  }
  if (tell && !shares.empty()) tell(phone, std::move(shares));
  return json::Value(json::Object{{"ok", true}});
}

}  // namespace

Status mobile_events_watch(const std::string& phone_key, const json::Value& params, mobile_link::PushSender stream) {
  std::optional<std::string> epoch;
  // An epoch that is not text or is too long is dropped, not refused; the phone then gets the log
  // from its start.
  if (const json::Value* e = params.find("epoch"); e && e->is_string() && e->as_string().size() <= 64)
    epoch = e->as_string();
  const json::Value* after_value = params.find("after");
  std::uint64_t after = after_value ? non_negative(*after_value).value_or(0) : 0;
  auto wake = background_work::WakeSignal::make();
  // Registering first lets a failure reach the caller and gives the phone a log before the watcher
  // looks for one.
  std::uint64_t registration = TRY(mobile_events_register(phone_key, wake));
  // Taken ahead of the call because `wake` is moved into one of its arguments, and the order in
  // which arguments are evaluated is not fixed.
  auto ex = wake->executor();
  asio::co_spawn(ex, watcher_task(phone_key, std::move(epoch), after, registration, std::move(wake), std::move(stream)),
                 asio::detached);
  return ok_status();
}

bool mobile_events_is_method(std::string_view method) { return method == "events.send" || method == "events.ack"; }

Result<json::Value> mobile_events_handle(const std::string& phone_key, std::string_view method,
                                         const json::Value& params) {
  if (method == "events.send") return events_send(phone_key, params);
  if (method == "events.ack") return events_ack(phone_key, params);
  return make_error("Unsupported mobile operation");
}

bool register_phone_item_handler(std::string_view kind, PhoneItemHandler handler) {
  // An unlisted kind is refused with false; a listed one replaces the handler it had.
  if (std::find(kItemKinds.begin(), kItemKinds.end(), kind) == kItemKinds.end()) return false;
  std::lock_guard g(handlers().lock);
  handlers().items[std::string(kind)] = std::move(handler);
  return true;
}

void set_share_acknowledged_handler(ShareAcknowledged handler) {
  std::lock_guard g(handlers().lock);
  handlers().share_acknowledged = std::move(handler);
}

void mobile_events_install() {
  // The topic becomes the signal's kind, and the registered watchers are woken to push its
  // payload.
  mobile_tools::set_change_signal_sink(
      [](std::string_view topic, const json::Value& payload) { mobile_events_signal(topic, payload); });
}

}  // namespace orvex::mobile_events
