// A tool search path of one test's own: only a `bin` folder it fills, no
// answer from the user's shell, no install folders under a real home.
#pragma once

#include <filesystem>

#include "support/env_guard.h"
#include "support/temp_dir.h"

namespace orvex::test {

class ToolSearchPath {
 public:
  // Points PATH at `dir`/bin and HOME at `dir`/home (both made), SHELL at a
  // shell that prints nothing.
  ToolSearchPath(EnvGuard& env, const TempDir& dir);
  ~ToolSearchPath();
  ToolSearchPath(const ToolSearchPath&) = delete;
  ToolSearchPath& operator=(const ToolSearchPath&) = delete;

  const std::filesystem::path& bin() const { return bin_; }

 private:
  std::filesystem::path bin_;
};

}  // namespace orvex::test
