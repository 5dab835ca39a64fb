#include "app/lib.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>

#include "app/app_menu.h"
#include "artifacts/artifact_page.h"
#include "app/automation.h"
#include "app/capability.h"
#include "app/child_processes.h"
#include "browser_view/browser_tabs.h"
#include "browser_view/page_processes.h"
#include "claude_interactive/interactive_session.h"
#include "claude_interactive/interactive_start.h"
#include "app_services/context.h"
#include "app_services/global_shortcut.h"
#include "app_services/launch_args.h"
#include "app/quit.h"
#include "app/second_launch.h"
#include "activity/agent.h"
#include "app/setup_steps.h"
#include "app_services/webview_recovery.h"
#include "app_services/window.h"
#include "app/window_transfer.h"
#include "commands/registry.h"
#include "common/process_args.h"
#include "common/thread.h"
#include "control/control_host.h"
#include "framework/script_hashes.h"
#include "framework/desktop_plugins.h"
#include "background_work/runtime.h"
#include "harness/harness_host.h"
#include "harness/provider_accounts.h"
#include "provider_sessions/codex_orvo_credentials.h"
#include "platform/app_paths.h"
#include "platform/managed_child.h"
#include "quick_composer/git_popup.h"
#include "share_bar/share_bar.h"
#include "platform/process_safety.h"
#include "platform/relaunch.h"
#include "platform/single_instance.h"
#include "process_stats/process_stats.h"
#include "pty/pty_host.h"
#include "remote/remote_connections.h"
#include "session_store/session_store.h"

namespace orvex::app {

namespace {

constexpr std::size_t kContextStackSize = 8 * 1024 * 1024;

[[noreturn]] void fatal(const std::string& message) {
  std::fprintf(stderr, "%s\n", message.c_str());
  std::fflush(stderr);
  std::exit(kFatalExitCode);
}

bool has_arg(const char* wanted) {
  for (const auto& a : process_args())
    if (a == wanted) return true;
  return false;
}

// Requests on "orvoartifact" are answered at once, on the thread that
// delivers them: the page of an html artifact or an empty 404.
void serve_artifact_page(framework::App& app, framework::UriSchemeRequest request,
                         framework::UriSchemeResponder responder) {
  auto store = app.states().get<session_store::SessionStore>();
  responder.respond(artifacts::artifact_page_response(store.get(), request.path));
}

// Becomes the running instance, or hands this launch to it and exits 0. A
// socket that cannot be trusted or made is reported and the program runs
// on its own.
std::unique_ptr<platform::SingleInstance> claim_single_instance(const std::string& identifier) {
  auto path = platform::instance_socket_path(identifier);
  if (!path) {
    std::fprintf(stderr, "orvex: single instance: %s\n", path.error().c_str());
    return nullptr;
  }
  std::error_code ec;
  std::string cwd = std::filesystem::current_path(ec).string();
  platform::InstanceLaunch launch{handover_args(process_args(), cwd), cwd};
  auto claimed = platform::SingleInstance::acquire(*path, launch);
  if (!claimed) {
    std::fprintf(stderr, "orvex: single instance: %s\n", claimed.error().c_str());
    return nullptr;
  }
  if (!*claimed) {
    std::fflush(stdout);
    std::exit(0);
  }
  return std::move(*claimed);
}

}  // namespace

void run(std::string_view page_server) {
  // 1. The application context, built on a thread of its own.
  std::optional<Result<AppContext>> built;
  Status thread = run_on_thread_and_join("orvex-context", kContextStackSize,
                                         [&] { built = build_context(framework::embedded_assets()); });
  if (!thread) fatal("unable to create thread with 8MiB stack");
  if (!built || !*built)
    fatal("orvex: the generated application context failed during its creation: " +
          (built ? built->error() : std::string("no context")));
  AppContext context = std::move(built->value());

  // 2-3. Process safety: the program becomes the subreaper of its
  // descendants, and the managed-child watchdog (which ends every managed
  // child with the program) starts now rather than at the first spawn.
  Status safety = platform::init_process_safety();
  if (safety) safety = platform::managed_child_job();
  if (!safety) fatal(std::string(platform::kProcessSafetyFailure) + ": " + safety.error());

  framework::AppConfig config;
  config.product_name = context.product_name;
  config.version = context.version;
  config.identifier = context.identifier;
  config.windows = context.windows;
  config.assets = context.assets;
  config.page_policy = [assets = context.assets](std::string_view page, std::string_view media_origin) {
    return page_security_policy(*assets, page, media_origin);
  };
  if (!page_server.empty()) {
    config.page_server = std::string(page_server);
    config.page_server_policy = [](std::string_view page, std::string_view media_origin) {
      return development_page_security_policy(framework::inline_script_hashes(page), media_origin);
    };
  }
  config.automation = has_arg("--automation");
  // The asset scheme serves every file below the application-data folder.
  if (auto data = platform::app_data_folder()) {
    config.web_data_dir = *data / "webview";
    config.browser_data_dir = *data / "browser-profile";
    config.asset_scope = {*data};
  }
  if (auto cache = platform::app_cache_folder()) {
    config.web_cache_dir = *cache / "webview";
    config.browser_cache_dir = *cache / "browser-profile";
  }
  config.browser_extensions_dir = browser_view::web_extension_folder();
  // 4. Plugins. Single instance first: a later launch hands its arguments
  //    to the running instance and ends here, before any window exists.
  //    WebDriver sessions each start a program of their own and skip it.
  std::unique_ptr<platform::SingleInstance> instance;
  if (!config.automation) instance = claim_single_instance(config.identifier);
  framework::App app(std::move(config));

  //    Then start at login start at login ("--autostart"), process
  //    control, updater, opener, dialogs, window state; each joins here as it
  //    is built. Pages reach only the listed framework commands.
  framework::register_desktop_plugins(app);
  app.allow_plugin_commands(allowed_plugin_commands());

  // 5. The artifact scheme.
  app.register_uri_scheme(artifacts::kArtifactScheme, serve_artifact_page);
  app.allow_frame_scheme(artifacts::kArtifactScheme);

  // 6. Managed state, once per type, in this order as each type exists:
  //    HarnessHost, PtyHost, InteractiveHost, ProcessStats, NotesAgent,
  //    BrowserTabs, WebviewRecovery, RemoteConnections, WindowTransferState.
  app.states().manage(std::make_shared<harness::HarnessHost>());
  harness::install_provider_account_env();
  provider_sessions::install_codex_orvo_home();
  app.manage(pty::PtyHost::create(app));
  claude_interactive::remove_stale_hook_settings();
  app.states().manage(std::make_shared<claude_interactive::InteractiveHost>());
  app.states().manage(std::make_shared<process_stats::ProcessStats>());
  app.states().manage(std::make_shared<activity::NotesAgent>());
  app.manage(std::make_shared<browser_view::BrowserTabs>());
  app.manage(std::make_shared<WebviewRecovery>());
  app.states().manage(std::make_shared<remote::RemoteConnections>());
  app.manage(std::make_shared<WindowTransferState>());
  install_quit_handshake(app);
  // The global-shortcut plugin, empty until the quick composer and the
  // share bar register theirs.
  install_global_shortcuts(app);

  // 7. Handlers: the command dispatcher becomes the invoke handler. The
  //    menu-event handler turns menu ids into actions.
  app.set_menu_event_handler(handle_app_menu_event);
  app.set_automation_window_hook([](framework::Window& w) {
    apply_window_glass(w);
    install_webview_failure_handler(w);
  });
  app.set_invoke_handler([](framework::App& a, framework::InvokeRequest request, framework::Responder responder) {
    commands::handle_invoke(&a, &a.states(), std::move(request), std::move(responder));
  });
  if (app.config().automation) register_automation_commands(app);

  // 8. Build: GTK, the "main" window, then the setup hook.
  if (Status status = app.build(app_setup); !status) fatal("error while building Orvex: " + status.error());

  if (instance)
    instance->listen([&app](platform::InstanceLaunch launch) {
      app.post_to_main([&app, launch = std::move(launch)] { on_second_instance(app, launch.args, launch.cwd); });
    });

  // 9. The event loop; it ends the process.
  int code = app.run(handle_run_event);
  // The workers stop before the process's static objects go away.
  app.runtime().shutdown();
  // A restart lets go of the instance socket first, or the new process
  // would hand its launch to this one and end.
  if (instance) instance->release();
  if (code == framework::kRestartExitCode) {
    if (Status started = platform::relaunch_self(process_args()); !started)
      std::fprintf(stderr, "orvex: restart: %s\n", started.error().c_str());
    code = 0;
  }
  std::fflush(stdout);
  std::exit(code);
}

Status app_setup(framework::App& app) {
  // The start-up services in their fixed order, then the main window.
  return run_setup_steps(app, setup_steps());
}

void handle_run_event(framework::App& app, framework::RunEvent& event) {
  using Kind = framework::RunEvent::Kind;
  switch (event.kind) {
    case Kind::Ready: {
      bool autostart = launched_by_autostart(process_args());
      if (!autostart) show_startup_window(app);
      // With "--share" the setup hook has already handed the files on and
      // minimised "main"; a start at login stays in the tray.
      if (autostart || share_args_from_command_line()) break;
      if (framework::Window* main = app.window("main")) bring_window_forward(*main);
      break;
    }
    case Kind::WindowEvent: {
      // A page that went away holds no terminal's output back any more.
      if (event.window_event == framework::WindowEventKind::PageLeft ||
          event.window_event == framework::WindowEventKind::Destroyed)
        if (auto terminals = app.state<pty::PtyHost>()) terminals->release_page(event.label);
      if (event.label == share_bar::k_label && (event.window_event == framework::WindowEventKind::Moved ||
                                                event.window_event == framework::WindowEventKind::Resized))
        share_bar::share_bar_schedule_save(app);
      if (event.label == quick_composer::k_popup_label && event.window_event == framework::WindowEventKind::Unfocused)
        quick_composer::quick_git_focus_lost(app);
      if (event.window_event != framework::WindowEventKind::Destroyed) break;
      // A running round stops waiting for this window, rebuilt or not.
      quit_window_closed(app, event.label);
      if (auto recovery = app.state<WebviewRecovery>(); recovery && recovery->take_pending_rebuild(app, event.label))
        break;
      // Its sessions' agents stop and their waiting requests are answered.
      if (auto control = app.state<control::ControlHost>()) control->close_window_sessions(app, event.label);
      bool last = true;
      for (framework::Window* w : workspace_windows(app))
        if (w->label() != event.label) last = false;
      if (last) stop_child_processes(app);
      break;
    }
    case Kind::ExitRequested:
      if (quit_committed(app)) break;
      // Only the handshake lets the program exit (a restart cannot be held).
      event.prevent_exit();
      // The last window going away for a rebuild starts no handshake.
      if (!event.exit_code)
        if (auto recovery = app.state<WebviewRecovery>();
            recovery && recovery->rebuilt_recently(WebviewRecovery::Clock::now()))
          break;
      quit_request(app);
      break;
    case Kind::Exit:
      // Set-up jobs are cancelled and idle SSH forwards end first; then no
      // agent or terminal outlives the program.
      if (auto remote = app.state<remote::RemoteConnections>()) remote->shutdown();
      stop_child_processes(app);
      break;
  }
}

}  // namespace orvex::app
