#include "mobile_pc/mobile_pc.h"

#include <array>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <thread>

#include "common/clock.h"
#include "framework/events.h"
#include "json/writer.h"
#include "mobile_access/mobile_access.h"
#include "mobile_access/request_router.h"
#include "mobile_pc/idle_hibernate.h"
#include "mobile_pc/mobile_pc_minimal.h"
#include "mobile_pc/pc_control_state.h"
#include "mobile_share/share_send.h"
#include "platform/desktop_windows.h"
#include "platform/fixed_drives.h"
#include "platform/session_power.h"
#include "platform/system_counters.h"

namespace orvex::mobile_pc {

namespace {

enum class Guard { always, if_key, never };

struct PcMethod {
  std::string_view name;
  Guard guard;
  std::array<std::string_view, 4> keys;  // for if_key, in the order they are looked up
};

constexpr std::array<PcMethod, 18> kPcMethods{{
    {"pc.apps", Guard::never, {}},
    {"pc.app", Guard::always, {}},
    {"pc.stats", Guard::never, {}},
    {"pc.power", Guard::always, {}},
    {"pc.dim", Guard::if_key, {"level"}},
    {"pc.audio", Guard::if_key, {"micMuted", "speakerMuted", "volume", "output"}},
    {"pc.media", Guard::if_key, {"action"}},
    {"pc.camera", Guard::if_key, {"allowed"}},
    {"pc.bluetooth", Guard::if_key, {"on"}},
    {"pc.minimal", Guard::if_key, {"on"}},
    {"pc.idleHibernate", Guard::if_key, {"armed"}},
    {"pc.shortcuts", Guard::never, {}},
    {"pc.shortcut", Guard::always, {}},
    {"pc.wakeInfo", Guard::never, {}},
    {"pc.screenshot", Guard::never, {}},
    {"pc.files.list", Guard::never, {}},
    {"pc.files.offer", Guard::always, {}},
    {"phone.stats", Guard::never, {}},
}};

constexpr std::string_view kUnsupported = "Unsupported mobile operation";
constexpr std::string_view kUnavailable = "Computer controls unavailable";

const PcMethod* method_of(std::string_view name) {
  for (const PcMethod& m : kPcMethods)
    if (m.name == name) return &m;
  return nullptr;
}

bool present(const json::Value& params, std::string_view key) {
  const json::Value* v = params.is_object() ? params.find(key) : nullptr;
  return v && !v->is_null();
}

std::string text_param(const json::Value& params, std::string_view key) {
  const json::Value* v = params.is_object() ? params.find(key) : nullptr;
  return v && v->is_string() ? v->as_string() : std::string();
}

using PowerRoutine = Status (*)();

Status monitor_off_routine() {
  TRY(platform::monitor_power_off());
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  if (auto tick = platform::last_input_tick())
    pc_monitor_off_mark().store(static_cast<std::int64_t>(static_cast<std::uint64_t>(*tick) | (1ull << 63)));
  return ok_status();
}

// Power actions answer the phone first and run 500 ms later on a thread of
// their own; their outcome only reaches standard error.
void phone_power_action_run(PowerRoutine routine) {
  std::thread([routine] {
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    Status done = routine();
    if (!done) std::fprintf(stderr, "orvex: phone power action failed: %s\n", done.error().c_str());
  }).detach();
}

Result<json::Value> mobile_pc_power_action(const json::Value& params) {
  static constexpr std::pair<std::string_view, PowerRoutine> kActions[] = {
      {"lock", platform::lock_session},           {"restart", platform::power_restart},
      {"shutdown", platform::power_shut_down},    {"hibernate", platform::power_hibernate},
      {"monitorOn", platform::monitor_power_on},  {"monitorOff", monitor_off_routine},
  };
  const std::string action = text_param(params, "action");
  for (const auto& [name, routine] : kActions) {
    if (name != action) continue;
    phone_power_action_run(routine);
    return json::Object{{"done", true}};
  }
  return make_error("Unsupported action");
}

json::Value wake_info() {
  json::Array cards;
  for (const platform::WakeInfoCard& card : platform::wake_info_cards())
    cards.push_back(json::Object{{"name", card.name}, {"mac", card.mac}, {"broadcast", card.broadcast}, {"wifi", card.wifi}});
  return json::Object{{"cards", std::move(cards)}};
}

std::optional<std::string> phone_name(const mobile_access::MobileAccessHost& host, const std::string& phone) {
  auto guard = host.lock();
  if (!guard) return std::nullopt;
  for (const records::Device& device : (*guard)->config.devices)
    if (device.fingerprint == phone) return device.name;
  return std::nullopt;
}

Result<json::Value> phone_stats_received(const mobile_access::MobileAccessHost& host, const std::string& phone,
                                         const json::Value& params) {
  json::Value report = phone_stats_report(params);
  const std::uint64_t at = unix_now_ms();
  {
    auto state = pc_control_state().lock();
    if (!state) return make_error(std::string(kUnavailable));
    mobile_pc_state_ensure(**state);
    (*state)->phone_reports[phone] = {at, report};
  }
  json::Value name = nullptr;
  if (auto known = phone_name(host, phone)) name = *known;
  if (framework::EventEmitter* events = host.events())
    events->emit("orvex-phone-stats",
                 json::to_text(json::Object{{"peer", phone}, {"name", std::move(name)}, {"at", at}, {"stats", report}}));
  return json::Object{{"ok", true}};
}

Result<json::Value> run_method(const mobile_access::MobileAccessHost& host, const std::string& phone,
                               const std::string& method, const json::Value& params) {
  framework::App* app = host.app();
  if (method == "pc.apps") return pc_apps();
  if (method == "pc.app") return pc_app_action(params);
  if (method == "pc.stats") return pc_stats();
  if (method == "pc.power") return mobile_pc_power_action(params);
  if (method == "pc.audio") return phone_audio_action(params);
  if (method == "pc.media") return phone_media_action(params);
  if (method == "pc.camera") return phone_camera_action(params);
  if (method == "pc.bluetooth") return phone_bluetooth_action(params);
  if (method == "pc.wakeInfo") return wake_info();
  if (method == "pc.minimal") return phone_minimal_action(params);
  if (method == "pc.idleHibernate") return phone_idle_hibernate_action(host.events(), params);
  if (method == "pc.shortcuts") return pc_shortcuts();
  if (method == "pc.shortcut") return pc_shortcut(app, params);
  if (method == "pc.files.list") return phone_folder_list(params, platform::logical_drive_list());
  if (method == "phone.stats") return phone_stats_received(host, phone, params);
  if (method == "pc.dim" || method == "pc.screenshot" || method == "pc.files.offer") {
    if (!app) return make_error(std::string(kUnavailable));
    if (method == "pc.dim") return phone_dim_action(*app, params);
    if (method == "pc.screenshot") return pc_screenshot(*app, phone, mobile_pc_share_offer());
    return phone_file_offer(*app, phone, params, mobile_pc_share_offer());
  }
  return make_error(std::string(kUnsupported));
}

}  // namespace

bool mobile_pc_is_pc_method(std::string_view method) { return method_of(method) != nullptr; }

Status mobile_pc_check_sent_at(const json::Value& params, std::uint64_t now_ms) {
  const json::Value* sent = params.is_object() ? params.find("sentAt") : nullptr;
  if (!sent || sent->kind() != json::Kind::UInt) return make_error("This command has no time; update Orvex on the phone");
  const std::uint64_t at = sent->as_uint();
  if ((at > now_ms ? at - now_ms : now_ms - at) > 60'000)
    return make_error("This command is too old, so it wasn't run. Try again.");
  return ok_status();
}

Result<json::Value> mobile_pc_handle_request(const mobile_access::MobileAccessHost& host, const std::string& phone,
                                             const std::string& method, const json::Value& params) {
  const PcMethod* entry = method_of(method);
  if (!entry) return make_error(std::string(kUnsupported));
  bool guard = entry->guard == Guard::always;
  if (entry->guard == Guard::if_key)
    for (std::string_view key : entry->keys)
      if (!key.empty() && present(params, key)) guard = true;
  if (guard) TRY(mobile_pc_check_sent_at(params, unix_now_ms()));
  return run_method(host, phone, method, params);
}

void install_pc_control_handler() {
  static std::once_flag once;
  std::call_once(once, [] {
    mobile_access::MobileMethodHandler handler;
    handler.plain = [](const mobile_access::MobileCall& call) {
      return mobile_pc_handle_request(call.host, call.fingerprint, call.method, call.params);
    };
    for (const PcMethod& m : kPcMethods) mobile_access::register_mobile_method(m.name, handler);
  });
}

ShareFileOffer mobile_pc_share_offer() {
  // Screenshots and offered files reach the phone as the sharing feature's file offers.
  return [](framework::App&, const std::string& phone, const std::string& path, bool auto_download) -> Result<json::Value> {
    return mobile_share::mobile_share_offer_file(phone, path, auto_download);
  };
}

std::int64_t pc_monitor_off_marker() { return pc_monitor_off_mark().load(); }

}  // namespace orvex::mobile_pc
