/*
 * Runs the local link's life cycle and routes a window's answers to the chats waiting for them.
 * Startup loads the settings and opens the listener when the link is enabled; accepted connections
 * then run serve_connection on the shared state. A window attaches, and its push and finish calls
 * find the pending chat by id and feed that chat's reply channel. The changeable state sits behind
 * one lock, which must be free before listen() or stop() is called, since both take it themselves.
 */
#include "aside_link/aside_link.h"

#include <system_error>

#include "aside_link/endpoint.h"
#include "aside_link/listener.h"
#include "app_services/window.h"
#include "common/text.h"
#include "common/uuid.h"
#include "framework/app.h"
#include "platform/app_paths.h"
#include "records/aside_link_config.h"

namespace orvex::aside_link {

namespace {

// A UUID's text has 36 characters; without its 4 hyphens, 32 hexadecimal digits remain.
std::string hex_of_uuid() {
  std::string id = new_uuid_v4();
  std::erase(id, '-');
  return id;
}

}  // namespace

std::string new_aside_key() { return "orv_" + hex_of_uuid() + hex_of_uuid(); }

AsideLink::AsideLink(std::filesystem::path settings_path, std::filesystem::path project_folder,
                     framework::EventEmitter& events, std::string key, std::uint16_t port, bool enabled)
    : settings_path_(std::move(settings_path)),
      project_folder_(std::move(project_folder)),
      events_(&events),
      shared_(std::make_shared<BreakableLock<AsideLinkState>>(std::string(kUnavailable), AsideLinkState{})) {
  // No other thread can know this state yet, so the result of locking is used unchecked.
  auto state = shared_->lock();
  (*state)->key = std::move(key);
  (*state)->port = port;
  (*state)->enabled = enabled;
}

AsideLink::~AsideLink() { stop(); }

std::shared_ptr<AsideLink> make_aside_link(const std::filesystem::path& app_data, framework::EventEmitter& events) {
  std::filesystem::path settings = app_data / "aside-link.json";
  // The loader gets a fresh key on each call, but the link uses the key that comes back in the
  // configuration.
  records::AsideLinkConfig config = records::load_aside_link(settings, new_aside_key());
  return std::make_shared<AsideLink>(settings, app_data / "aside-link" / "CLI", events, std::move(config.key),
                                     config.port, config.enabled);
}

Status aside_link_start(framework::App& app) {
  auto folder = platform::app_data_folder();
  if (!folder) return make_error(folder.error());
  std::shared_ptr<AsideLink> link = make_aside_link(*folder, app);
  app.manage<AsideLink>(link);
  bool enabled = false;
  // The guard lives only as long as this if, so the lock is free again when listen() takes it.
  if (auto state = link->shared().lock(); state) enabled = (*state)->enabled;
  if (enabled) {
    if (Status listening = link->listen(); !listening) {
      // listen() begins with stop(), which sets "Off"; the error replaces that, so status() can
      // tell why nothing is listening.
      if (auto state = link->shared().lock(); state) (*state)->status = listening.error();
    }
  }
  return ok_status();
}

Status AsideLink::listen() {
  // A restart also drops the chats in progress, because stop() empties the pending map.
  stop();
  std::uint16_t port;
  {
    // The port is copied out so that binding runs without the lock.
    auto state = TRY(shared_->lock());
    port = state->port;
  }
  std::shared_ptr<Listener> listener = TRY(Listener::bind(port));
  {
    auto state = shared_->lock();
    if (!state) return make_error(state.error());  // the new listener closes with it
    (*state)->listener = listener;
    (*state)->status = "Listening on 127.0.0.1:" + std::to_string(port);
  }
  // Request threads share the state, never the link itself.
  return listener->start([shared = shared_, events = events_](int fd) { serve_connection(shared, *events, fd); });
}

void AsideLink::stop() {
  std::shared_ptr<Listener> listener;
  std::unordered_map<std::string, PendingAsideRequest> dropped;
  {
    auto state = shared_->lock_anyway();
    listener = std::move(state->listener);
    // The senders are moved out here and destroyed when the function returns, which closes their
    // channels and wakes the request threads waiting on them.
    dropped = std::move(state->pending);
    state->pending.clear();
    state->status = "Off";
  }
  // Outside the lock: waiting for the accept thread needs no state, and the
  // request threads that see their queue closed take the lock themselves.
  if (listener) listener->unblock();
}

Result<json::Value> AsideLink::status() const {
  auto state = TRY(shared_->lock());
  json::Object out;
  out.set("attached", state->attached.has_value());
  out.set("enabled", state->enabled);
  out.set("listening", state->listener != nullptr);
  out.set("port", static_cast<unsigned>(state->port));
  out.set("projectPath", path_to_slash_string(project_folder_.string()));
  out.set("status", state->status);
  return json::Value(std::move(out));
}

Result<json::Value> AsideLink::configure(bool enabled, std::optional<std::uint16_t> port) {
  {
    // The file is written before the state changes, so a refused port or a failed save leaves the
    // running link as it was.
    auto state = TRY(shared_->lock());
    if (port) TRY(records::check_aside_link_port(*port));
    records::AsideLinkConfig config{enabled, port.value_or(state->port), state->key};
    TRY(records::save_aside_link(settings_path_, config));
    state->enabled = enabled;
    state->port = config.port;
  }
  if (enabled) {
    if (Status listening = listen(); !listening) {
      auto state = TRY(shared_->lock());
      state->status = listening.error();
    }
  } else {
    stop();
  }
  return status();
}

Status AsideLink::attach(std::string_view window, const std::vector<std::string>& models) {
  if (!app::is_workspace_window_label(window)) return make_error("Only workspace windows can answer Aside");
  auto state = TRY(shared_->lock());
  // A later attach takes over from the window before it. Chats already pending keep their old
  // label, so the earlier window can still answer them.
  state->attached = std::string(window);
  state->models.clear();
  for (const std::string& model : models) {
    // Overlong names are skipped without using up a place: 600 names of which 100 are too long
    // still give 500.
    if (state->models.size() == kMaxModels) break;
    if (model.size() <= kMaxModelBytes) state->models.push_back(model);
  }
  return ok_status();
}

void AsideLink::detach(std::string_view window) {
  // Declared before the lock guard and so destroyed after it: the senders close their channels
  // once the lock is free.
  std::vector<PendingAsideRequest> dropped;
  auto state = shared_->lock_anyway();
  if (state->attached != window) return;
  state->attached.reset();
  auto& pending = state->pending;
  for (auto it = pending.begin(); it != pending.end();) {
    if (it->second.window_label == window) {
      dropped.push_back(std::move(it->second));
      it = pending.erase(it);
    } else {
      ++it;
    }
  }
}

Status AsideLink::push(std::string_view window, const std::string& id, std::string data) {
  // A blank line ends an event in the stream, so a part holding one would reach the client split
  // in two.
  if (data.find("\n\n") != std::string::npos) return make_error("A reply part cannot hold a blank line");
  return send_part(window, id, std::move(data));
}

// The end marker leaves the entry in place; the request thread removes it after reading the
// marker.
Status AsideLink::finish(std::string_view window, const std::string& id) { return send_part(window, id, std::nullopt); }

Status AsideLink::send_part(std::string_view window, const std::string& id, ReplyMessage message) {
  auto state = TRY(shared_->lock());
  auto found = state->pending.find(id);
  // An id that belongs to another window gets the same answer as an unknown one.
  if (found == state->pending.end() || found->second.window_label != window) return make_error(std::string(kGone));
  // A refused send means that nobody receives any more, so the entry goes at once and frees one of
  // the kMaxPending places.
  if (!found->second.reply.send(std::move(message))) {
    state->pending.erase(found);
    return make_error(std::string(kGone));
  }
  return ok_status();
}

}  // namespace orvex::aside_link
