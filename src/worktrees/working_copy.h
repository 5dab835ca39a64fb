// Working-copy claims: a process-wide busy list that keeps a folder from
// being deleted while a terminal or agent is being started in it, and two
// deletions from running on overlapping folders.
#pragma once

#include <filesystem>
#include <memory>

#include "common/result.h"

namespace orvex::worktrees {

enum class WorkingCopyUse : unsigned char { ProcessStart = 0, Delete = 1 };

// Held for the length of the operation; dropping it takes the folder off
// the busy list.
class WorkingCopyClaim {
 public:
  WorkingCopyClaim(std::filesystem::path folder, WorkingCopyUse use);
  WorkingCopyClaim(WorkingCopyClaim&& other) noexcept;
  WorkingCopyClaim& operator=(WorkingCopyClaim&& other) noexcept;
  WorkingCopyClaim(const WorkingCopyClaim&) = delete;
  WorkingCopyClaim& operator=(const WorkingCopyClaim&) = delete;
  ~WorkingCopyClaim();

  const std::filesystem::path& folder() const { return folder_; }
  WorkingCopyUse use() const { return use_; }

 private:
  void release();
  std::filesystem::path folder_;
  WorkingCopyUse use_;
  bool held_ = true;
};

inline constexpr const char* kWorkingCopyBusy =
    "This working copy is starting a process or being deleted. Try again when it finishes.";

// Starts never block starts; a start is refused while the same, an enclosing
// or an enclosed folder is being deleted; a delete is refused while any
// overlapping folder is being started in or deleted.
Result<WorkingCopyClaim> claim_working_copy(const std::filesystem::path& folder, WorkingCopyUse use);

// Number of entries on the busy list (for checks).
std::size_t working_copy_claim_count();

}  // namespace orvex::worktrees
