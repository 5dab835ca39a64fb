#include "harness/mcp_config_files.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

#include <toml++/toml.h>

#include "common/atomic_file.h"
#include "common/utf8.h"
#include "json/ordered_object.h"
#include "json/writer.h"
#include "platform/os_error.h"
#include "platform/unique_fd.h"

namespace orvex::harness {
namespace {

namespace fs = std::filesystem;

// Holds the lock file's exclusive lock for the life of the object.
Result<platform::UniqueFd> lock_beside(const fs::path& file) {
  std::error_code ec;
  fs::create_directories(file.parent_path(), ec);
  fs::path lock = file.parent_path() / ("." + file.filename().string() + ".lock");
  platform::UniqueFd fd(::open(lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
  if (!fd) return make_error("Could not lock " + file.string() + ": " + platform::last_os_error_text());
  while (::flock(fd.get(), LOCK_EX) != 0)
    if (errno != EINTR) return make_error("Could not lock " + file.string() + ": " + platform::last_os_error_text());
  return fd;
}

std::string object_text(const json::OrderedJsonObject& object, int indent) {
  if (object.members().empty()) return "{}";
  std::string pad(static_cast<std::size_t>(indent + 2), ' ');
  std::string out = "{\n";
  bool first = true;
  for (const auto& member : object.members()) {
    if (!first) out += ",\n";
    first = false;
    out += pad;
    json::append_quoted(out, member.key);
    out += ": ";
    out += member.raw;
  }
  out += "\n" + std::string(static_cast<std::size_t>(indent), ' ') + "}";
  return out;
}

Status set_at(json::OrderedJsonObject& object, const std::vector<std::string>& path, std::size_t depth,
              const std::string& name, const std::string& raw, const fs::path& file) {
  if (depth == path.size()) {
    if (object.find(name)) return make_error(name + " is already configured in this file");
    object.set(name, raw);
    return ok_status();
  }
  const std::string& key = path[depth];
  json::OrderedJsonObject child;
  if (const std::string* existing = object.find(key)) {
    auto parsed = json::OrderedJsonObject::parse(*existing);
    if (!parsed.ok()) return make_error("\"" + key + "\" in " + file.string() + " is not an object");
    child = std::move(parsed).value();
  }
  TRY_STATUS(set_at(child, path, depth + 1, name, raw, file));
  object.set(key, object_text(child, static_cast<int>(depth + 1) * 2));
  return ok_status();
}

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

}  // namespace

Status add_json_mcp_server(const fs::path& file, const std::vector<std::string>& path, const std::string& name,
                           const json::Value& config) {
  auto lock = TRY(lock_beside(file));
  auto text = read_file_if_exists(file);
  if (!text.ok()) return make_error("Could not read " + file.string() + ": " + text.error());
  std::string current = text.value() && !trim_whitespace(**text).empty() ? **text : "{}";
  auto root = json::OrderedJsonObject::parse(current);
  if (!root.ok()) return make_error("Could not read " + file.string() + ": " + root.error());
  TRY_STATUS(set_at(root.value(), path, 0, name, json::to_pretty_text(config), file));
  return write_file_atomically(file, object_text(root.value(), 0) + "\n");
}

Status append_codex_mcp_server(const fs::path& file, const std::string& name, const std::string& command,
                               const std::vector<std::string>& args,
                               const std::vector<std::pair<std::string, std::string>>& env) {
  auto lock = TRY(lock_beside(file));
  auto text = read_file_if_exists(file);
  if (!text.ok()) return make_error("Could not read " + file.string() + ": " + text.error());
  std::string current = text.value().value_or("");
  try {
    toml::table table = toml::parse(current);
    if (table["mcp_servers"][name]) return make_error(name + " is already configured in this file");
  } catch (const toml::parse_error& e) {
    return make_error("Could not read " + file.string() + ": " + std::string(e.description()));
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
  return write_file_atomically(file, out);
}

}  // namespace orvex::harness
