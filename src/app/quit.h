// The quit handshake joined to the running program: the windows it asks, the
// timers it arms on the event loop, the three answers the pages send and the
// one entry point every quit goes through (exit requests, the "quit" menu
// item, the tray's quit item).
#pragma once

#include <memory>
#include <string>

#include "app/quit_handshake.h"
#include "framework/app.h"

namespace orvex::app {

// The handshake over the application's windows; held as managed state.
class QuitService {
 public:
  explicit QuitService(framework::App& app);
  QuitService(const QuitService&) = delete;
  QuitService& operator=(const QuitService&) = delete;

  QuitHandshake& handshake() { return *handshake_; }

 private:
  std::unique_ptr<QuitShell> shell_;
  std::unique_ptr<QuitHandshake> handshake_;
};

// Registers the QuitService (once).
void install_quit_handshake(framework::App& app);

// Starts a round, or raises the window asked to confirm. Main thread.
void quit_request(framework::App& app);
// A destroyed window stops being waited for. Main thread.
void quit_window_closed(framework::App& app, const std::string& label);
// True once the handshake has let the program exit.
bool quit_committed(framework::App& app);

}  // namespace orvex::app
