// The one way the core runs the user's GitHub command-line tool (`gh`): found
// on the tool search path, started with a fixed environment (no prompts, no
// pager), standard input empty, a time-out on every run, output and error
// turned into a text or an error text. `run_gh` adds the process-wide
// rate-limit pause: once GitHub said a limit was exceeded, every later run is
// refused with that same message until the pause ends (for GraphQL limits the
// pause is stretched to the reset GitHub reports).
#pragma once

#include <atomic>
#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"
#include "platform/environment.h"

namespace orvex::git {

// Build settings: the public GitHub host, its REST base address (ending in
// "/"), the program's own repository ("owner/name", empty when the build
// names none) and the GitHub CLI's web site.
std::string_view github_host();
std::string_view github_api_base_url();
std::string_view own_github_repository();
std::string_view gh_install_page();
// Replaces the build's own repository (tests; set before any command runs).
void set_own_github_repository(std::string owner_and_name);

inline constexpr std::string_view kGhNotInstalled = "GitHub CLI (`gh`) is not installed.";
inline constexpr std::string_view kNotARepository = "GitHub did not return a repository";
inline constexpr std::string_view kRateLimitQuery = "query=query { rateLimit { remaining resetAt } }";

// The time-outs of gh runs, in milliseconds. Tests may lower them.
struct GhTimeouts {
  std::atomic<long long> run_ms{120'000};    // every run through gh_command_output
  std::atomic<long long> short_ms{30'000};   // the sign-in check and the rate-limit query
  std::atomic<long long> default_pause_ms{60'000};
};
GhTimeouts& gh_timeouts();

// The environment of every gh run: the program's own with GIT_TERMINAL_PROMPT=0,
// GH_PROMPT_DISABLED=1, GH_PAGER=cat, GIT_PAGER=cat and the tool environment.
platform::Environment gh_environment();
// gh on the tool search path.
std::optional<std::string> find_gh();

// One run of gh in `folder` (none: the program's own), knowing nothing of
// the pause. The trimmed output, or the trimmed error, else the trimmed
// output, else "gh {args} failed"; "gh returned no output" for an empty
// answer unless `allow_empty`; "gh {args} timed out after {n} seconds".
Result<std::string> gh_command_output(const std::optional<std::string>& folder, const std::vector<std::string>& args,
                                      bool allow_empty, std::chrono::milliseconds timeout);

// gh_command_output under the rate-limit pause.
Result<std::string> run_gh(const std::string& folder, const std::vector<std::string>& args, bool allow_empty);

// run_gh(expand_home_path(folder), {"api", "--hostname", host, endpoint}).
Result<std::string> gh_api_github(const std::string& folder, const std::string& endpoint);

// The answer of the rate-limit query: none when the quota is not used up,
// else the moment the pause may end (the reset's whole second plus one).
Result<std::optional<std::chrono::system_clock::time_point>> parse_graphql_rate_limit(std::string_view answer);

struct GithubRepo {
  std::string owner;
  std::string name;
  std::string text() const { return owner + "/" + name; }
};
// " owner / name " as its two trimmed parts; "GitHub did not return a
// repository" without a slash, with a second one, an empty part, or a
// character other than GitHub's (letters, digits, "-", "_", "."), an owner
// that begins with "-" or ".", a name that begins with "-" or is "." or "..".
Result<GithubRepo> parse_github_repo(std::string_view text);

// The pause now in force (tests and the star status read it).
struct GhRateLimitPause {
  std::string message;
  std::chrono::system_clock::time_point until;
};
std::optional<GhRateLimitPause> gh_rate_limit_pause();
void clear_gh_rate_limit_pause();

// The first line of `output` (carriage return before the line feed dropped)
// that begins with "http://" or "https://", trimmed.
std::optional<std::string> first_web_address_line(std::string_view output, bool trim_first);

// A body file for gh: "<prefix><nanoseconds>.md" in the user's private
// temporary folder, created exclusively (no link followed), mode 0600,
// holding `body`; removed when the value goes.
class GhBodyFile {
 public:
  static Result<GhBodyFile> create(std::string_view prefix, std::string_view body);
  GhBodyFile(GhBodyFile&& other) noexcept : path_(std::move(other.path_)) { other.path_.clear(); }
  GhBodyFile& operator=(GhBodyFile&&) = delete;
  ~GhBodyFile();
  const std::string& path() const { return path_; }

 private:
  explicit GhBodyFile(std::string path) : path_(std::move(path)) {}
  std::string path_;
};

}  // namespace orvex::git
