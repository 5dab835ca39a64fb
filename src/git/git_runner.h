// The one way the core runs git. Every run is a managed child in a session
// of its own (no terminal), with standard input empty unless the caller
// feeds it, PATH set to the tool search path and GIT_TERMINAL_PROMPT=0, so
// git never prompts. Every run has a time-out: on expiry the child's process
// group gets SIGTERM, then SIGKILL, and is reaped, so no git outlives its run.
//
// Five call forms:
//   run_git             changes (stage, commit, push...): no gate; success or
//                       git's own error text
//   git_output          reads of whole output bytes: gated, 30 s (120 s fetch)
//   git_output_text     the same decoded as UTF-8 (invalid sequences U+FFFD)
//   git_trimmed_output  one-line answers: gated, caller's time-out, trimmed,
//                       never empty
//   git_output_limited  very large outputs: gated, byte cap and cancel flag
// and one for the few runs that start git outside the gates with their own
// input or environment (`run_git_direct`).
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/result.h"

namespace orvex::git {

// The time-outs of every git run, in milliseconds. Tests may lower them.
struct GitTimeouts {
  std::atomic<long long> read_ms{30'000};         // gated reads
  std::atomic<long long> fetch_read_ms{120'000};  // gated reads whose first argument is "fetch"
  std::atomic<long long> change_ms{120'000};      // local changes, direct runs, limited reads
  std::atomic<long long> commit_ms{600'000};      // commit (hooks, signers)
  std::atomic<long long> remote_ms{600'000};      // push, pull, fetch through run_git
  std::atomic<long long> clone_ms{1'800'000};     // clone
  std::atomic<long long> term_grace_ms{1'000};    // SIGTERM to SIGKILL
};
GitTimeouts& git_timeouts();

inline constexpr std::chrono::seconds kGitReadSeconds{30};

struct LimitedGitOutput {
  std::string bytes;
  bool truncated = false;
};

// The subcommand of an argument list: the first argument that is not an
// option of git itself ("-c" takes the next argument as its value).
std::string git_subcommand(const std::vector<std::string>& args);

// Code 0 is accepted; code 1 only when the first argument is exactly "diff"
// or "grep" (the first argument, not the subcommand).
bool git_exit_is_ok(int code, const std::vector<std::string>& args);

// git --no-pager -C folder args...: success when git exits 0; else git's
// standard error, else its standard output, trimmed, else
// "git {args} failed"; after the time-out
// "git {subcommand} timed out after {n} seconds".
Status run_git(const std::string& folder, const std::vector<std::string>& args);

std::optional<std::string> git_output(const std::string& folder, const std::vector<std::string>& args);
std::optional<std::string> git_output_text(const std::string& folder, const std::vector<std::string>& args);
std::optional<std::string> git_trimmed_output(const std::string& folder, const std::vector<std::string>& args,
                                              std::chrono::milliseconds timeout = kGitReadSeconds);

// Reads at most `cap` bytes; a set `cancel` flag ends git within about
// 100 ms and yields nothing. Output beyond the cap ends git and yields
// exactly `cap` bytes with `truncated` true.
std::optional<LimitedGitOutput> git_output_limited(const std::string& folder, const std::vector<std::string>& args,
                                                   std::size_t cap, const std::atomic<bool>* cancel = nullptr);

// A git run outside the gates: `args` follow "git" unchanged (no "-C" added).
struct DirectGitRun {
  std::vector<std::string> args;
  std::vector<std::pair<std::string, std::string>> env;  // set over the program's own
  std::vector<std::string> unset;                        // taken out of the program's own
  std::optional<std::string> input;                      // written to standard input, then closed
  std::optional<std::string> cwd;
  std::chrono::milliseconds timeout{0};  // 0: the change time-out
};
struct DirectGitOutcome {
  int code = -1;
  bool timed_out = false;
  std::string out;
  std::string err;
};
// The start failure as the platform words it, else how git ended.
Result<DirectGitOutcome> run_git_direct(const DirectGitRun& run);

// "git {subcommand} timed out after {n} seconds".
std::string git_timed_out_text(const std::vector<std::string>& args, std::chrono::milliseconds timeout);

}  // namespace orvex::git
