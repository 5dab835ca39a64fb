#include "mobile_pc/mobile_pc_minimal.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>
#include <unordered_map>
#include <unordered_set>

#include "app_services/window.h"
#include "commands/command.h"
#include "common/atomic_file.h"
#include "common/breakable_lock.h"
#include "common/clock.h"
#include "common/text.h"
#include "common/unicode.h"
#include "common/utf8.h"
#include "json/codec.h"
#include "mobile_pc/pc_control_state.h"
#include "mobile_pc/phone_apps.h"
#include "platform/desktop_windows.h"
#include "platform/power_profiles.h"
#include "platform/process_snapshot.h"
#include "records/phone_share_records.h"

namespace orvex::mobile_pc {

namespace {

namespace fs = std::filesystem;
using records::MinimalSaved;

constexpr std::size_t kMostApps = 24;
constexpr std::string_view kOwnName = "orvex";
constexpr const char* kSaver = "power-saver";
constexpr const char* kDefaultProfile = "balanced";

struct MinimalModeState {
  bool loaded = false;
  MinimalSaved saved;
  std::optional<fs::path> file;
};

BreakableLock<MinimalModeState>& minimal_state() {
  static BreakableLock<MinimalModeState> state("Minimal mode unavailable", MinimalModeState{});
  return state;
}

Result<BreakableLock<MinimalModeState>::Guard> locked() {
  auto guard = TRY(minimal_state().lock());
  if (!guard->loaded) *guard = MinimalModeState{true, {}, std::nullopt};
  return guard;
}

void phone_minimal_save(const MinimalModeState& state) {
  if (state.file) save_settings_file(*state.file, state.saved, "orvex: couldn't save Minimal mode: ");
}

json::Value apps_and_active(const MinimalModeState& state) {
  json::Array apps;
  for (const records::PickedApp& app : state.saved.apps) apps.push_back(json::Object{{"name", app.name}, {"exe", app.exe}});
  return json::Object{{"apps", std::move(apps)}, {"active", state.saved.active.has_value()}};
}

std::string exe_display_name(std::string_view exe) {
  const fs::path p{std::string(exe)};
  std::string stem = p.filename().empty() ? std::string(exe) : p.stem().string();
  return utf8_lossy(stem.empty() ? std::string(exe) : stem);
}

std::optional<std::string> image_path(std::uint32_t pid) {
  std::error_code ec;
  fs::path exe = fs::read_symlink("/proc/" + std::to_string(pid) + "/exe", ec);
  if (ec) return std::nullopt;
  return exe.string();
}

bool listed(const std::vector<records::PickedApp>& apps, std::string_view exe) {
  return std::any_of(apps.begin(), apps.end(), [&](const records::PickedApp& a) { return ascii_iequals(a.exe, exe); });
}

// A window of another program, with its process's name.
struct NamedWindow {
  platform::AppWindow window;
  std::string exe;
};
std::vector<NamedWindow> named_windows() {
  auto snapshot = platform::process_snapshot_list();
  if (!snapshot) return {};
  std::unordered_map<std::uint32_t, std::string> names;
  for (const platform::ProcessEntry& e : *snapshot) names[e.pid] = e.name;
  const auto self = static_cast<std::uint32_t>(::getpid());
  std::vector<NamedWindow> out;
  for (platform::AppWindow& w : platform::app_windows().value_or(std::vector<platform::AppWindow>{})) {
    auto name = names.find(w.pid);
    if (w.pid == self || name == names.end() || is_protected_process(name->second)) continue;
    out.push_back({std::move(w), name->second});
  }
  return out;
}

void minimal_mode_monitor_off_task() {
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  if (Status off = platform::monitor_power_off(); !off) {
    std::fprintf(stderr, "orvex: Minimal mode couldn't turn the monitor off: %s\n", off.error().c_str());
    return;
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  if (auto tick = platform::last_input_tick())
    pc_monitor_off_mark().store(static_cast<std::int64_t>(static_cast<std::uint64_t>(*tick) | (1ull << 63)));
}

std::string count_text(std::size_t n, const char* one, const char* many_prefix) {
  return n == 1 ? std::string(one) : std::string(many_prefix) + std::to_string(n) + " apps";
}

Result<json::Value> enter() {
  std::vector<records::PickedApp> apps;
  {
    auto state = TRY(locked());
    if (state->saved.active) return json::Object{{"done", true}, {"note", "Minimal mode is already on"}};
    apps = state->saved.apps;
  }
  std::optional<std::string> previous = platform::power_profile_get();
  const bool power_failed = !platform::power_profile_set(kSaver).ok();
  std::vector<std::string> closed;
  if (!apps.empty())
    for (const NamedWindow& w : named_windows()) {
      if (!listed(apps, w.exe)) continue;
      (void)platform::window_act(w.window.window, platform::WindowAction::close);
      if (auto path = image_path(w.window.pid); path && std::find(closed.begin(), closed.end(), *path) == closed.end())
        closed.push_back(*path);
    }
  {
    auto state = TRY(locked());
    state->saved.active = records::MinimalActive{previous, closed, unix_now_ms()};
    phone_minimal_save(*state);
  }
  std::thread(minimal_mode_monitor_off_task).detach();
  std::string note = "Minimal mode on: " + (closed.empty() ? std::string("no picked apps were open")
                                                           : count_text(closed.size(), "closed 1 app", "closed "));
  if (power_failed) note += ". Power mode stayed as it was";
  return json::Object{{"done", true}, {"note", std::move(note)}};
}

Result<json::Value> leave() {
  records::MinimalActive active;
  {
    auto state = TRY(locked());
    if (!state->saved.active) return json::Object{{"done", true}, {"note", "Minimal mode is already off"}};
    active = *state->saved.active;
  }
  const bool power_failed = !platform::power_profile_set(active.previous_mode.value_or(kDefaultProfile)).ok();
  std::unordered_set<std::string> taken;
  for (const platform::AppWindow& w : platform::app_windows().value_or(std::vector<platform::AppWindow>{}))
    if (auto path = image_path(w.pid)) taken.insert(unicode_lower(*path));
  std::size_t started = 0;
  std::vector<std::string> failed;
  for (const std::string& path : active.closed) {
    if (!taken.insert(unicode_lower(path)).second) continue;
    if (launch_program_detached(path)) ++started;
    else failed.push_back(exe_display_name(path));
  }
  {
    auto state = TRY(locked());
    state->saved.active.reset();
    phone_minimal_save(*state);
  }
  if (Status on = platform::monitor_power_on(); !on)
    std::fprintf(stderr, "orvex: Minimal mode couldn't turn the monitor on: %s\n", on.error().c_str());
  std::string note = started == 0 ? "Minimal mode off"
                                  : "Minimal mode off: " + count_text(started, "reopened 1 app", "reopened ");
  if (!failed.empty()) {
    note += ". Couldn't reopen ";
    for (std::size_t i = 0; i < failed.size(); ++i) note += (i ? ", " : "") + failed[i];
  }
  if (power_failed) note += ". Power mode stayed as it was";
  return json::Object{{"done", true}, {"note", std::move(note)}};
}

template <class Change>
Result<json::Value> change_apps(const std::string& window, Change change) {
  if (!app::is_workspace_window_label(window)) return make_error("Only workspace windows can do this");
  auto state = TRY(locked());
  TRY(change(state->saved.apps));
  phone_minimal_save(*state);
  return apps_and_active(*state);
}

}  // namespace

bool is_bare_exe_name(std::string_view name) {
  return !name.empty() && char_count(name) <= 60 && name.find('/') == std::string_view::npos;
}

Status phone_minimal_load(const fs::path& folder) {
  const fs::path file = folder / "phone-minimal.json";
  MinimalSaved saved = records::load_minimal_saved(file);
  std::erase_if(saved.apps, [](const records::PickedApp& a) { return !is_bare_exe_name(a.exe); });
  auto state = TRY(minimal_state().lock());
  *state = MinimalModeState{true, std::move(saved), file};
  return ok_status();
}

bool minimal_mode_is_active() {
  auto state = locked();
  return state && (*state)->saved.active.has_value();
}

Result<json::Value> phone_minimal_action(const json::Value& params) {
  const json::Value* on = params.is_object() ? params.find("on") : nullptr;
  json::Value result = json::Object{};
  if (on && on->is_bool()) result = TRY(on->as_bool() ? enter() : leave());
  auto state = TRY(locked());
  json::Array names;
  for (const records::PickedApp& app : state->saved.apps) names.push_back(app.name);
  result.as_object().set("active", state->saved.active.has_value());
  result.as_object().set("apps", std::move(names));
  return result;
}

Result<json::Value> phone_minimal_list(const std::string& window) {
  if (!app::is_workspace_window_label(window)) return make_error("Only workspace windows can do this");
  json::Value result;
  std::vector<records::PickedApp> apps;
  {
    auto state = TRY(locked());
    result = apps_and_active(*state);
    apps = state->saved.apps;
  }
  json::Array running;
  std::unordered_set<std::string> offered;
  for (const NamedWindow& w : named_windows()) {
    if (!is_bare_exe_name(w.exe) || ascii_iequals(w.exe, kOwnName) || listed(apps, w.exe) ||
        !offered.insert(unicode_lower(w.exe)).second)
      continue;
    running.push_back(json::Object{{"name", exe_display_name(w.exe)}, {"exe", w.exe}, {"title", w.window.title}});
  }
  result.as_object().set("running", std::move(running));
  return result;
}

Result<json::Value> phone_minimal_add(const std::string& window, const std::string& exe, const std::string& name) {
  if (!app::is_workspace_window_label(window)) return make_error("Only workspace windows can do this");
  if (!is_bare_exe_name(exe) || ascii_iequals(exe, kOwnName)) return make_error("Choose an app with a window open");
  std::string shown = first_chars(trim_whitespace(name), 60);
  if (shown.empty()) shown = exe_display_name(exe);
  return change_apps(window, [&](std::vector<records::PickedApp>& apps) -> Status {
    if (apps.size() >= kMostApps) return make_error("Minimal mode closes at most 24 apps");
    if (listed(apps, exe)) return make_error("That app is already in the list");
    apps.push_back({shown, exe});
    return ok_status();
  });
}

Result<json::Value> phone_minimal_remove(const std::string& window, const std::string& exe) {
  return change_apps(window, [&](std::vector<records::PickedApp>& apps) {
    std::erase_if(apps, [&](const records::PickedApp& a) { return ascii_iequals(a.exe, exe); });
    return ok_status();
  });
}

void reset_minimal_mode_for_test() { *minimal_state().lock_anyway() = MinimalModeState{}; }

using namespace orvex::commands;

ORVEX_COMMAND(mobile_pc_minimal_list, sync, params(window()), [](CallingWindow w) { return phone_minimal_list(w.label); });
ORVEX_COMMAND(mobile_pc_minimal_add, sync, params(window(), arg<std::string>("exe"), arg<std::string>("name")),
              [](CallingWindow w, std::string exe, std::string name) { return phone_minimal_add(w.label, exe, name); });
ORVEX_COMMAND(mobile_pc_minimal_remove, sync, params(window(), arg<std::string>("exe")),
              [](CallingWindow w, std::string exe) { return phone_minimal_remove(w.label, exe); });

}  // namespace orvex::mobile_pc
