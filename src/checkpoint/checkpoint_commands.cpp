// The twelve checkpoint commands. Each checks its ids before anything is
// touched, then runs one store operation under its session's lock, so two
// operations on one session never overlap while other sessions go on. Undo
// and apply, which change working files other sessions may also be
// recording, run under the store-wide lock; a turn's start takes it itself
// for the step that marks overlapping turns.
#include <optional>
#include <string>
#include <vector>

#include "checkpoint/checkpoint_integration.h"
#include "checkpoint/checkpoint_recording.h"
#include "checkpoint/checkpoint_store.h"
#include "checkpoint/turn/turn_recorder.h"
#include "checkpoint/turn/turn_review.h"
#include "commands/command.h"
#include "session_store/session_store.h"

namespace orvex::checkpoint {
namespace {

using namespace orvex::commands;
using Paths = std::vector<std::string>;
using session_store::check_store_id;

// Edited paths that come with the call are recorded before the turn begins. If recording fails,
// its error is returned and begin_turn is not reached.
ORVEX_COMMAND(session_checkpoint_begin_turn, blocking,
              params(state<CheckpointStore>("store"), arg<std::string>("sessionId"), arg<std::string>("cwd"),
                     arg<std::string>("turnId"), arg<std::optional<Paths>>("editedPaths")),
              [](CheckpointStore& store, std::string session, std::string cwd, std::string turn,
                 std::optional<Paths> edited) -> Status {
                // load_manifest_for joins the session id to the store root as a folder name.
                // Joining an id with a leading "/" would replace the root, and ".." would climb
                // out of it, so ids are checked before any path is built from them.
                TRY_STATUS(check_store_id(session, "session"));
                TRY_STATUS(check_store_id(turn, "turn"));
                // An absent list skips this step, while an empty list still reaches
                // record_edited_paths. The session lock covers this one call and is released
                // before begin_turn runs.
                if (edited)
                  TRY(store.session_locked(session, [&] { return record_edited_paths(store, session, cwd, *edited); }));
                return begin_turn(store, session, cwd, turn);
              });

// The whole finish runs inside one hold of the session lock, unlike the start above, which holds
// it just for the edited paths.
ORVEX_COMMAND(session_checkpoint_finish_turn, blocking,
              params(state<CheckpointStore>("store"), arg<std::string>("sessionId"), arg<std::string>("cwd"),
                     arg<std::string>("turnId")),
              [](CheckpointStore& store, std::string session, std::string cwd, std::string turn) -> Status {
                TRY_STATUS(check_store_id(session, "session"));
                TRY_STATUS(check_store_id(turn, "turn"));
                return store.session_locked(session, [&] { return finish_turn(store, session, cwd, turn); });
              });

// Has to be called before the tool writes. For a file holding "a" that becomes "b", prepare stores
// "a" as the baseline and capture later stores "b"; called after the write, it would store "b" as
// the baseline and the edit would look like no change.
ORVEX_COMMAND(session_checkpoint_prepare, blocking,
              params(state<CheckpointStore>("store"), arg<std::string>("sessionId"), arg<std::string>("cwd"),
                     arg<Paths>("paths")),
              [](CheckpointStore& store, std::string session, std::string cwd, Paths paths) -> Status {
                TRY_STATUS(check_store_id(session, "session"));
                return store.session_locked(session, [&] { return prepare_paths(store, session, cwd, paths); });
              });

// The second half of the pair with prepare, called once the edit is on disk. A path captured
// without a prepare is still recorded as touched, but plan_integration later refuses it because
// its pre-edit state is not known.
ORVEX_COMMAND(session_checkpoint_capture, blocking,
              params(state<CheckpointStore>("store"), arg<std::string>("sessionId"), arg<std::string>("cwd"),
                     arg<Paths>("paths")),
              [](CheckpointStore& store, std::string session, std::string cwd, Paths paths) -> Status {
                TRY_STATUS(check_store_id(session, "session"));
                return store.session_locked(session, [&] { return capture_paths(store, session, cwd, paths); });
              });

// The optional list is passed on as it came, so checkpoint_status_command itself tells an absent
// list from an empty one, and it does so inside the session lock.
ORVEX_COMMAND(session_checkpoint_status, blocking,
              params(state<CheckpointStore>("store"), arg<std::string>("sessionId"), arg<std::string>("cwd"),
                     arg<std::optional<Paths>>("editedPaths")),
              [](CheckpointStore& store, std::string session, std::string cwd,
                 std::optional<Paths> edited) -> Result<records::CheckpointFiles> {
                TRY_STATUS(check_store_id(session, "session"));
                return store.session_locked(session, [&] { return checkpoint_status_command(store, session, cwd, edited); });
              });

// Registered as git_read where the other commands here are blocking. It still takes the session
// lock, so a diff waits for a running prepare or capture of the same session.
ORVEX_COMMAND(session_checkpoint_file_diff, git_read,
              params(state<CheckpointStore>("store"), arg<std::string>("sessionId"), arg<std::string>("cwd"),
                     arg<std::string>("relative")),
              [](CheckpointStore& store, std::string session, std::string cwd,
                 std::string relative) -> Result<records::CheckpointFileDiff> {
                TRY_STATUS(check_store_id(session, "session"));
                return store.session_locked(session, [&] { return checkpoint_file_diff(store, session, cwd, relative); });
              });

// For a file-copy checkpoint, leaving out the path drops the session's whole checkpoint folder,
// while a path drops that one file's records. Working files stay as they are in both cases.
ORVEX_COMMAND(session_checkpoint_keep, blocking,
              params(state<CheckpointStore>("store"), arg<std::string>("sessionId"), arg<std::string>("cwd"),
                     arg<std::optional<std::string>>("relative")),
              [](CheckpointStore& store, std::string session, std::string cwd,
                 std::optional<std::string> relative) -> Result<records::CheckpointFiles> {
                TRY_STATUS(check_store_id(session, "session"));
                return store.session_locked(session, [&] { return keep_checkpoint(store, session, cwd, relative); });
              });

// An absent path is handed on as nullopt, so the choice between one file and the whole checkpoint
// is made in checkpoint_undo.
ORVEX_COMMAND(session_checkpoint_undo, blocking,
              params(state<CheckpointStore>("store"), arg<std::string>("sessionId"), arg<std::string>("cwd"),
                     arg<std::optional<std::string>>("relative")),
              [](CheckpointStore& store, std::string session, std::string cwd,
                 std::optional<std::string> relative) -> Result<records::CheckpointFiles> {
                TRY_STATUS(check_store_id(session, "session"));
                return store.locked([&] { return checkpoint_undo(store, session, cwd, relative); });
              });

// The order of the folders matters: the first is the worker's, whose checkpoint is read, and the
// second is the one written to. Swapped, the manifest would not match the first folder and the
// call would end with the "no recoverable change checkpoint" error.
ORVEX_COMMAND(session_checkpoint_apply, blocking,
              params(state<CheckpointStore>("store"), arg<std::string>("sessionId"), arg<std::string>("fromCwd"),
                     arg<std::string>("toCwd")),
              [](CheckpointStore& store, std::string session, std::string from,
                 std::string to) -> Result<records::CheckpointApplyResult> {
                TRY_STATUS(check_store_id(session, "session"));
                return store.locked([&] { return apply_checkpoint(store, session, from, to); });
              });

// False covers a session with no checkpoint for this folder, changes still waiting to be
// integrated, and a folder whose changes cannot be integrated. A caller that needs the reason has
// to get it from apply.
ORVEX_COMMAND(session_checkpoint_cleanup_safe, blocking,
              params(state<CheckpointStore>("store"), arg<std::string>("sessionId"), arg<std::string>("cwd")),
              [](CheckpointStore& store, std::string session, std::string cwd) -> Result<bool> {
                TRY_STATUS(check_store_id(session, "session"));
                return store.session_locked(session, [&] { return cleanup_check(store, session, cwd); });
              });

// Takes no folder, so the records are found by session id alone, whichever working folder they
// were made for.
ORVEX_COMMAND(session_checkpoint_forget, blocking,
              params(state<CheckpointStore>("store"), arg<std::string>("sessionId")),
              [](CheckpointStore& store, std::string session) -> Status {
                TRY_STATUS(check_store_id(session, "session"));
                return store.session_locked(session, [&] { return forget_checkpoints(store, session); });
              });

// For file-copy checkpoints this has to come before prepare and capture, which return success and
// record nothing when the session has no manifest. Calling it again for the same folder keeps the
// first baseline.
ORVEX_COMMAND(session_checkpoint_ensure, blocking,
              params(state<CheckpointStore>("store"), arg<std::string>("sessionId"), arg<std::string>("cwd")),
              [](CheckpointStore& store, std::string session, std::string cwd) -> Status {
                TRY_STATUS(check_store_id(session, "session"));
                return store.session_locked(session, [&] { return ensure_checkpoint(store, session, cwd); });
              });

}  // namespace
}  // namespace orvex::checkpoint
