/*
 * Carries out what a paired phone asks of the computer's sharing and connects that to the app.
 * Control arrives in two ways: request methods, which share_run_phone_method passes on by name,
 * and "share" items, which either edit the history or act on a text and then record it. The
 * history is reached under lock_share(), while the browser, clipboard and notifications are
 * reached through the functions in share_services(). share_install fills in those functions first
 * and registers the phone handlers last, so a request finds them in place.
 */
#include "mobile_share/phone_share.h"

#include <chrono>
#include <cstdio>
#include <future>
#include <memory>
#include <thread>

#include "app_services/launch_args.h"
#include "common/text.h"
#include "common/unicode.h"
#include "common/utf8.h"
#include "common/uuid.h"
#include "framework/app.h"
#include "mobile_access/mobile_access.h"
#include "mobile_access/request_router.h"
#include "mobile_events/event_stream.h"
#include "notifications/desktop_notifications.h"
#include "platform/app_paths.h"
#include "platform/clipboard.h"
#include "platform/opener.h"
#include "mobile_share/share_history.h"
#include "mobile_share/share_send.h"

namespace orvex::mobile_share {

using records::Entry;
using records::ShareDirection;
using records::ShareKind;
using records::ShareStatus;

namespace {

// Used both to recognise a method and to register it. A name added here also needs a branch in
// share_run_phone_method, or it is answered with "Unsupported mobile operation".
constexpr std::string_view kMethods[] = {"share.limit",    "share.upload",      "share.history",
                                         "share.download", "share.filesResult", "share.uploadStatus"};

// Applies a history edit made on the phone. It calls the share_ functions directly instead of
// their mobile_share_ counterparts, so the edit is not sent back to the phones as a notice.
Status apply_meta(const json::Value& payload) {
  const json::Value* action = payload.find("action");
  if (!action || !action->is_string()) return make_error("Missing action");
  const std::string& a = action->as_string();
  std::vector<std::string> ids = share_ids_of(payload.find("ids"));
  if (a == "clear") {
    TRY(share_clear_history());
  } else if (a == "remove") {
    // A list without valid ids removes nothing: it arrives as an empty list, and only an absent
    // one empties the history.
    TRY(share_remove_entries(ids));
  } else if (a == "pin" || a == "unpin") {
    // The nullopt leaves the other flag as it was, so pinning does not touch "saved".
    TRY(share_set_flags(ids, a == "pin", std::nullopt));
  } else if (a == "save" || a == "unsave") {
    TRY(share_set_flags(ids, std::nullopt, a == "save"));
  } else {
    return make_error("Unsupported share");
  }
  share_emit_changed();
  return ok_status();
}

// A malformed id counts as absent, so the item is still accepted, under a new id or without a
// group.
std::optional<std::string> share_id_field(const json::Value& payload, std::string_view key) {
  const json::Value* v = payload.find(key);
  if (v && v->is_string() && is_share_id(v->as_string())) return v->as_string();
  return std::nullopt;
}

// Runs `fn` on the main thread and waits for what it hands to `done`.
std::optional<std::string> read_clipboard_on_main(framework::App& app) {
  // Shared with the callbacks because they may run after the wait below has given up; a promise on
  // this stack would be gone by then.
  auto promise = std::make_shared<std::promise<std::optional<std::string>>>();
  auto answer = promise->get_future();
  bool posted = app.post_to_main([promise] {
    platform::request_clipboard_text([promise](std::optional<std::string> text) { promise->set_value(std::move(text)); });
  });
  // Must not run on the main thread, which would then wait for work that only it can do. A failed
  // post and a timeout both look like a clipboard without text.
  if (!posted || answer.wait_for(std::chrono::seconds(5)) != std::future_status::ready) return std::nullopt;
  return answer.get();
}

}  // namespace

bool share_is_phone_method(std::string_view method) {
  for (std::string_view m : kMethods)
    if (m == method) return true;
  return false;
}

Result<json::Value> share_run_phone_method(const std::string& fingerprint, std::string_view method,
                                           const json::Value& params) {
  if (method == "share.limit") {
    const json::Value* limit = params.find("limit");
    std::optional<std::uint64_t> value;
    // Anything but an unsigned integer, such as "250" in quotes or a missing field, only asks for
    // the limit in force and changes nothing.
    if (limit && limit->kind() == json::Kind::UInt) value = limit->as_uint();
    return mobile_share_apply_limit(value);
  }
  if (method == "share.upload") return share_receive_chunk(fingerprint, params);
  if (method == "share.uploadStatus") return share_upload_status(fingerprint, params);
  if (method == "share.download") return share_send_piece(params);
  if (method == "share.history") return share_phone_history();
  if (method == "share.filesResult") return share_files_result(params);
  return make_error("Unsupported mobile operation");
}

// The order matters: repeats are answered first, then the text is checked, then the link or
// clipboard action runs, and only a successful action is recorded.
Status share_apply_phone_item(const std::string& fingerprint, const json::Value& payload) {
  const json::Value* type = payload.find("type");
  if (type && type->is_string() && type->as_string() == "meta") return apply_meta(payload);

  std::optional<std::string> entry_id = share_id_field(payload, "entryId");
  // An item whose id is already in the history succeeds without acting again, so a repeated
  // delivery does not open the link twice. The lock ends with this block and is not held during
  // the action.
  if (entry_id) {
    auto state = TRY(lock_share());
    for (const Entry& e : state->history)
      if (e.id == *entry_id) return ok_status();
  }
  std::optional<std::string> group_id = share_id_field(payload, "groupId");
  const json::Value* text_value = payload.find("text");
  if (!text_value || !text_value->is_string()) return make_error("Missing text");
  const std::string text = TRY(mobile_share_check_text(text_value->as_string()));

  ShareKind kind;
  bool opened = false;
  const std::string t = type && type->is_string() ? type->as_string() : std::string();
  // The text decides the kind, not the phone's label: a "link" that is no link is stored as text,
  // and a "text" that is one becomes a link. "open" counts only for links.
  if (t == "text" || t == "link") {
    if (share_text_is_link(text)) {
      kind = ShareKind::link;
      const json::Value* open = payload.find("open");
      if (open && open->is_bool() && open->as_bool()) {
        auto& opener = share_services().open_url;
        // Only the opener gets the trimmed text; the history keeps it as it was sent.
        Status done = opener ? opener(std::string(trim_unicode_space(text))) : make_error("no opener");
        if (!done) return make_error("Couldn't open the link in the computer's browser");
        opened = true;
      }
    } else {
      kind = ShareKind::text;
    }
  } else if (t == "clipboard") {
    auto& set = share_services().set_clipboard;
    Status done = set ? set(text) : make_error("no clipboard");
    if (!done) return make_error("Couldn't set the computer's clipboard");
    kind = ShareKind::clipboard;
  } else {
    return make_error("Unsupported share");
  }

  std::optional<std::string> device = share_phone_name(fingerprint);
  std::string id = entry_id.value_or(new_uuid_v4());
  {
    auto state = TRY(lock_share());
    Entry e = share_new_entry(id, ShareDirection::in, kind, ShareStatus::done);
    e.text = text;
    e.device = device;
    e.group_id = group_id;
    share_history_insert(*state, std::move(e));
  }
  share_emit_changed();
  // Items with a group id are recorded without a notification of their own.
  if (!group_id) {
    const std::string who = device.value_or("your phone");
    std::string title = kind == ShareKind::text        ? "Text from " + who
                        : kind == ShareKind::clipboard ? "Clipboard from " + who
                        : opened                       ? "Opened a link from " + who
                                                       : "Link from " + who;
    share_toast(id, title, share_toast_body(text));
  }
  return ok_status();
}

// White space is only remembered when met and written before the next visible character, so
// leading and trailing runs vanish: "  a \n b " becomes "a b".
std::string share_toast_body(std::string_view text) {
  std::string joined;
  bool gap = false;
  for (std::size_t i = 0; i < text.size();) {
    if (std::size_t ws = white_space_at(text, i); ws > 0) {
      gap = true;
      i += ws;
      continue;
    }
    if (gap && !joined.empty()) joined += ' ';
    gap = false;
    std::size_t len = utf8_sequence_length(text, i);
    // An invalid byte is copied as one unit, so the loop moves forward on any input.
    if (len == 0) len = 1;
    joined.append(text.substr(i, len));
    i += len;
  }
  // Counted in characters, not bytes: 200 stay whole, while 201 become the first 199 plus the
  // ellipsis, 200 again.
  if (char_count(joined) <= 200) return joined;
  return first_chars(joined, 199) + "\u2026";
}

void share_toast(const std::string& id, const std::string& title, const std::string& body) {
  if (auto& notify = share_services().notify) notify("orvex-share:" + id, title, body);
}

// The stored functions keep a reference to the app, which therefore has to outlive their use.
void share_install(framework::App& app) {
  ShareServices& s = share_services();
  s.events = &app;
  s.paired_phones = [&app] { return mobile_access::mobile_access_paired_phones(app.states()); };
  s.downloads = [] { return platform::downloads_folder(); };
  s.open_url = [](const std::string& url) { return platform::open_url(url, std::nullopt); };
  s.set_clipboard = [&app](const std::string& text) -> Status {
    // Success only means that the write was handed to the main loop; it may not have happened yet.
    if (!app.post_to_main([text] { platform::set_clipboard_text(text); })) return make_error("no main loop");
    return ok_status();
  };
  s.read_clipboard = [&app] { return read_clipboard_on_main(app); };
  s.notify = [&app](const std::string& click_id, const std::string& title, const std::string& body) {
    // Runs on its own thread so that the caller does not wait for the notification. The texts are
    // copied because the caller's may be gone, and a failure reaches only stderr.
    std::thread([&app, click_id, title, body] {
      Status shown = notifications::show_notification_body(app, click_id, title, "", body, false);
      if (!shown) {
        std::string line = "orvex: couldn't show the Share toast: " + shown.error() + "\n";
        std::fputs(line.c_str(), stderr);
      }
    }).detach();
  };
  s.free_bytes = free_disk_bytes;

  app.states().manage(std::make_shared<app::ShareFileQueue>(app::ShareFileQueue{share_queue_paths}));
  share_register_phone_handlers();
}

void share_register_phone_handlers() {
  for (std::string_view method : kMethods) {
    mobile_access::MobileMethodHandler handler;
    // One handler body serves the whole table, since the call carries its own method name.
    handler.plain = [](const mobile_access::MobileCall& call) {
      return share_run_phone_method(call.fingerprint, call.method, call.params);
    };
    mobile_access::register_mobile_method(method, std::move(handler));
  }
  mobile_events::register_phone_item_handler(
      "share", [](const std::string& phone_key, std::string_view, const json::Value& payload) {
        return share_apply_phone_item(phone_key, payload);
      });
  mobile_events::set_share_acknowledged_handler(
      [](const std::string&, json::Array payloads) { share_mark_acknowledged(payloads); });
}

}  // namespace orvex::mobile_share
