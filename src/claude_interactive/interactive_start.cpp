/*
 * Starts, stops and parks native Claude terminals. A start checks its input, finds the CLI,
 * prepares the session state, opens the hook endpoint, writes its address into a private settings
 * file, registers the session, spawns the terminal and then serves the hooks; a failure on the way
 * undoes what was already set up. Stop and park go the other way: close the session, end the
 * terminal, unregister, delete the settings file. All three hold the host's lifecycle lock
 * throughout, so none sees another's half-done work. Settings files left by ended processes are
 * found by the process id in their names.
 */
#include "claude_interactive/interactive_start.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <system_error>
#include <utility>

#include "claude_folder_trust/claude_folder_trust.h"
#include "claude_interactive/hook_endpoint.h"
#include "common/unicode.h"
#include "common/utf8.h"
#include "common/uuid.h"
#include "harness/cli_locator.h"
#include "harness/provider_accounts.h"
#include "harness/tool_environment.h"
#include "harness/version_probe.h"
#include "json/writer.h"
#include "platform/app_paths.h"
#include "platform/process_snapshot.h"
#include "provider_sessions/account_home.h"
#include "provider_sessions/conversation_catalogue.h"
#include "provider_sessions/conversation_walker.h"

namespace orvex::claude_interactive {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t kMaxLaunchPromptUnits = 16'384;
constexpr const char* kSettingsPrefix = "hooks-";

bool is_uuid(std::string_view text) {
  if (text.size() != 36) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (i == 8 || i == 13 || i == 18 || i == 23) {
      if (c != '-') return false;
    } else if (!std::isxdigit(static_cast<unsigned char>(c))) {
      return false;
    }
  }
  return true;
}

// Decides whether a text may travel as a command-line argument. "fix this" passes; "fix" fails for
// want of white space inside, and a text that starts with a slash or a dash once trimmed fails
// because it could be taken for a command or an option.
bool launch_prompt_passes(std::string_view text) {
  std::size_t units = 0;
  for (std::size_t i = 0; i < text.size();) {
    auto [c, length] = utf8_code_point_at(text, i);
    // The line feed is the one control character let through; tab, carriage return, NUL and the
    // range 0x7f to 0x9f are refused.
    if ((c < 0x20 && c != '\n') || (c >= 0x7f && c <= 0x9f)) return false;
    // Counts UTF-16 units, so a character beyond the basic plane counts twice: 8,192 emoji of one
    // code point each just fit.
    units += c >= 0x10000 ? 2 : 1;
    i += length;
  }
  if (units > kMaxLaunchPromptUnits) return false;
  std::size_t begin = 0, end = text.size();
  while (begin < end && white_space_at(text, begin) > 0) begin += white_space_at(text, begin);
  while (end > begin) {
    // White space can take several bytes, so this steps back to the first byte of the last
    // character before testing it.
    std::size_t start = end - 1;
    while (start > begin && !is_char_boundary(text, start)) --start;
    if (white_space_at(text, start) == 0) break;
    end = start;
  }
  std::string_view trimmed = text.substr(begin, end - begin);
  if (trimmed.empty() || trimmed.front() == '/' || trimmed.front() == '-') return false;
  for (std::size_t i = 0; i < trimmed.size(); ++i)
    if (white_space_at(trimmed, i) > 0) return true;
  return false;
}

bool one_of(std::string_view value, std::initializer_list<std::string_view> allowed) {
  return std::find(allowed.begin(), allowed.end(), value) != allowed.end();
}

// The settings document goes into a file only we can read: the route it
// holds is the endpoint's secret, and arguments are visible to every user.
Result<fs::path> write_settings_file(const std::string& document) {
  fs::path folder = TRY(hook_settings_folder());
  // The process id in the name lets `remove_stale_hook_settings` tell whether the writer still
  // runs; the UUID keeps several sessions of one process apart.
  fs::path file = folder / (kSettingsPrefix + std::to_string(::getpid()) + "-" + new_uuid_v4() + ".json");
  // O_EXCL and O_NOFOLLOW make the open fail if the name exists or is a symbolic link, and the
  // mode applies from creation on, so the secret is never in a file with wider access.
  int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return make_error("Could not write the Claude hook settings: " + std::string(std::strerror(errno)));
  std::size_t written = 0;
  while (written < document.size()) {
    ssize_t n = ::write(fd, document.data() + written, document.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // Kept before `close` and `unlink`, either of which may change errno.
      const std::string reason = std::strerror(errno);
      ::close(fd);
      ::unlink(file.c_str());
      return make_error("Could not write the Claude hook settings: " + reason);
    }
    written += static_cast<std::size_t>(n);
  }
  ::close(fd);
  return file;
}

// Ignores errors and an empty path, so a file that is already gone does no harm.
void remove_settings_file(const fs::path& file) {
  std::error_code ec;
  if (!file.empty()) fs::remove(file, ec);
}

// Closes and unregisters a session whose start failed after it was inserted.
void undo_start(InteractiveHost& host, const std::string& session_id, InteractiveSession& session) {
  session.close();
  host.remove(session_id);
  remove_settings_file(session.settings_file);
}

// The idle conditions that park reads under `state_lock`.
bool idle_locked(const InteractiveSession& session, std::uint64_t after, std::uint64_t minutes) {
  const InteractiveSessionState& s = session.state;
  // A sequence other than the caller's means that there are events it has not seen, or that it
  // polled another state; neither may be parked.
  if (!session.alive || s.sequence != after || s.phase != "ready") return false;
  if (s.submission_in_flight || s.terminal_owner || s.background_uncertain || s.fork_pending || s.detached_tool_seen)
    return false;
  // Looks at all approval slots and not just `open_approvals`, so a subagent's request blocks
  // parking too.
  if (!s.approval_decisions.empty() || !s.background_work.empty() || !s.idle_stop_supported) return false;
  if (!s.last_activity) return false;
  // With 0 minutes this holds at once, and the conditions above alone decide. The steady clock
  // keeps a change of the system time from counting as idleness.
  return std::chrono::steady_clock::now() - *s.last_activity >= std::chrono::minutes(minutes);
}

}  // namespace

// Runs before anything is created, so a refusal leaves nothing to undo. The values checked here
// end up as CLI arguments.
Status check_start_input(const records::StartInput& input) {
  if (!is_uuid(input.native_id)) return make_error("Invalid Claude native session ID");
  if (input.fork) {
    if (!is_uuid(input.fork->source_provider_session_id)) return make_error("Invalid fork source");
    // A fork needs a native id of its own, and `resume` would claim the existing one, so the two
    // exclude each other.
    if (input.fork->source_provider_session_id == input.native_id || input.resume)
      return make_error("Fork must create a new native owner");
    if (input.fork->fork_point)
      return make_error("Interactive Claude forks the full native history; a selected historical turn needs copied context");
  }
  if (input.prompt) {
    if (!launch_prompt_passes(input.prompt->text)) return make_error("This message cannot be passed to Claude at launch");
    if (input.prompt->submission_id.empty()) return make_error("Launch prompt needs a submission ID");
  }
  std::error_code ec;
  if (input.session_id.empty() || input.cwd.empty() || !fs::is_directory(input.cwd, ec))
    return make_error("Claude Interactive requires an existing project folder");
  const std::string& model = input.model;
  // A leading dash would read as an option. The length 3 is given explicitly because the literal
  // holds a NUL, at which a plain C string would end.
  if (model.empty() || model.front() == '-' || model.find_first_of(std::string_view("\n\r\0", 3)) != std::string::npos)
    return make_error("Invalid Claude model");
  if (!one_of(input.permission_mode, {"default", "plan", "auto", "acceptEdits", "bypassPermissions"}))
    return make_error("Unsupported Claude permission mode");
  if (input.effort && !one_of(*input.effort, {"low", "medium", "high", "xhigh", "max"}))
    return make_error("Unsupported interactive effort; use the native terminal to configure this setting");
  if (input.thinking_display && !one_of(*input.thinking_display, {"summarized", "highlights", "omitted"}))
    return make_error("Unsupported Claude reasoning display");
  return ok_status();
}

// Expects input that passed `check_start_input`. A new conversation N gives "--session-id N", a
// resumed one "--resume N", and a fork of S into N "--resume S" followed later by "--fork-session
// --session-id N".
std::vector<std::string> claude_interactive_arguments(const records::StartInput& input, const fs::path& settings_file) {
  std::vector<std::string> args;
  args.push_back(input.resume || input.fork ? "--resume" : "--session-id");
  args.push_back(input.fork ? input.fork->source_provider_session_id : input.native_id);
  args.insert(args.end(), {"--model", input.model, "--permission-mode", input.permission_mode, "--settings",
                           settings_file.string()});
  if (input.fork) args.insert(args.end(), {"--fork-session", "--session-id", input.native_id});
  if (input.effort) args.insert(args.end(), {"--effort", *input.effort});
  if (input.thinking_display) args.insert(args.end(), {"--thinking-display", *input.thinking_display});
  // The prompt comes last, as the bare argument; the launch check has already refused one that
  // could be read as an option.
  if (input.prompt) args.push_back(input.prompt->text);
  return args;
}

// Everything that can be refused without a running CLI comes before the spawn. The session is
// registered first, so a second owner of the conversation is turned away before another process
// starts on it.
Status start_claude_interactive(InteractiveHost& host, pty::PtyHost& pty, session_store::SessionStore& store,
                                const records::StartInput& input) {
  std::lock_guard lifecycle(host.lifecycle_lock);
  TRY_STATUS(check_start_input(input));

  const std::optional<std::string> binary = input.binary.empty() ? std::nullopt : std::optional(input.binary);
  std::string program = TRY(harness::resolve_claude_cli(binary));
  if (auto dot = program.rfind('.'); dot != std::string::npos) {
    // Lowercased so that "CMD" and "cmd" are both caught; a path without such an extension passes.
    std::string extension = unicode_lower(program.substr(dot + 1));
    if (extension == "cmd" || extension == "bat")
      return make_error(
          "Interactive mode requires the native Claude executable on Windows. Select claude.exe in Settings → Providers.");
  }
  // Only the version says whether the idle prompt can be parked; the stream protocol the
  // full probe also checks (a second, slower start of the tool) is not used here.
  bool idle_stop_supported = false;
  if (auto probed = harness::probe_cli_version(program); probed.ok() && *probed) {
    std::string_view version = **probed;
    // Keeps the first word of the output, so "2.1.301 (text)" compares as "2.1.301". A failed
    // probe does not stop the start; the session just cannot be parked.
    version = version.substr(0, version.find_first_of(" \t\r\n"));
    idle_stop_supported = version == "2.1.301" || version == "2.1.302";
  }

  const std::string account = input.account_id.value_or(provider_sessions::kDefaultAccount);
  fs::path account_home = TRY(provider_sessions::provider_account_home(records::Provider::claude, account));
  std::optional<fs::path> own_folder = TRY(harness::ensure_provider_account_profile("claude", input.account_id));
  // The outcome does not matter: at worst the tool asks in its terminal.
  if (input.trust_folder) (void)claude_folder_trust::trust_claude_folder(own_folder, input.cwd);

  InteractiveSessionState state = new_interactive_session_state();
  if (input.resume || input.fork) {
    // For a fork the conversation to look up is the source, since the new native id has no history
    // yet.
    const std::string& conversation = input.fork ? input.fork->source_provider_session_id : input.native_id;
    auto resolved = TRY(provider_sessions::resolve_provider_conversation(store, records::Provider::claude,
                                                                         input.account_id, conversation));
    // Both folders are normalized first, so different spellings of one folder do not count as a
    // mismatch.
    if (provider_sessions::normalize_conversation_folder(resolved.cwd) !=
        provider_sessions::normalize_conversation_folder(input.cwd))
      return make_error("Native Claude conversation belongs to a different folder");
    auto transcript =
        provider_sessions::find_native_transcript(records::Provider::claude, account_home / "projects", conversation);
    if (!input.fork && transcript) {
      std::error_code ec;
      auto size = fs::file_size(*transcript, ec);
      // Starts behind the existing history, so polls return just the lines added from now on. If
      // the size cannot be read, they start from the beginning.
      state.transcript_offset = ec ? 0 : size;
      state.transcript_path = std::move(transcript);
    }
  }
  if (input.fork) {
    // Taken before the CLI is spawned, so lines it writes later are not older than this. The
    // system clock is used because it is compared with timestamps in the transcript.
    state.fork_started_at = std::chrono::system_clock::now();
    state.fork_pending = true;
  }
  state.idle_stop_supported = idle_stop_supported;

  // The endpoint must be open first, because its address goes into the settings file the CLI is
  // started with.
  auto endpoint = TRY(HookEndpoint::open());
  const fs::path settings_file = TRY(write_settings_file(json::to_text(claude_hook_settings(endpoint->url(), input.fast))));
  auto session = std::make_shared<InteractiveSession>(input.native_id, account_home, std::move(state));
  session->settings_file = settings_file;
  // Nothing was spawned yet, so deleting the file is enough here; `undo_start` would also remove
  // the entry under this id, which may belong to the other owner.
  if (Status inserted = host.insert_if_unowned(input.session_id, session); !inserted) {
    remove_settings_file(settings_file);
    return inserted;
  }

  // Removing CLAUDECODE keeps the CLI from taking itself for a child of another Claude session
  // when the application was started from one.
  pty::PtyProgram cli{program, claude_interactive_arguments(input, settings_file), {{"PATH", harness::tool_search_path()}},
                      {"CLAUDECODE"}};
  if (own_folder) {
    harness::ProviderAccountVariables variables = harness::provider_account_variables("claude", *own_folder);
    cli.env.insert(cli.env.end(), variables.set.begin(), variables.set.end());
    cli.env_remove.insert(cli.env_remove.end(), variables.remove.begin(), variables.remove.end());
  }
  const std::string terminal = interactive_terminal_id(input.session_id);
  if (Status spawned = pty.spawn(terminal, input.cwd, 120, 40, cli); !spawned) {
    undo_start(host, input.session_id, *session);
    return spawned;
  }
  {
    std::lock_guard lock(session->state_lock);
    // A prompt given at launch is already on its way, so its submission id is recorded as
    // attempted and the phase is "sending", which also rules out parking. This is done before the
    // accept loop gets the endpoint, so no hook report is handled under the old phase.
    if (input.prompt) {
      session->state.attempted_submissions.insert(input.prompt->submission_id);
      session->state.phase = "sending";
    } else {
      session->state.phase = "ready";
    }
  }
  if (Status serving = claude_hook_accept_loop(std::move(endpoint), session); !serving) {
    // Nobody would answer the CLI's hooks: end it rather than leave it running.
    undo_start(host, input.session_id, *session);
    (void)pty.terminate_session(terminal);
    return serving;
  }
  return ok_status();
}

// An unknown session is not an error by itself: the terminal of that name is still ended.
Status stop_claude_interactive(InteractiveHost& host, pty::PtyHost& pty, const std::string& session_id) {
  std::lock_guard lifecycle(host.lifecycle_lock);
  auto session = host.get(session_id);
  // Closed before the terminal ends, so that waiters on the session wake up and give up.
  if (session) (*session)->close();
  // If this fails, the session stays registered and its settings file stays too, so stop can be
  // called again.
  TRY_STATUS(pty.terminate_session(interactive_terminal_id(session_id)));
  if (session) {
    host.remove(session_id);
    remove_settings_file((*session)->settings_file);
  }
  return ok_status();
}

// Ends an idle session only if nothing changed while it was looking. The idle state is checked,
// then the process, then the idle state again, since the process check runs without `state_lock`
// and events can arrive meanwhile.
Result<bool> park_claude_interactive(InteractiveHost& host, pty::PtyHost& pty, const std::string& session_id,
                                     std::uint64_t after, std::uint64_t minutes, bool explicit_idle_stop) {
  if (!((minutes >= 5 && minutes <= 60) || (minutes == 0 && explicit_idle_stop)))
    return make_error("Idle timeout must be 5–60 minutes");
  std::lock_guard lifecycle(host.lifecycle_lock);
  auto session = TRY(host.get(session_id));
  {
    std::lock_guard lock(session->state_lock);
    if (!idle_locked(*session, after, minutes)) return false;
  }
  const std::string terminal = interactive_terminal_id(session_id);
  std::optional<std::uint32_t> pid;
  for (const pty::PtySessionSnapshot& snapshot : pty.snapshot_sessions())
    if (snapshot.id == terminal) pid = snapshot.pid;
  // No terminal of that name, or none with a process id, leaves the session as it is.
  if (!pid) return false;
  if (TRY(platform::process_is_busy(*pid))) return false;
  {
    std::lock_guard lock(session->state_lock);
    if (!idle_locked(*session, after, minutes) || !session->state.transcript_path) return false;
    std::error_code ec;
    auto size = fs::file_size(*session->state.transcript_path, ec);
    // The transcript must have been read to its end. With an offset of 900 and a size of 1,000,
    // the last 100 bytes have not been delivered, so the session stays.
    if (ec || size != session->state.transcript_offset) return false;
    // Done while `state_lock` is still held, so no event can be recorded between the last check
    // and the close.
    session->close();
  }
  TRY_STATUS(pty.terminate_session(terminal));
  host.remove(session_id);
  remove_settings_file(session->settings_file);
  return true;
}

// Gives a folder that belongs to the current user and is closed to others, creating it if needed.
// It prefers the user's runtime folder and falls back to the application's data folder when the
// variable is unset or empty.
Result<fs::path> hook_settings_folder() {
  fs::path base;
  if (auto runtime = platform::env_var("XDG_RUNTIME_DIR"); runtime && !runtime->empty()) base = *runtime;
  else base = TRY(platform::app_data_folder());
  fs::path folder = base / "orvex-claude-hooks";
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) return make_error("Could not create " + folder.string() + ": " + ec.message());
  struct stat info {};
  // Uses `lstat` because `create_directories` also accepts an existing link to a folder; a link,
  // or a folder of another user, is refused here.
  if (::lstat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::getuid())
    return make_error("Could not use " + folder.string() + " for the Claude hook settings");
  // A newly created folder gets its mode from the umask, often 0755, so this normally runs on
  // first use.
  if ((info.st_mode & 0777) != 0700 && ::chmod(folder.c_str(), 0700) != 0)
    return make_error("Could not protect " + folder.string() + ": " + std::strerror(errno));
  return folder;
}

// Best effort: without the folder it does nothing, and files that cannot be removed are left
// behind.
void remove_stale_hook_settings() {
  auto folder = hook_settings_folder();
  if (!folder) return;
  std::error_code ec;
  for (fs::directory_iterator it(*folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (!name.starts_with(kSettingsPrefix)) continue;
    const std::size_t from = std::strlen(kSettingsPrefix);
    // Takes the digits between the prefix and the next dash: "hooks-4321-….json" gives "4321".
    const std::string pid_text = name.substr(from, name.find('-', from) - from);
    int pid = 0;
    try {
      // Throws for text that is no number or does not fit, and such a file is left alone. Below,
      // signal 0 sends nothing and just asks whether the process exists; EPERM means that it does,
      // under another user.
      pid = std::stoi(pid_text);
    } catch (...) {
      continue;
    }
    // Files of a running process (this one or another instance) stay.
    if (pid > 0 && (::kill(pid, 0) == 0 || errno == EPERM)) continue;
    std::error_code removed;
    fs::remove(it->path(), removed);
  }
}

}  // namespace orvex::claude_interactive
