/*
 * Keeps an in-memory copy of one phone's notifications and answers workspace windows from it. A
 * feed from the router is parsed, then merged under one lock: what it no longer lists moves to
 * `earlier`, and a feed from another phone starts the state afresh. Dismissals run the other way,
 * out of both lists and into the phone's event log, with the key remembered for a while so a feed
 * already on its way can't bring it back. The change event is emitted once the lock is free.
 */
#include "mobile_phone_notifications/phone_notifications.h"

#include <algorithm>
#include <map>
#include <set>

#include "app_services/window.h"
#include "common/base64.h"
#include "common/breakable_lock.h"
#include "common/clock.h"
#include "common/text.h"
#include "json/codec.h"
#include "mobile_access/request_router.h"
#include "mobile_events/mobile_events.h"

namespace orvex::mobile_phone_notifications {

namespace {

constexpr std::size_t kMaxOnPhone = 150;
constexpr std::size_t kMaxEarlier = 300;
constexpr std::size_t kMaxIcons = 400;
// Counts base64 characters, not bytes: 65,540 of them decode to at most 49,155 bytes.
constexpr std::size_t kMaxIconText = 65540;
constexpr std::uint64_t kEarlierAgeMs = 86'400'000;
constexpr std::uint64_t kDismissedAgeMs = 120'000;

struct PhoneNotificationState {
  std::vector<PhoneNotification> on_phone;
  std::vector<PhoneNotification> earlier;
  std::optional<std::string> source_phone;
  std::map<std::string, std::string> icons;
  std::map<std::string, std::uint64_t> dismissed;
  bool receiving = false;
  bool stalled = false;

  void clear() { *this = PhoneNotificationState{}; }

  void prune(std::uint64_t now) {
    // A time ahead of `now` counts as age 0; the unsigned subtraction would otherwise wrap to a
    // huge age and drop the entry at once.
    auto age = [now](std::uint64_t at) { return at > now ? 0 : now - at; };
    std::erase_if(earlier, [&](const PhoneNotification& n) { return age(n.posted_at) > kEarlierAgeMs; });
    // Cuts from the back, so `earlier` must be sorted newest first for the oldest to go.
    if (earlier.size() > kMaxEarlier) earlier.resize(kMaxEarlier);
    std::erase_if(dismissed, [&](const auto& entry) { return age(entry.second) > kDismissedAgeMs; });
  }
};

std::uint64_t (*g_clock)() = unix_now_ms;

BreakableLock<PhoneNotificationState>& mirror() {
  static auto* state = new BreakableLock<PhoneNotificationState>(std::string(kUnavailable), {});
  return *state;
}

std::string text_field(const json::Value& item, std::string_view key, std::size_t limit) {
  const json::Value* v = item.find(key);
  if (!v || !v->is_string()) return {};
  return first_chars(trim_unicode_space(v->as_string()), limit);
}

bool length_between(const std::string& text, std::size_t low, std::size_t high) {
  std::size_t n = char_count(text);
  return n >= low && n <= high;
}

bool is_png_icon(const std::string& text) {
  if (text.size() > kMaxIconText) return false;
  Result<std::string> bytes = base64_decode(text);
  static constexpr unsigned char kSignature[] = {137, 80, 78, 71, 13, 10, 26, 10};
  // The eight signature bytes are checked, not the rest of the image. The cast matters where char
  // is signed: 137 would be read back as -119 and never match.
  return bytes && bytes->size() >= 8 &&
         std::equal(std::begin(kSignature), std::end(kSignature), bytes->begin(),
                    [](unsigned char a, char b) { return a == static_cast<unsigned char>(b); });
}

void take_icons(PhoneNotificationState& s, const json::Value& icons) {
  if (!icons.is_object()) return;
  for (const auto& [package, value] : icons.as_object()) {  // members are in key order
    if (!value.is_string() || !length_between(package, 1, 255) || !is_png_icon(value.as_string())) continue;
    // A full store still takes a newer icon for a package it knows and skips only new packages.
    if (s.icons.size() >= kMaxIcons && !s.icons.count(package)) continue;
    s.icons[package] = value.as_string();
  }
}

// The lists, icons, dismissals and flags belong to one phone, so a change of phone drops them all
// before the new fingerprint is set.
void follow_phone(PhoneNotificationState& s, const std::string& fingerprint) {
  if (s.source_phone == fingerprint) return;
  s.clear();
  s.source_phone = fingerprint;
}

// With A, B and C on the phone and a feed of B and D, `on_phone` becomes B and D while A and C
// move to `earlier`.
void apply_feed(PhoneNotificationState& s, std::vector<PhoneNotification> items, const json::Value& params,
                std::uint64_t now) {
  s.receiving = true;
  s.stalled = false;
  // Runs before the dismissed keys are used, so that a dismissal older than two minutes no longer
  // hides its notification.
  s.prune(now);
  std::erase_if(items, [&](const PhoneNotification& n) { return s.dismissed.count(n.key) > 0; });
  std::set<std::string> keys;
  for (const auto& n : items) keys.insert(n.key);
  std::vector<PhoneNotification> removed;
  for (const auto& n : s.on_phone)
    if (!keys.count(n.key)) removed.push_back(n);
  std::erase_if(s.earlier, [&](const PhoneNotification& n) { return keys.count(n.key) > 0; });
  // Inserting at the front from last to first keeps the phone's order, which the stable sort then
  // preserves for equal times.
  for (auto it = removed.rbegin(); it != removed.rend(); ++it) {
    std::erase_if(s.earlier, [&](const PhoneNotification& n) { return n.key == it->key; });
    s.earlier.insert(s.earlier.begin(), *it);
  }
  std::stable_sort(s.earlier.begin(), s.earlier.end(),
                   [](const PhoneNotification& a, const PhoneNotification& b) { return a.posted_at > b.posted_at; });
  s.on_phone = std::move(items);
  // The second pass works on the merged, sorted list: it drops what is over a day old and cuts
  // down to the newest 300.
  s.prune(now);
  if (const json::Value* icons = params.find("icons")) take_icons(s, *icons);
}

json::Value list_value(const std::vector<PhoneNotification>& list) {
  json::Array out;
  out.reserve(list.size());
  for (const auto& n : list) out.push_back(json::to_value(n).value());
  return json::Value(std::move(out));
}

// A missing or non-boolean field is not false, so a call that names neither switch is read as a
// feed.
bool is_false(const json::Value& params, std::string_view key) {
  const json::Value* v = params.find(key);
  return v && v->is_bool() && !v->as_bool();
}

Status check_window(const std::string& window) {
  if (!app::is_workspace_window_label(window)) return make_error(std::string(kWrongWindow));
  return ok_status();
}

}  // namespace

std::optional<PhoneNotification> parse_phone_notification(const json::Value& item) {
  if (!item.is_object()) return std::nullopt;
  const json::Value* key = item.find("key");
  const json::Value* package = item.find("package");
  const json::Value* posted = item.find("postedAt");
  if (!key || !key->is_string() || !length_between(key->as_string(), 1, 512)) return std::nullopt;
  if (!package || !package->is_string() || !length_between(package->as_string(), 1, 255)) return std::nullopt;
  if (!posted || !posted->is_integer()) return std::nullopt;
  // Must come before the cast below, which would turn -1 into a huge unsigned time.
  if (posted->kind() == json::Kind::Int && posted->as_int() < 0) return std::nullopt;
  PhoneNotification n;
  n.key = key->as_string();
  n.package = package->as_string();
  n.posted_at = posted->kind() == json::Kind::UInt ? posted->as_uint() : static_cast<std::uint64_t>(posted->as_int());
  n.app = text_field(item, "app", 120);
  if (n.app.empty()) n.app = n.package;
  n.title = text_field(item, "title", 300);
  n.text = text_field(item, "text", 2000);
  return n;
}

Result<json::Value> phone_notifications_receive(framework::EventEmitter& events, const std::string& fingerprint,
                                                const json::Value& params) {
  const std::uint64_t now = g_clock();
  if (is_false(params, "enabled")) {
    auto s = TRY(mirror().lock());
    // Another phone switching its sharing off must not empty the mirror of the phone being
    // followed.
    if (!s->source_phone || *s->source_phone == fingerprint) s->clear();
  } else if (is_false(params, "listening")) {
    auto s = TRY(mirror().lock());
    follow_phone(*s, fingerprint);
    // For a phone already followed the lists stay as they were; its next feed lifts the flag.
    s->stalled = true;
  } else {
    std::vector<PhoneNotification> items;
    if (const json::Value* list = params.find("items"); list && list->is_array()) {
      const json::Array& all = list->as_array();
      // The limit counts positions, so invalid items among the first 150 use up their places.
      for (std::size_t i = 0; i < all.size() && i < kMaxOnPhone; ++i)
        if (auto n = parse_phone_notification(all[i])) items.push_back(std::move(*n));
    }
    auto s = TRY(mirror().lock());
    follow_phone(*s, fingerprint);
    apply_feed(*s, std::move(items), params, now);
  }
  events.emit(kChangedEvent, "null");
  json::Object reply;
  reply.set("ok", true);
  return json::Value(std::move(reply));
}

Result<json::Value> mobile_phone_notifications_list(const std::string& window,
                                                    const std::vector<std::string>& paired) {
  TRY(check_window(window));
  auto s = TRY(mirror().lock());
  // Unpairing is noticed here, at the next listing, rather than when it happens.
  if (s->source_phone && std::find(paired.begin(), paired.end(), *s->source_phone) == paired.end()) s->clear();
  s->prune(g_clock());
  std::set<std::string> packages;
  for (const auto* list : {&s->on_phone, &s->earlier})
    for (const auto& n : *list) packages.insert(n.package);
  json::Object icons;
  for (const auto& package : packages)
    if (auto it = s->icons.find(package); it != s->icons.end()) icons.set(package, it->second);
  json::Object out;
  out.set("earlier", list_value(s->earlier));
  out.set("icons", json::Value(std::move(icons)));
  out.set("onPhone", list_value(s->on_phone));
  out.set("paired", !paired.empty());
  out.set("receiving", s->receiving);
  out.set("stalled", s->stalled);
  return json::Value(std::move(out));
}

Status mobile_phone_notification_dismiss(framework::EventEmitter& events, const std::string& window,
                                         const std::string& key) {
  TRY(check_window(window));
  bool was_on_phone = false;
  std::optional<std::string> phone;
  {
    auto s = TRY(mirror().lock());
    // Taken under the same lock as the removal, so the ask goes to the phone that showed the key
    // even if another takes over afterwards.
    phone = s->source_phone;
    const std::size_t before = s->on_phone.size();
    std::erase_if(s->on_phone, [&](const PhoneNotification& n) { return n.key == key; });
    std::erase_if(s->earlier, [&](const PhoneNotification& n) { return n.key == key; });
    was_on_phone = s->on_phone.size() < before;
    // A key found only in `earlier` has already left the phone's list, so it is neither remembered
    // nor sent.
    if (was_on_phone) s->dismissed[key] = g_clock();
  }
  if (was_on_phone && phone) {
    json::Object payload;
    payload.set("key", key);
    TRY(mobile_events::mobile_events_append(*phone, "notifications.dismiss", json::Value(std::move(payload))));
  }
  events.emit(kChangedEvent, "null");
  return ok_status();
}

Status mobile_phone_notifications_clear(framework::EventEmitter& events, const std::string& window) {
  TRY(check_window(window));
  {
    auto s = TRY(mirror().lock());
    s->earlier.clear();
  }
  events.emit(kChangedEvent, "null");
  return ok_status();
}

void install_phone_notifications_handler() {
  mobile_access::MobileMethodHandler handler;
  handler.plain = [](const mobile_access::MobileCall& call) -> Result<json::Value> {
    // The change event can't be sent without an emitter, so the feed is refused before the mirror
    // changes.
    framework::EventEmitter* events = call.host.events();
    if (!events) return make_error(std::string(kUnavailable));
    return phone_notifications_receive(*events, call.fingerprint, call.params);
  };
  mobile_access::register_mobile_method("phone.notifications", std::move(handler));
}

void set_clock_for_test(std::uint64_t (*now_ms)()) { g_clock = now_ms ? now_ms : unix_now_ms; }

// Empties the state but leaves a clock set for a test in place.
void reset_for_test() { mirror().lock_anyway()->clear(); }

}  // namespace orvex::mobile_phone_notifications
