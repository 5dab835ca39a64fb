/*
 * Sleeps on the calling thread, then exits with the restart code.
 */
#include "app_services/restart.h"

#include <thread>

namespace orvex::app {

void restart_after_delay(framework::App& app) {
  std::this_thread::sleep_for(kRestartDelay);
  app.exit(framework::kRestartExitCode);
}

}  // namespace orvex::app
