/*
 * Connects the quit handshake to the real windows, GLib timers and page commands. A quit request
 * creates the service if needed and asks its handshake for a round; the handshake emits events
 * through the shell, and the pages' answers come back as the three commands, which pass on the
 * caller's label and the round's id. The service is managed state of the App, so requests,
 * answers, closed windows and the committed check all reach the same handshake.
 */
#include "app/quit.h"

#include <glib.h>

#include <algorithm>

#include "app/child_processes.h"
#include "app_services/window.h"
#include "commands/command.h"

namespace orvex::app {

namespace {

// The handshake's view of the program: workspace windows by label, events to
// the pages, timers of the GLib main loop (expiries run on the main thread,
// where every window call must be made).
class AppQuitShell final : public QuitShell {
 public:
  explicit AppQuitShell(framework::App& app) : app_(app) {}

  std::vector<std::string> workspace_windows() override {
    std::vector<std::string> labels;
    for (framework::Window* w : app::workspace_windows(app_)) labels.push_back(w->label());
    return labels;
  }

  void emit_all(const std::string& event, const std::string& json_payload) override { app_.emit(event, json_payload); }

  bool emit_to(const std::string& label, const std::string& event, const std::string& json_payload) override {
    // The window may have closed since its label was listed. False lets the handshake drop the
    // round instead of waiting for an answer that cannot come.
    if (!app_.window(label)) return false;
    app_.emit_to(label, event, json_payload);
    return true;
  }

  void focus_workspace_windows() override { (void)app::focus_workspace_windows(app_); }

  void raise(const std::string& label) override {
    if (framework::Window* w = app_.window(label)) bring_window_forward(*w);
  }

  bool is_focused(const std::string& label) override {
    framework::Window* w = app_.window(label);
    return w && w->is_focused();
  }

  bool is_visible(const std::string& label) override {
    framework::Window* w = app_.window(label);
    return w && w->is_visible();
  }

  void show_workspace_windows() override {
    for (framework::Window* w : app::workspace_windows(app_)) w->show();
  }

  void stop_children() override { stop_agents_and_terminals(app_); }

  void exit(int code) override { app_.exit(code); }

  bool arm_timer(std::chrono::milliseconds delay, std::function<void()> expiry) override {
    // GLib hands the callback a plain pointer, so the function moves to the heap. The destroy
    // notify frees it when the source is removed, whether or not it has run.
    auto* fn = new std::function<void()>(std::move(expiry));
    guint id = g_timeout_add_full(
        G_PRIORITY_DEFAULT, static_cast<guint>(delay.count()),
        +[](gpointer data) -> gboolean {
          (*static_cast<std::function<void()>*>(data))();
          // Makes the timer one-shot; a source that stays would run the expiry again after each
          // delay.
          return G_SOURCE_REMOVE;
        },
        fn, +[](gpointer data) { delete static_cast<std::function<void()>*>(data); });
    // GLib's source ids are greater than zero, so zero means no timer.
    return id != 0;
  }

 private:
  framework::App& app_;
};

}  // namespace

// The handshake keeps a reference to the shell, so the shell must be built first and destroyed
// last. The order of the members in the class gives both.
QuitService::QuitService(framework::App& app)
    : shell_(std::make_unique<AppQuitShell>(app)), handshake_(std::make_unique<QuitHandshake>(*shell_)) {}

void install_quit_handshake(framework::App& app) {
  if (!app.state<QuitService>()) app.manage(std::make_shared<QuitService>(app));
}

void quit_request(framework::App& app) {
  install_quit_handshake(app);
  app.state<QuitService>()->handshake().request();
}

void quit_window_closed(framework::App& app, const std::string& label) {
  if (auto quit = app.state<QuitService>()) quit->handshake().window_closed(label);
}

// False as well when no service is registered, since no round can have finished then.
bool quit_committed(framework::App& app) {
  auto quit = app.state<QuitService>();
  return quit && quit->handshake().committed();
}

}  // namespace orvex::app

namespace orvex::commands {

// The pages' three answers. Each reads the application, the calling window
// and then its arguments, so an out-of-range id fails before the round is
// touched.
ORVEX_COMMAND(quit_poll_reply, sync,
              params(app(), window(), arg<std::uint32_t>("id"), arg<std::uint32_t>("inFlight")),
              [](AppHandle app, CallingWindow caller, std::uint32_t id, std::uint32_t in_flight) {
                // The label is the calling window's, not an argument, so a page answers for its
                // own window.
                if (auto quit = app.try_state<app::QuitService>())
                  quit->handshake().poll_reply(caller.label, id, in_flight);
              });

ORVEX_COMMAND(quit_decision, sync, params(app(), window(), arg<std::uint32_t>("id"), arg<bool>("confirmed")),
              [](AppHandle app, CallingWindow caller, std::uint32_t id, bool confirmed) {
                if (auto quit = app.try_state<app::QuitService>())
                  quit->handshake().decision(caller.label, id, confirmed);
              });

ORVEX_COMMAND(quit_ready, sync, params(app(), window(), arg<std::uint32_t>("id"), arg<bool>("persisted")),
              [](AppHandle app, CallingWindow caller, std::uint32_t id, bool persisted) {
                if (auto quit = app.try_state<app::QuitService>())
                  quit->handshake().ready(caller.label, id, persisted);
              });

}  // namespace orvex::commands
