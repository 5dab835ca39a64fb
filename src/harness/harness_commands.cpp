// The webview commands of the harness host: processes, input, streams, the
// local server relay, tool discovery, probes, configured binaries and
// one-shot runs.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "commands/command.h"
#include "framework/app.h"
#include "harness/agent_launch.h"
#include "harness/cli_locator.h"
#include "harness/configured_binary.h"
#include "harness/harness_exec.h"
#include "harness/harness_host.h"
#include "harness/output_relay.h"
#include "harness/server_relay.h"
#include "harness/version_probe.h"

namespace orvex::harness {
namespace {

using namespace commands;
using OptText = std::optional<std::string>;
using TextMap = std::map<std::string, std::string>;

// Events need the application's windows.
constexpr std::string_view kNoApplication = "The application is not running";

// Absent headers become an empty list. The pairs come out in key order, not the order the webview
// wrote them, and a name occurs once because the source is a map.
std::vector<std::pair<std::string, std::string>> header_list(const std::optional<TextMap>& headers) {
  std::vector<std::pair<std::string, std::string>> out;
  if (headers) out.assign(headers->begin(), headers->end());
  return out;
}

}  // namespace

// Starts a session's process through the host and returns a 32-bit number or an error. The work is
// in the harness_spawn function of the same name; this wrapper gathers the arguments and refuses
// when no application stands behind the handle.
ORVEX_COMMAND(harness_spawn, async,
              params(app(), state<HarnessHost>("host"), arg<std::string>("sessionId"), arg<std::string>("command"),
                     arg<std::vector<std::string>>("args"), arg<std::string>("cwd"),
                     arg<std::optional<HarnessAccount>>("account"), arg<OptText>("binaryProvider"),
                     arg<OptText>("binaryPath"), arg<OptText>("codexStore"), arg<std::optional<bool>>("devinAskEdits")),
              [](AppHandle handle, HarnessHost& host, std::string session_id, std::string command,
                 std::vector<std::string> args, std::string cwd, std::optional<HarnessAccount> account,
                 OptText binary_provider, OptText binary_path, OptText codex_store,
                 std::optional<bool> devin_ask_edits) -> Result<std::uint32_t> {
                // The values are matched by position. The provider, path and store share one type,
                // so swapping two of them would still compile and send each to the wrong field.
                HarnessSpawnArgs spawn{std::move(session_id), std::move(command), std::move(args),
                                       std::move(cwd),        std::move(account), std::move(binary_provider),
                                       std::move(binary_path), std::move(codex_store), devin_ask_edits};
                if (!handle.app()) return make_error(std::string(kNoApplication));
                // shared_from_this gives the launch its own share of the host, so the host can
                // outlive this call. It requires a host already owned by a shared_ptr and throws
                // otherwise.
                return harness_spawn(*handle.app(), host.shared_from_this(), spawn);
              });

// Registered as blocking, unlike the async commands around it, with its own prefix for failures of
// the job itself. An absent "close" counts as false.
ORVEX_COMMAND(harness_write, blocking,
              params(state<HarnessHost>("host"), arg<std::string>("sessionId"), arg<std::string>("line"),
                     arg<std::optional<bool>>("close")),
              [](HarnessHost& host, std::string session_id, std::string line, std::optional<bool> close) -> Status {
                return harness_write(host, session_id, line, close.value_or(false));
              },
              JobFailurePrefix{"Harness write task failed: "});

// Also cancels a launch still under way for the session: the host raises its start count, so the
// new process is refused when it tries to register. The caller gets no word on whether anything
// was running.
ORVEX_COMMAND(harness_kill, async, params(state<HarnessHost>("host"), arg<std::string>("sessionId")),
              [](HarnessHost& host, std::string session_id) { host.kill_session(session_id); });

// Launches that began before this call are refused at registration, because the host's generation
// has moved on. Later launches work as usual.
ORVEX_COMMAND(harness_kill_all, async, params(state<HarnessHost>("host")), [](HarnessHost& host) { host.kill_all(); });

// The host's answer is inverted here: a returned message means the process is still alive and
// becomes the error, while no message means success. A session without a process therefore
// succeeds too.
ORVEX_COMMAND(harness_stop_confirmed, async, params(state<HarnessHost>("host"), arg<std::string>("sessionId")),
              [](HarnessHost& host, std::string session_id) -> Status {
                if (auto message = host.stop_confirmed(session_id)) return make_error(*message);
                return ok_status();
              });

// Ends only the event stream; the session's process keeps running, whereas harness_kill ends both.
ORVEX_COMMAND(harness_sse_close, sync, params(state<HarnessHost>("host"), arg<std::string>("sessionId")),
              [](HarnessHost& host, std::string session_id) { host.close_sse_stream(session_id); });

// Needs the application because events go to its windows, so the check comes before the host is
// touched. Like harness_spawn, it hands over a shared owner of the host rather than the plain
// reference.
ORVEX_COMMAND(harness_sse_open, sync,
              params(app(), state<HarnessHost>("host"), arg<std::string>("sessionId"), arg<std::string>("url"),
                     arg<std::optional<TextMap>>("headers")),
              [](AppHandle handle, HarnessHost& host, std::string session_id, std::string url,
                 std::optional<TextMap> headers) -> Status {
                if (!handle.app()) return make_error(std::string(kNoApplication));
                return open_sse_stream(*handle.app(), host.shared_from_this(), session_id, url, header_list(headers));
              });

// The first call fixes the map for the host's lifetime. A later caller gets that first map back
// whatever it passes, so it must use the result and not its own argument.
ORVEX_COMMAND(harness_runtime_binary_paths, sync, params(state<HarnessHost>("host"), arg<TextMap>("paths")),
              [](HarnessHost& host, TextMap paths) { return host.runtime_binary_paths(std::move(paths)); });

ORVEX_COMMAND(harness_free_port, sync, params(), [] { return find_free_local_port(); });

// Takes neither the application nor the host, so it works without a running session. An absent
// timeout is passed on as absent, leaving the choice to opencode_http_request.
ORVEX_COMMAND(harness_http, blocking,
              params(arg<std::string>("url"), arg<std::string>("method"), arg<std::optional<TextMap>>("headers"),
                     arg<OptText>("body"), arg<std::optional<std::uint64_t>>("timeoutMs")),
              [](std::string url, std::string method, std::optional<TextMap> headers, OptText body,
                 std::optional<std::uint64_t> timeout_ms) {
                return opencode_http_request(
                    HarnessHttpRequest{std::move(url), std::move(method), header_list(headers), std::move(body), timeout_ms});
              });

// The provider is pasted into the lambda's body as text, so it must be a literal: the lambda
// captures nothing and could not see a local variable. The macro ends without a semicolon, which
// each use supplies.
#define ORVEX_HARNESS_RESOLVE(name, provider)                                              \
  ORVEX_COMMAND(name, async, params(arg<OptText>("overridePath")),                           \
                [](OptText override_path) { return harness_resolve(provider, override_path); })
// For tools without a path override: the webview passes no argument, and the resolver is told
// explicitly that there is none.
#define ORVEX_HARNESS_RESOLVE_PLAIN(name, provider) \
  ORVEX_COMMAND(name, async, params(), [] { return harness_resolve(provider, std::nullopt); })

ORVEX_HARNESS_RESOLVE(harness_resolve_claude, "claude");
ORVEX_HARNESS_RESOLVE(harness_resolve_codex, "codex");
ORVEX_HARNESS_RESOLVE(harness_resolve_cursor, "cursor");
// This provider string is also compared in harness_exec_args_allowed, where it unlocks deleting a
// session, so the two spellings must agree.
ORVEX_HARNESS_RESOLVE(harness_resolve_grok, "grok");
ORVEX_HARNESS_RESOLVE(harness_resolve_opencode, "opencode");
ORVEX_HARNESS_RESOLVE(harness_resolve_pi, "pi");
ORVEX_HARNESS_RESOLVE(harness_resolve_omp, "omp");
ORVEX_HARNESS_RESOLVE(harness_resolve_fx, "fx");
ORVEX_HARNESS_RESOLVE(harness_resolve_cline, "cline");
// harness_exec_precheck allows "--print" reports only for this exact spelling, hyphen and suffix
// included.
ORVEX_HARNESS_RESOLVE(harness_resolve_antigravity_cli, "antigravity-cli");
ORVEX_HARNESS_RESOLVE_PLAIN(harness_resolve_devin, "devin");
ORVEX_HARNESS_RESOLVE_PLAIN(harness_resolve_hermes, "hermes");
ORVEX_HARNESS_RESOLVE_PLAIN(harness_resolve_command_code, "command-code");

// Both arguments are required here, unlike the optional override of the commands above: a path the
// user picked is being checked, so there is no search to fall back on.
ORVEX_COMMAND(harness_resolve_configured, async, params(arg<std::string>("provider"), arg<std::string>("binaryPath")),
              [](std::string provider, std::string binary_path) {
                return harness_resolve_configured(provider, binary_path);
              });

// The provider is data rather than part of the command's name, so one command serves them all; an
// absent override is passed on as absent.
ORVEX_COMMAND(harness_probe_provider, async, params(arg<std::string>("provider"), arg<OptText>("overridePath")),
              [](std::string provider, OptText override_path) {
                return probe_harness_provider(provider, override_path);
              });

// Of these commands, the one that takes a free command and argument list from the webview.
// harness_exec accepts them only if the arguments are on its list and the command is the
// executable its provider resolves to.
ORVEX_COMMAND(harness_exec, blocking,
              params(arg<std::string>("command"), arg<std::vector<std::string>>("args"), arg<OptText>("cwd"),
                     arg<OptText>("binaryProvider"), arg<OptText>("binaryPath")),
              [](std::string command, std::vector<std::string> args, OptText cwd, OptText provider,
                 OptText binary_path) {
                // Fields are filled by position in the order HarnessExecArgs declares them:
                // folder, provider, then path. All three are optional strings, so the compiler
                // would not notice a swap.
                return harness_exec(HarnessExecArgs{std::move(command), std::move(args), std::move(cwd),
                                                    std::move(provider), std::move(binary_path)});
              });

}  // namespace orvex::harness
