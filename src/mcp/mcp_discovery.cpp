/*
 * Builds one list of MCP servers from the settings files of several agent tools.
 * mcp_discovery_places turns the environment into a set of paths, and discover_mcp_servers hands
 * them to small push functions that append to one shared vector: JSON tables go through
 * push_json_mcp_servers, Codex's TOML through push_codex_mcp_servers. project_walk adds the files
 * found from the project folder upward. After the sort, Claude entries get their enabled flag in a
 * further pass, because that state is kept by project and not in the server's own record.
 */
#include "mcp/mcp_discovery.h"

#include <algorithm>
#include <cmath>

#include <toml++/toml.h>

#include "commands/command.h"
#include "common/atomic_file.h"
#include "common/home.h"
#include "common/utf8.h"
#include "harness/provider_accounts.h"
#include "json/jsonc.h"
#include "json/reader.h"
#include "mcp/controls/on_demand.h"
#include "platform/environment.h"

namespace orvex::mcp {
namespace {

namespace fs = std::filesystem;

using Entries = std::vector<McpServerEntry>;

// A folder without trailing separators (the root stays the root).
fs::path plain_folder(const fs::path& folder) {
  // project_walk compares this form with the home folder and climbs from it by parent_path. With
  // the separator left on, "/home/u/app/" would differ from "/home/u/app", and its parent would be
  // the same folder again.
  std::string text = folder.lexically_normal().string();
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  return text.empty() ? folder : fs::path(text);
}

std::string slashed(std::string text) {
  std::replace(text.begin(), text.end(), '\\', '/');
  return text;
}

// The root "/" comes out empty, so compare only texts that have both been through here. The view
// points into the caller's text, which must outlive it.
std::string_view without_trailing_slashes(std::string_view text) {
  while (!text.empty() && text.back() == '/') text.remove_suffix(1);
  return text;
}

void push_json_mcp_servers(Entries& out, const std::string& provider, const std::string& scope,
                           const fs::path& file, const json::Value* table) {
  if (!table) return;
  // OpenCode servers sit either directly in the table or one level down in "servers"; after this
  // step the loop below sees server names in both layouts.
  if (provider == "opencode")
    if (const json::Value* group = opencode_server_group(*table)) table = group;
  if (!table->is_object()) return;
  for (const auto& [name, server] : table->as_object()) {
    if (!server.is_object()) continue;
    // The name alone does not decide: a real server called "timeout" has other keys, fails the
    // shape test and is still listed.
    if (provider == "opencode" && name == "timeout" && is_opencode_timeout_block(server)) continue;
    McpServerEntry entry{provider, name, scope, path_text(file), "stdio", true};
    // A "type" string wins over the guess from the address keys; with neither, the transport stays
    // "stdio".
    if (const json::Value* type = server.find("type"); type && type->is_string()) entry.transport = type->as_string();
    else if (server.find("url") || server.find("serverUrl")) entry.transport = "http";
    // Keeps "not given" apart from false. With no flags, nullopt differs from both false and true,
    // so the entry is enabled; {"enabled": false} or {"disabled": true} turns it off, and a value
    // that is not a boolean counts as not given.
    auto flag = [&](const char* key) -> std::optional<bool> {
      const json::Value* v = server.find(key);
      if (v && v->is_bool()) return v->as_bool();
      return std::nullopt;
    };
    // For Antigravity only "disabled" is read. Claude entries stay true at this point, since
    // discover_mcp_servers sets them from the project's list of disabled names.
    if (provider == "antigravity-cli") entry.enabled = flag("disabled") != true;
    else if (provider != "claude") entry.enabled = flag("enabled") != false && flag("disabled") != true;
    out.push_back(std::move(entry));
  }
}

void push_json_file(Entries& out, const std::string& provider, const std::string& scope, const fs::path& file,
                    const char* key) {
  if (auto config = read_json_config(file)) push_json_mcp_servers(out, provider, scope, file, config->find(key));
}

void push_codex_mcp_servers(Entries& out, const std::string& scope, const fs::path& file) {
  auto text = read_utf8_file(file);
  if (!text) return;
  toml::table doc;
  try {
    // toml++ reports a syntax error by throwing; catching it here lets the other files still be
    // read.
    doc = toml::parse(*text);
  } catch (const toml::parse_error&) {
    return;
  }
  const toml::table* servers = doc["mcp_servers"].as_table();
  if (!servers) return;
  // The node pointers lead into doc, which must stay alive and unchanged until the loop below is
  // done.
  std::vector<std::pair<std::string, const toml::node*>> named;
  for (const auto& [key, node] : *servers) named.emplace_back(std::string(key.str()), &node);
  std::sort(named.begin(), named.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  for (const auto& [name, node] : named) {
    // A value that is not a table is still listed, as an enabled stdio server, whereas the JSON
    // reader skips values that are not objects.
    McpServerEntry entry{"codex", name, scope, path_text(file), "stdio", true};
    if (const toml::table* server = node->as_table()) {
      if (server->contains("url")) entry.transport = "http";
      if (const auto* enabled = server->get_as<bool>("enabled")) entry.enabled = enabled->get();
    }
    out.push_back(std::move(entry));
  }
}

// One Claude file can give two scopes: its top-level servers are "user", those under the matching
// project are "local".
void push_claude_file(Entries& out, const fs::path& file, const fs::path& project) {
  auto config = read_json_config(file);
  if (!config) return;
  push_json_mcp_servers(out, "claude", "user", file, config->find("mcpServers"));
  const json::Value* projects = config->find("projects");
  if (!projects) return;
  const json::Value* entry = projects->find(claude_project_key(*config, project));
  if (entry) push_json_mcp_servers(out, "claude", "local", file, entry->find("mcpServers"));
}

void project_walk(Entries& out, const McpDiscoveryPlaces& places) {
  fs::path home = plain_folder(places.home);
  // From /home/u/work/app with no .git, this reads app, then work, and stops at /home/u before
  // reading it, because the files there belong to the user scope.
  for (fs::path folder = plain_folder(places.project);;) {
    if (folder == home) return;
    push_json_file(out, "claude", "project", folder / ".mcp.json", "mcpServers");
    push_json_file(out, "cursor", "project", folder / ".cursor/mcp.json", "mcpServers");
    push_codex_mcp_servers(out, "project", folder / ".codex/config.toml");
    for (const char* name : {"opencode.json", "opencode.jsonc", ".opencode/opencode.json", ".opencode/opencode.jsonc"})
      push_json_file(out, "opencode", "project", folder / name, "mcp");
    std::error_code ec;
    // Checked after the folder's files are read, so the repository root is included.
    // symlink_status does not follow links, and a plain .git file, as in a linked worktree, also
    // ends the walk.
    if (fs::exists(fs::symlink_status(folder / ".git", ec))) return;
    fs::path parent = folder.parent_path();
    // parent_path gives the root itself at the root and an empty path for a one-part relative
    // folder; without both tests the loop would not end.
    if (parent.empty() || parent == folder) return;
    folder = parent;
  }
}

// The project's "disabledMcpServers" of a Claude file, when it is an array.
std::optional<std::vector<std::string>> claude_disabled_names(const fs::path& file, const fs::path& project) {
  auto config = read_json_config(file);
  if (!config) return std::nullopt;
  const json::Value* projects = config->find("projects");
  const json::Value* entry = projects ? projects->find(claude_project_key(*config, project)) : nullptr;
  const json::Value* list = entry ? entry->find("disabledMcpServers") : nullptr;
  if (!list || !list->is_array()) return std::nullopt;
  std::vector<std::string> names;
  for (const auto& item : list->as_array())
    if (item.is_string()) names.push_back(item.as_string());
  return names;
}

}  // namespace

std::string path_text(const fs::path& path) { return utf8_lossy(path.string()); }

std::optional<json::Value> read_json_config(const fs::path& file) {
  auto text = read_utf8_file(file);
  if (!text) return std::nullopt;
  if (auto strict = json::parse(*text); strict.ok()) return std::move(strict).value();
  if (auto loose = json::parse(json::strip_json_comments(*text)); loose.ok()) return std::move(loose).value();
  return std::nullopt;
}

std::string claude_project_key(const json::Value& config, const fs::path& folder) {
  std::string text = slashed(path_text(folder));
  std::string_view wanted = without_trailing_slashes(text);
  // Returns the key as spelled in the file, so callers can look it up directly: for folder
  // "C:/work/app" the key "C:\work\app\" matches and comes back with its backslashes.
  if (const json::Value* projects = config.find("projects"); projects && projects->is_object())
    for (const auto& [key, value] : projects->as_object())
      if (without_trailing_slashes(slashed(key)) == wanted) return key;
  return text;
}

const json::Value* opencode_server_group(const json::Value& mcp) {
  const json::Value* group = mcp.find("servers");
  if (!group || !group->is_object()) return nullptr;
  // Tells a group from a server that is itself named "servers": {"type": "local"} has a string
  // member, so it gives nullptr and the outer table is read as the servers. An empty object counts
  // as a group.
  for (const auto& member : group->as_object())
    if (!member.value.is_object()) return nullptr;
  return group;
}

bool is_opencode_timeout_block(const json::Value& value) {
  if (!value.is_object()) return false;
  // {"startup": 5000} passes, while 0, 1.5 or an unknown key fails. An empty object has nothing to
  // fail on and counts as a timeout block.
  for (const auto& [key, v] : value.as_object()) {
    if (key != "startup" && key != "catalog" && key != "execution") return false;
    if (!v.is_number()) return false;
    double d = v.as_double();
    if (!(d > 0) || std::floor(d) != d) return false;
  }
  return true;
}

fs::path claude_desktop_config_path(const fs::path& home) {
  fs::path base;
  if (auto appdata = platform::env_var("APPDATA")) base = *appdata;
  else if (auto config = platform::env_var("XDG_CONFIG_HOME"); config && !config->empty()) base = *config;
  else base = home / ".config";
  return base / "Claude" / "claude_desktop_config.json";
}

fs::path claude_config_for_entry(const fs::path& default_file, const std::vector<fs::path>& account_files,
                                 const std::string& config_path) {
  // Both sides are normalised, so "/a/./b" matches "/a/b".
  for (const auto& file : account_files)
    if (file.lexically_normal() == fs::path(config_path).lexically_normal()) return file;
  return default_file;
}

Result<McpDiscoveryPlaces> mcp_discovery_places(const std::string& cwd) {
  auto home = resolve_home_dir();
  if (!home) return make_error("Home directory not found");
  McpDiscoveryPlaces places;
  places.home = *home;
  places.project = expand_home_path(cwd);
  // A variable that is set but empty means the default folder, the same one discover_mcp_servers
  // falls back to when it is unset.
  if (auto codex = platform::env_var("CODEX_HOME")) places.codex_home = codex->empty() ? places.home / ".codex" : fs::path(*codex);
  places.claude_desktop_config = claude_desktop_config_path(places.home);
  if (auto opencode = platform::env_var("OPENCODE_CONFIG")) places.opencode_config = fs::path(*opencode);
  places.claude_account_files = harness::claude_account_config_dirs();
  return places;
}

std::vector<McpServerEntry> discover_mcp_servers(const McpDiscoveryPlaces& p) {
  Entries out;
  fs::path claude_file = p.home / ".claude.json";
  push_claude_file(out, claude_file, p.project);
  for (const auto& file : p.claude_account_files) push_claude_file(out, file, p.project);
  push_json_file(out, "antigravity-cli", "user", p.home / ".gemini/config/mcp_config.json", "mcpServers");
  // Read only in the project folder itself; project_walk does not look for Antigravity files in
  // the parents.
  push_json_file(out, "antigravity-cli", "project", p.project / ".agents/mcp_config.json", "mcpServers");
  push_json_file(out, "cursor", "user", p.home / ".cursor/mcp.json", "mcpServers");
  push_json_file(out, "claude_desktop", "user", p.claude_desktop_config, "mcpServers");
  push_codex_mcp_servers(out, "user", p.codex_home.value_or(p.home / ".codex") / "config.toml");
  fs::path opencode = p.home / ".config/opencode";
  push_json_file(out, "opencode", "user", opencode / "opencode.json", "mcp");
  push_json_file(out, "opencode", "user", opencode / "opencode.jsonc", "mcp");
  if (p.opencode_config) push_json_file(out, "opencode", "user", *p.opencode_config, "mcp");
  project_walk(out, p);

  // Entries equal in all four fields are both kept, in the order they were read.
  std::stable_sort(out.begin(), out.end(), [](const McpServerEntry& a, const McpServerEntry& b) {
    return std::tie(a.provider, a.name, a.scope, a.config_path) < std::tie(b.provider, b.name, b.scope, b.config_path);
  });
  for (auto& entry : out) {
    if (entry.provider != "claude") continue;
    // Each Claude entry is judged by the file it came from. One from a project's .mcp.json matches
    // no account file, so the default Claude file decides.
    auto file = claude_config_for_entry(claude_file, p.claude_account_files, entry.config_path);
    if (auto disabled = claude_disabled_names(file, p.project))
      entry.enabled = std::find(disabled->begin(), disabled->end(), entry.name) == disabled->end();
  }
  std::vector<std::string> on_demand = on_demand_names(p.home, p.project);
  for (auto& entry : out)
    if (entry.provider == "claude" && entry.scope == "user")
      entry.enabled = entry.enabled && std::find(on_demand.begin(), on_demand.end(), entry.name) != on_demand.end();
  return out;
}

using namespace commands;

ORVEX_COMMAND(mcp_discover, blocking, params(arg<std::string>("cwd")),
              [](std::string cwd) -> Result<std::vector<McpServerEntry>> {
                auto places = TRY(mcp_discovery_places(cwd));
                return discover_mcp_servers(places);
              });

}  // namespace orvex::mcp
