// The checkpoint store: one folder per session under "checkpoints" in the
// application-data folder, a lock per session with a store-wide lock above
// them for operations over several sessions, and the file and path steps the
// file-copy checkpoint (`manifest.json` with its "files/" and "after/"
// copies) is built from.
#pragma once

#include <atomic>
#include <cstddef>
#include <exception>
#include <filesystem>
#include <map>
#include <mutex>
#include <set>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <type_traits>

#include "common/result.h"
#include "framework/state.h"
#include "records/checkpoint_records.h"

namespace orvex::checkpoint {

using records::Manifest;
using SnapshotState = records::CheckpointFileState;
using StateMap = std::map<std::string, SnapshotState>;

inline constexpr const char* kLockPoisoned = "Checkpoint store lock poisoned";
// Files above this size are never copied, compared or read back.
inline constexpr std::uintmax_t kMaxSnapshotBytes = 8 * 1024 * 1024;

class CheckpointStore {
 public:
  explicit CheckpointStore(std::filesystem::path root) : root_(std::move(root)) {}

  const std::filesystem::path& root() const { return root_; }
  std::filesystem::path session_folder(std::string_view session_id) const { return root_ / std::string(session_id); }

  // Runs `body` holding the store-wide lock: no other checkpoint operation
  // of the program runs meanwhile. For operations whose outcome depends on
  // other sessions' records or that write them.
  template <class F>
  auto locked(F&& body) -> std::invoke_result_t<F> {
    std::unique_lock store(store_mutex_);
    return watched(std::forward<F>(body));
  }
  // Runs `body` holding the lock of `session_id` alone: operations on other
  // sessions go on meanwhile, store-wide ones wait.
  template <class F>
  auto session_locked(std::string_view session_id, F&& body) -> std::invoke_result_t<F> {
    std::shared_lock store(store_mutex_);
    SessionHold hold(*this, session_id);
    return watched(std::forward<F>(body));
  }
  // A body that ends by an exception, under either lock, poisons the store:
  // every later call answers "Checkpoint store lock poisoned" without running.
  bool poisoned() const { return poisoned_; }

 private:
  struct SessionLock {
    std::mutex mutex;
    int users = 0;
  };
  // Holds one session's lock; the entry goes when its last user lets go.
  class SessionHold {
   public:
    SessionHold(CheckpointStore& store, std::string_view session_id);
    ~SessionHold();
    SessionHold(const SessionHold&) = delete;
    SessionHold& operator=(const SessionHold&) = delete;

   private:
    CheckpointStore& store_;
    std::map<std::string, SessionLock, std::less<>>::iterator entry_;
  };

  template <class F>
  auto watched(F&& body) -> std::invoke_result_t<F> {
    if (poisoned_) return make_error(kLockPoisoned);
    struct PoisonOnUnwind {
      std::atomic<bool>& poisoned;
      int uncaught = std::uncaught_exceptions();
      ~PoisonOnUnwind() {
        if (std::uncaught_exceptions() > uncaught) poisoned = true;
      }
    } watch{poisoned_};
    return body();
  }

  std::filesystem::path root_;
  std::shared_mutex store_mutex_;
  std::mutex sessions_mutex_;
  std::map<std::string, SessionLock, std::less<>> sessions_;
  std::atomic<bool> poisoned_{false};
};

// Makes "checkpoints" in `data_folder` (with its parents) and registers the
// store; the folder's I/O error otherwise.
Status checkpoint_store_init(framework::StateRegistry& states, const std::filesystem::path& data_folder);

// The content of a working file or of a snapshot copy.
struct FileContent {
  enum class Kind { bytes, missing, skipped } kind = Kind::missing;
  std::string bytes;
  static FileContent of(std::string data) { return {Kind::bytes, std::move(data)}; }
  static FileContent missing() { return {Kind::missing, {}}; }
  static FileContent skipped() { return {Kind::skipped, {}}; }
  bool operator==(const FileContent&) const = default;
};

// "cwd is required" for blanks or "~"; "{path}: Not a directory" unless the
// expanded path is a folder (links followed).
Result<std::filesystem::path> resolve_checkpoint_cwd(std::string_view cwd);
// Both resolve and name the same folder, byte for byte or part by part.
bool same_working_folder(std::string_view a, std::string_view b);

// The session's manifest when it records the same working folder as `cwd`.
Result<std::optional<Manifest>> load_manifest_for(const std::filesystem::path& root, std::string_view session_id,
                                                  std::string_view cwd);

// A path of the working folder (relative, absolute inside it, or "~...")
// as a clean "/" relative path; "Invalid path" or "Path is outside the project".
Result<std::string> normalize_checkpoint_path(const std::filesystem::path& root, std::string_view text);

// Where the copy of `relative` lives under a snapshot folder; "Invalid path"
// for an empty, absolute, ".." or empty-part path.
Result<std::filesystem::path> snapshot_path(const std::filesystem::path& snapshot_folder, std::string_view relative);
// Copies root/relative (links not followed) into the snapshot folder and
// says what it found.
Result<SnapshotState> snapshot_file(const std::filesystem::path& snapshot_folder, const std::filesystem::path& root,
                                    std::string_view relative);
// `which` is "files" or "after".
FileContent read_snapshot(const std::filesystem::path& session_folder, std::string_view which,
                          std::string_view relative, SnapshotState state);
// root/relative as it is now (links followed).
FileContent read_current_content(const std::filesystem::path& root, std::string_view relative);

bool tracked_in_head(const std::filesystem::path& root, std::string_view relative);
// The output bytes of "git rev-parse --verify HEAD", compared for equality.
Result<std::string> head_commit(const std::filesystem::path& root);

// Takes the path out of every collection of the manifest (copies stay).
void forget_path(Manifest& manifest, const std::string& relative);
// Paths both touched and prepared by other sessions recording the same folder.
std::set<std::string> claimed_by_other_sessions(const std::filesystem::path& root, std::string_view cwd,
                                                std::string_view own_session_id);

Status restore_to_baseline(const std::filesystem::path& session_folder, const std::filesystem::path& root,
                           const StateMap& files, std::string_view relative);
Status write_file_content(const std::filesystem::path& root, std::string_view relative, const FileContent& content);
Status write_file_bytes(const std::filesystem::path& file, std::string_view bytes);
Status remove_path(const std::filesystem::path& root, std::string_view relative);
bool matches_after(const std::filesystem::path& session_folder, const std::filesystem::path& root,
                   const StateMap& after, const std::string& relative);

// Reads a whole file: its bytes or the I/O error's text.
Result<std::string> read_bytes(const std::filesystem::path& file);
// Removes a folder with everything in it; the error's text on failure.
Status remove_tree(const std::filesystem::path& folder);
// What is left of `absolute` below `folder`, compared part by part, its
// parts joined by "/"; nothing when `folder` is not a prefix.
std::optional<std::string> relative_below(std::string_view folder, std::string_view absolute);
// The path as text (invalid UTF-8 replaced).
std::string path_text(const std::filesystem::path& path);
// `folder` joined with a "/" relative path, as text.
std::string joined_path_text(const std::filesystem::path& folder, std::string_view relative);

}  // namespace orvex::checkpoint
