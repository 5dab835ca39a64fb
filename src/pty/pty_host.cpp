/*
 * Runs the terminals: a session is listed under an id, its output goes to a replay store and to
 * the pages as events, and two detached threads per session carry the output and wait for the
 * exit. Sessions, replays and output flows are separate maps, each with its own lock. Where locks
 * nest, the sessions lock comes first, and a session's activity lock comes before the replay lock.
 * Whoever takes a session out of the map decides what follows, so the exit watcher stays silent
 * about a session that was already removed or replaced. Flows belong to the id rather than to the
 * session, so a page's hold can outlast a restart.
 */
#include "pty/pty_host.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <system_error>
#include <thread>

#include "platform/environment.h"
#include "common/home.h"
#include "worktrees/working_copy.h"
#include "common/base64.h"
#include "json/writer.h"
#include "platform/managed_child.h"
#include "platform/os_error.h"
#include "platform/process_snapshot.h"
#include "pty_output/output_batcher.h"
#include "worktrees/path_rules.h"

namespace orvex::pty {

namespace {

constexpr std::string_view kNotRunning = "Terminal is not running";
constexpr std::string_view kInteractivePrefix = "claude-interactive:";
// How long terminate_session waits for the killed child to end.
constexpr std::chrono::milliseconds kTerminateWait{1000};

// stat follows links, so a link to a folder counts as one; the empty path does not.
bool is_folder(const std::string& path) {
  struct stat st {};
  return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string json_text(std::string_view text) {
  std::string out;
  json::append_quoted(out, text);
  return out;
}

// The smallest size handed to the terminal is 2 by 2: 0 and 1 become 2, 80 stays 80.
uint16_t at_least_two(uint16_t value) { return std::max<uint16_t>(value, 2); }

// Nothing when the pid names another process by now.
void kill_tree_of(uint32_t pid, const std::optional<std::string>& identity) {
  if (pid > 1 && identity) platform::kill_process_tree(pid, *identity);
}

}  // namespace

// ---------------------------------------------------------------- helpers

std::string session_kind(std::string_view id) {
  // The id must go on after the prefix: "claude-interactive:7" is interactive, the bare
  // "claude-interactive:" is a terminal.
  return id.size() > kInteractivePrefix.size() && id.substr(0, kInteractivePrefix.size()) == kInteractivePrefix
             ? "interactive"
             : "terminal";
}

std::vector<std::string> shell_arguments(std::string_view program) {
  // Both separators end a folder part and case is ignored, so "C:\Tools\PWSH.EXE" gives "pwsh.exe"
  // and gets -NoLogo, while "/bin/bash" gets no arguments.
  auto slash = program.find_last_of("/\\");
  std::string name(slash == std::string_view::npos ? program : program.substr(slash + 1));
  for (auto& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (name == "pwsh" || name == "pwsh.exe" || name == "powershell" || name == "powershell.exe") return {"-NoLogo"};
  return {};
}

// The expanded folder when it exists, else the home folder, which is not checked in turn; without
// a home the missing folder comes back and the caller has to cope with it.
std::string resolve_terminal_folder(const std::string& folder) {
  std::string expanded = expand_home_path(folder);
  if (is_folder(expanded)) return expanded;
  if (auto home = resolve_home_dir()) return *home;
  return expanded;
}

// Terminal output is arbitrary bytes and a batch may end inside a UTF-8 character, so it travels
// as base64 rather than as JSON text.
std::string pty_data_payload(std::string_view id, std::string_view bytes) {
  std::string out = "{\"id\":" + json_text(id) + ",\"data\":\"";
  // Base64 takes 4 characters for each 3 bytes begun, and 2 more close the object: 5 bytes give (5
  // + 2) / 3 * 4 = 8, so 10 are reserved.
  out.reserve(out.size() + (bytes.size() + 2) / 3 * 4 + 2);
  base64_encode_append(bytes, out);
  out += "\"}";
  return out;
}

std::string pty_exit_payload(std::string_view id, std::optional<int32_t> code) {
  return json::to_json(PtyExitEvent{std::string(id), code}).value_or("null");
}

// ---------------------------------------------------------------- session

PtySession::PtySession(std::string cwd, std::optional<std::string> identity, uint32_t pid,
                       std::unique_ptr<conpty::PtyWriter> writer, std::unique_ptr<conpty::ConsoleMaster> master,
                       std::unique_ptr<conpty::ProcessKiller> killer)
    : cwd_(std::move(cwd)),
      identity_(std::move(identity)),
      pid_(pid),
      last_activity_(std::chrono::steady_clock::now()),
      writer_(std::move(writer)),
      master_(std::move(master)),
      killer_(std::move(killer)) {}

uint32_t PtySession::kill() {
  // The tree goes first, while the shell still holds its children's parent
  // links and its own identity: once it has ended and been reaped, its
  // background jobs are nobody's children and nothing names them.
  kill_tree();
  {
    // Shared with terminate_session, which clones the killer under the same lock.
    std::lock_guard lock(killer_mutex_);
    if (killer_) (void)killer_->kill();
  }
  return pid_;
}

void PtySession::kill_tree() const { kill_tree_of(pid_, identity_); }

// ---------------------------------------------------------------- host

std::shared_ptr<PtySession> PtyHost::lookup(const std::string& id) {
  // The caller gets its own reference, so the session object outlives a removal that happens while
  // it is in use.
  std::lock_guard lock(sessions_mutex_);
  auto it = sessions_.find(id);
  return it == sessions_.end() ? nullptr : it->second;
}

Status PtyHost::spawn(const std::string& id, const std::string& cwd, uint16_t cols, uint16_t rows,
                      const std::optional<PtyProgram>& program) {
  std::string folder = resolve_terminal_folder(cwd);
  // Claimed before the old session is touched: when the claim fails, a terminal already running
  // under this id goes on. The claim is held until this function returns.
  auto claim = TRY(worktrees::claim_working_copy(folder, worktrees::WorkingCopyUse::ProcessStart));

  // The old session leaves the map before it is killed, so its exit watcher finds nothing to
  // remove and sends no "pty-exit" for an id that is about to run again.
  if (auto old = remove_session(id)) old->kill();

  std::string session_cwd = folder;
  // Resolved again after the claim and the kill: should the folder have gone meanwhile, the child
  // starts in the home folder while the session still reports the claimed one.
  std::string child_folder = resolve_terminal_folder(session_cwd);

  std::string program_path;
  std::vector<std::string> arguments;
  if (program) {
    program_path = program->program;
    arguments = program->args;
  } else {
    program_path = TRY(platform::find_user_shell());
    arguments = shell_arguments(program_path);
  }

  // The terminal size takes rows before columns, the reverse of this function's parameters.
  conpty::TerminalSize size{at_least_two(rows), at_least_two(cols), 0, 0};
  auto pair = conpty::pty_backend().open(size);
  if (!pair) return make_error("Failed to open terminal: " + pair.error());

  conpty::ChildCommand command(program_path);
  if (auto added = command.args(arguments); !added)
    return make_error("Failed to start " + program_path + ": " + added.error());
  command.cwd(child_folder);
  command.env("TERM", "xterm-256color");
  command.env("COLORTERM", "truecolor");
  command.env("TERM_PROGRAM", "Orvex");
  // Applied after the terminal variables, so a program can override TERM; removals come last and
  // win over both.
  if (program) {
    for (const auto& [name, value] : program->env) command.env(name, value);
    for (const auto& name : program->env_remove) command.env_remove(name);
  }

  // Checked first, so that without a job no process is started at all.
  if (auto job = platform::managed_child_job(); !job)
    return make_error("Failed to start " + program_path + ": " + job.error());
  auto started = pair->slave->spawn_in_job(command);
  if (!started) return make_error("Failed to start " + program_path + ": " + started.error());
  std::unique_ptr<conpty::WinChild> child = std::move(started).value();
  // 0 stands for an unknown pid; it gets no identity, and the tree kill then does nothing.
  uint32_t pid = child->process_id().value_or(0);

  // Read while the child cannot have been reaped.
  std::optional<std::string> identity = pid ? platform::process_identity(pid) : std::nullopt;
  // From here a failure must not leave the child behind.
  auto abandon = [&](std::string message) -> Status {
    (void)child->kill();
    // The tree kill needs the child not yet reaped, so the wait comes last.
    kill_tree_of(pid, identity);
    (void)child->wait();
    return make_error(std::move(message));
  };

  auto reader = pair->master->clone_reader();
  if (!reader) return abandon("Failed to read terminal: " + reader.error());
  auto writer = pair->master->take_writer();
  if (!writer) return abandon("Failed to write terminal: " + writer.error());
  auto killer = child->clone_killer();

  auto session = std::make_shared<PtySession>(session_cwd, identity, pid, std::move(writer).value(),
                                              std::move(pair->master), std::move(killer));

  // A page may have attached before the start, in which case its flow is already there and is
  // taken over. The gate is new for each session, so opening an old session's gate leaves this one
  // alone.
  auto flow = flow_for(id);
  auto gate = std::make_shared<pty_output::FlowGate>(flow);
  session->gate_ = gate;
  {
    // The new session starts with an empty replay, cleared before the session is listed and so
    // before its first batch can be recorded.
    std::lock_guard lock(replay_mutex_);
    replay_.erase(id);
  }
  {
    // Listed before either thread starts: record_output keeps only batches of the listed session,
    // and watch_exit reports only a session it finds here.
    std::lock_guard lock(sessions_mutex_);
    sessions_[id] = session;
  }

  // The detached threads hold this reference, which keeps the host alive for as long as they run.
  auto host = shared_from_this();
  std::unique_ptr<conpty::PtyReader> output = std::move(reader).value();
  try {
    // The thread gets a bare pointer and ownership is let go only once the thread exists. If its
    // creation throws, the unique_ptr here still owns the reader.
    conpty::PtyReader* handed = output.get();
    // Weak, so that the output thread does not keep a removed session and its terminal alive.
    std::weak_ptr<PtySession> owner = session;
    std::thread([host, id, handed, owner, flow, gate] {
      pty_output::pty_output_batcher(
          std::unique_ptr<conpty::PtyReader>(handed),
          [&](std::string_view batch) {
            // Counted before the pages can see it, so no acknowledgement comes first.
            flow->sent(batch.size());
            host->record_output(id, owner, batch);
          },
          gate);
    }).detach();
    output.release();
  } catch (const std::system_error& error) {
    // The session is already listed, so it is taken out before the child is killed and reaped; the
    // pid check spares a newer session under the same id.
    remove_session_if_pid(id, pid);
    return abandon("Failed to start terminal: " + platform::os_error_text(error.code().value()));
  }
  try {
    // Handed over like the reader; here abandon also needs the child when the thread cannot be
    // created.
    conpty::WinChild* handed = child.get();
    std::thread([host, id, handed, pid] {
      host->watch_exit(id, std::unique_ptr<conpty::WinChild>(handed), pid);
    }).detach();
    child.release();
  } catch (const std::system_error& error) {
    remove_session_if_pid(id, pid);
    return abandon("Failed to start terminal: " + platform::os_error_text(error.code().value()));
  }
  return ok_status();
}

void PtyHost::watch_exit(const std::string& id, std::unique_ptr<conpty::WinChild> child, uint32_t pid) {
  // The session goes before the child is reaped: while it is listed, its
  // pid still names this child.
  child->wait_ended();
  // Empty when a kill or a replacement took the session first; the child is still reaped below,
  // but no event is sent.
  auto removed = remove_session_if_pid(id, pid);
  std::optional<int32_t> code;
  // Without a status the event carries no exit code.
  if (auto status = child->wait()) code = static_cast<int32_t>(status->code);
  child.reset();
  if (removed) {
    // Lets go of the session before the pages hear of the exit.
    removed.reset();
    events_.emit("pty-exit", pty_exit_payload(id, code));
  }
}

Status PtyHost::write(const std::string& id, std::string_view data) {
  auto session = lookup(id);
  if (!session) return make_error(std::string(kNotRunning));
  {
    // Input counts as activity too. This lock is separate from the writer's, so a write that
    // blocks does not hold up snapshot_sessions, which takes the activity lock while it holds the
    // sessions lock.
    std::lock_guard lock(session->activity_mutex_);
    session->last_activity_ = std::chrono::steady_clock::now();
  }
  std::lock_guard lock(session->writer_mutex_);
  auto written = session->writer_->write_all(data);
  if (written) written = session->writer_->flush();
  if (!written) return make_error("Failed to write to terminal: " + written.error());
  return ok_status();
}

Status PtyHost::resize(const std::string& id, uint16_t cols, uint16_t rows) {
  auto session = lookup(id);
  if (!session) return make_error(std::string(kNotRunning));
  std::lock_guard lock(session->master_mutex_);
  auto resized = session->master_->resize({at_least_two(rows), at_least_two(cols), 0, 0});
  if (!resized) return make_error("Failed to resize terminal: " + resized.error());
  return ok_status();
}

Result<PtyStatus> PtyHost::status(const std::string& id) {
  // Being listed is all that is checked; the process itself is not asked.
  if (!lookup(id)) return make_error(std::string(kNotRunning));
  return PtyStatus{};
}

void PtyHost::kill_session(const std::string& id) {
  auto session = remove_session(id);
  if (!session) return;
  session->kill();
  session.reset();
  // Sent without an exit code. If watch_exit removed the session first, this function has returned
  // above, so only one of the two reports the exit.
  events_.emit("pty-exit", pty_exit_payload(id, std::nullopt));
}

void PtyHost::kill_all() {
  std::map<std::string, std::shared_ptr<PtySession>> taken;
  {
    std::lock_guard lock(sessions_mutex_);
    // Taken in one step, so the kills below run without the sessions lock and the exit watchers
    // find nothing left to report. No "pty-exit" is sent for these sessions.
    taken.swap(sessions_);
    {
      std::lock_guard replay_lock(replay_mutex_);
      replay_.clear();
    }
    std::lock_guard flows_lock(flows_mutex_);
    // Drops held flows as well, unlike the end of a single session.
    flows_.clear();
  }
  for (auto& [id, session] : taken) {
    if (session->gate_) session->gate_->open_for_good();
    session->kill();
  }
}

// Ends a session and waits for its process, so that a caller can start a replacement. An id that
// is not listed is a success. After a timeout the session stays listed and the caller gets an
// error.
Status PtyHost::terminate_session(const std::string& id) {
  auto session = lookup(id);
  if (!session) return ok_status();
  uint32_t pid = session->pid();
  session->kill_tree();
  if (pid != 0) {
    std::unique_ptr<conpty::ProcessKiller> watch;
    {
      std::lock_guard lock(session->killer_mutex_);
      // Waits on a clone, so killer_mutex_ is not held for up to a second while another thread
      // calls kill.
      if (session->killer_) watch = session->killer_->clone_killer();
    }
    bool ended = !watch || watch->exited_within(kTerminateWait);
    if (!ended) return make_error("Previous terminal process has not exited; a replacement was not started");
  }
  // By pid, because watch_exit may have removed the session during the wait and another may be
  // listed by now.
  if (auto removed = remove_session_if_pid(id, pid)) removed->kill();
  return ok_status();
}

std::shared_ptr<PtySession> PtyHost::remove_session(const std::string& id) {
  std::lock_guard lock(sessions_mutex_);
  {
    // Under the sessions lock: no batch is recorded between the two.
    std::lock_guard replay_lock(replay_mutex_);
    replay_.erase(id);
  }
  auto it = sessions_.find(id);
  if (it == sessions_.end()) return nullptr;
  auto session = std::move(it->second);
  sessions_.erase(it);
  end_session_flow_locked(id, *session);
  return session;
}

std::shared_ptr<PtySession> PtyHost::remove_session_if_pid(const std::string& id, uint32_t pid) {
  std::lock_guard lock(sessions_mutex_);
  auto it = sessions_.find(id);
  // The id alone is not enough: a late exit of pid 100 must not remove pid 200, started since
  // under the same id. The replay is erased only after this check, so the newer session keeps its
  // own.
  if (it == sessions_.end() || it->second->pid() != pid) return nullptr;
  {
    std::lock_guard replay_lock(replay_mutex_);
    replay_.erase(id);
  }
  auto session = std::move(it->second);
  sessions_.erase(it);
  end_session_flow_locked(id, *session);
  return session;
}

// ---------------------------------------------------------------- flow

std::shared_ptr<pty_output::OutputFlow> PtyHost::flow_for(const std::string& id) {
  std::lock_guard lock(flows_mutex_);
  auto& flow = flows_[id];
  if (!flow) flow = std::make_shared<pty_output::OutputFlow>();
  return flow;
}

// The caller holds sessions_mutex_. The gate is opened for good as the session leaves the map; the
// flow stays while a page holds it, so the next session under this id finds that page attached.
void PtyHost::end_session_flow_locked(const std::string& id, PtySession& session) {
  if (session.gate_) session.gate_->open_for_good();
  std::lock_guard lock(flows_mutex_);
  if (auto it = flows_.find(id); it != flows_.end() && !it->second->held()) flows_.erase(it);
}

void PtyHost::forget_flow_if_unused(const std::string& id) {
  std::lock_guard lock(sessions_mutex_);
  // A listed session's gate uses this flow; dropping it would give a page that attaches later a
  // different flow, and its acknowledgements would miss the session.
  if (sessions_.contains(id)) return;
  std::lock_guard flows_lock(flows_mutex_);
  if (auto it = flows_.find(id); it != flows_.end() && !it->second->held()) flows_.erase(it);
}

// Makes the flow when there is none, so a page may attach before its terminal starts.
void PtyHost::attach_page(const std::string& id, const std::string& page) { flow_for(id)->hold(page); }

void PtyHost::detach_page(const std::string& id, const std::string& page) {
  std::shared_ptr<pty_output::OutputFlow> flow;
  {
    std::lock_guard lock(flows_mutex_);
    // Looked up without flow_for, so that detaching from an unknown id leaves no new entry behind.
    if (auto it = flows_.find(id); it != flows_.end()) flow = it->second;
  }
  if (!flow) return;
  flow->release(page);
  forget_flow_if_unused(id);
}

void PtyHost::acknowledge(const std::string& id, const std::string& page, uint64_t bytes) {
  std::shared_ptr<pty_output::OutputFlow> flow;
  {
    std::lock_guard lock(flows_mutex_);
    if (auto it = flows_.find(id); it != flows_.end()) flow = it->second;
  }
  if (flow) flow->acknowledge(page, bytes);
}

void PtyHost::release_page(const std::string& page) {
  std::vector<std::pair<std::string, std::shared_ptr<pty_output::OutputFlow>>> flows;
  {
    std::lock_guard lock(flows_mutex_);
    // Works on a copy, since forget_flow_if_unused erases from the map and takes the sessions
    // lock, which must come before the flows lock.
    flows.assign(flows_.begin(), flows_.end());
  }
  for (auto& [id, flow] : flows) {
    flow->release(page);
    forget_flow_if_unused(id);
  }
}

bool PtyHost::output_paused(const std::string& id) {
  std::lock_guard lock(flows_mutex_);
  auto it = flows_.find(id);
  return it != flows_.end() && it->second->paused();
}

// The total is 0 when nothing has been recorded. The idle time runs from the last input or output,
// whichever came later.
Result<OutputActivity> PtyHost::output_activity(const std::string& id) {
  auto session = lookup(id);
  if (!session) return make_error("Native terminal exited before submission");
  std::lock_guard lock(session->activity_mutex_);
  OutputActivity activity;
  {
    std::lock_guard replay_lock(replay_mutex_);
    auto it = replay_.find(id);
    activity.total = it == replay_.end() ? 0 : it->second.total;
  }
  activity.idle = std::chrono::steady_clock::now() - session->last_activity_;
  return activity;
}

std::vector<PtySessionSnapshot> PtyHost::snapshot_sessions() {
  std::vector<PtySessionSnapshot> list;
  auto now = std::chrono::steady_clock::now();
  std::lock_guard lock(sessions_mutex_);
  for (const auto& [id, session] : sessions_) {
    PtySessionSnapshot item{id, session->cwd(), session_kind(id), session->identity(), 0, session->pid()};
    std::lock_guard activity(session->activity_mutex_);
    item.idle_ms = static_cast<uint64_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(now - session->last_activity_).count());
    list.push_back(std::move(item));
  }
  return list;
}

bool PtyHost::any_session_inside(const std::string& folder) {
  std::lock_guard lock(sessions_mutex_);
  for (const auto& [id, session] : sessions_)
    if (worktrees::path_is_within(folder, session->cwd())) return true;
  return false;
}

TerminalReplay PtyHost::replay(const std::string& id, uint64_t offset) {
  std::lock_guard lock(replay_mutex_);
  auto it = replay_.find(id);
  // An id without recorded output passes nullptr, so replay_from answers that case too.
  return replay_from(it == replay_.end() ? nullptr : &it->second, offset);
}

void PtyHost::record_output(const std::string& id, const std::weak_ptr<PtySession>& session,
                            std::string_view batch) {
  if (batch.empty()) return;
  auto owner = session.lock();  // let go of after the lock
  {
    std::lock_guard lock(sessions_mutex_);
    auto it = sessions_.find(id);
    // Compares the session object, not just the id, so late output of a replaced terminal stays
    // out of its successor's replay.
    if (owner && it != sessions_.end() && it->second == owner) {
      {
        std::lock_guard activity(owner->activity_mutex_);
        owner->last_activity_ = std::chrono::steady_clock::now();
      }
      std::lock_guard replay_lock(replay_mutex_);
      replay_[id].record(batch);
    }
  }
  // Sent after recording, so a page that asks for a replay on this event finds the batch of a
  // listed session there, and after the locks are released.
  events_.emit("pty-data", pty_data_payload(id, batch));
}

}  // namespace orvex::pty
