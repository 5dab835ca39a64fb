// "pc.apps" and "pc.app": the applications with windows on the desktop and
// the phone's actions on one of them; "pc.screenshot".
#include <unistd.h>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <thread>
#include <unordered_map>

#include "common/atomic_file.h"
#include "common/utf8.h"
#include "mobile_pc/mobile_pc.h"
#include "mobile_pc/pc_control_state.h"
#include "pasteboard/png_encoder.h"
#include "platform/app_paths.h"
#include "platform/desktop_windows.h"
#include "platform/process_snapshot.h"
#include "process_stop/process_stop.h"

namespace orvex::mobile_pc {

namespace {

namespace fs = std::filesystem;

// Processes the phone may close but never end: the system's own, the
// display's, and the window managers, compositors and shells of the desktops
// (ending one takes every window's frame or the whole session with it).
constexpr std::string_view kProtected[] = {
    "dwm.exe",      "smss.exe",    "csrss.exe",    "lsass.exe",   "svchost.exe", "explorer.exe",  "winlogon.exe",
    "services.exe", "systemd",     "init",         "Xorg",        "Xvfb",        "Xwayland",      "dbus-daemon",
    "gnome-shell",  "kwin_x11",    "kwin_wayland", "plasmashell", "xfwm4",       "xfdesktop",     "xfce4-panel",
    "cinnamon",     "marco",       "mate-panel",   "metacity",    "openbox",     "lxpanel",       "lxqt-panel",
    "picom",        "weston"};

}  // namespace

bool is_protected_process(std::string_view name) {
  return std::any_of(std::begin(kProtected), std::end(kProtected),
                     [&](std::string_view p) { return ascii_iequals(p, name); });
}

namespace {

unsigned processor_count() {
  const long n = ::sysconf(_SC_NPROCESSORS_ONLN);
  return n > 0 ? static_cast<unsigned>(n) : 1;
}

Result<json::Value> act_on_windows(const std::vector<std::uint32_t>& pids, platform::WindowAction action) {
  auto windows = TRY(platform::app_windows());
  bool any = false;
  for (const platform::AppWindow& w : windows) {
    if (std::find(pids.begin(), pids.end(), w.pid) == pids.end()) continue;
    any = true;
    (void)platform::window_act(w.window, action);
  }
  if (!any) return make_error("It has no window open");
  return json::Object{{"done", true}};
}

Result<json::Value> pc_end_app(std::uint32_t pid, const std::string& identity) {
  auto snapshot = TRY(platform::process_snapshot_list());
  for (const platform::ProcessEntry& e : snapshot)
    if (e.pid == pid && is_protected_process(e.name)) return make_error("That's part of Windows; use Close instead");
  auto groups = platform::process_group_descendants({pid}, snapshot);
  const std::vector<std::uint32_t>& group = groups[pid];
  const auto self = static_cast<std::uint32_t>(::getpid());
  std::optional<std::string> failure;
  for (auto it = group.rbegin(); it != group.rend(); ++it) {
    if (*it == pid || *it == self) continue;
    auto child = platform::process_identity(*it);
    if (!child) continue;
    Status ended = process_stop::terminate_process_with_identity(*it, *child);
    if (!ended && !failure) failure = ended.error();
  }
  if (Status ended = process_stop::terminate_process_with_identity(pid, identity); !ended) {
    // Many apps leave by themselves once their helpers are gone (a terminal
    // whose shell ended): one gone before its own signal has ended as asked.
    auto now = platform::process_identity(pid);
    if (now && *now == identity) return make_error(ended.error());
  }
  if (failure) return json::Object{{"done", true}, {"note", "Some helpers stayed: " + *failure}};
  return json::Object{{"done", true}};
}

std::string local_time_stamp() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H-%M-%S", &local);
  return text;
}

// Screenshots older than a week go when the next one is taken.
void remove_old_screenshots(const fs::path& folder) {
  std::error_code ec;
  const auto now = fs::file_time_type::clock::now();
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    auto written = it->last_write_time(ec);
    if (ec) {
      ec.clear();
      continue;
    }
    if (now - written > std::chrono::seconds(604'800)) fs::remove(it->path(), ec);
    ec.clear();
  }
}

// A name not taken yet: "Screenshot … .png", then "Screenshot … (2).png".
fs::path free_screenshot_path(const fs::path& folder, const std::string& stamp) {
  fs::path path = folder / ("Screenshot " + stamp + ".png");
  for (int n = 2; fs::exists(path); ++n) path = folder / ("Screenshot " + stamp + " (" + std::to_string(n) + ").png");
  return path;
}

}  // namespace

Result<json::Value> pc_apps() {
  auto windows = TRY(platform::app_windows());
  std::vector<std::uint32_t> order;
  std::unordered_map<std::uint32_t, std::pair<std::string, std::uint64_t>> seen;
  for (const platform::AppWindow& w : windows) {
    auto [it, fresh] = seen.try_emplace(w.pid, w.title, 0);
    if (fresh) order.push_back(w.pid);
    ++it->second.second;
  }
  auto entries = TRY(platform::process_tree_list(order));
  auto groups = platform::process_group_descendants(order, entries);
  process_stats::CpuTable cpu;
  {
    auto state = TRY(pc_control_state().lock());
    mobile_pc_state_ensure(*state);
    cpu = process_stats::process_cpu_usage_update(state->process_cpu, entries, std::chrono::steady_clock::now(),
                                                  processor_count());
  }
  std::unordered_map<std::uint32_t, const platform::ProcessEntry*> by_pid;
  for (const platform::ProcessEntry& e : entries) by_pid[e.pid] = &e;
  const auto self = static_cast<std::uint32_t>(::getpid());
  json::Array apps;
  for (std::uint32_t pid : order) {
    auto own = by_pid.find(pid);
    if (own == by_pid.end()) continue;  // ended since the window list
    std::optional<double> load;
    std::uint64_t memory = 0;
    for (std::uint32_t member : groups[pid]) {
      if (auto c = cpu.find(member); c != cpu.end() && c->second) load = load.value_or(0) + *c->second;
      if (auto e = by_pid.find(member); e != by_pid.end() && e->second->working_set_bytes)
        memory += *e->second->working_set_bytes;
    }
    auto identity = platform::process_entry_identity(*own->second);
    apps.push_back(json::Object{{"pid", pid},
                                {"identity", identity ? json::Value(*identity) : json::Value(nullptr)},
                                {"name", own->second->name},
                                {"title", seen[pid].first},
                                {"cpu", load ? json::Value(std::min(100.0, *load)) : json::Value(nullptr)},
                                {"memory", memory},
                                {"windows", seen[pid].second},
                                {"self", pid == self},
                                {"protected", is_protected_process(own->second->name)}});
  }
  return json::Object{{"apps", std::move(apps)}};
}

Result<json::Value> pc_app_action(const json::Value& params) {
  const json::Value* pid_value = params.is_object() ? params.find("pid") : nullptr;
  const json::Value* identity = params.is_object() ? params.find("identity") : nullptr;
  if (!pid_value || pid_value->kind() != json::Kind::UInt || pid_value->as_uint() > 0xFFFFFFFFull || !identity ||
      !identity->is_string())
    return make_error("Missing app");
  const auto pid = static_cast<std::uint32_t>(pid_value->as_uint());
  if (pid < 5) return make_error("That's part of Windows");
  auto current = platform::process_identity(pid);
  if (!current || *current != identity->as_string()) return make_error("This app closed or changed; refresh the list");
  const json::Value* action_value = params.find("action");
  const std::string action = action_value && action_value->is_string() ? action_value->as_string() : "";
  const bool own = pid == static_cast<std::uint32_t>(::getpid());
  if (action == "minimize" || action == "maximize") return pc_show_windows({pid}, action == "maximize");
  if (action == "close") {
    if (own) return make_error("Orvex can't close itself from the phone; use Restart");
    return pc_post_close_windows(pid);
  }
  if (action == "end") {
    if (own) return make_error("Orvex can't end itself from the phone; use Restart");
    return pc_end_app(pid, identity->as_string());
  }
  return make_error("Unsupported action");
}

Result<json::Value> pc_show_windows(const std::vector<std::uint32_t>& pids, bool maximize) {
  return act_on_windows(pids, maximize ? platform::WindowAction::maximize : platform::WindowAction::minimize);
}

Result<json::Value> pc_post_close_windows(std::uint32_t pid) { return act_on_windows({pid}, platform::WindowAction::close); }

std::vector<std::uint32_t> pc_windowed_pids_of_program(const std::string& program) {
  std::vector<std::uint32_t> pids;
  for (const platform::AppWindow& w : platform::app_windows().value_or(std::vector<platform::AppWindow>{})) pids.push_back(w.pid);
  std::sort(pids.begin(), pids.end());
  pids.erase(std::unique(pids.begin(), pids.end()), pids.end());
  std::erase_if(pids, [&](std::uint32_t pid) {
    std::error_code ec;
    const fs::path exe = fs::read_symlink("/proc/" + std::to_string(pid) + "/exe", ec);
    return ec || exe.string() != program;
  });
  return pids;
}

Result<json::Value> capture_screen_png(const fs::path& path) {
  platform::ScreenImage image = TRY(platform::capture_screen());
  auto png = pasteboard::encode_png_rgb(image.width, image.height, image.rgb);
  if (!png) return make_error("Couldn't save it: " + png.error());
  if (Status saved = write_file_atomically(path, *png); !saved) return make_error("Couldn't save it: " + saved.error());
  return json::Value(nullptr);
}

Result<json::Value> pc_screenshot(framework::App& app, const std::string& phone, const ShareFileOffer& offer) {
  fs::path folder = TRY(platform::app_data_folder()) / "phone-screenshots";
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) return make_error("Couldn't save the screenshot: " + ec.message());
  remove_old_screenshots(folder);
  const fs::path path = free_screenshot_path(folder, local_time_stamp());
  TRY(capture_screen_png(path));
  return offer(app, phone, path.string(), false);
}

}  // namespace orvex::mobile_pc
