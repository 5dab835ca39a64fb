/*
 * Handles a launch made while the program already runs: the later process prepares its arguments
 * with handover_args, and the running one acts on them in on_second_instance.
 */
#include "app/second_launch.h"

#include <algorithm>
#include <filesystem>

#include "app_services/launch_args.h"
#include "app_services/window.h"

namespace orvex::app {

void on_second_instance(framework::App& app, const std::vector<std::string>& args, const std::string&) {
  // Checked first, so "--share" wins when "--autostart" is given too.
  if (auto paths = share_args(args)) {
    queue_share_files(app, std::move(*paths));
    return;
  }
  if (launched_by_autostart(args)) return;
  (void)focus_workspace_windows(app);
}

std::vector<std::string> handover_args(std::vector<std::string> args, const std::string& cwd) {
  auto share = std::find(args.begin(), args.end(), "--share");
  if (share == args.end() || cwd.empty()) return args;
  // With cwd "/home/u/docs", "../a.txt" becomes "/home/u/a.txt", since the running instance may
  // have another working directory.
  for (auto it = share + 1; it != args.end(); ++it)
    // Options keep their text; only relative paths change.
    if (!it->empty() && it->front() != '/' && it->front() != '-') *it = (std::filesystem::path(cwd) / *it).lexically_normal().string();
  return args;
}

}  // namespace orvex::app
