/*
 * Looks up each host in the app's state and stops it if found, so shutdown also works when some
 * were never registered.
 */
#include "app/child_processes.h"

#include "activity/agent.h"
#include "harness/harness_host.h"
#include "pty/pty_host.h"

namespace orvex::app {

void stop_agents_and_terminals(framework::App& app) {
  if (auto agents = app.state<harness::HarnessHost>()) agents->kill_all();
  if (auto terminals = app.state<pty::PtyHost>()) terminals->kill_all();
}

void stop_child_processes(framework::App& app) {
  stop_agents_and_terminals(app);
  if (auto notes = app.state<activity::NotesAgent>()) notes->stop();
}

}  // namespace orvex::app
