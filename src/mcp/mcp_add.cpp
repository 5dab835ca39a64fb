/*
 * Takes a server name and pasted JSON, brings them into one checked request, and adds the server
 * to the chosen agent tool. normalize_mcp_add_request runs first, and mcp_add_run relies on its
 * result: a valid name and an object record. From there Claude Code and Codex go through their
 * command line tool, OpenCode gets a record reshaped for its major version, and the other
 * providers get the record as it is under "mcpServers" in a file picked by provider and scope.
 */
#include "mcp/mcp_add.h"

#include <algorithm>

#include "commands/command.h"
#include "common/home.h"
#include "common/text.h"
#include "common/utf8.h"
#include "harness/harness_host.h"
#include "harness/mcp_cli.h"
#include "json/reader.h"
#include "mcp/json_config_writer.h"
#include "mcp/mcp_discovery.h"
#include "platform/environment.h"

namespace orvex::mcp {
namespace {

namespace fs = std::filesystem;

// Looks at code points, not bytes, because UTF-8 continuation bytes overlap the range 0x80 to
// 0x9f: "À" is stored as C3 80 and must pass, while the code point U+0080 itself is refused. A
// reported length of 0 still moves on by one byte, so the loop ends.
bool has_control_character(std::string_view name) {
  for (std::size_t i = 0; i < name.size();) {
    auto [code, len] = utf8_code_point_at(name, i);
    if (code < 0x20 || (code >= 0x7f && code <= 0x9f)) return true;
    i += len ? len : 1;
  }
  return false;
}

bool nonempty_text(const json::Value* v) { return v && v->is_string() && !v->as_string().empty(); }

// Removes a member and hands back its value, or a null value when the key is missing. The value is
// moved out before the erase, which would destroy it.
Result<json::Value> take(json::Object& record, std::string_view key) {
  json::Value* v = record.find(key);
  if (!v) return json::Value();
  json::Value out = std::move(*v);
  record.erase(key);
  return out;
}

// Turns a normalized record into OpenCode's own form. A record with "command" is local, otherwise
// remote, and a key outside the matching list is an error, so that no setting gets lost silently.
// The other tools' type names are accepted on input ("stdio" for local, "sse" or "http" for
// remote) but the result carries "local" or "remote".
Result<json::Value> opencode_entry(const json::Value& source, int major) {
  if (!source.is_object()) return make_error("Server configuration must be an object");
  json::Object record = source.as_object();
  bool local = record.contains("command");
  static const std::vector<std::string> local_keys = {"type", "command", "args", "env", "environment", "enabled",
                                                      "disabled", "cwd", "timeout", "codemode", "protocol"};
  static const std::vector<std::string> remote_keys = {"type", "url", "headers", "enabled", "disabled",
                                                       "oauth", "timeout", "codemode", "protocol"};
  const auto& allowed = local ? local_keys : remote_keys;
  for (const auto& member : record)
    if (std::find(allowed.begin(), allowed.end(), member.key) == allowed.end())
      return make_error("OpenCode configuration cannot preserve '" + member.key + "'");
  json::Value type = TRY(take(record, "type"));
  if (type.is_string()) {
    const std::string& t = type.as_string();
    if (!local && t != "sse" && t != "remote" && t != "http") return make_error("OpenCode remote server type must be remote");
    if (local && t != "stdio" && t != "local") return make_error("OpenCode local server type must be local");
  }
  if (!local) {
    const json::Value* url = record.find("url");
    if (!url || !url->is_string()) return make_error("Remote server needs a URL");
    std::string scheme = TRY(harness::mcp_url_scheme(url->as_string()));
    if (scheme != "http" && scheme != "https") return make_error("MCP URL must use HTTP or HTTPS");
    record.set("type", "remote");
  } else {
    json::Value command = TRY(take(record, "command"));
    // OpenCode keeps program and arguments in one array, so command "npx" with args ["-y", "docs"]
    // becomes ["npx", "-y", "docs"].
    json::Array items;
    if (command.is_string()) items.push_back(command);
    else if (command.is_array()) items = command.as_array();
    else return make_error("OpenCode command must be an array or string");
    if (record.contains("args")) {
      json::Value args = TRY(take(record, "args"));
      if (!args.is_array()) return make_error("args must be an array");
      for (auto& a : args.as_array()) items.push_back(a);
    }
    if (items.empty() || std::any_of(items.begin(), items.end(), [](const json::Value& v) { return !nonempty_text(&v); }))
      return make_error("OpenCode command must contain non-empty strings");
    if (record.contains("env") && record.contains("environment")) return make_error("Use either env or environment");
    // Either spelling is read, but the result uses "environment"; both at once were refused above,
    // as neither could be preferred.
    const char* env_key = record.contains("env") ? "env" : record.contains("environment") ? "environment" : nullptr;
    if (env_key) {
      json::Value env = TRY(take(record, env_key));
      if (!env.is_object()) return make_error("environment must be an object");
      for (const auto& member : env.as_object())
        if (!member.value.is_string()) return make_error("environment values must be strings");
      record.set("environment", std::move(env));
    }
    record.set("command", std::move(items));
    record.set("type", "local");
  }
  // Version 1 stores "enabled" and later versions "disabled", so a flag in the other spelling is
  // renamed and inverted: {"disabled": true} becomes {"enabled": false} for version 1. A record
  // that has only the stored spelling keeps it unchanged. When both are present, the inverted flag
  // replaces the stored one.
  const char* given = major == 1 ? "disabled" : "enabled";
  const char* written = major == 1 ? "enabled" : "disabled";
  if (record.contains(given)) {
    json::Value flag = TRY(take(record, given));
    if (!flag.is_bool()) return make_error(std::string(given) + " must be a boolean");
    record.set(written, !flag.as_bool());
  }
  return json::Value(std::move(record));
}

// Refuses to mix the two layouts in one file: version 1 keeps servers directly under "mcp", later
// ones under "mcp.servers". For a later version, an object directly under "mcp" is taken as a
// version 1 server, unless it is "servers" or a recognised timeout block. So {"mcp": {"docs":
// {"type": "local"}}} passes for version 1 and fails for version 2. A document without "mcp" fits
// both.
Status opencode_layout_check(const json::Value& doc, int major) {
  const json::Value* mcp = doc.find("mcp");
  if (!mcp) return ok_status();
  if (!mcp->is_object()) return make_error("Existing mcp must be an object");
  if (major == 1) {
    if (opencode_server_group(*mcp)) return make_error("Existing OpenCode config uses the 2.x MCP layout");
    return ok_status();
  }
  for (const auto& [key, value] : mcp->as_object()) {
    if (key == "servers" || !value.is_object()) continue;
    if (key == "timeout" && is_opencode_timeout_block(value)) continue;
    return make_error("Existing OpenCode config uses the 1.x MCP layout");
  }
  return ok_status();
}

Status write_mcp_server_to_json_config(const fs::path& file, const std::string& name, const json::Value& record) {
  return add_json_config_server(file, {"mcpServers"}, name, record);
}

}  // namespace

Result<McpAddRequest> normalize_mcp_add_request(const std::string& provider, const std::string& name,
                                                const std::string& config) {
  auto parsed = json::parse(config);
  if (!parsed.ok()) return make_error("Invalid JSON: " + parsed.error());
  json::Value value = std::move(parsed).value();
  McpAddRequest out;
  std::string wanted(trim_unicode_space(name));
  // Accepts a whole pasted {"mcpServers": {"docs": {…}}} as well as a bare record. In the wrapped
  // form the name comes from the key, and a name given separately may be blank but must not
  // differ.
  if (const json::Value* wrapped = value.find("mcpServers")) {
    if (!wrapped->is_object()) return make_error("mcpServers must be an object");
    if (wrapped->as_object().size() != 1) return make_error("Add one server at a time");
    const auto& only = wrapped->as_object().members().front();
    if (!wanted.empty() && wanted != only.key) return make_error("Name does not match the mcpServers entry");
    out.name = only.key;
    out.record = only.value;
  } else {
    out.name = wanted;
    out.record = std::move(value);
  }
  if (out.name.empty() || has_control_character(out.name))
    return make_error("Server name cannot be empty or contain control characters");
  // OpenCode names need only pass the control character check above; the stricter character set
  // applies to the other providers.
  if (provider != "opencode" && !harness::strict_mcp_server_name(out.name))
    return make_error("Server name must use letters, numbers, hyphens, or underscores");
  if (!out.record.is_object()) return make_error("Server configuration must be an object");
  json::Object& record = out.record.as_object();
  // This tool's records name the address "serverUrl". An existing "serverUrl" wins, and "url" is
  // then left where it is.
  if (provider == "antigravity-cli" && !record.contains("serverUrl") && record.contains("url")) {
    json::Value url = TRY(take(record, "url"));
    record.set("serverUrl", std::move(url));
  }
  if (provider == "opencode") {
    // Splits an OpenCode array into the common form: ["npx", "-y", "docs"] becomes command "npx"
    // and args ["-y", "docs"]. The check further down accepts a command only as a non-empty
    // string, so this has to come first; opencode_entry joins the parts again. The elements are
    // copied before "command" is overwritten, because items refers into that same value.
    if (json::Value* command = record.find("command"); command && command->is_array()) {
      const json::Array& items = command->as_array();
      if (std::any_of(items.begin(), items.end(), [](const json::Value& v) { return !nonempty_text(&v); }))
        return make_error("OpenCode command must contain non-empty strings");
      if (items.empty()) return make_error("OpenCode command cannot be empty");
      if (record.contains("args")) return make_error("Use either a command array or separate args");
      json::Array rest(items.begin() + 1, items.end());
      json::Value first = items.front();
      record.set("command", std::move(first));
      record.set("args", std::move(rest));
    }
  }
  bool command = nonempty_text(record.find("command"));
  bool url = nonempty_text(record.find(provider == "antigravity-cli" ? "serverUrl" : "url"));
  // Equal flags mean that both or neither were given, and both cases are refused.
  if (command == url) return make_error("Server needs either a command or a URL");
  return out;
}

// Picks the file that already exists, so that a server is not added to a second one beside it. The
// order decides when there are several: .json before .jsonc, and for a project its own folder
// before .opencode. The override counts for user scope only, and is returned whether or not it
// exists.
fs::path opencode_config_path(const fs::path& home, const fs::path& project, const std::string& scope,
                              const std::optional<fs::path>& override_file) {
  if (scope == "user" && override_file) return *override_file;
  fs::path base = scope == "user" ? home / ".config/opencode" : project;
  std::vector<const char*> names = {"opencode.json", "opencode.jsonc"};
  if (scope != "user") names.insert(names.end(), {".opencode/opencode.json", ".opencode/opencode.jsonc"});
  for (const char* n : names) {
    std::error_code ec;
    // symlink_status does not follow links, so a link whose target is missing still counts as the
    // existing config.
    if (fs::exists(fs::symlink_status(base / n, ec))) return base / n;
  }
  return base / "opencode.json";
}

Status write_opencode_mcp_server(const fs::path& file, const std::string& name, const json::Value& record,
                                 int major_version) {
  // The record is converted before the file is touched, so a bad record fails without an edit. The
  // layout check then runs inside the guarded edit, on the same text that will be changed.
  json::Value entry = TRY(opencode_entry(record, major_version));
  std::vector<std::string> table = major_version == 1 ? std::vector<std::string>{"mcp"}
                                                      : std::vector<std::string>{"mcp", "servers"};
  return add_json_config_server(file, table, name, entry,
                                [&](const json::Value& doc) { return opencode_layout_check(doc, major_version); });
}

Status mcp_add_run(const std::string& cwd, const std::string& provider, const std::string& scope,
                   const McpAddRequest& request, const std::optional<std::string>& cli_path) {
  auto home_text = resolve_home_dir();
  if (!home_text) return make_error("Home directory not found");
  fs::path home = *home_text;
  fs::path project = expand_home_path(cwd);
  std::error_code ec;
  if (!fs::is_directory(project, ec)) return make_error("Project directory does not exist");
  // These two leave the writing to their own tool, which gets cwd as it was passed, not the
  // expanded project path.
  if (provider == "claude" || provider == "codex")
    return harness::add_mcp_server_via_cli(provider, scope, cwd, request.name, request.record, cli_path);
  if (provider == "opencode") {
    if (scope != "user" && scope != "project") return make_error("Invalid OpenCode MCP scope");
    // The version decides both the table and the flag spelling, so when it cannot be read the
    // command stops here and writes nothing.
    int major = TRY(harness::read_opencode_major_version(cwd, cli_path));
    std::optional<fs::path> override_file;
    if (auto value = platform::env_var("OPENCODE_CONFIG")) override_file = fs::path(*value);
    return write_opencode_mcp_server(opencode_config_path(home, project, scope, override_file), request.name,
                                     request.record, major);
  }
  fs::path file;
  if (provider == "cursor" && scope == "user") file = home / ".cursor/mcp.json";
  else if (provider == "cursor" && scope == "project") file = project / ".cursor/mcp.json";
  else if (provider == "antigravity-cli" && scope == "user") file = home / ".gemini/config/mcp_config.json";
  else if (provider == "antigravity-cli" && scope == "project") file = project / ".agents/mcp_config.json";
  else if (provider == "claude_desktop" && scope == "user") file = claude_desktop_config_path(home);
  else if (provider == "cursor" || provider == "antigravity-cli" || provider == "claude_desktop")
    return make_error("Unsupported scope for this provider");
  else return make_error("Unsupported MCP provider");
  // A record with only a URL passes normalization but is refused here.
  if (provider == "claude_desktop" && !request.record.find("command"))
    return make_error("Claude Desktop local configuration requires a command");
  return write_mcp_server_to_json_config(file, request.name, request.record);
}

using namespace commands;

ORVEX_COMMAND(mcp_add, blocking,
              params(state<harness::HarnessHost>("host"), arg<std::string>("cwd"), arg<std::string>("provider"),
                     arg<std::string>("scope"), arg<std::string>("name"), arg<std::string>("config")),
              [](harness::HarnessHost& host, std::string cwd, std::string provider, std::string scope,
                 std::string name, std::string config) -> Status {
                // Bad input returns here, before the tool's path is looked up or a file is opened.
                McpAddRequest request = TRY(normalize_mcp_add_request(provider, name, config));
                return mcp_add_run(cwd, provider, scope, request, harness::configured_tool_path(host, provider));
              });

}  // namespace orvex::mcp
