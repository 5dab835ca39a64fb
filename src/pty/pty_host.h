// Terminal sessions: a shell or a named program on a pseudo terminal, one per
// caller-chosen id. Output goes to every window as "pty-data" batches and is
// kept for replay; the child's end goes out as "pty-exit".
//
// A page that shows a terminal holds its output flow (pty_output/output_flow.h):
// the terminal's reader waits while that page is far behind, and reads on
// once it has caught up; a terminal no page holds reads on into its replay
// buffer.
//
// Lock order when two are held together: the sessions lock, then a session's
// last-activity lock, then the replay lock; the sessions lock, then the flows
// lock. No lock is held while a child is
// killed, a thread is started or an event is emitted.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "common/result.h"
#include "conpty/child_process.h"
#include "conpty/pseudo_console.h"
#include "framework/events.h"
#include "pty/replay_buffer.h"
#include "pty_output/output_flow.h"
#include "records/agent_tool_records.h"

namespace orvex::pty {

// A program another feature runs in a terminal instead of the user's shell.
struct PtyProgram {
  std::string program;
  std::vector<std::string> args;
  std::vector<std::pair<std::string, std::string>> env;  // set in order
  std::vector<std::string> env_remove;                   // then removed in order
};

struct PtySessionSnapshot {
  std::string id;
  std::string cwd;
  std::string kind;  // "interactive" or "terminal"
  std::optional<std::string> identity;
  uint64_t idle_ms = 0;
  uint32_t pid = 0;
};

using records::PtyStatus;  // "foreground" is never filled on this system

// The "pty-exit" event.
struct PtyExitEvent {
  std::string id;
  std::optional<int32_t> code;  // null when killed or when the status was lost
};
ORVEX_JSON_RECORD(PtyExitEvent, json::field("id", &PtyExitEvent::id), json::field("code", &PtyExitEvent::code));

struct OutputActivity {
  uint64_t total = 0;
  std::chrono::steady_clock::duration idle{};
};

// One running terminal; shared between the table and whoever looked it up.
class PtySession {
 public:
  PtySession(std::string cwd, std::optional<std::string> identity, uint32_t pid,
             std::unique_ptr<conpty::PtyWriter> writer, std::unique_ptr<conpty::ConsoleMaster> master,
             std::unique_ptr<conpty::ProcessKiller> killer);

  const std::string& cwd() const { return cwd_; }
  const std::optional<std::string>& identity() const { return identity_; }
  uint32_t pid() const { return pid_; }

  // Ends the child and its process tree; returns the pid.
  uint32_t kill();
  // Ends the process tree again (what the child started meanwhile); nothing
  // once the pid names another process.
  void kill_tree() const;

 private:
  friend class PtyHost;

  std::string cwd_;
  std::optional<std::string> identity_;
  uint32_t pid_;
  std::mutex activity_mutex_;
  std::chrono::steady_clock::time_point last_activity_;
  std::mutex writer_mutex_;
  std::unique_ptr<conpty::PtyWriter> writer_;
  std::mutex master_mutex_;
  std::unique_ptr<conpty::ConsoleMaster> master_;
  std::mutex killer_mutex_;
  std::unique_ptr<conpty::ProcessKiller> killer_;
  std::shared_ptr<pty_output::FlowGate> gate_;  // set once by PtyHost::spawn
};

class PtyHost : public std::enable_shared_from_this<PtyHost> {
 public:
  // Events go to `events` (the application), which outlives every session.
  static std::shared_ptr<PtyHost> create(framework::EventEmitter& events) {
    return std::shared_ptr<PtyHost>(new PtyHost(events));
  }

  // Starts a session under `id`, replacing (and killing) one already there.
  Status spawn(const std::string& id, const std::string& cwd, uint16_t cols, uint16_t rows,
               const std::optional<PtyProgram>& program = std::nullopt);
  Status write(const std::string& id, std::string_view data);
  Status resize(const std::string& id, uint16_t cols, uint16_t rows);
  Result<PtyStatus> status(const std::string& id);
  // Ends the session and emits "pty-exit" with a null code; nothing for an
  // unknown id.
  void kill_session(const std::string& id);
  // Ends every session without events.
  void kill_all();
  // Ends the session's process tree and removes it once the child is gone;
  // "Previous terminal process has not exited; a replacement was not started"
  // when it still runs. No event.
  Status terminate_session(const std::string& id);
  std::shared_ptr<PtySession> remove_session(const std::string& id);
  std::shared_ptr<PtySession> remove_session_if_pid(const std::string& id, uint32_t pid);
  Result<OutputActivity> output_activity(const std::string& id);
  std::vector<PtySessionSnapshot> snapshot_sessions();
  bool any_session_inside(const std::string& folder);
  TerminalReplay replay(const std::string& id, uint64_t offset);

  // Sends a batch of `session`'s output as "pty-data", and keeps it for
  // replay while that session is the one registered under `id` (a removed
  // terminal's replay stays removed).
  void record_output(const std::string& id, const std::weak_ptr<PtySession>& session, std::string_view batch);

  std::shared_ptr<PtySession> lookup(const std::string& id);

  // Flow control: `page` (the calling window) shows the terminal `id` and
  // acknowledges the bytes its emulator has parsed. A hold may come before
  // the terminal's start and outlives a restart of the same id.
  void attach_page(const std::string& id, const std::string& page);
  void detach_page(const std::string& id, const std::string& page);
  void acknowledge(const std::string& id, const std::string& page, uint64_t bytes);
  // The page went away (closed, reloaded, its process ended): its holds on
  // every terminal are released.
  void release_page(const std::string& page);
  // Whether the terminal's reader waits for a page now.
  bool output_paused(const std::string& id);

 private:
  explicit PtyHost(framework::EventEmitter& events) : events_(events) {}
  void watch_exit(const std::string& id, std::unique_ptr<conpty::WinChild> child, uint32_t pid);
  std::shared_ptr<pty_output::OutputFlow> flow_for(const std::string& id);
  // A removed session's reader drains to the end; its id's flow is
  // forgotten when no page holds it. Called under the sessions lock.
  void end_session_flow_locked(const std::string& id, PtySession& session);
  void forget_flow_if_unused(const std::string& id);

  framework::EventEmitter& events_;
  std::mutex sessions_mutex_;
  std::map<std::string, std::shared_ptr<PtySession>> sessions_;
  std::mutex replay_mutex_;
  std::unordered_map<std::string, ReplayBuffer> replay_;
  std::mutex flows_mutex_;
  std::unordered_map<std::string, std::shared_ptr<pty_output::OutputFlow>> flows_;
};

// "interactive" for "claude-interactive:" and more, else "terminal".
std::string session_kind(std::string_view id);
// "-NoLogo" for PowerShell, else nothing.
std::vector<std::string> shell_arguments(std::string_view program);
// A folder that exists: "~" expanded, else the home folder, else unchanged.
std::string resolve_terminal_folder(const std::string& folder);

// "pty-data" {"id","data"}: written directly, the batch encoded once into
// the payload.
std::string pty_data_payload(std::string_view id, std::string_view bytes);
std::string pty_exit_payload(std::string_view id, std::optional<int32_t> code);

}  // namespace orvex::pty
