/*
 * Turns an argument list into one git process and its collected result. The public calls that run
 * git fill a ProcessSpec; run_process starts the child, moves its streams through a poll loop and
 * hands back a ProcessOutcome, which the caller translates into an error text, an empty optional
 * or the bytes. Gated reads take their place before the start and keep it until they return, while
 * run_git and run_git_direct take none. The time-outs are shared atomics read anew for each run,
 * so a changed value applies from the next run on.
 */
#include "git/git_runner.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>

#include <algorithm>
#include <cerrno>

#include "common/utf8.h"
#include "git/git_gate.h"
#include "harness/tool_environment.h"
#include "platform/environment.h"
#include "platform/managed_child.h"
#include "platform/os_error.h"

namespace orvex::git {

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr std::size_t kReadPiece = 64 * 1024;
// Longest sleep of a run that has a cancel flag. Nothing wakes poll or the child wait when the
// flag is set, so both are cut into slices of this length.
constexpr milliseconds kCancelPoll{100};

milliseconds ms(const std::atomic<long long>& value) { return milliseconds(value.load()); }

// One git process from start to reaping.
struct ProcessSpec {
  std::vector<std::string> args;
  std::vector<std::pair<std::string, std::string>> env;
  std::vector<std::string> unset;
  std::optional<std::string> cwd;
  // Borrowed, as is `cancel`: the caller's string must outlive run_process. Null gives git a null
  // stdin, while a pointer to an empty string gives it a pipe that is closed at once.
  const std::string* input = nullptr;
  bool capture_stderr = false;
  milliseconds timeout{0};
  const std::atomic<bool>* cancel = nullptr;
  // Limits standard output; standard error is collected without a limit.
  std::optional<std::size_t> cap;
};

// `code` has a meaning only with End::Exited; the other ends leave it at -1. `out` and `err` hold
// what was read before the end, so after a time-out they may be partial.
struct ProcessOutcome {
  enum class End { Exited, StartFailed, IoFailed, TimedOut, Cancelled, Capped } end = End::Exited;
  std::string failure;  // the platform's text for StartFailed and IoFailed
  int code = -1;        // exit code, or 128 + signal
  std::string out;
  std::string err;
};

// Adds the flag to those already set on the descriptor, since F_SETFL replaces the whole set.
void set_nonblocking(int fd) { ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK); }

// Ends the child's whole process group and reaps the child.
void stop_process(platform::ChildProcess& child) {
  pid_t group = child.pid();
  // A negative pid signals a whole group. The guard matters because kill(-1) would reach every
  // process this user may signal, and kill(0) our own group.
  if (group > 1) ::kill(-group, SIGTERM);
  if (!child.wait_for(ms(git_timeouts().term_grace_ms))) {
    if (group > 1) ::kill(-group, SIGKILL);
    child.wait();
  }
  if (group > 1) ::kill(-group, SIGKILL);  // strays git left in its group
}

// Works in two stages under one deadline: first it serves the pipes until all of them are closed,
// then it waits for the exit. The early ends after a successful start go through stop_with, so the
// child is reaped before the outcome is returned.
ProcessOutcome run_process(const ProcessSpec& spec) {
  ProcessOutcome outcome;
  platform::Environment env = platform::Environment::current();
  env.set("PATH", harness::tool_search_path());
  env.set("GIT_TERMINAL_PROMPT", "0");
  // Removals come before settings, so a name in both lists ends up set. Both come after PATH and
  // GIT_TERMINAL_PROMPT, so a spec can override these two as well.
  for (const auto& name : spec.unset) env.remove(name);
  for (const auto& [name, value] : spec.env) env.set(name, value);

  platform::ChildCommand command;
  command.program = "git";
  command.args = spec.args;
  command.cwd = spec.cwd;
  command.env = env.entries();
  command.new_session = true;  // no controlling terminal, a group of its own
  command.stdin_stream = spec.input ? platform::Stdio::pipe() : platform::Stdio::null();
  command.stdout_stream = platform::Stdio::pipe();
  command.stderr_stream = spec.capture_stderr ? platform::Stdio::pipe() : platform::Stdio::null();
  auto started = platform::spawn_managed_child(std::move(command));
  if (!started) {
    outcome.end = ProcessOutcome::End::StartFailed;
    outcome.failure = started.error();
    return outcome;
  }
  platform::ChildProcess& child = **started;
  platform::UniqueFd in = child.take_stdin(), out = child.take_stdout(), err = child.take_stderr();
  // The loop relies on this: drain reads until EAGAIN, and a blocking read would sit there past
  // the deadline. A blocking write of a large input could also deadlock with a git that is itself
  // stuck on a full output pipe.
  for (const auto* fd : {&in, &out, &err})
    if (*fd) set_nonblocking(fd->get());

  const auto deadline = Clock::now() + spec.timeout;
  std::size_t written = 0;
  char buffer[kReadPiece];
  auto stop_with = [&](ProcessOutcome::End end) {
    stop_process(child);
    outcome.end = end;
    return outcome;
  };
  // Git sees end of input straight away, without waiting for a round of poll.
  if (in && spec.input && spec.input->empty()) in.reset();
  // Ends when the pipes are closed, not when git exits: a descendant that inherited an output pipe
  // keeps the loop going until it closes it or the time runs out.
  while (in || out || err) {
    if (spec.cancel && spec.cancel->load()) return stop_with(ProcessOutcome::End::Cancelled);
    auto left = std::chrono::duration_cast<milliseconds>(deadline - Clock::now());
    // The cast drops fractions, so less than one whole millisecond left already counts as expired.
    // This also keeps a negative number from poll, which would take it as no limit.
    if (left.count() <= 0) return stop_with(ProcessOutcome::End::TimedOut);
    if (spec.cancel) left = std::min(left, kCancelPoll);
    pollfd fds[3];
    int count = 0;
    // Closed streams are not put in `fds`, so positions shift from round to round; -1 marks a
    // stream that is not watched. With only err and in open, err is at 0 and in at 1.
    int out_at = -1, err_at = -1, in_at = -1;
    auto watch = [&](const platform::UniqueFd& fd, short events) {
      fds[count] = pollfd{fd.get(), events, 0};
      return count++;
    };
    if (out) out_at = watch(out, POLLIN);
    if (err) err_at = watch(err, POLLIN);
    if (in) in_at = watch(in, POLLOUT);
    int ready = ::poll(fds, static_cast<nfds_t>(count), static_cast<int>(left.count()));
    if (ready < 0) {
      if (errno == EINTR) continue;
      outcome.failure = platform::last_os_error_text();
      return stop_with(ProcessOutcome::End::IoFailed);
    }
    // A slice or the whole time ran out; the checks at the top of the loop decide which.
    if (ready == 0) continue;
    // Reads one stream until it is empty for now or at its end. True means carry on, with `fd`
    // reset at end of file. False means stop the run: either `failure` holds the error text or
    // `end` is already Capped.
    auto drain = [&](platform::UniqueFd& fd, std::string& into, bool capped) -> bool {
      while (true) {
        ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
        if (n < 0) {
          outcome.failure = platform::last_os_error_text();
          return false;
        }
        if (n == 0) {
          fd.reset();
          return true;
        }
        // `into` never grows beyond the cap, so the subtraction below cannot wrap. With a cap of
        // 100 and 90 bytes held, a read of 20 appends 10 and stops; a read of 10 fills the cap
        // exactly and is not a truncation.
        if (capped && into.size() + static_cast<std::size_t>(n) > *spec.cap) {
          into.append(buffer, *spec.cap - into.size());
          outcome.end = ProcessOutcome::End::Capped;
          return false;
        }
        into.append(buffer, static_cast<std::size_t>(n));
      }
    };
    // Tests for any event, not just POLLIN: a closed pipe may report POLLHUP alone, and the read
    // is what turns that into end of file.
    if (out_at >= 0 && fds[out_at].revents) {
      if (!drain(out, outcome.out, spec.cap.has_value())) {
        return stop_with(outcome.end == ProcessOutcome::End::Capped ? ProcessOutcome::End::Capped
                                                                    : ProcessOutcome::End::IoFailed);
      }
    }
    if (err_at >= 0 && fds[err_at].revents) {
      if (!drain(err, outcome.err, false)) return stop_with(ProcessOutcome::End::IoFailed);
    }
    if (in_at >= 0 && fds[in_at].revents) {
      if (fds[in_at].revents & (POLLERR | POLLHUP)) {
        in.reset();  // git stopped reading; its exit tells why
        continue;
      }
      // A pipe may take only part of the input. `written` remembers the position, and the next
      // POLLOUT continues from there.
      ssize_t n = ::write(in.get(), spec.input->data() + written, spec.input->size() - written);
      if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
      if (n < 0 && errno != EPIPE) {
        outcome.failure = platform::last_os_error_text();
        return stop_with(ProcessOutcome::End::IoFailed);
      }
      if (n < 0) {
        in.reset();
        continue;
      }
      written += static_cast<std::size_t>(n);
      // Closing the pipe is the end-of-file mark that a command reading standard input waits for.
      if (written >= spec.input->size()) in.reset();
    }
  }
  // Both streams closed: git is exiting (or left a child holding nothing).
  while (true) {
    // The exit wait keeps the same deadline and cancel flag, so a git that closes its streams but
    // lingers is still stopped.
    if (spec.cancel && spec.cancel->load()) return stop_with(ProcessOutcome::End::Cancelled);
    auto left = std::chrono::duration_cast<milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) return stop_with(ProcessOutcome::End::TimedOut);
    if (spec.cancel) left = std::min(left, kCancelPoll);
    if (auto status = child.wait_for(left)) {
      outcome.code = status->code_or_signal();
      outcome.end = ProcessOutcome::End::Exited;
      return outcome;
    }
  }
}

// Puts git's own options before the subcommand, where git expects them: {"diff"} becomes
// --no-pager -C folder diff.
std::vector<std::string> with_folder(const std::string& folder, const std::vector<std::string>& args, bool no_pager) {
  std::vector<std::string> full;
  full.reserve(args.size() + 3);
  if (no_pager) full.emplace_back("--no-pager");
  full.emplace_back("-C");
  full.push_back(folder);
  full.insert(full.end(), args.begin(), args.end());
  return full;
}

// Built on each use: detached readers may still run git while the process's
// static objects are torn down.
std::vector<std::pair<std::string, std::string>> quiet_env() { return {{"GIT_OPTIONAL_LOCKS", "0"}}; }

bool first_is_fetch(const std::vector<std::string>& args) { return !args.empty() && args.front() == "fetch"; }

// Goes by the subcommand, unlike first_is_fetch. {"-c", "a=b", "fetch"} takes the fetch gate but
// gets the ordinary read time-out in git_output.
GitProcessGate& gate_for(const std::vector<std::string>& args) {
  return git_subcommand(args) == "fetch" ? git_fetch_gate() : git_gate();
}

// A gated read: the whole output when git exits acceptably.
std::optional<std::string> gated_read(const std::string& folder, const std::vector<std::string>& args,
                                      milliseconds timeout, bool no_pager, bool accept_diff_exit) {
  GitGatePlace place = git_gate_acquire(gate_for(args));
  ProcessSpec spec;
  spec.args = with_folder(folder, args, no_pager);
  // `no_pager` also decides the environment. GIT_OPTIONAL_LOCKS=0 lets git skip side work that
  // needs a lock, such as writing back a refreshed index, so that a read does not get in the way
  // of another git command.
  if (no_pager) spec.env = quiet_env();
  spec.timeout = timeout;
  ProcessOutcome outcome = run_process(spec);
  if (outcome.end != ProcessOutcome::End::Exited) return std::nullopt;
  bool accepted = accept_diff_exit ? git_exit_is_ok(outcome.code, args) : outcome.code == 0;
  if (!accepted) return std::nullopt;
  return std::move(outcome.out);
}

// Looks past leading options, so {"-c", "a=b", "commit"} still gets the long commit time-out.
milliseconds change_timeout(const std::vector<std::string>& args) {
  const std::string sub = git_subcommand(args);
  if (sub == "commit") return ms(git_timeouts().commit_ms);
  if (sub == "push" || sub == "pull" || sub == "fetch") return ms(git_timeouts().remote_ms);
  if (sub == "clone") return ms(git_timeouts().clone_ms);
  return ms(git_timeouts().change_ms);
}

std::string trimmed(std::string_view bytes) { return std::string(trim_whitespace(utf8_lossy(bytes))); }

}  // namespace

GitTimeouts& git_timeouts() {
  static GitTimeouts timeouts;
  return timeouts;
}

// Skips options, and for -c and -C their value too. {"-c", "a=b", "--literal-pathspecs", "add"}
// gives "add"; a list with nothing but options gives an empty string.
std::string git_subcommand(const std::vector<std::string>& args) {
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "-c" || a == "-C") {
      ++i;
      continue;
    }
    if (!a.empty() && a.front() == '-') continue;
    return a;
  }
  return {};
}

// For grep, code 1 means no match, and for a diff asked to report by exit code it means
// differences were found; neither is a failure.
bool git_exit_is_ok(int code, const std::vector<std::string>& args) {
  if (code == 0) return true;
  return code == 1 && !args.empty() && (args.front() == "diff" || args.front() == "grep");
}

std::string git_timed_out_text(const std::vector<std::string>& args, milliseconds timeout) {
  // Whole seconds, rounded down: 1500 ms reads as 1.
  auto seconds = std::chrono::duration_cast<std::chrono::seconds>(timeout).count();
  return "git " + git_subcommand(args) + " timed out after " + std::to_string(seconds) + " seconds";
}

Status run_git(const std::string& folder, const std::vector<std::string>& args) {
  ProcessSpec spec;
  spec.args = with_folder(folder, args, true);
  spec.env = quiet_env();
  spec.capture_stderr = true;
  spec.timeout = change_timeout(args);
  ProcessOutcome outcome = run_process(spec);
  switch (outcome.end) {
    case ProcessOutcome::End::StartFailed:
    case ProcessOutcome::End::IoFailed:
      return make_error(outcome.failure);
    case ProcessOutcome::End::TimedOut:
      return make_error(git_timed_out_text(args, spec.timeout));
    // Here this is always Exited, because the spec sets neither a cancel flag nor a cap.
    default:
      break;
  }
  if (outcome.code == 0) return ok_status();
  if (std::string err = trimmed(outcome.err); !err.empty()) return make_error(std::move(err));
  if (std::string out = trimmed(outcome.out); !out.empty()) return make_error(std::move(out));
  std::string joined;
  for (const auto& a : args) joined += (joined.empty() ? "" : " ") + a;
  return make_error("git " + joined + " failed");
}

// An empty optional means that git did not start, did not finish or was not accepted. A successful
// run without output gives an empty string instead, and callers tell the two apart.
std::optional<std::string> git_output(const std::string& folder, const std::vector<std::string>& args) {
  milliseconds timeout = first_is_fetch(args) ? ms(git_timeouts().fetch_read_ms) : ms(git_timeouts().read_ms);
  return gated_read(folder, args, timeout, true, true);
}

std::optional<std::string> git_output_text(const std::string& folder, const std::vector<std::string>& args) {
  auto bytes = git_output(folder, args);
  if (!bytes) return std::nullopt;
  return utf8_lossy(*bytes);
}

std::optional<std::string> git_trimmed_output(const std::string& folder, const std::vector<std::string>& args,
                                              milliseconds timeout) {
  if (args.empty()) return std::nullopt;
  // The default argument doubles as a mark for "use the configured read time-out". A caller that
  // passes exactly 30 s therefore gets read_ms too.
  if (timeout == kGitReadSeconds) timeout = ms(git_timeouts().read_ms);
  auto bytes = gated_read(folder, args, timeout, false, false);
  if (!bytes) return std::nullopt;
  std::string text = trimmed(*bytes);
  // Empty output and failure look the same to the caller, which can then use the text without a
  // check of its own.
  if (text.empty()) return std::nullopt;
  return text;
}

std::optional<LimitedGitOutput> git_output_limited(const std::string& folder, const std::vector<std::string>& args,
                                                   std::size_t cap, const std::atomic<bool>* cancel) {
  GitGatePlace place = git_gate_acquire(git_gate());
  ProcessSpec spec;
  spec.args = with_folder(folder, args, true);
  spec.env = quiet_env();
  spec.timeout = ms(git_timeouts().change_ms);
  spec.cancel = cancel;
  spec.cap = cap;
  ProcessOutcome outcome = run_process(spec);
  // Comes before the exit check because a capped git was stopped by us and has no exit code to
  // judge.
  if (outcome.end == ProcessOutcome::End::Capped) return LimitedGitOutput{std::move(outcome.out), true};
  if (outcome.end != ProcessOutcome::End::Exited || !git_exit_is_ok(outcome.code, args)) return std::nullopt;
  return LimitedGitOutput{std::move(outcome.out), false};
}

Result<DirectGitOutcome> run_git_direct(const DirectGitRun& run) {
  ProcessSpec spec;
  spec.args = run.args;
  spec.env = run.env;
  spec.unset = run.unset;
  spec.cwd = run.cwd;
  // Points into `run`, which the caller keeps alive for the whole call.
  spec.input = run.input ? &*run.input : nullptr;
  spec.capture_stderr = true;
  spec.timeout = run.timeout.count() > 0 ? run.timeout : ms(git_timeouts().change_ms);
  ProcessOutcome outcome = run_process(spec);
  if (outcome.end == ProcessOutcome::End::StartFailed || outcome.end == ProcessOutcome::End::IoFailed)
    return make_error(outcome.failure);
  DirectGitOutcome result;
  // A time-out is a result here, not an error: the code stays -1 and the caller must test
  // `timed_out` before it looks at the code.
  result.timed_out = outcome.end == ProcessOutcome::End::TimedOut;
  result.code = outcome.code;
  result.out = std::move(outcome.out);
  result.err = std::move(outcome.err);
  return result;
}

}  // namespace orvex::git
