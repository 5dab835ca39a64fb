// The aside link: a chat-completions endpoint on 127.0.0.1 that a side-panel
// browser ("Aside") on this computer calls as if the program's agent tools
// were chat models. Each chat is relayed to the one attached workspace window
// ("orvex-aside-request"), whose answer comes back part by part through
// `aside_link_push` and `aside_link_finish`.
//
// `AsideLink` is the managed state every aside command and every request
// thread shares: the settings file, the chats folder and, behind one lock,
// the key, port, switch, status, attached window, offered models, pending
// chats and the running listener.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "aside_link/reply_channel.h"
#include "common/breakable_lock.h"
#include "common/result.h"
#include "framework/events.h"
#include "json/value.h"

namespace orvex::framework {
class App;
}

namespace orvex::aside_link {

inline constexpr std::string_view kUnavailable = "Aside link unavailable";
inline constexpr std::string_view kGone = "gone";
inline constexpr std::string_view kRequestEvent = "orvex-aside-request";
inline constexpr std::string_view kCancelEvent = "orvex-aside-cancel";
inline constexpr std::size_t kMaxPending = 8;
inline constexpr std::size_t kMaxModels = 512;
inline constexpr std::size_t kMaxModelBytes = 256;

// A chat relayed to a window and not yet answered.
struct PendingAsideRequest {
  ReplySender reply;
  std::string window_label;
};

class Listener;

struct AsideLinkState {
  std::string key;
  std::uint16_t port = 0;
  bool enabled = false;
  std::vector<std::string> models;
  std::string status = "Off";
  std::optional<std::string> attached;
  std::unordered_map<std::string, PendingAsideRequest> pending;
  std::shared_ptr<Listener> listener;
};

class AsideLink {
 public:
  // `events` reaches the windows; it must outlive the link.
  AsideLink(std::filesystem::path settings_path, std::filesystem::path project_folder,
            framework::EventEmitter& events, std::string key, std::uint16_t port, bool enabled);
  ~AsideLink();

  const std::filesystem::path& settings_path() const { return settings_path_; }
  const std::filesystem::path& project_folder() const { return project_folder_; }
  framework::EventEmitter& events() const { return *events_; }
  BreakableLock<AsideLinkState>& shared() const { return *shared_; }

  // Stops a running listener, then binds 127.0.0.1 on the state's port and
  // starts accepting; "Port {port} is not available: {error}" when it cannot.
  Status listen();
  // Stops the listener and drops every pending chat; status "Off".
  void stop();

  // The commands' bodies. `window` is the calling window's label.
  Result<json::Value> status() const;
  Result<json::Value> configure(bool enabled, std::optional<std::uint16_t> port);
  Status attach(std::string_view window, const std::vector<std::string>& models);
  void detach(std::string_view window);
  Status push(std::string_view window, const std::string& id, std::string data);
  Status finish(std::string_view window, const std::string& id);

 private:
  Status send_part(std::string_view window, const std::string& id, ReplyMessage message);

  std::filesystem::path settings_path_;
  std::filesystem::path project_folder_;
  framework::EventEmitter* events_;
  std::shared_ptr<BreakableLock<AsideLinkState>> shared_;
};

// A new key: "orv_" and the hexadecimal digits of two random UUIDs (68 characters).
std::string new_aside_key();

// Reads aside-link.json from the application-data folder, manages the link
// on `app` and starts the listener when it is switched on (a failed start
// only becomes the status). Fails only without an application-data folder.
Status aside_link_start(framework::App& app);

// The link over an explicit application-data folder, not yet managed.
std::shared_ptr<AsideLink> make_aside_link(const std::filesystem::path& app_data, framework::EventEmitter& events);

// The side panel's model files: writes `providers` (provider id → provider
// object) into every "models.json" under ~/.aside/u, pointed at this link.
// Answers {"accounts": files written}.
Result<json::Value> write_models(AsideLink& link, const json::Value& providers);
// The same with the home folder given.
Result<json::Value> write_models(AsideLink& link, const json::Value& providers, const std::filesystem::path& home);

// Prepares the chats folder and its instruction files; answers the folder
// with forward slashes.
Result<std::string> prepare_project(const AsideLink& link);

}  // namespace orvex::aside_link
