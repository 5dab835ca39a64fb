/*
 * Runs the agent tools' own update commands and asks the npm registry for the newest published
 * version. An update request passes through the argument table and the check of the command before
 * a process is started; a version request maps the provider to a package and makes an HTTP request
 * with curl. The two paths don't depend on each other, and neither compares versions. A separate
 * process-wide flag lets one caller claim the update check. The commands at the end hand their
 * arguments to these functions.
 */
#include "harness_updates/harness_update.h"

#include <curl/curl.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>

#include "commands/command.h"
#include "common/utf8.h"
#include "harness/cli_runner.h"
#include "harness/configured_binary.h"
#include "json/reader.h"
#include "rate_limits/usage_http.h"

namespace orvex::harness_updates {
namespace {

// Returns a copy because the lines are views into the local decoded text, which ends with the
// call.
std::optional<std::string> first_non_empty_line(std::string_view bytes) {
  std::string text = utf8_lossy(bytes);
  for (std::string_view line : split_lines(text))
    if (!trim_whitespace(line).empty()) return std::string(trim_whitespace(line));
  return std::nullopt;
}

// Nothing in this file sets it back to false, so a claim lasts until the process ends.
std::atomic<bool> g_check_claimed{false};

}  // namespace

std::optional<std::vector<std::string>> updater_arguments(const std::string& provider) {
  if (provider == "claude" || provider == "codex") return std::vector<std::string>{"update"};
  if (provider == "opencode") return std::vector<std::string>{"upgrade"};
  if (provider == "pi") return std::vector<std::string>{"update", "--self"};
  return std::nullopt;
}

// With stderr holding a blank line and then "  no permission ", and stdout "Updating", the result
// is "no permission". Blank output on both sides still gives a non-empty message.
std::string update_failure_message(std::string_view stdout_bytes, std::string_view stderr_bytes) {
  if (auto line = first_non_empty_line(stderr_bytes)) return *line;
  if (auto line = first_non_empty_line(stdout_bytes)) return *line;
  return "Update failed";
}

Status harness_update(const std::string& command, const std::string& provider,
                      const std::optional<std::string>& binary_path) {
  auto args = updater_arguments(provider);
  if (!args) return make_error("No updater for harness: " + provider);
  // The command comes from the caller, so this check has to stay ahead of the run; without it,
  // whatever program was named would be started with the update arguments.
  if (!harness::command_is_resolved_harness_cli(command, provider, binary_path))
    return make_error("harness_update: not a resolved harness CLI");
  auto output = TRY(harness::run_cli_command(command, *args, std::nullopt, std::chrono::seconds(kUpdateTimeoutSeconds)));
  // Reached only when the runner delivered an output; its own errors have already been returned by
  // TRY above.
  if (output.exit_code != 0) return make_error(update_failure_message(output.stdout_bytes, output.stderr_bytes));
  return ok_status();
}

std::optional<std::string> update_feed_package(const std::string& provider) {
  if (provider == "claude") return "@anthropic-ai/claude-code";
  if (provider == "codex") return "@openai/codex";
  if (provider == "opencode") return "opencode-ai";
  if (provider == "pi") return "@earendil-works/pi-coding-agent";
  // Cline's latest version is read from npm, though Orvex keeps no updater for it.
  if (provider == "cline") return "cline";
  return std::nullopt;
}

Result<std::string> npm_latest_version(const std::string& package, const std::string& origin) {
  static std::once_flag once;
  // curl needs its global setup before a handle is used. The once flag makes simultaneous first
  // calls wait for a single setup.
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
  std::unique_ptr<CURL, void (*)(CURL*)> easy(curl_easy_init(), curl_easy_cleanup);
  if (!easy) return make_error("npm registry request failed: the HTTP client could not be made");
  // The package name goes in unescaped, slash included: "@openai/codex" gives a path of
  // "/@openai/codex/latest". The origin should have no trailing slash, or the slash is doubled.
  std::string url = origin + "/" + package + "/latest";
  std::string body;
  // curl writes here during the transfer, so the buffer must outlive it. It starts empty so that
  // the error path can tell whether curl left a text and otherwise use curl_easy_strerror.
  char error_text[CURL_ERROR_SIZE] = {0};
  curl_slist* headers = curl_slist_append(nullptr, "Accept: application/json");
  CURL* h = easy.get();
  curl_easy_setopt(h, CURLOPT_URL, url.c_str());
  // Keeps curl from using signals for its timeouts, which would be unsuitable in a process with
  // several threads.
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_TIMEOUT, 10L);
  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(h, CURLOPT_MAXREDIRS, 5L);
  curl_easy_setopt(h, CURLOPT_USERAGENT, "Orvex");
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers);
  // Turns a status of 400 or above into a curl error, so an error page isn't parsed as package
  // data.
  curl_easy_setopt(h, CURLOPT_FAILONERROR, 1L);
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, error_text);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &body);
  // The plus sign converts the lambda to a plain function pointer, which is needed because
  // curl_easy_setopt takes its value through variadic arguments.
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, +[](char* data, std::size_t size, std::size_t count, void* user) {
    auto* out = static_cast<std::string*>(user);
    // The body may reach exactly 10,485,760 bytes. Returning 0 for a chunk that would exceed this
    // makes curl stop with CURLE_WRITE_ERROR, which is reported below as a body that is too large.
    if (out->size() + size * count > (10u << 20)) return std::size_t{0};
    out->append(data, size * count);
    return size * count;
  });
  CURLcode result = curl_easy_perform(h);
  // curl does not copy the list, so it can be freed only after the transfer; doing it before the
  // result is examined covers each return below.
  curl_slist_free_all(headers);
  if (result == CURLE_WRITE_ERROR) return make_error("npm registry response unreadable: the body is too large");
  if (result != CURLE_OK)
    return make_error(std::string("npm registry request failed: ") + (*error_text ? error_text : curl_easy_strerror(result)));
  auto parsed = json::parse(utf8_lossy(body));
  if (!parsed.ok()) return make_error("npm registry returned invalid JSON: " + parsed.error());
  const json::Value* version = parsed->find("version");
  if (!version || !version->is_string() || trim_whitespace(version->as_string()).empty())
    return make_error("npm registry returned no version");
  return std::string(trim_whitespace(version->as_string()));
}

// exchange sets the flag and returns its former value in one atomic step, so two simultaneous
// callers can't both get true.
bool harness_update_check_claim() { return !g_check_claimed.exchange(true); }

using namespace commands;

ORVEX_COMMAND(harness_update, blocking,
              params(arg<std::string>("command"), arg<std::string>("binaryProvider"),
                     arg<std::optional<std::string>>("binaryPath")),
              [](std::string command, std::string provider, std::optional<std::string> binary_path) -> Status {
                return harness_update(command, provider, binary_path);
              });

ORVEX_COMMAND(harness_latest_version, blocking, params(arg<std::string>("provider")),
              [](std::string provider) -> Result<std::string> {
                auto package = update_feed_package(provider);
                if (!package) return make_error("No update feed for harness: " + provider);
                return npm_latest_version(*package, rate_limits::usage_endpoints().npm_registry);
              });

ORVEX_COMMAND(harness_update_check_claim, sync, params(), [] { return harness_update_check_claim(); });

}  // namespace orvex::harness_updates
