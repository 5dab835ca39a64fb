// Services the terminal host needs from the process layer and the shell.
// Interim: replaced by the shared platform functions once those are in.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "common/result.h"

namespace orvex::pty::support {

void kill_process_tree(uint32_t pid);
std::optional<std::string> process_identity(uint32_t pid);
bool process_is_active(uint32_t pid);
std::optional<std::string> resolve_home_dir();
std::string expand_home_path(const std::string& path);
bool path_is_within(const std::string& path, const std::string& folder);

// Held while a process starts in a folder.
class WorkingCopyClaim {
 public:
  virtual ~WorkingCopyClaim() = default;
};
Result<std::unique_ptr<WorkingCopyClaim>> claim_for_process_start(const std::string& folder);

}  // namespace orvex::pty::support
