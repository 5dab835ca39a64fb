/*
 * Starts the `gh` program as a child process and turns its output, exit code or time-out into a
 * Result. run_gh first consults one process-wide pause, and gh_command_output then finds the
 * program, spawns it, waits and trims what it printed. When the error reads like a rate limit,
 * run_gh records a pause under a mutex and, for a GraphQL limit, asks gh once more for the real
 * reset moment. Around this core stand parsers for repository names and web addresses, and a
 * temporary body file that lives as long as its object.
 */
#include "git/gh_runner.h"

#include <algorithm>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <mutex>

#include "common/home.h"
#include "common/text.h"
#include "common/unicode.h"
#include "common/utf8.h"
#include "harness/cli_runner.h"
#include "harness/tool_environment.h"
#include "json/codec.h"
#include "json/value.h"
#include "platform/managed_child.h"
#include "platform/private_folder.h"
#include "provider_sessions/transcript_summary.h"

#ifndef ORVEX_GITHUB_HOST
#define ORVEX_GITHUB_HOST "github.com"
#endif
#ifndef ORVEX_GITHUB_API_BASE_URL
#define ORVEX_GITHUB_API_BASE_URL "https://api.github.com/"
#endif
#ifndef ORVEX_OWN_GITHUB_REPOSITORY
#define ORVEX_OWN_GITHUB_REPOSITORY ""
#endif
#ifndef ORVEX_GH_INSTALL_PAGE
#define ORVEX_GH_INSTALL_PAGE "https://cli.github.com/"
#endif

namespace orvex::git {

namespace fs = std::filesystem;
using Clock = std::chrono::system_clock;

std::string_view github_host() { return ORVEX_GITHUB_HOST; }
std::string_view github_api_base_url() { return ORVEX_GITHUB_API_BASE_URL; }
namespace {
// The function-local static is built on first use, so it works whatever order other static objects
// are set up in. own_github_repository hands out a view into this string.
std::string& own_repository_setting() {
  static std::string value = ORVEX_OWN_GITHUB_REPOSITORY;
  return value;
}
}  // namespace
std::string_view own_github_repository() { return own_repository_setting(); }
// The assignment may replace the buffer that earlier views point into, and it takes no lock, so it
// has to come before the first reader.
void set_own_github_repository(std::string owner_and_name) { own_repository_setting() = std::move(owner_and_name); }
std::string_view gh_install_page() { return ORVEX_GH_INSTALL_PAGE; }

GhTimeouts& gh_timeouts() {
  static GhTimeouts timeouts;
  return timeouts;
}

namespace {

std::string join_args(const std::vector<std::string>& args) {
  std::string out;
  for (const auto& a : args) {
    if (!out.empty()) out += ' ';
    out += a;
  }
  return out;
}

// Child output can be arbitrary bytes, so it is made valid UTF-8 before the Unicode trim. The
// outer std::string copies the trimmed view before the converted text goes away.
std::string trimmed_text(std::string_view bytes) { return std::string(trim_unicode_space(utf8_lossy(bytes))); }

// `mutex` guards `pause`. A stored pause may already have run out, so readers compare `until` with
// the clock and don't take its presence as proof.
struct PauseState {
  std::mutex mutex;
  std::optional<GhRateLimitPause> pause;
};
PauseState& pause_state() {
  static PauseState state;
  return state;
}

// Refused by the pause in force: its message. An expired pause is dropped.
std::optional<std::string> refusal_of_pause() {
  auto& state = pause_state();
  std::lock_guard lock(state.mutex);
  if (!state.pause) return std::nullopt;
  // The bound is exclusive: at the very moment `until` is reached, runs are allowed again.
  if (Clock::now() < state.pause->until) return state.pause->message;
  state.pause.reset();
  return std::nullopt;
}

// `lower` must already be in lower case. "api rate limit exceeded" sets `primary`; "you have
// exceeded a secondary rate limit" returns true with `primary` false, because the words "api rate
// limit" are absent.
bool is_rate_limit_answer(const std::string& lower, bool& primary) {
  primary = lower.find("api rate limit") != std::string::npos && lower.find("exceeded") != std::string::npos;
  return primary || lower.find("secondary rate limit") != std::string::npos ||
         lower.find("abuse detection") != std::string::npos;
}

}  // namespace

platform::Environment gh_environment() {
  auto env = platform::Environment::current();
  env.set("GIT_TERMINAL_PROMPT", "0");
  env.set("GH_PROMPT_DISABLED", "1");
  env.set("GH_PAGER", "cat");
  env.set("GIT_PAGER", "cat");
  // Comes last, so whatever it sets wins over the four values above.
  harness::apply_tool_environment(env);
  return env;
}

std::optional<std::string> find_gh() { return harness::find_in_search_path(harness::tool_search_path(), "gh"); }

Result<std::string> gh_command_output(const std::optional<std::string>& folder, const std::vector<std::string>& args,
                                      bool allow_empty, std::chrono::milliseconds timeout) {
  auto program = find_gh();
  if (!program) return make_error(std::string(kGhNotInstalled));
  auto command = harness::one_shot_command(harness::CliCommand{*program, args}, gh_environment());
  if (folder) command.cwd = *folder;
  auto child = platform::spawn_managed_child(std::move(command));
  if (!child.ok()) {
    // The spawn error doesn't say which path was missing; it may be the working folder. gh is
    // reported as not installed only when the program file itself is gone.
    if (child.error().find("No such file or directory") != std::string::npos && !fs::exists(*program))
      return make_error(std::string(kGhNotInstalled));
    return make_error(child.error());
  }
  auto run = harness::wait_child_output(std::move(child).value(), timeout);
  if (run.outcome == harness::ChildRun::Outcome::TimedOut) {
    // Whole seconds, rounded down: 120000 ms reads as 120, and 1500 ms as 1.
    auto seconds = std::chrono::duration_cast<std::chrono::seconds>(timeout).count();
    return make_error("gh " + join_args(args) + " timed out after " + std::to_string(seconds) + " seconds");
  }
  if (run.outcome == harness::ChildRun::Outcome::WaitFailed)
    return make_error("gh " + join_args(args) + " failed: its exit status could not be read");
  std::string out = trimmed_text(run.output.stdout_bytes);
  // Only a failing exit code makes the error stream count. After exit code 0, warnings that gh
  // wrote there are dropped.
  if (run.output.exit_code != 0) {
    std::string err = trimmed_text(run.output.stderr_bytes);
    if (!err.empty()) return make_error(std::move(err));
    if (!out.empty()) return make_error(std::move(out));
    return make_error("gh " + join_args(args) + " failed");
  }
  if (out.empty() && !allow_empty) return make_error("gh returned no output");
  return out;
}

Result<std::optional<Clock::time_point>> parse_graphql_rate_limit(std::string_view answer) {
  auto value = TRY(json::from_json<json::Value>(answer));
  const json::Value* rate = nullptr;
  if (value.is_object()) {
    if (const auto* data = value.as_object().find("data"); data && data->is_object())
      rate = data->as_object().find("rateLimit");
  }
  const json::Value* remaining = rate && rate->is_object() ? rate->as_object().find("remaining") : nullptr;
  std::optional<std::uint64_t> left;
  // A whole number may arrive as either integer kind, so both are accepted. A negative number or
  // another kind leaves `left` unset and ends in the error below.
  if (remaining && remaining->kind() == json::Kind::UInt) left = remaining->as_uint();
  if (remaining && remaining->kind() == json::Kind::Int && remaining->as_int() >= 0)
    left = static_cast<std::uint64_t>(remaining->as_int());
  if (!left) return make_error("GitHub did not return its remaining quota");
  // Quota remains, so this is a success that carries no moment; run_gh takes it as a reason to
  // lift the pause.
  if (*left != 0) return std::optional<Clock::time_point>{};
  // `rate` can't be null here: `left` is set only from a field found inside it.
  const json::Value* reset = rate->as_object().find("resetAt");
  if (!reset || !reset->is_string()) return make_error("GitHub did not return its rate-limit reset");
  auto seconds = provider_sessions::parse_rfc3339_seconds(reset->as_string());
  if (!seconds) return make_error("Invalid GitHub rate-limit reset time: " + reset->as_string());
  if (*seconds > (std::int64_t{1} << 40)) return make_error("Invalid GitHub rate-limit reset");
  // The parsed time has whole seconds, so one is added to be past the reset: second 1700000000
  // gives a pause until 1700000001.
  return std::optional<Clock::time_point>{Clock::time_point{} + std::chrono::seconds(*seconds + 1)};
}

Result<std::string> run_gh(const std::string& folder, const std::vector<std::string>& args, bool allow_empty) {
  if (auto refused = refusal_of_pause()) return make_error(std::move(*refused));
  auto ms = [](const std::atomic<long long>& v) { return std::chrono::milliseconds(v.load()); };
  auto answer = gh_command_output(folder, args, allow_empty, ms(gh_timeouts().run_ms));
  if (answer.ok()) return answer;
  std::string error = answer.error();
  std::string lower = unicode_lower(error);
  bool primary = false;
  // Errors of another kind go back unchanged and leave the pause state alone.
  if (!is_rate_limit_answer(lower, primary)) return answer;
  auto& state = pause_state();
  {
    std::lock_guard lock(state.mutex);
    auto now = Clock::now();
    // Several runs can pass the first check together and all fail. The first one records the
    // pause; the later ones return their own error and start no further quota query.
    if (state.pause && now < state.pause->until) return answer;
    // The default pause is set before the quota query, so other threads are already refused while
    // that query runs. With the default of 60000 ms it ends one minute from `now`.
    state.pause = GhRateLimitPause{error, now + ms(gh_timeouts().default_pause_ms)};
  }
  if (primary && lower.find("graphql") != std::string::npos) {
    // Goes straight to gh_command_output, since run_gh would be refused by the pause just set. The
    // lock is not held here, so other threads don't wait for the child process.
    auto query = gh_command_output(folder, {"api", "graphql", "-f", std::string(kRateLimitQuery)}, false,
                                   ms(gh_timeouts().short_ms));
    if (query.ok()) {
      auto reset = parse_graphql_rate_limit(query.value());
      if (reset.ok()) {
        std::lock_guard lock(state.mutex);
        // A reset still to come replaces the default end. A remaining quota or a reset already
        // past clears the pause. If the query or its parsing failed, this point isn't reached and
        // the default pause stays.
        if (reset.value() && *reset.value() > Clock::now())
          state.pause = GhRateLimitPause{error, *reset.value()};
        else
          state.pause.reset();
      }
    }
  }
  // The caller gets the error of its own run, whatever became of the quota query.
  return answer;
}

Result<std::string> gh_api_github(const std::string& folder, const std::string& endpoint) {
  // Empty output isn't allowed, so an endpoint that answers without a body comes back as the error
  // "gh returned no output".
  return run_gh(expand_home_path(folder), {"api", "--hostname", std::string(github_host()), endpoint}, false);
}

Result<GithubRepo> parse_github_repo(std::string_view text) {
  auto refuse = [] { return make_error(std::string(kNotARepository)); };
  std::string_view whole = trim_unicode_space(text);
  // Splits at the first slash: " octo / hello " gives "octo" and "hello", while "a/b/c" gives the
  // name "b/c", which is refused below for its second slash.
  auto slash = whole.find('/');
  if (slash == std::string_view::npos) return refuse();
  std::string owner(trim_unicode_space(whole.substr(0, slash)));
  std::string name(trim_unicode_space(whole.substr(slash + 1)));
  auto has_blank = [](const std::string& s) {
    for (std::size_t i = 0; i < s.size(); ++i)
      if (white_space_at(s, i) > 0) return true;
    return false;
  };
  if (owner.empty() || name.empty() || name.find('/') != std::string::npos || has_blank(owner) || has_blank(name))
    return refuse();
  // GitHub's own characters only: a part is handed to gh as a field value
  // and in addresses, where a leading "@" would name a file to read and a
  // leading "-" an option. A name may begin with "." (".github").
  auto github_chars = [](const std::string& s) {
    return std::all_of(s.begin(), s.end(), [](char c) {
      return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
             c == '.';
    });
  };
  // front() needs a non-empty string, which the check above has ensured for both parts.
  if (!github_chars(owner) || !github_chars(name) || owner.front() == '-' || owner.front() == '.' ||
      name.front() == '-' || name == "." || name == "..")
    return refuse();
  return GithubRepo{std::move(owner), std::move(name)};
}

std::optional<GhRateLimitPause> gh_rate_limit_pause() {
  auto& state = pause_state();
  std::lock_guard lock(state.mutex);
  // Returns a copy made under the lock. An expired pause is hidden here but not removed, unlike in
  // refusal_of_pause.
  if (state.pause && Clock::now() < state.pause->until) return state.pause;
  return std::nullopt;
}

void clear_gh_rate_limit_pause() {
  auto& state = pause_state();
  std::lock_guard lock(state.mutex);
  state.pause.reset();
}

std::optional<std::string> first_web_address_line(std::string_view output, bool trim_first) {
  std::size_t start = 0;
  while (start <= output.size()) {
    auto end = output.find('\n', start);
    std::string_view line = output.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    // Without `trim_first` the address must stand at the very start of the line; with it, an
    // indented one is found too.
    std::string_view probe = trim_first ? trim_unicode_space(line) : line;
    if (probe.starts_with("http://") || probe.starts_with("https://")) return std::string(trim_unicode_space(probe));
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return std::nullopt;
}

Result<GhBodyFile> GhBodyFile::create(std::string_view prefix, std::string_view body) {
  fs::path folder = TRY(platform::user_temp_folder());
  auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
  if (nanos < 0) nanos = 0;
  // The attempt number is added to the time, so a taken name leads to the next nanosecond's name,
  // up to 64 of them.
  for (int attempt = 0; attempt < 64; ++attempt) {
    std::string path = (folder / (std::string(prefix) + std::to_string(nanos + attempt) + ".md")).string();
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
      // Only a name already in use is worth another try; any other failure would meet the next
      // name as well.
      if (errno == EEXIST) continue;
      return make_error(path + ": " + std::strerror(errno));
    }
    // From here the object owns the file, so each error return below also removes it through the
    // destructor.
    GhBodyFile file(path);
    std::size_t written = 0;
    // write may take only part of the bytes, or be interrupted by a signal before taking any, so
    // it goes on from `written` until the whole body is out.
    while (written < body.size()) {
      ssize_t n = ::write(fd, body.data() + written, body.size() - written);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        // The text is built before close, which may change errno.
        std::string error = path + ": " + std::strerror(errno);
        ::close(fd);
        return make_error(std::move(error));
      }
      written += static_cast<std::size_t>(n);
    }
    // close can report a write error that surfaced late, and then the file can't be trusted to
    // hold the full body.
    if (::close(fd) != 0) return make_error(path + ": " + std::strerror(errno));
    return file;
  }
  return make_error("Could not create a temporary file for gh");
}

GhBodyFile::~GhBodyFile() {
  // An empty path marks a moved-from object, whose file now belongs to another. Without this rule,
  // returning `file` from create would delete it.
  if (!path_.empty()) ::unlink(path_.c_str());
}

}  // namespace orvex::git
