/*
 * Redirects the lookup variables through the caller's guard, then drops the shell probe.
 */
#include "support/tool_search_path.h"

#include "harness/tool_environment.h"

namespace orvex::test {

ToolSearchPath::ToolSearchPath(EnvGuard& env, const TempDir& dir) : bin_(dir / "bin") {
  std::filesystem::create_directories(bin_);
  std::filesystem::create_directories(dir / "home");
  env.set("PATH", bin_.string());
  env.set("HOME", (dir / "home").string());
  env.set("SHELL", write_script(dir / "quiet-shell", "exit 0").string());
  env.unset("PNPM_HOME");
  env.unset("NPM_CONFIG_PREFIX");
  // Comes after the variables are set, so a later probe runs under the new SHELL and HOME.
  harness::forget_shell_environment_probe();
}

ToolSearchPath::~ToolSearchPath() { harness::forget_shell_environment_probe(); }

}  // namespace orvex::test
