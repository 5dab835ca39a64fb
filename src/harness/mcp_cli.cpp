/*
 * Adds, lists, removes and logs in to MCP servers by running the provider's own command-line tool
 * in the project folder. The commands at the end check names and scopes, take the configured tool
 * path from HarnessHost and pass it to resolve_mcp_provider_cli, which yields the program that
 * run_mcp_cli starts. Server configurations with environment values or, for Claude, headers take
 * another path: they are written straight into the provider's configuration file. Failures travel
 * back as error results through TRY, so a step runs only when the ones before it succeeded.
 */
#include "harness/mcp_cli.h"

#include <curl/curl.h>

#include <charconv>
#include <memory>

#include "account_identity/account_identity.h"
#include "commands/command.h"
#include "common/home.h"
#include "common/text.h"
#include "common/utf8.h"
#include "harness/cli_locator.h"
#include "harness/cli_runner.h"
#include "harness/configured_binary.h"
#include "harness/mcp_config_files.h"
#include "harness/provider_accounts.h"
#include "json/reader.h"
#include "json/writer.h"
#include "platform/environment.h"

namespace orvex::harness {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Pairs = std::vector<std::pair<std::string, std::string>>;

bool valid_scope(const std::string& scope) { return scope == "user" || scope == "project" || scope == "local"; }

// Gives back the folder with the home shorthand expanded. A missing folder, or one that cannot be
// examined, becomes an error before a tool is started or a file written for it.
Result<std::string> project_folder(const std::string& cwd) {
  std::string folder = expand_home_path(cwd);
  std::error_code ec;
  if (!fs::is_directory(folder, ec)) return make_error("Project directory does not exist");
  return folder;
}

// Looser than strict_mcp_server_name: spaces and non-ASCII letters pass, while blank names and
// control characters do not.
bool opencode_login_name(std::string_view name) {
  if (trim_unicode_space(name).empty()) return false;
  std::string text = utf8_lossy(name);
  for (std::size_t i = 0; i < text.size();) {
    std::size_t len = utf8_sequence_length(text, i);
    unsigned code = static_cast<unsigned char>(text[i]);
    // Two-byte sequences are decoded because the control characters 128 to 159 are encoded that
    // way: bytes C2 85 give (2 << 6) | 5 = 133, which is refused. Longer sequences keep their lead
    // byte as the code, at least 224 and so outside the refused range.
    if (len == 2) code = ((code & 0x1f) << 6) | (static_cast<unsigned char>(text[i + 1]) & 0x3f);
    if (code < 32 || (code >= 127 && code <= 159)) return false;
    i += len;
  }
  return true;
}

// A non-empty object member: its values go into the file, not the command line.
bool has_values(const json::Value& config, std::string_view key) {
  // A missing key, a value that is no object and an empty object all count as no values, so such a
  // configuration still goes through the CLI.
  const json::Value* v = config.is_object() ? config.find(key) : nullptr;
  return v && v->is_object() && !v->as_object().members().empty();
}

// The folder Claude Code keeps ".claude.json" in.
fs::path claude_config_folder() {
  // An empty variable is treated like an unset one. The fallback is the home folder itself, not a
  // ".claude" folder below it.
  if (auto dir = platform::env_var("CLAUDE_CONFIG_DIR"); dir && !dir->empty()) return *dir;
  return resolve_home_dir().value_or("");
}

fs::path codex_config_folder() {
  if (auto dir = platform::env_var("CODEX_HOME"); dir && !dir->empty()) return *dir;
  return fs::path(resolve_home_dir().value_or("")) / ".codex";
}

// Writes a Claude server whose configuration holds secrets into the file of
// its scope.
Status write_claude_server(const std::string& scope, const std::string& folder, const std::string& name,
                           const json::Value& config) {
  // Project scope goes into the project's own ".mcp.json"; the other two scopes share the user's
  // ".claude.json".
  if (scope == "project") return add_json_mcp_server(fs::path(folder) / ".mcp.json", {"mcpServers"}, name, config);
  fs::path file = claude_config_folder() / ".claude.json";
  if (scope == "user") return add_json_mcp_server(file, {"mcpServers"}, name, config);
  // What remains is local scope, since callers have checked the scope before. Its servers sit
  // under "projects", keyed by the folder's path with symlinks resolved; if resolving fails, the
  // path is used as given.
  std::error_code ec;
  fs::path project = fs::canonical(folder, ec);
  if (ec) project = folder;
  return add_json_mcp_server(file, {"projects", project.string(), "mcpServers"}, name, config);
}

Result<std::string> run_claude_mcp_cli(const std::vector<std::string>& args, const std::string& cwd,
                                       const std::optional<std::string>& binary_path) {
  std::string cli = TRY(resolve_mcp_provider_cli("claude", binary_path));
  return run_mcp_cli(cli, args, cwd, 30s);
}

// Checks the whole configuration before anything is changed. A remote server, or a local one
// without environment values, is added by the codex CLI; a local one with them is appended to
// config.toml.
Status codex_add(const std::string& scope, const std::string& folder, const std::string& name,
                 const json::Value& config, const std::optional<std::string>& binary_path) {
  if (scope != "user") return make_error("Codex CLI adds user-scoped servers only");
  std::string cli = TRY(resolve_mcp_provider_cli("codex", binary_path));
  if (!config.is_object()) return make_error("Server configuration must be an object");
  const json::Value* url = config.find("url");
  // A string "url" alone makes the server remote. A "url" of another type leaves it local, where
  // the key check below then refuses it.
  bool remote = url && url->is_string();
  static const std::vector<std::string> remote_keys = {"type", "url", "bearerTokenEnvVar"};
  static const std::vector<std::string> local_keys = {"type", "command", "args", "env"};
  const auto& allowed = remote ? remote_keys : local_keys;
  // A key that the command line has no place for is refused rather than dropped silently: a remote
  // server with "headers" fails here with that key in the message.
  for (const auto& member : config.as_object().members())
    if (std::find(allowed.begin(), allowed.end(), member.key) == allowed.end())
      return make_error("codex add cannot preserve '" + member.key + "'; edit its config file instead");
  // The type is optional, but when it is a string it must agree with the kind derived from "url".
  if (const json::Value* type = config.find("type"); type && type->is_string()) {
    const std::string& t = type->as_string();
    if (remote && t != "http" && t != "remote") return make_error("codex CLI supports HTTP URLs only");
    if (!remote && t != "stdio" && t != "local") return make_error("Local server type must be stdio");
  }
  std::vector<std::string> args = {"mcp", "add", name};
  if (remote) {
    const std::string& address = url->as_string();
    std::string scheme = TRY(mcp_url_scheme(address));
    if (scheme != "http" && scheme != "https") return make_error("MCP URL must use HTTP or HTTPS");
    args.insert(args.end(), {"--url", address});
    // Passes the name of the environment variable that holds the token, not the token itself.
    if (const json::Value* env_var = config.find("bearerTokenEnvVar"); env_var && env_var->is_string())
      args.insert(args.end(), {"--bearer-token-env-var", env_var->as_string()});
    TRY(run_mcp_cli(cli, args, folder, 30s));
    return ok_status();
  }
  // These arguments are never passed on. The call checks that "env" is an object of strings, which
  // the loop over its members further down relies on, and an empty result means there is nothing
  // to keep off the command line.
  std::vector<std::string> env_args = TRY(mcp_env_cli_args(config));
  const json::Value* command = config.find("command");
  if (!command || !command->is_string() || command->as_string().empty())
    return make_error("Local server needs a command");
  std::vector<std::string> command_args;
  if (const json::Value* list = config.find("args")) {
    if (!list->is_array()) return make_error("args must be an array");
    for (const auto& item : list->as_array()) {
      if (!item.is_string()) return make_error("args must contain strings");
      command_args.push_back(item.as_string());
    }
  }
  if (!env_args.empty()) {
    Pairs env;
    for (const auto& member : config.find("env")->as_object().members())
      env.emplace_back(member.key, member.value.as_string());
    // Codex is not run on this path, yet its CLI was resolved above, so a missing tool is reported
    // either way.
    return append_codex_mcp_server(codex_config_folder() / "config.toml", name, command->as_string(), command_args,
                                   env);
  }
  // Everything after "--" belongs to the server's command. Without it, an argument such as "-y" in
  // "npx -y pkg" could be read as an option of codex.
  args.push_back("--");
  args.push_back(command->as_string());
  args.insert(args.end(), command_args.begin(), command_args.end());
  TRY(run_mcp_cli(cli, args, folder, 30s));
  return ok_status();
}

}  // namespace

std::optional<std::string> configured_tool_path(const HarnessHost& host, const std::string& provider) {
  auto path = host.runtime_binary_path_for(provider);
  // A blank path counts as not configured, so resolve_mcp_provider_cli searches for the tool
  // instead of checking an empty path.
  if (!path || trim_whitespace(*path).empty()) return std::nullopt;
  return std::string(trim_whitespace(*path));
}

Result<std::string> mcp_url_scheme(const std::string& address) {
  std::unique_ptr<CURLU, void (*)(CURLU*)> url(curl_url(), curl_url_cleanup);
  if (!url || curl_url_set(url.get(), CURLUPART_URL, address.c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK)
    return make_error("Invalid server URL");
  char* scheme = nullptr;
  if (curl_url_get(url.get(), CURLUPART_SCHEME, &scheme, 0) != CURLUE_OK || !scheme) return make_error("Invalid server URL");
  std::string out = ascii_lower(scheme);
  // The scheme is a separate allocation from the URL handle, so it is freed here while the
  // unique_ptr releases the handle.
  curl_free(scheme);
  return out;
}

bool strict_mcp_server_name(std::string_view name) {
  if (name.empty()) return false;
  for (char c : name)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-' && c != '_') return false;
  return true;
}

Result<std::string> resolve_mcp_provider_cli(const std::string& provider, const std::optional<std::string>& binary_path) {
  if (provider != "codex" && provider != "opencode" && provider != "claude" && provider != "cursor")
    return make_error("Unsupported MCP provider");
  // A configured path is final: if its check fails, the error is returned and no other
  // installation is searched for.
  if (binary_path) return check_configured_harness_binary(provider, *binary_path);
  if (auto found = locate_harness_cli(provider)) return *found;
  return make_error(provider + " CLI not found");
}

Result<std::string> run_mcp_cli(const std::string& program, const std::vector<std::string>& args,
                                const std::string& folder, std::chrono::milliseconds timeout, const Pairs& extra_vars) {
  std::string cwd = TRY(project_folder(folder));
  CliOutput output = TRY(run_cli_command(program, args, cwd, timeout, extra_vars));
  std::string out(trim_whitespace(utf8_lossy(output.stdout_bytes)));
  std::string err(trim_whitespace(utf8_lossy(output.stderr_bytes)));
  // On success stderr is dropped. On failure the message is stderr followed by stdout, and the
  // outer trim removes the joining space when one of them is empty.
  if (output.exit_code == 0) return out;
  return make_error(std::string(trim_whitespace(err + " " + out)));
}

// Turns {"A": "1"} into "--env", "A=1". No "env" gives an empty list, while a wrong type is an
// error.
Result<std::vector<std::string>> mcp_env_cli_args(const json::Value& config) {
  std::vector<std::string> out;
  const json::Value* env = config.is_object() ? config.find("env") : nullptr;
  if (!env) return out;
  if (!env->is_object()) return make_error("env must be an object");
  for (const auto& member : env->as_object().members()) {
    if (!member.value.is_string()) return make_error("env values must be strings");
    out.push_back("--env");
    out.push_back(member.key + "=" + member.value.as_string());
  }
  return out;
}

Status add_mcp_server_via_cli(const std::string& provider, const std::string& scope, const std::string& folder,
                              const std::string& name, const json::Value& config,
                              const std::optional<std::string>& binary_path) {
  if (provider == "codex") return codex_add(scope, folder, name, config, binary_path);
  if (provider != "claude") return make_error("Unsupported MCP provider");
  if (!valid_scope(scope)) return make_error("Invalid Claude MCP scope");
  // Resolved before the choice below, so an absent CLI is an error even when the server would only
  // be written to a file.
  std::string cli = TRY(resolve_mcp_provider_cli("claude", binary_path));
  // Command-line arguments can show up in process listings, so configurations with these values
  // bypass the CLI.
  if (has_values(config, "env") || has_values(config, "headers")) {
    std::string project = TRY(project_folder(folder));
    return write_claude_server(scope, project, name, config);
  }
  TRY(run_mcp_cli(cli, {"mcp", "add-json", name, json::to_text(config), "--scope", scope}, folder, 30s));
  return ok_status();
}

Result<int> read_opencode_major_version(const std::string& folder, const std::optional<std::string>& binary_path) {
  std::string cli = TRY(resolve_mcp_provider_cli("opencode", binary_path));
  std::string output = TRY(run_mcp_cli(cli, {"--version"}, folder, 10s));
  std::optional<std::uint32_t> major;
  std::string_view rest = trim_whitespace(output);
  // Takes the first word whose part before the first dot is a whole number. In "opencode v1.2.3"
  // the first word fails to parse, then "v1.2.3" loses its "v", is cut to "1" and gives 1.
  while (!major && !rest.empty()) {
    std::size_t end = 0;
    while (end < rest.size() && !std::isspace(static_cast<unsigned char>(rest[end]))) ++end;
    std::string_view word = rest.substr(0, end);
    rest = trim_whitespace(rest.substr(end));
    while (!word.empty() && word.front() == 'v') word.remove_prefix(1);
    word = word.substr(0, word.find('.'));
    if (word.empty() || word == "+" || word == "-") continue;
    // std::from_chars accepts no leading plus sign, so it is removed first.
    if (word.front() == '+') word.remove_prefix(1);
    std::uint32_t value = 0;
    auto [ptr, ec] = std::from_chars(word.data(), word.data() + word.size(), value);
    // The number must fill the whole part; "2beta" is skipped and the search goes on with the next
    // word.
    if (word.empty() || ec != std::errc() || ptr != word.data() + word.size()) continue;
    major = value;
  }
  // An empty optional equals neither number, so output without a version ends in the same error as
  // an unsupported one.
  if (major == 1u || major == 2u) return static_cast<int>(*major);
  return make_error("Unsupported OpenCode version: " + output);
}

void collect_websocket_mcp_server_names(const json::Value* servers, std::vector<std::string>& names) {
  if (!servers || !servers->is_object()) return;
  for (const auto& member : servers->as_object().members()) {
    const json::Value* type = member.value.is_object() ? member.value.find("type") : nullptr;
    // Keeps only entries of type "ws" whose names pass the strict rule; other entries are skipped
    // without an error.
    if (!type || !type->is_string() || type->as_string() != "ws" || !strict_mcp_server_name(member.key)) continue;
    // The same server may be named in several files; the first occurrence sets its place in the
    // list.
    if (std::find(names.begin(), names.end(), member.key) == names.end()) names.push_back(member.key);
  }
}

// Collects names from the user's file first, then from that file's entry for this folder, then
// from each ".mcp.json" on the way up. Files that give no JSON object add nothing.
std::vector<std::string> claude_websocket_mcp_servers(const fs::path& folder) {
  std::vector<std::string> names;
  if (auto home = resolve_home_dir()) {
    if (auto config = account_identity::read_json_file_value(fs::path(*home) / ".claude.json");
        config && config->is_object()) {
      collect_websocket_mcp_server_names(config->find("mcpServers"), names);
      const json::Value* projects = config->find("projects");
      const json::Value* project = projects && projects->is_object() ? projects->find(folder.string()) : nullptr;
      if (project && project->is_object()) collect_websocket_mcp_server_names(project->find("mcpServers"), names);
    }
  }
  for (fs::path dir = folder;; dir = dir.parent_path()) {
    if (auto file = account_identity::read_json_file_value(dir / ".mcp.json"); file && file->is_object())
      collect_websocket_mcp_server_names(file->find("mcpServers"), names);
    std::error_code ec;
    // Tested after the folder's file was read, so the repository root's own ".mcp.json" still
    // counts. Any kind of ".git" entry ends the climb, including the plain file a worktree has.
    // Without one it ends at the filesystem root, which is its own parent.
    if (fs::exists(fs::symlink_status(dir / ".git", ec)) || dir == dir.parent_path() || dir.empty()) break;
  }
  return names;
}

using namespace commands;

ORVEX_COMMAND(claude_mcp_add, blocking,
              params(state<HarnessHost>("host"), arg<std::string>("cwd"), arg<std::string>("name"),
                     arg<std::string>("config"), arg<std::string>("scope")),
              [](HarnessHost& host, std::string cwd, std::string name, std::string config_text,
                 std::string scope) -> Status {
                if (!strict_mcp_server_name(name))
                  return make_error("Server name must use letters, numbers, hyphens, or underscores");
                if (!valid_scope(scope)) return make_error("Invalid MCP scope");
                json::Value config = TRY(json::parse(config_text));
                if (!config.is_object()) return make_error("Server configuration must be a JSON object");
                auto binary = configured_tool_path(host, "claude");
                if (has_values(config, "env") || has_values(config, "headers")) {
                  // The path found is not used; the call only makes a missing or refused CLI an
                  // error before the file is written.
                  TRY(resolve_mcp_provider_cli("claude", binary));
                  std::string folder = TRY(project_folder(cwd));
                  return write_claude_server(scope, folder, name, config);
                }
                // The caller's text is passed on as received; the parsed value served only for the
                // checks.
                TRY(run_claude_mcp_cli({"mcp", "add-json", name, config_text, "--scope", scope}, cwd, binary));
                return ok_status();
              });

ORVEX_COMMAND(claude_mcp_list, blocking, params(state<HarnessHost>("host"), arg<std::string>("cwd")),
              [](HarnessHost& host, std::string cwd) -> Result<std::string> {
                std::string output =
                    TRY(run_claude_mcp_cli({"mcp", "list"}, cwd, configured_tool_path(host, "claude")));
                std::vector<std::string> listed;
                for (std::string_view line : split_lines(output)) {
                  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
                  // Copies are kept because output grows in the loop below, which could move the
                  // text that views would point into.
                  listed.emplace_back(line);
                }
                for (const auto& name : claude_websocket_mcp_servers(expand_home_path(cwd))) {
                  bool shown = false;
                  for (const auto& line : listed)
                    if (line.rfind(name + ":", 0) == 0) shown = true;
                  if (!shown) output += "\n" + name + ": WebSocket server (open Claude /mcp for status)";
                }
                return output;
              });

ORVEX_COMMAND(claude_mcp_remove, blocking,
              params(state<HarnessHost>("host"), arg<std::string>("cwd"), arg<std::string>("name"),
                     arg<std::string>("scope"), arg<std::optional<std::string>>("configPath")),
              [](HarnessHost& host, std::string cwd, std::string name, std::string scope,
                 std::optional<std::string> config_path) -> Status {
                if (!strict_mcp_server_name(name)) return make_error("Invalid MCP server name");
                if (!valid_scope(scope)) return make_error("Invalid MCP scope");
                std::optional<fs::path> config_folder;
                if (config_path) {
                  // Both sides are normalised as text, so "/a/./b" equals "/a/b" without touching
                  // the disk. The given path only selects among the known account files, and the
                  // matching entry's parent becomes the configuration folder.
                  fs::path wanted = fs::path(*config_path).lexically_normal();
                  for (const auto& file : claude_account_config_dirs())
                    if (file.lexically_normal() == wanted) config_folder = file.parent_path();
                }
                std::vector<std::string> args = {"mcp", "remove", name, "--scope", scope};
                auto binary = configured_tool_path(host, "claude");
                if (!config_folder) {
                  TRY(run_claude_mcp_cli(args, cwd, binary));
                  return ok_status();
                }
                std::string cli = TRY(resolve_mcp_provider_cli("claude", binary));
                // CLAUDE_CONFIG_DIR points this one run at the chosen account's configuration
                // instead of the default one.
                TRY(run_mcp_cli(cli, args, cwd, 30s, {{"CLAUDE_CONFIG_DIR", config_folder->string()}}));
                return ok_status();
              });

ORVEX_COMMAND(mcp_provider_login, blocking,
              params(state<HarnessHost>("host"), arg<std::string>("cwd"), arg<std::string>("provider"),
                     arg<std::string>("name")),
              [](HarnessHost& host, std::string cwd, std::string provider, std::string name) -> Status {
                // The name rule depends on the provider: "my server" is accepted for opencode and
                // refused for the others.
                bool ok = provider == "opencode" ? opencode_login_name(name) : strict_mcp_server_name(name);
                if (!ok) return make_error("Invalid MCP server name");
                std::vector<std::string> args;
                if (provider == "codex" || provider == "claude" || provider == "cursor") args = {"mcp", "login", name};
                else if (provider == "opencode") args = {"mcp", "auth", name};
                else return make_error("Unsupported MCP provider");
                std::string cli = TRY(resolve_mcp_provider_cli(provider, configured_tool_path(host, provider)));
                // Allows three minutes instead of the 30 seconds used for the other changes, as a
                // login may have to wait for the user.
                TRY(run_mcp_cli(cli, args, cwd, 180s));
                return ok_status();
              });

}  // namespace orvex::harness
