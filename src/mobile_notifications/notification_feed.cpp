#include "mobile_notifications/notification_feed.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "app_services/window.h"
#include "common/breakable_lock.h"
#include "common/text.h"
#include "json/writer.h"
#include "mobile_access/request_router.h"
#include "mobile_events/mobile_events.h"

namespace orvex::mobile_notifications {

namespace {

constexpr std::size_t kMaxItems = 100;
constexpr std::size_t kMaxIds = 100;
constexpr std::string_view kKinds[] = {"finished", "approval", "question", "automationFailed",
                                       "automationSucceeded"};

using Feed = std::optional<json::Array>;

BreakableLock<Feed>& feed() {
  static auto* state = new BreakableLock<Feed>(std::string(kUnavailable), std::nullopt);
  return *state;
}

const std::string* string_of(const json::Value& item, std::string_view key) {
  const json::Value* v = item.find(key);
  return v ? v->if_string() : nullptr;
}

// A non-negative number as the integer the feed stores; nothing for a
// negative or non-finite one.
std::optional<std::uint64_t> feed_time(const json::Value& v) {
  switch (v.kind()) {
    case json::Kind::UInt: return v.as_uint();
    case json::Kind::Int:
      if (v.as_int() < 0) return std::nullopt;
      return static_cast<std::uint64_t>(v.as_int());
    case json::Kind::Float: {
      double d = v.as_float();
      if (!std::isfinite(d) || d < 0) return std::nullopt;
      if (d >= 18446744073709551616.0) return std::numeric_limits<std::uint64_t>::max();
      return static_cast<std::uint64_t>(d);  // cuts the fraction off
    }
    default: return std::nullopt;
  }
}

void signal_feed_to_phones(const json::Array& items) {
  json::Object payload;
  payload.set("available", true);
  payload.set("items", json::Value(items));
  mobile_events::mobile_events_signal("notifications", json::Value(std::move(payload)));
}

Result<json::Array> parse_feed_ids(const json::Value* ids) {
  if (!ids || !ids->is_array() || ids->as_array().empty() || ids->as_array().size() > kMaxIds)
    return make_error("Missing notifications");
  for (const json::Value& id : ids->as_array())
    if (!id.is_string() || id.as_string().empty() || char_count(id.as_string()) > 128)
      return make_error("Invalid notification");
  return ids->as_array();
}

bool id_listed(const json::Value& item, const json::Array& ids) {
  const std::string* id = string_of(item, "id");
  return id && std::any_of(ids.begin(), ids.end(), [&](const json::Value& v) { return v.as_string() == *id; });
}

void apply_action(json::Array& items, const json::Value& action) {
  const std::string& name = action["action"].as_string();
  const json::Value* ids = action.find("ids");
  if (name == "clear") {
    items.clear();
  } else if (name == "dismiss") {
    std::erase_if(items, [&](const json::Value& item) { return id_listed(item, ids->as_array()); });
  } else {  // read
    for (json::Value& item : items)
      if (!ids || id_listed(item, ids->as_array())) item.as_object().set("read", true);
  }
}

}  // namespace

std::optional<json::Value> sanitize_feed_item(const json::Value& item) {
  if (!item.is_object()) return std::nullopt;
  json::Object out;
  const std::string* id = string_of(item, "id");
  if (!id || id->empty() || char_count(*id) > 128) return std::nullopt;
  out.set("id", *id);
  const std::string* kind = string_of(item, "kind");
  if (!kind || std::find(std::begin(kKinds), std::end(kKinds), *kind) == std::end(kKinds)) return std::nullopt;
  out.set("kind", *kind);
  const std::string* title = string_of(item, "title");
  if (!title) return std::nullopt;
  out.set("title", first_chars(*title, 200));
  const std::string* body = string_of(item, "body");
  if (!body) return std::nullopt;
  out.set("body", first_chars(*body, 600));
  const json::Value* at = item.find("at");
  std::optional<std::uint64_t> time = at ? feed_time(*at) : std::nullopt;
  if (!time) return std::nullopt;
  out.set("at", *time);
  const json::Value* read = item.find("read");
  if (!read || !read->is_bool()) return std::nullopt;
  out.set("read", read->as_bool());
  for (auto [key, limit] : {std::pair<std::string_view, std::size_t>{"sessionId", 256}, {"projectId", 2048},
                            {"projectName", 200}})
    if (const std::string* text = string_of(item, key); text && !text->empty())
      out.set(std::string(key), first_chars(*text, limit));
  if (const json::Value* seen = item.find("seenOnDesktop"); seen && seen->is_bool() && seen->as_bool())
    out.set("seenOnDesktop", true);
  if (*kind == "approval" || *kind == "question")
    if (const json::Value* request = item.find("requestId")) {
      if (request->kind() == json::Kind::UInt) out.set("requestId", request->as_uint());
      else if (request->kind() == json::Kind::Int && request->as_int() >= 0) out.set("requestId", request->as_int());
    }
  return json::Value(std::move(out));
}

Status mobile_notifications_publish(const std::string& window, const json::Value& items) {
  if (!app::is_workspace_window_label(window)) return make_error(std::string(kWrongWindow));
  if (!items.is_array()) return make_error("Invalid notifications");
  json::Array cleaned;
  for (const json::Value& item : items.as_array()) {
    if (cleaned.size() >= kMaxItems) break;
    if (auto clean = sanitize_feed_item(item)) cleaned.push_back(std::move(*clean));
  }
  auto guard = TRY(feed().lock());
  if (*guard && **guard == cleaned) return ok_status();
  *guard = std::move(cleaned);
  signal_feed_to_phones(**guard);
  return ok_status();
}

bool mobile_notifications_is_method(std::string_view method) {
  return method == "notifications.list" || method == "notifications.read" || method == "notifications.clear" ||
         method == "notifications.dismiss";
}

Result<json::Value> mobile_notifications_handle(framework::EventEmitter& events, std::string_view method,
                                                const json::Value& params) {
  json::Object action;
  if (method == "notifications.clear") {
    action.set("action", "clear");
  } else if (method == "notifications.read") {
    action.set("action", "read");
    if (const json::Value* ids = params.find("ids"); ids && !ids->is_null()) action.set("ids", TRY(parse_feed_ids(ids)));
  } else if (method == "notifications.dismiss") {
    action.set("action", "dismiss");
    action.set("ids", TRY(parse_feed_ids(params.find("ids"))));
  } else if (method != "notifications.list") {
    return make_error("Unsupported mobile operation");
  }
  {
    auto guard = TRY(feed().lock());
    if (method == "notifications.list") {
      json::Object reply;
      reply.set("available", guard->has_value());
      reply.set("items", *guard ? json::Value(**guard) : json::Value(json::Array{}));
      return json::Value(std::move(reply));
    }
    if (*guard) {
      apply_action(**guard, json::Value(action));
      signal_feed_to_phones(**guard);
    }
  }
  events.emit(kWindowEvent, json::to_text(json::Value(std::move(action))));
  json::Object reply;
  reply.set("ok", true);
  return json::Value(std::move(reply));
}

void install_notification_feed_handlers() {
  mobile_access::MobileMethodHandler handler;
  handler.locked = [](const mobile_access::MobileCall& call, mobile_access::MobileAccessState&) -> Result<json::Value> {
    framework::EventEmitter* events = call.host.events();
    if (!events) return make_error("Desktop window is unavailable");
    return mobile_notifications_handle(*events, call.method, call.params);
  };
  for (std::string_view method : mobile_access::mobile_methods_of(mobile_access::MethodArea::NotificationFeed))
    mobile_access::register_mobile_method(method, handler);
}

void reset_for_test() { *feed().lock_anyway() = std::nullopt; }

}  // namespace orvex::mobile_notifications

#include "commands/command.h"

namespace orvex::mobile_notifications {

using namespace orvex::commands;

ORVEX_COMMAND(mobile_notifications_publish, sync, params(window(), arg<json::Value>("items")),
              [](CallingWindow w, json::Value items) { return mobile_notifications_publish(w.label, items); });

}  // namespace orvex::mobile_notifications
