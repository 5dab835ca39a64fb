#include "app/setup_steps.h"

#include <array>
#include <cstdio>
#include <string>

#include "activity/store.h"
#include "app_services/launch_args.h"
#include "aside_link/aside_link.h"
#include "app/tray.h"
#include "app_services/webview_recovery.h"
#include "app_services/window.h"
#include "checkpoint/checkpoint_store.h"
#include "common/process_args.h"
#include "control/control_host.h"
#include "harness/agent_launch.h"
#include "mobile_access/mobile_access.h"
#include "mobile_access/usage_sync.h"
#include "mobile_bookmarks/mobile_bookmarks.h"
#include "mobile_events/event_stream.h"
#include "mobile_events/mobile_events.h"
#include "mobile_share/share_history.h"
#include "mobile_tools/mobile_tools.h"
#include "notifications/notification_settings.h"
#include "quick_composer/quick_composer.h"
#include "share_bar/share_bar.h"
#include "mobile_pc/phone_apps.h"
#include "platform/app_paths.h"
#include "reminders/reminder_service.h"
#include "session_store/session_store.h"

namespace orvex::app {

namespace {

using enum OnStepFailure;

Status open_session_store(framework::App& app) { return session_store::SessionStore::open(app.states()); }

// The loopback endpoint agents reach the program through; every agent the
// harness host starts gets its session's access from it.
Status start_control_endpoint(framework::App& app) {
  auto host = control::ControlHost::start(app);
  if (!host) return make_error(host.error());
  harness::launch_seams().control_apply_session_env = [weak = std::weak_ptr<control::ControlHost>(*host)](
                                                          const std::string& session_id, platform::Environment& env) {
    if (auto live = weak.lock()) live->apply_session_env(session_id, env);
    else control::remove_control_env(env);
  };
  return ok_status();
}

// The share flow is wired in first, so that "--share" and the phone reach it
// even when the history can't be read.
Status restore_share_history(framework::App& app) {
  mobile_share::share_install(app);
  auto folder = platform::app_data_folder();
  if (!folder) return make_error(folder.error());
  return mobile_share::restore_share_history(*folder);
}

Status start_checkpoint_store(framework::App& app) {
  auto folder = platform::app_data_folder();
  if (!folder) return make_error(folder.error());
  return checkpoint::checkpoint_store_init(app.states(), *folder);
}

Status act_on_share_args(framework::App& app) {
  auto paths = share_args_from_command_line();
  if (!paths) return ok_status();
  if (framework::Window* main = app.window("main")) main->minimize();
  queue_share_files(app, std::move(*paths));
  return ok_status();
}

// The phone outbox is read before phone access starts; its change signals
// (tasks and notes) reach the phones from now on, and the phone's tools,
// bookmarks, usage sync and queued edits have their handlers.
Status start_phone_event_log(framework::App& app) {
  mobile_events::mobile_events_install();
  notifications::install_click_routes();
  mobile_tools::mobile_tools_install(app.states(), &app);
  mobile_bookmarks::mobile_bookmarks_install(app.states(), &app);
  mobile_access::phone_usage_sync_install(app.states(), &app);
  return mobile_events::mobile_events_load(app);
}

// A desktop without a session bus has nowhere to show the tray; the program
// then goes on without one and says why.
Status start_tray(framework::App& app) {
  if (Status tray = build_tray(app); !tray) {
    std::string line = "orvex: " + tray.error() + "\n";
    std::fputs(line.c_str(), stderr);
    std::fflush(stderr);
  }
  return ok_status();
}

Status show_main_window(framework::App& app) {
  framework::Window* main = app.window("main");
  if (!main) return ok_status();
  apply_window_glass(*main);
  install_webview_failure_handler(*main);
  if (launched_by_autostart(process_args())) {
    main->hide();
  } else {
    main->show();
    main->set_focus();
  }
  return ok_status();
}

constexpr std::array<SetupStep, 15> kSetupSteps{{
    {1, "session store", stop, "", open_session_store},
    {2, "control endpoint", stop, "", start_control_endpoint},
    {3, "phone event log", log, "orvex: phone outbox: ", start_phone_event_log},
    {4, "share history", log, "orvex: Share history: ", restore_share_history},
    {5, "phone application lists", log, "orvex: phone apps: ", mobile_pc::phone_apps_load},
    {6, "phone access", stop, "", mobile_access::mobile_access_start},
    {7, "share files", stop, "", act_on_share_args},
    {8, "aside link", stop, "", aside_link::aside_link_start},
    {9, "reminder service", stop, "", reminders::reminders_start_service},
    {10, "checkpoint store", stop, "", start_checkpoint_store},
    {11, "activity database and notes agent", stop, "", activity::activity_init},
    {12, "tray", stop, "", start_tray},
    {13, "quick composer", stop, "", quick_composer::quick_composer_start_thread},
    {14, "share bar state", stop, "", share_bar::share_bar_manage_state},
    {15, "main window", stop, "", show_main_window},
}};

}  // namespace

std::span<const SetupStep> setup_steps() { return kSetupSteps; }

Status run_setup_steps(framework::App& app, std::span<const SetupStep> steps) {
  for (const SetupStep& step : steps) {
    if (!step.run) continue;
    Status status = step.run(app);
    if (status) continue;
    if (step.on_failure == stop) return status;
    std::string line = std::string(step.log_prefix) + status.error() + "\n";
    std::fputs(line.c_str(), stderr);
    std::fflush(stderr);
  }
  return ok_status();
}

}  // namespace orvex::app
