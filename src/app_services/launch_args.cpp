/*
 * Reads the program's own switches from an argument list and passes shared paths to the registered
 * queue.
 */
#include "app_services/launch_args.h"

#include <algorithm>
#include <cstdio>

#include "common/process_args.h"

namespace orvex::app {

std::optional<std::vector<std::string>> share_args(const std::vector<std::string>& args) {
  auto share = std::find(args.begin(), args.end(), "--share");
  if (share == args.end()) return std::nullopt;
  std::vector<std::string> paths;
  // Everything after the switch counts as a path, even a second "--share": "--share", "a", "", "b"
  // gives "a" and "b".
  for (auto it = share + 1; it != args.end(); ++it)
    if (!it->empty()) paths.push_back(*it);
  return paths;
}

std::optional<std::vector<std::string>> share_args_from_command_line() { return share_args(process_args()); }

bool launched_by_autostart(const std::vector<std::string>& args) {
  return std::find(args.begin(), args.end(), "--autostart") != args.end();
}

void queue_share_files(framework::App& app, std::vector<std::string> paths) {
  // A registered state whose queue function is unset also falls through to the message.
  if (auto share = app.state<ShareFileQueue>(); share && share->queue) return share->queue(std::move(paths));
  std::fprintf(stderr, "orvex: share: %zu file(s) not sent: no phone link in this build\n", paths.size());
}

}  // namespace orvex::app
