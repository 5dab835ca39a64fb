#include "harness/mcp_config_files.h"

#include <toml++/toml.h>

#include "mcp/controls/guarded_write.h"
#include "mcp/json_config_writer.h"

namespace orvex::harness {
namespace {

namespace fs = std::filesystem;

void append_toml_string(std::string& out, std::string_view text) {
  out += '"';
  for (unsigned char c : text) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\t': out += "\\t"; break;
      case '\r': out += "\\r"; break;
      default:
        if (c < 0x20 || c == 0x7f) {
          char buf[8];
          std::snprintf(buf, sizeof buf, "\\u%04X", c);
          out += buf;
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  out += '"';
}

// The config.toml text with a [mcp_servers.<name>] table appended.
Result<std::string> with_codex_server(const fs::path& file, const std::string& current, const std::string& name,
                                      const std::string& command, const std::vector<std::string>& args,
                                      const std::vector<std::pair<std::string, std::string>>& env) {
  const std::string where = file.string();
  try {
    toml::table table = toml::parse(current);
    if (toml::node* servers = table.get("mcp_servers")) {
      toml::table* servers_table = servers->as_table();
      if (!servers_table)
        return make_error("Could not add " + name + ": mcp_servers in " + where + " is not a table");
      if (servers_table->contains(name)) return make_error(name + " is already configured in this file");
      if (servers_table->is_inline())
        return make_error("Could not add " + name + ": mcp_servers in " + where +
                          " is an inline table; write its servers as [mcp_servers.<name>] tables first");
    }
  } catch (const toml::parse_error& e) {
    return make_error("Could not read " + where + ": " + std::string(e.description()));
  }
  std::string out = current;
  if (!out.empty() && out.back() != '\n') out += '\n';
  if (!out.empty()) out += '\n';
  out += "[mcp_servers." + name + "]\ncommand = ";
  append_toml_string(out, command);
  out += "\nargs = [";
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (i) out += ", ";
    append_toml_string(out, args[i]);
  }
  out += "]\n";
  if (!env.empty()) {
    out += "\n[mcp_servers." + name + ".env]\n";
    for (const auto& [key, value] : env) {
      append_toml_string(out, key);
      out += " = ";
      append_toml_string(out, value);
      out += '\n';
    }
  }
  // The new text must read back with the server in it before it replaces
  // the file.
  try {
    toml::table written = toml::parse(out);
    if (written["mcp_servers"][name]["command"].value<std::string>() != command)
      return make_error("Could not add " + name + " to " + where + ": the server would not read back");
  } catch (const toml::parse_error& e) {
    return make_error("Could not add " + name + " to " + where + ": " + std::string(e.description()));
  }
  return out;
}

}  // namespace

Status add_json_mcp_server(const fs::path& file, const std::vector<std::string>& path, const std::string& name,
                           const json::Value& config) {
  return mcp::add_json_config_server(file, path, name, config);
}

Status append_codex_mcp_server(const fs::path& file, const std::string& name, const std::string& command,
                               const std::vector<std::string>& args,
                               const std::vector<std::pair<std::string, std::string>>& env) {
  mcp::GuardedEditOptions options;
  options.refuse_read_only = false;
  options.create_folder = true;
  return mcp::guarded_config_edit(
      file,
      [&](const std::string& text, bool exists) {
        return with_codex_server(file, exists ? text : std::string(), name, command, args, env);
      },
      options);
}


}  // namespace orvex::harness
