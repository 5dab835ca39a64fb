/*
 * Turns one MCP server on or off with small edits to the tool's own configuration text.
 * set_mcp_server_enabled checks the request against a fresh discovery, then picks an edit by
 * provider. The edits map old text to new text and run inside guarded_config_edit under the file's
 * lock, so they look the server up again in the text they are given. Codex edits take their
 * positions from toml++, the others work on JSON byte spans.
 */
#include "mcp/controls/mcp_switch.h"

#include <algorithm>

#include <toml++/toml.h>

#include "commands/command.h"
#include "common/home.h"
#include "common/utf8.h"
#include "json/writer.h"
#include "mcp/controls/guarded_write.h"
#include "mcp/controls/json_text_edit.h"
#include "mcp/controls/on_demand.h"
#include "platform/os_error.h"

namespace orvex::mcp {
namespace {

namespace fs = std::filesystem;

constexpr const char* kDisappeared = "This MCP entry disappeared; refresh and try again";

// ---- Codex ----------------------------------------------------------------------

// Byte offset of a toml++ position (1-based line, column in code points).
std::size_t offset_of(std::string_view text, const toml::source_position& pos) {
  std::size_t i = 0;
  for (std::uint32_t line = 1; line < pos.line && i < text.size(); ++line) {
    std::size_t nl = text.find('\n', i);
    i = nl == std::string_view::npos ? text.size() : nl + 1;
  }
  for (std::uint32_t col = 1; col < pos.column && i < text.size(); ++col) {
    std::size_t len = utf8_sequence_length(text, i);
    i += len ? len : 1;
  }
  return i;
}

bool before(const toml::source_position& a, const toml::source_position& b) {
  return a.line < b.line || (a.line == b.line && a.column < b.column);
}

// The result is a view into text, and codex_text_set_enabled relies on that when it subtracts data
// pointers to get the line's offset. In "a\nbc" offset 3 finds the line feed at 1 and gives "bc".
std::string_view line_at(std::string_view text, std::size_t offset) {
  std::size_t start = text.rfind('\n', offset == 0 ? 0 : offset - 1);
  start = (start == std::string_view::npos || offset == 0) ? 0 : start + 1;
  std::size_t end = text.find('\n', start);
  return text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
}

bool header_line(std::string_view line) {
  std::size_t i = line.find_first_not_of(" \t");
  return i != std::string_view::npos && line[i] == '[';
}

// The last position a value's text reaches (dotted sub-tables followed into).
toml::source_position last_end(const toml::node& node) {
  const toml::table* table = node.as_table();
  if (!table || table->is_inline()) return node.source().end;
  // A table built from dotted keys can have its parts on several lines, so the furthest end among
  // its children counts, to any depth.
  toml::source_position end = node.source().end;
  for (const auto& [key, child] : *table)
    if (auto e = last_end(child); before(end, e)) end = e;
  return end;
}

Result<toml::table> parse_codex(std::string_view text) {
  try {
    return toml::parse(text);
  } catch (const toml::parse_error& e) {
    return make_error("Invalid Codex configuration: " + std::string(e.description()));
  }
}

// ---- Claude ---------------------------------------------------------------------

Result<std::string> claude_disabled_edit(std::string text, const std::string& key, const std::string& name,
                                         bool enabled) {
  // Enabling removes one occurrence per round and scans again, since each erase shifts the
  // offsets; the loop ends when the name is gone, duplicates included. Disabling returns in its
  // first round.
  while (true) {
    TRY(parse_json_config_text(text));
    JsonSpanNode root = TRY(scan_json_spans(text));
    if (!root.is_object(text)) return make_error("Configuration  must be an object");
    const JsonSpanNode* projects = root.member("projects");
    if (projects && !projects->is_object(text)) return make_error("Configuration projects must be an object");
    const JsonSpanNode* project = projects ? projects->member(key) : nullptr;
    if (project && !project->is_object(text)) return make_error("Configuration projects." + key + " must be an object");
    const JsonSpanNode* list = project ? project->member("disabledMcpServers") : nullptr;
    if (!list) {
      // Without a list nothing is disabled, so enabling leaves the text alone, while disabling
      // creates the list and any missing levels above it.
      if (enabled) return text;
      return json_text_set(text, {"projects", key, "disabledMcpServers"}, json::Value::array({name}));
    }
    if (!list->is_array(text)) return make_error("Claude MCP preferences must be an array");
    // Parsed apart from the spans to get decoded strings; both keep text order, so index k means
    // the same element in values and in list->elements.
    auto items = TRY(parse_json_config_text(text.substr(list->start, list->end - list->start)));
    const json::Array& values = items.as_array();
    std::size_t found = values.size();
    for (std::size_t k = 0; k < values.size(); ++k) {
      if (!values[k].is_string()) return make_error("Claude MCP preferences must contain only server names");
      if (found == values.size() && values[k].as_string() == name) found = k;
    }
    if (found == values.size()) {
      if (enabled) return text;
      std::string quoted;
      json::append_quoted(quoted, name);
      // In ["a",] the new name goes after "a" and ahead of the trailing comma, giving ["a", "b",].
      std::size_t at = list->elements.empty() ? list->start + 1 : list->elements.back().end;
      text.insert(at, list->elements.empty() ? quoted : ", " + quoted);
      TRY(parse_json_config_text(text));
      return text;
    }
    if (!enabled) return text;
    const JsonSpanNode& element = list->elements[found];
    // The comma after the element (past blanks and comments), else the one
    // after the element before it.
    std::size_t after = element.end;
    std::size_t next = skip_json_space(text, after);
    if (next < text.size() && text[next] == ',') {
      // The comma lies behind the element, so erasing it first keeps the element's offsets valid:
      // ["a","b"] without "a" becomes ["b"].
      text.erase(next, 1);
      text.erase(element.start, element.end - element.start);
    } else if (found > 0) {
      // A last element without its own comma takes the preceding one along: ["a", "b"] without "b"
      // becomes ["a" ]. That comma lies in front, so here the element is erased first.
      std::size_t comma = skip_json_space(text, list->elements[found - 1].end);
      text.erase(element.start, element.end - element.start);
      if (comma < text.size() && text[comma] == ',') text.erase(comma, 1);
    } else {
      text.erase(element.start, element.end - element.start);
    }
  }
}

Status edit_claude_disabled_servers(const fs::path& claude_file, const fs::path& entry_file, const std::string& scope,
                                    const fs::path& project, const std::string& name, bool enabled) {
  return guarded_config_edit(claude_file, [&](const std::string& text, bool) -> Result<std::string> {
    // entry_file is where the server is defined and claude_file where the preference is kept; they
    // may differ. The definition is checked under the lock, and an unknown scope leaves table null
    // and fails as disappeared.
    auto entry_doc = read_json_config(entry_file);
    if (!entry_doc) return make_error("MCP config is no longer readable");
    const json::Value* table = nullptr;
    if (scope == "user" || scope == "project") table = entry_doc->find("mcpServers");
    else if (scope == "local")
      table = json::member_of(json::member_of(entry_doc->find("projects"), claude_project_key(*entry_doc, project)),
                              "mcpServers");
    const json::Value* server = table ? table->find(name) : nullptr;
    if (!server || !server->is_object()) return make_error(kDisappeared);
    json::Value doc = TRY(parse_json_config_text(text));
    std::string key = claude_project_key(doc, project);
    const json::Value* entry = json::member_of(doc.find("projects"), key);
    // Enabling with no project entry or no list has nothing to remove, so the text is given back
    // and no write follows; disabling goes on in both cases.
    bool needed = entry ? !(enabled && !entry->find("disabledMcpServers")) : !enabled;
    if (!needed) return text;
    return claude_disabled_edit(text, key, name, enabled);
  });
}

// ---- OpenCode and Antigravity -----------------------------------------------------

Result<std::string> opencode_edit(const std::string& text, const std::string& name, bool enabled) {
  json::Value doc = TRY(parse_json_config_text(text));
  const json::Value* mcp = doc.find("mcp");
  if (!mcp) return make_error("MCP configuration disappeared");
  bool grouped = opencode_server_group(*mcp) != nullptr;
  std::vector<std::string> path = grouped ? std::vector<std::string>{"mcp", "servers", name}
                                          : std::vector<std::string>{"mcp", name};
  const json::Value* server = grouped ? mcp->find("servers")->find(name) : mcp->find(name);
  if (!server || !server->is_object()) return make_error(kDisappeared);
  // The flag of this layout is written even when missing, the other only when present, so that an
  // old one cannot contradict it. A grouped server with "enabled": true, switched off, ends with
  // "enabled": false and "disabled": true.
  const char* primary = grouped ? "disabled" : "enabled";
  std::string out = text;
  for (auto [key, value] : {std::pair<const char*, bool>{"enabled", enabled}, {"disabled", !enabled}}) {
    // server points into doc, parsed from the original text, so it stays valid while out changes.
    const json::Value* old = server->find(key);
    if (old && !old->is_bool()) return make_error(std::string("OpenCode ") + key + " must be a boolean");
    if (old || std::string_view(key) == primary) {
      auto full = path;
      full.push_back(key);
      out = TRY(json_text_set(out, full, value));
    }
  }
  return out;
}

Result<std::string> antigravity_edit(const std::string& text, const std::string& name, bool enabled) {
  json::Value doc = TRY(parse_json_config_text(text));
  const json::Value* server = json::member_of(doc.find("mcpServers"), name);
  if (!server || !server->is_object()) return make_error(kDisappeared);
  if (const json::Value* old = server->find("disabled"); old && !old->is_bool())
    return make_error("Antigravity CLI disabled must be a boolean");
  return json_text_set(text, {"mcpServers", name, "disabled"}, !enabled);
}

}  // namespace

// Handles three layouts: an existing flag is overwritten in place, an inline table gets a new
// entry inside its braces, and a section or dotted keys get a new line. Offsets refer to text, so
// each path makes a single change to out.
Result<std::string> codex_text_set_enabled(std::string_view text, const std::string& name, bool enabled) {
  toml::table doc = TRY(parse_codex(text));
  const toml::table* servers = doc["mcp_servers"].as_table();
  const toml::table* server = servers ? servers->get_as<toml::table>(name) : nullptr;
  if (!server) return make_error(kDisappeared);
  std::string word = enabled ? "true" : "false";
  std::string out(text);
  if (const toml::node* flag = server->get("enabled")) {
    if (!flag->is_boolean()) return make_error("Codex enabled must be a boolean");
    const auto& src = flag->source();
    if (!src.begin || !src.end) return make_error("Cannot locate Codex enabled flag");
    std::size_t a = offset_of(text, src.begin), b = offset_of(text, src.end);
    if (b <= a || b > text.size()) return make_error("Cannot locate Codex enabled flag");
    return out.replace(a, b - a, word);
  }
  if (server->is_inline()) {
    std::size_t close = offset_of(text, server->source().end);
    if (close == 0 || close > text.size() || text[close - 1] != '}') return make_error("Cannot locate Codex enabled flag");
    if (server->empty()) {
      // Turns {} into { enabled = true }.
      out.insert(close - 1, " enabled = " + word + " ");
    } else {
      // toml++ iterates in key order, not text order, so the entry that ends last has to be
      // searched for; the starting position 0, 0 lies before every real one.
      toml::source_position end{};
      for (const auto& [key, child] : *server)
        if (before(end, child.source().end)) end = child.source().end;
      out.insert(offset_of(text, end), ", enabled = " + word);
    }
  } else {
    std::string eol = text.find("\r\n") != std::string_view::npos ? "\r\n" : "\n";
    std::optional<toml::source_position> end;
    std::string prefix;
    for (const auto& [key, child] : *server) {
      std::string_view key_line = line_at(text, offset_of(text, key.source().begin));
      const toml::table* sub = child.as_table();
      // A line put below such a header would belong to the sub-section and not to the server.
      if (sub && !sub->is_inline() && header_line(key_line)) continue;  // a [..name.sub] section
      auto e = last_end(child);
      if (!end || before(*end, e)) {
        end = e;
        std::size_t key_at = offset_of(text, key.source().begin);
        std::size_t line_start = key_line.data() - text.data();
        // Whatever stands before the key on its line is repeated: after mcp_servers.foo.command =
        // "x" the new line is mcp_servers.foo.enabled = false, and an indented key passes on its
        // indent.
        prefix = std::string(text.substr(line_start, key_at - line_start));
      }
    }
    std::size_t at;
    if (end) {
      at = offset_of(text, *end);
    } else {
      // Only sub-sections: right after the server's own header line.
      const toml::key* own = nullptr;
      for (const auto& [key, child] : *servers)
        if (&child == server) own = &key;
      if (!own || !header_line(line_at(text, offset_of(text, own->source().begin))))
        return make_error("Cannot locate Codex enabled flag");
      at = offset_of(text, own->source().begin);
    }
    // The search starts at the end of the value, so a multi-line array is passed whole and a
    // comment after it stays on its line. When no line feed follows, the new line brings its own
    // in front.
    std::size_t nl = text.find('\n', at);
    std::string line = prefix + "enabled = " + word;
    if (nl == std::string_view::npos) out += eol + line;
    else out.insert(nl + 1, line + eol);
  }
  // Parsing again proves the edit: if the line landed in another table, the flag is missing here
  // and the edit fails before anything is written.
  toml::table check = TRY(parse_codex(out));
  const auto* written = check["mcp_servers"][name]["enabled"].as_boolean();
  if (!written || written->get() != enabled) return make_error("Cannot locate Codex enabled flag");
  return out;
}

Status set_mcp_server_enabled(const McpDiscoveryPlaces& places, const McpSwitch& c) {
  if (c.provider != "codex" && c.provider != "claude" && c.provider != "opencode" && c.provider != "antigravity-cli")
    return make_error("Enable/Disable is supported for Claude Code, Codex, OpenCode and Antigravity");
  std::error_code ec;
  if (!fs::is_directory(places.project, ec)) return make_error("Project directory does not exist");
  auto entries = discover_mcp_servers(places);
  // All four fields must match, as one name can occur in several scopes and files.
  auto it = std::find_if(entries.begin(), entries.end(), [&](const McpServerEntry& e) {
    return e.provider == c.provider && e.name == c.name && e.scope == c.scope && e.config_path == c.config_path;
  });
  if (it == entries.end()) return make_error("This MCP entry has changed or disappeared; refresh and try again");
  fs::path file = fs::canonical(c.config_path, ec);
  if (ec) return make_error(platform::os_error_text(ec.value()));
  if (c.provider == "claude") {
    if (c.scope == "user") {
      // Switching a user server off ends with this save. Switching it on continues to the edit
      // below, which takes the name out of disabledMcpServers if it is listed.
      TRY_STATUS(mcp_on_demand_save(places.home, places.project, c.name, c.enabled));
      if (!c.enabled) return ok_status();
    }
    fs::path claude_file = claude_config_for_entry(places.home / ".claude.json", places.claude_account_files, c.config_path);
    return edit_claude_disabled_servers(claude_file, file, c.scope, places.project, c.name, c.enabled);
  }
  return guarded_config_edit(file, [&](const std::string& text, bool) -> Result<std::string> {
    if (c.provider == "codex") return codex_text_set_enabled(text, c.name, c.enabled);
    if (c.provider == "opencode") return opencode_edit(text, c.name, c.enabled);
    return antigravity_edit(text, c.name, c.enabled);
  });
}

using namespace commands;

// Five of the six arguments are strings, so a different order in params, the lambda or the braces
// could still compile and put values into the wrong fields.
ORVEX_COMMAND(mcp_set_enabled, blocking,
              params(arg<std::string>("cwd"), arg<std::string>("provider"), arg<std::string>("scope"),
                     arg<std::string>("configPath"), arg<std::string>("name"), arg<bool>("enabled")),
              [](std::string cwd, std::string provider, std::string scope, std::string config_path, std::string name,
                 bool enabled) -> Status {
                auto places = TRY(mcp_discovery_places(cwd));
                return set_mcp_server_enabled(places, {provider, scope, config_path, name, enabled});
              });

}  // namespace orvex::mcp
