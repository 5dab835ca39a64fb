/*
 * Keeps one list of folders in use for the whole process, guarded by a mutex. Claiming resolves
 * the folder, tests it against the entries and adds its own under the same lock, so two
 * overlapping claims cannot both pass. The returned object owns that entry and takes it off again
 * when destroyed or assigned over.
 */
#include "worktrees/working_copy.h"

#include <mutex>
#include <system_error>
#include <utility>
#include <vector>

#include "platform/os_error.h"
#include "worktrees/path_rules.h"

namespace orvex::worktrees {
namespace {

struct BusyEntry {
  std::filesystem::path folder;
  WorkingCopyUse use;
};

struct BusyList {
  std::mutex mutex;
  std::vector<BusyEntry> entries;
};

BusyList& busy_list() {
  // Allocated once and never freed, so a claim dropped during process exit still finds the list
  // and its mutex.
  static BusyList* list = new BusyList();
  return *list;
}

}  // namespace

// Does not add to the list itself: the object starts out as held, so the matching entry must
// already be there.
WorkingCopyClaim::WorkingCopyClaim(std::filesystem::path folder, WorkingCopyUse use)
    : folder_(std::move(folder)), use_(use) {}

WorkingCopyClaim::WorkingCopyClaim(WorkingCopyClaim&& other) noexcept
    : folder_(std::move(other.folder_)), use_(other.use_), held_(std::exchange(other.held_, false)) {}

WorkingCopyClaim& WorkingCopyClaim::operator=(WorkingCopyClaim&& other) noexcept {
  if (this != &other) {
    // The old entry is found by folder and use, so it has to be released before both are
    // overwritten.
    release();
    folder_ = std::move(other.folder_);
    use_ = other.use_;
    held_ = std::exchange(other.held_, false);
  }
  return *this;
}

WorkingCopyClaim::~WorkingCopyClaim() { release(); }

void WorkingCopyClaim::release() {
  if (!held_) return;
  held_ = false;
  BusyList& list = busy_list();
  std::lock_guard lock(list.mutex);
  for (std::size_t i = 0; i < list.entries.size(); ++i) {
    // Several starts in one folder leave identical entries; each release removes just one of them,
    // so the others stay claimed.
    if (list.entries[i].use == use_ && list.entries[i].folder == folder_) {
      list.entries[i] = std::move(list.entries.back());
      list.entries.pop_back();
      return;
    }
  }
}

Result<WorkingCopyClaim> claim_working_copy(const std::filesystem::path& folder, WorkingCopyUse use) {
  std::error_code ec;
  std::filesystem::path claimed = std::filesystem::canonical(folder, ec);
  if (ec) {
    if (use == WorkingCopyUse::ProcessStart)
      return make_error("Cannot open working directory: " + platform::os_error_text(ec.value()));
    // A folder that cannot be resolved may still be claimed for deletion, under the path as
    // written.
    claimed = folder;
  }
  BusyList& list = busy_list();
  std::lock_guard lock(list.mutex);
  for (const auto& entry : list.entries) {
    if (use == WorkingCopyUse::ProcessStart && entry.use != WorkingCopyUse::Delete) continue;
    // Tested both ways, because a deletion of /w affects a start in /w/a just as a deletion of
    // /w/a affects one in /w.
    if (path_is_within(entry.folder, claimed) || path_is_within(claimed, entry.folder))
      return make_error(kWorkingCopyBusy);
  }
  list.entries.push_back({claimed, use});
  return WorkingCopyClaim(std::move(claimed), use);
}

std::size_t working_copy_claim_count() {
  BusyList& list = busy_list();
  std::lock_guard lock(list.mutex);
  return list.entries.size();
}

}  // namespace orvex::worktrees
