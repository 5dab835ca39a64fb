/*
 * Takes one phone request from raw JSON to an answer. mobile_route_request checks the form, access
 * and pairing, answers a few methods itself and looks up the rest twice: the fixed table gives the
 * area, which decides thread and locking, and a process-wide registry gives the handler that
 * register_mobile_method stored. Handlers that are given the host's state run under the host lock;
 * the others run after it is released. mobile_publish and mobile_reply are the windows' side: the
 * first stores a window's catalog in the shared state, the second completes a request waiting in
 * pending_requests.
 */
#include "mobile_access/request_router.h"

#include <array>
#include <mutex>
#include <unordered_map>
#include <utility>

#include "app_services/window.h"
#include "background_work/background_work.h"
#include "mobile_access/catalog.h"
#include "mobile_access/invitations.h"

namespace orvex::mobile_access {

namespace {

using enum MethodArea;

struct MethodRow {
  std::string_view method;
  MethodArea area;
};

// The row count is part of the type, so change it together with the rows: one row too many does
// not compile, while one too few leaves an entry with an empty name in the Router area. Row order
// is also the order mobile_methods_of returns.
constexpr std::array<MethodRow, 82> kMethods{{
    {"workspace.list", Router}, {"sessions.list", Router}, {"device.leave", Router}, {"device.enroll", Router},
    {"share.limit", Sharing}, {"share.upload", Sharing}, {"share.history", Sharing}, {"share.download", Sharing},
    {"share.filesResult", Sharing}, {"share.uploadStatus", Sharing},
    {"pc.app", PcControl}, {"pc.apps", PcControl}, {"pc.dim", PcControl}, {"pc.stats", PcControl},
    {"pc.power", PcControl}, {"pc.audio", PcControl}, {"pc.media", PcControl}, {"pc.camera", PcControl},
    {"pc.minimal", PcControl}, {"pc.shortcut", PcControl}, {"pc.shortcuts", PcControl}, {"pc.wakeInfo", PcControl},
    {"pc.bluetooth", PcControl}, {"pc.screenshot", PcControl}, {"pc.files.list", PcControl},
    {"pc.files.offer", PcControl}, {"pc.idleHibernate", PcControl}, {"phone.stats", PcControl},
    {"tasks.list", PhoneTools}, {"tasks.read", PhoneTools}, {"tasks.create", PhoneTools}, {"tasks.update", PhoneTools},
    {"notes.list", PhoneTools}, {"notes.read", PhoneTools}, {"notes.save", PhoneTools}, {"link.preview", PhoneTools},
    {"bookmarks.list", Bookmarks}, {"bookmarks.toggle", Bookmarks}, {"bookmarks.quote", Bookmarks},
    {"notifications.list", NotificationFeed}, {"notifications.read", NotificationFeed},
    {"notifications.clear", NotificationFeed}, {"notifications.dismiss", NotificationFeed},
    {"events.send", EventLog}, {"events.ack", EventLog},
    {"phone.notifications", PhoneNotifications},
    {"phone.usage", UsageSync}, {"phone.usageCursor", UsageSync},
    {"conversation.read", Window}, {"conversation.older", Window}, {"conversation.attachment", Window},
    {"models.list", Window}, {"accounts.usage", Window}, {"usage.all", Window}, {"session.configure", Window},
    {"project.changes", Window}, {"project.worktrees", Window}, {"project.files", Window}, {"project.file", Window},
    {"project.search", Window}, {"project.fileHighlight", Window}, {"project.git", Window},
    {"project.gitAction", Window}, {"project.logo", Window}, {"session.start", Window}, {"conversation.send", Window},
    {"session.answerQuestion", Window}, {"session.keepQuestionOpen", Window}, {"session.resumeUsage", Window},
    {"session.resumeUsageAtReset", Window}, {"session.cancel", Window}, {"session.terminal", Window},
    {"session.terminalKey", Window}, {"session.terminalReturn", Window}, {"session.approve", Window},
    {"session.queueDelete", Window}, {"session.queueEdit", Window}, {"session.queueSteer", Window},
    {"session.queueResume", Window}, {"session.rename", Window}, {"session.delete", Window},
    {"session.archive", Window},
}};

constexpr std::string_view kUnsupported = "Unsupported mobile operation";

// These three are answered in mobile_route_request before the registry is consulted, so
// register_mobile_method refuses them. "sessions.list" shares their area but is not among them: it
// needs a registered handler with `locked` set.
bool served_here(std::string_view method) {
  return method == "workspace.list" || method == "device.leave" || method == "device.enroll";
}

// Has its own mutex, apart from the host lock. Routing takes this one while holding the host lock,
// so code holding the registry lock must not take the host lock, or the two could deadlock.
struct Registry {
  std::mutex lock;
  std::unordered_map<std::string, MobileMethodHandler> handlers;
};
// The local static is built on first use, and the language makes that thread-safe, so registration
// does not depend on the initialisation order of other source files.
Registry& registry() {
  static Registry r;
  return r;
}

// Returns a copy, so the handler can run after the registry lock is released and stays intact if
// another registration replaces it meanwhile.
std::optional<MobileMethodHandler> handler_of(const std::string& method) {
  Registry& r = registry();
  std::lock_guard g(r.lock);
  auto it = r.handlers.find(method);
  if (it == r.handlers.end()) return std::nullopt;
  return it->second;
}

// The caller must hold the host lock, since `state` is the guarded state. `out` refers into
// `snapshot`, so every set below changes the value that is returned.
Result<json::Value> workspace_list(const MobileAccessHost& host, MobileAccessState& state) {
  drop_closed_catalogs(host, state);
  json::Value snapshot = mobile_workspace_snapshot(state);
  json::Object& out = snapshot.as_object();
  // The new list is computed from the old one before set replaces it under the same key.
  out.set("sessions", mobile_home_sessions(out["sessions"].as_array()));
  out.set("addresses", addresses_json(mobile_reachable_addresses(host, state)));
  out.set("phoneTools", true);
  out.set("bookmarks", true);
  out.set("shareLimit", true);
  // The key is left out altogether when there are no previews, rather than sent as null.
  if (json::Value previews = published_link_previews(state); !previews.is_null())
    out.set("linkPreviews", std::move(previews));
  return snapshot;
}

// What an abnormally ended blocking job answers in each area.
std::optional<std::string> abnormal_end_text(MethodArea area) {
  if (area == Sharing) return "Share failed";
  if (area == PcControl) return "The computer couldn't do that";
  return std::nullopt;  // the runtime's own description
}

// Tells the windows to reload after a phone changed something; a failed outcome emits nothing.
void emit_change(const MobileAccessHost& host, const std::string& method, const Result<json::Value>& outcome) {
  framework::EventEmitter* events = host.events();
  if (!events || !outcome) return;
  if (method == "tasks.create" || method == "tasks.update") {
    events->emit("orvex://tasks-changed", "null");
  } else if (method == "notes.save") {
    // A save that answers {"conflict": true} emits no event. A missing, false or non-boolean
    // "conflict" counts as saved and does emit.
    const json::Value* conflict = outcome->is_object() ? outcome->as_object().find("conflict") : nullptr;
    if (!(conflict && conflict->is_bool() && conflict->as_bool())) events->emit("orvex://notes-changed", "null");
  }
}

}  // namespace

// Accepts the number under either integer kind, signed or unsigned. A value of another kind, such
// as the string "1", is refused.
bool mobile_request_version_ok(const json::Value& v) {
  if (v.kind() == json::Kind::UInt) return v.as_uint() == 1;
  if (v.kind() == json::Kind::Int) return v.as_int() == 1;
  return false;
}

std::optional<MethodArea> mobile_method_area(std::string_view method) {
  for (const MethodRow& row : kMethods)
    if (row.method == method) return row.area;
  return std::nullopt;
}

std::vector<std::string_view> mobile_methods_of(MethodArea area) {
  std::vector<std::string_view> out;
  for (const MethodRow& row : kMethods)
    if (row.area == area) out.push_back(row.method);
  return out;
}

bool register_mobile_method(std::string_view method, MobileMethodHandler handler) {
  // Both refusals come before the lock and leave the registry untouched. An accepted method
  // overwrites its earlier handler, so the last registration wins.
  if (!mobile_method_area(method) || served_here(method)) return false;
  Registry& r = registry();
  std::lock_guard g(r.lock);
  r.handlers[std::string(method)] = std::move(handler);
  return true;
}

asio::awaitable<Result<json::Value>> mobile_route_request(MobileAccessHost host, std::string fingerprint,
                                                          json::Value request) {
  // The object test must come first: the lookup by key on its right runs only when `request` is an
  // object.
  if (!request.is_object() || !mobile_request_version_ok(request["version"]))
    co_return make_error("Update Orvex on both devices");
  const json::Value& method_value = request["method"];
  if (!method_value.is_string()) co_return make_error("Invalid mobile method");
  if (!request["params"].is_object()) co_return make_error("Invalid mobile parameters");
  // `device_id` stays empty until the pairing check below fills it in.
  MobileCall call{host, std::move(fingerprint), "", method_value.as_string(), request["params"], request};
  std::optional<MethodArea> area;
  std::optional<MobileMethodHandler> handler;
  {
    // The guard lives only in this block, which contains no co_await, so the host lock is never
    // held while the coroutine is suspended.
    auto guard = host.lock();
    if (!guard) co_return make_error(guard.error());
    MobileAccessState& state = **guard;
    if (!state.config.enabled) co_return make_error(std::string(kAccessDisabled));
    // Comes before the device lookup, so a phone that is not on the list yet can enrol; access
    // must already be on.
    if (call.method == "device.enroll") co_return mobile_device_enroll(host, state, call.fingerprint, call.params);
    auto device = std::find_if(state.config.devices.begin(), state.config.devices.end(),
                               [&](const records::Device& d) { return d.fingerprint == call.fingerprint; });
    if (device == state.config.devices.end()) co_return make_error("Device revoked or not paired");
    // The id is copied out because the iterator is good only while the lock is held.
    call.device_id = device->id;
    if (call.method == "workspace.list") co_return workspace_list(host, state);
    if (call.method == "device.leave") co_return mobile_device_leave(host, state, call.device_id, call.fingerprint);
    area = mobile_method_area(call.method);
    // A handler is looked up only for a known area, so once `handler` is set, `*area` is valid
    // everywhere below.
    if (area) handler = handler_of(call.method);
    if (!handler) co_return make_error(std::string(kUnsupported));
    // For the Router area only "sessions.list" can get here, as the other three have already
    // returned.
    if (*area == NotificationFeed || *area == Router) {
      // A handler may be registered with the wrong field set. Calling an empty std::function would
      // throw, so the field is tested before use, here and for the two other kinds below.
      if (!handler->locked) co_return make_error(std::string(kUnsupported));
      co_return handler->locked(call, state);
    }
  }
  if (*area == Window) {
    if (!handler->window) co_return make_error(std::string(kUnsupported));
    // Window handlers take the call by value, so they own it across their own suspensions.
    co_return co_await handler->window(std::move(call));
  }
  if (!handler->plain) co_return make_error(std::string(kUnsupported));
  // Runs on this coroutine's thread, which is held until the handler returns.
  if (*area == PhoneNotifications) co_return handler->plain(call);

  // On the blocking pool (the event log and usage sync too, since they
  // touch files and the database); the outer error is the job's abnormal end, the
  // inner one the handler's own answer.
  std::string method = call.method;
  // (The job is made before the co_await: g++ 12 mishandles a lambda that
  // captures by move inside the awaited expression.)
  auto work = [plain = handler->plain, call = std::move(call)]() -> Result<Result<json::Value>> { return plain(call); };
  auto job = co_await background_work::run_blocking_work(std::move(work));
  if (!job) {
    // Only an abnormal end is reworded: "share.upload" then answers "Share failed", while
    // "notes.save" passes on the job's own error. An error the handler returned itself travels
    // inside `outcome` unchanged.
    if (auto text = abnormal_end_text(*area)) co_return make_error(*text);
    co_return make_error(job.error());
  }
  Result<json::Value> outcome = std::move(job).value();
  // Uses the copy of the method name made earlier, because `call` was moved into the job.
  if (*area == PhoneTools) emit_change(host, method, outcome);
  co_return outcome;
}

void mobile_reply(const MobileAccessHost& host, const std::string& window, const std::string& id,
                  json::Value response) {
  std::function<void(json::Value)> reply;
  {
    auto guard = host.lock();
    if (!guard) return;
    auto& pending = (*guard)->pending_requests;
    auto it = pending.find(id);
    if (it == pending.end() || it->second.window != window) return;
    // The callback is moved out and its entry erased under one lock, so a request is answered at
    // most once; a second reply finds no entry.
    reply = std::move(it->second.reply);
    pending.erase(it);
  }
  // Called after the lock is released, so the callback neither holds up other users of the host
  // nor runs into a lock its own thread already holds.
  if (reply) reply(std::move(response));
}

Status mobile_publish(const MobileAccessHost& host, const std::string& window, json::Value catalog) {
  if (!app::is_workspace_window_label(window)) return make_error("Only workspace windows can publish mobile data");
  for (std::string_view list : {"projects", "orvos", "sessions"}) {
    // A catalog that is not an object gives a null list here and is refused like one with a
    // missing list. Empty arrays pass.
    const json::Value* items = catalog.is_object() ? catalog.as_object().find(list) : nullptr;
    if (!items || !items->is_array()) return make_error("Invalid mobile catalog");
  }
  auto guard = TRY(host.lock());
  // Replaces the window's earlier catalog whole; nothing is merged.
  guard->catalogs[window] = std::move(catalog);
  return ok_status();
}

}  // namespace orvex::mobile_access
