#include "mobile_pc/phone_apps.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <future>
#include <thread>

#include "app_services/restart.h"
#include "app_services/window.h"
#include "commands/command.h"
#include "common/atomic_file.h"
#include "common/text.h"
#include "common/utf8.h"
#include "common/uuid.h"
#include "framework/window.h"
#include "json/codec.h"
#include "mobile_pc/mobile_pc_minimal.h"
#include "mobile_pc/pc_control_state.h"
#include "platform/app_paths.h"
#include "platform/desktop_windows.h"
#include "platform/relaunch.h"

namespace orvex::mobile_pc {

namespace {

namespace fs = std::filesystem;
using records::Shortcut;

constexpr std::size_t kMostApps = 24;
constexpr std::string_view kWorkspaceOnly = "Only workspace windows can do this";

std::string own_executable() {
  std::error_code ec;
  fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  return ec ? std::string() : exe.string();
}

bool plain_package_name(const std::string& name) {
  if (name.empty()) return false;
  for (char c : name)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-' && c != '.') return false;
  return true;
}

bool executable_file(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

// Saved with the lock held; a failed write leaves the old file.
void phone_apps_save(const PcControlState& state) {
  if (state.apps_file) save_settings_file(*state.apps_file, state.apps, "orvex: couldn't save the phone's apps: ");
}

json::Value apps_json(const std::vector<Shortcut>& apps) {
  json::Array out;
  for (const Shortcut& app : apps) {
    std::string detail = app.target == Shortcut::Target::myself ? "This app"
                         : app.target == Shortcut::Target::path ? app.path
                                                                 : "Microsoft Store app (" + app.package + ")";
    out.push_back(json::Object{{"id", app.id}, {"name", app.name}, {"detail", std::move(detail)}});
  }
  return json::Object{{"apps", std::move(out)}};
}

bool same_target(const Shortcut& a, const Shortcut& b) {
  if (a.target != b.target) return false;
  if (a.target == Shortcut::Target::path) return a.path == b.path;
  if (a.target == Shortcut::Target::store) return a.package == b.package && a.exe == b.exe;
  return true;
}

template <class Change>
Result<json::Value> change_list(const std::string& window, Change change) {
  if (!app::is_workspace_window_label(window)) return make_error(std::string(kWorkspaceOnly));
  auto state = TRY(pc_control_state().lock());
  mobile_pc_state_ensure(*state);
  TRY(change(state->apps));
  phone_apps_save(*state);
  return apps_json(state->apps);
}

// Store packages have no install folder on this system.
std::optional<std::string> phone_app_program_path(const Shortcut& app) {
  if (app.target == Shortcut::Target::myself) {
    std::string exe = own_executable();
    return exe.empty() ? std::nullopt : std::optional(exe);
  }
  if (app.target == Shortcut::Target::path) return app.path;
  return std::nullopt;
}

}  // namespace

Status launch_program_detached(const std::string& program) {
  platform::DetachedCommand command;
  command.program = program;
  command.argv = {program};
  command.null_stdio = true;
  command.working_directory = std::filesystem::path(program).parent_path().string();
  auto started = platform::start_detached(command);
  if (!started) return make_error(started.error());
  return ok_status();
}

namespace {

Result<json::Value> phone_app_open(const std::string& program, const std::vector<std::uint32_t>& pids) {
  if (!pids.empty()) {
    for (const platform::AppWindow& w : platform::app_windows().value_or(std::vector<platform::AppWindow>{}))
      if (std::find(pids.begin(), pids.end(), w.pid) != pids.end())
        (void)platform::window_act(w.window, platform::WindowAction::activate);
    return json::Object{{"done", true}};
  }
  if (auto started = launch_program_detached(program); !started) return make_error("Couldn't open it: " + started.error());
  return json::Object{{"done", true}, {"note", "Opening"}};
}

// Closes the program's windows, waits while no more than 14 whole seconds
// have passed for them to go (looking every 500 ms), and starts it again.
void phone_app_restart(std::vector<std::uint32_t> pids, std::string program) {
  for (std::uint32_t pid : pids) (void)pc_post_close_windows(pid);
  const auto start = std::chrono::steady_clock::now();
  while (std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - start).count() <= 14 &&
         !pc_windowed_pids_of_program(program).empty())
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
  if (auto started = launch_program_detached(program); !started)
    std::fprintf(stderr, "orvex: couldn't reopen %s: %s\n", program.c_str(), started.error().c_str());
}

// This program's own window, on the main thread: "main", else any other.
Status with_own_window(framework::App& app, std::function<void(framework::Window&)> act) {
  std::promise<bool> done;
  auto found = done.get_future();
  if (!app.post_to_main([&app, act = std::move(act), &done] {
        framework::Window* w = app.window("main");
        if (!w) {
          auto all = app.windows();
          if (!all.empty()) w = all.front();
        }
        if (w) act(*w);
        done.set_value(w != nullptr);
      }))
    return make_error("Orvex has no window open");
  if (!found.get()) return make_error("Orvex has no window open");
  return ok_status();
}

Result<json::Value> own_shortcut(framework::App* app, const std::string& action) {
  if (action == "close") return make_error("Orvex can't close itself from the phone; use Restart");
  if (!app) return make_error("Orvex has no window open");
  if (action == "restart") {
    std::thread([app] { app::restart_after_delay(*app); }).detach();
    return json::Object{{"done", true}, {"note", "Restarting"}};
  }
  if (action == "open") {
    TRY(with_own_window(*app, [](framework::Window& w) {
      w.unminimize();
      w.show();
      w.set_focus();
    }));
  } else if (action == "minimize" || action == "maximize") {
    const bool maximize = action == "maximize";
    TRY(with_own_window(*app, [maximize](framework::Window& w) { maximize ? w.maximize() : w.minimize(); }));
  } else {
    return make_error("Unsupported action");
  }
  return json::Object{{"done", true}};
}

}  // namespace

std::vector<Shortcut> phone_apps_default_list() {
  Shortcut self;
  self.id = "orvex";
  self.name = "Orvex";
  self.target = Shortcut::Target::myself;
  return {self};
}

bool phone_app_is_valid(const Shortcut& entry) {
  if (entry.id.empty() || trim_whitespace(entry.name).empty()) return false;
  switch (entry.target) {
    case Shortcut::Target::myself:
      return true;
    case Shortcut::Target::store:
      return plain_package_name(entry.package) && !entry.exe.empty() && entry.exe.find("..") == std::string::npos &&
             entry.exe.find(':') == std::string::npos && entry.exe.front() != '/';
    case Shortcut::Target::path:
      return fs::path(entry.path).is_absolute();
  }
  return false;
}

Status phone_apps_load_from(const fs::path& folder) {
  const fs::path file = folder / "phone-apps.json";
  std::vector<Shortcut> apps;
  for (Shortcut& app : records::load_phone_apps(file, phone_apps_default_list()))
    if (phone_app_is_valid(app)) apps.push_back(std::move(app));
  auto state = TRY(pc_control_state().lock());
  mobile_pc_state_ensure(*state);
  state->apps = std::move(apps);
  state->apps_file = file;
  return ok_status();
}

Status phone_apps_load(framework::App&) {
  const fs::path folder = TRY(platform::app_data_folder());
  TRY(phone_minimal_load(folder));
  return phone_apps_load_from(folder);
}

Result<json::Value> phone_apps_list(const std::string& window) {
  if (!app::is_workspace_window_label(window)) return make_error(std::string(kWorkspaceOnly));
  auto state = TRY(pc_control_state().lock());
  mobile_pc_state_ensure(*state);
  return apps_json(state->apps);
}

Result<json::Value> phone_apps_add(const std::string& window, const std::string& path) {
  if (!app::is_workspace_window_label(window)) return make_error(std::string(kWorkspaceOnly));
  std::error_code ec;
  if (!fs::is_regular_file(path, ec)) return make_error("Choose a program (.exe) that exists");
  Shortcut entry;
  entry.id = new_uuid_v4();
  entry.name = first_chars(utf8_lossy(fs::path(path).stem().string()), 60);
  entry.target = Shortcut::Target::path;
  entry.path = path;
  if (!phone_app_is_valid(entry) || !executable_file(path)) return make_error("Choose a program (.exe)");
  return change_list(window, [&](std::vector<Shortcut>& apps) -> Status {
    if (apps.size() >= kMostApps) return make_error("The phone shows at most 24 apps");
    for (const Shortcut& app : apps)
      if (same_target(app, entry)) return make_error("That app is already in the list");
    apps.push_back(entry);
    return ok_status();
  });
}

Result<json::Value> phone_apps_remove(const std::string& window, const std::string& id) {
  return change_list(window, [&](std::vector<Shortcut>& apps) {
    std::erase_if(apps, [&](const Shortcut& app) { return app.id == id; });
    return ok_status();
  });
}

Result<json::Value> phone_apps_reset(const std::string& window) {
  return change_list(window, [](std::vector<Shortcut>& apps) {
    apps = phone_apps_default_list();
    return ok_status();
  });
}

Result<json::Value> pc_shortcuts() {
  std::vector<Shortcut> apps;
  {
    auto state = TRY(pc_control_state().lock());
    mobile_pc_state_ensure(*state);
    apps = state->apps;
  }
  json::Array out;
  for (const Shortcut& app : apps) {
    auto program = phone_app_program_path(app);
    std::error_code ec;
    const bool found = program && fs::is_regular_file(*program, ec);
    const bool running = program && !pc_windowed_pids_of_program(*program).empty();
    out.push_back(json::Object{{"id", app.id},
                               {"name", app.name},
                               {"self", app.target == Shortcut::Target::myself},
                               {"found", found},
                               {"running", running}});
  }
  return json::Object{{"apps", std::move(out)}};
}

Result<json::Value> pc_shortcut(framework::App* app, const json::Value& params) {
  const json::Value* id = params.is_object() ? params.find("id") : nullptr;
  if (!id || !id->is_string()) return make_error("Missing app");
  std::optional<Shortcut> entry;
  {
    auto state = TRY(pc_control_state().lock());
    mobile_pc_state_ensure(*state);
    for (const Shortcut& s : state->apps)
      if (s.id == id->as_string()) entry = s;
  }
  if (!entry) return make_error("That app was removed from the list on the computer");
  const json::Value* action_value = params.find("action");
  const std::string action = action_value && action_value->is_string() ? action_value->as_string() : "";
  if (entry->target == Shortcut::Target::myself) return own_shortcut(app, action);
  auto program = phone_app_program_path(*entry);
  std::error_code ec;
  if (!program || !fs::is_regular_file(*program, ec)) return make_error(entry->name + " isn't installed where it was");
  std::vector<std::uint32_t> pids = pc_windowed_pids_of_program(*program);
  if (action == "open") return phone_app_open(*program, pids);
  if (action == "close") {
    if (pids.empty()) return make_error(entry->name + " isn't open");
    for (std::uint32_t pid : pids) TRY(pc_post_close_windows(pid));
    return json::Object{{"done", true}};
  }
  if (action == "restart") {
    std::thread(phone_app_restart, pids, *program).detach();
    return json::Object{{"done", true}, {"note", "Restarting"}};
  }
  if (action == "minimize" || action == "maximize") return pc_show_windows(pids, action == "maximize");
  return make_error("Unsupported action");
}

using namespace orvex::commands;

ORVEX_COMMAND(mobile_pc_apps_list, sync, params(window()), [](CallingWindow w) { return phone_apps_list(w.label); });
ORVEX_COMMAND(mobile_pc_apps_add, sync, params(window(), arg<std::string>("path")),
              [](CallingWindow w, std::string path) { return phone_apps_add(w.label, path); });
ORVEX_COMMAND(mobile_pc_apps_remove, sync, params(window(), arg<std::string>("id")),
              [](CallingWindow w, std::string id) { return phone_apps_remove(w.label, id); });
ORVEX_COMMAND(mobile_pc_apps_reset, sync, params(window()), [](CallingWindow w) { return phone_apps_reset(w.label); });

}  // namespace orvex::mobile_pc
