/*
 * Reads and rewrites the JSON file that holds a list of server names per project folder. The
 * reader and the save build the same file path and the same project key, so a saved name is found
 * again however the folder's path ended in slashes. A save rereads the file under a lock, changes
 * one project's list and replaces the whole file; the reader takes no lock.
 */
#include "mcp/controls/on_demand.h"

#include <algorithm>

#include "common/atomic_file.h"
#include "common/utf8.h"
#include "common/uuid.h"
#include "json/reader.h"
#include "json/writer.h"
#include "mcp/controls/guarded_write.h"
#include "platform/os_error.h"

namespace orvex::mcp {
namespace {

namespace fs = std::filesystem;

fs::path on_demand_file(const fs::path& home) { return home / ".orvex" / "mcp-on-demand.json"; }

}  // namespace

// "/srv/app//" becomes "/srv/app", and the root folder "/" ends up as an empty key.
std::string on_demand_project_key(const fs::path& folder) {
  std::string key = utf8_lossy(folder.string());
  std::replace(key.begin(), key.end(), '\\', '/');
  while (!key.empty() && key.back() == '/') key.pop_back();
  return key;
}

std::vector<std::string> on_demand_names(const fs::path& home, const fs::path& project) {
  std::vector<std::string> names;
  auto text = read_file_if_exists(on_demand_file(home));
  if (!text.ok() || !text.value()) return names;
  auto doc = json::parse(**text);
  if (!doc.ok()) return names;
  const json::Value* list = json::member_of(doc->find("projects"), on_demand_project_key(project));
  if (!list || !list->is_array()) return names;
  for (const auto& item : list->as_array())
    if (item.is_string()) names.push_back(item.as_string());
  return names;
}

Status mcp_on_demand_save(const fs::path& home, const fs::path& project, const std::string& name, bool enabled) {
  fs::path file = on_demand_file(home);
  std::error_code ec;
  // Comes before the lock, since on a first save the .orvex folder may not exist yet.
  fs::create_directories(file.parent_path(), ec);
  if (ec) return make_error(platform::os_error_text(ec.value()));
  auto lock = TRY(lock_config_file(file));
  auto text = read_file_if_exists(file);
  json::Value doc = json::Object{};
  if (text.ok() && text.value())
    if (auto parsed = json::parse(**text); parsed.ok() && parsed->is_object()) doc = std::move(parsed).value();
  json::Object& root = doc.as_object();
  json::Value* projects = root.find("projects");
  if (!projects || !projects->is_object()) projects = &root.set("projects", json::Object{});
  std::string key = on_demand_project_key(project);
  std::vector<std::string> list;
  // The name is left out of the copy whether it is being added or removed, so switching on a
  // listed name again gives no duplicate. Entries that are not strings are dropped here too.
  if (const json::Value* old = projects->find(key); old && old->is_array())
    for (const auto& item : old->as_array())
      if (item.is_string() && item.as_string() != name) list.push_back(item.as_string());
  if (enabled) {
    list.push_back(name);
    std::stable_sort(list.begin(), list.end());
  }
  if (list.empty()) {
    projects->as_object().erase(key);
  } else {
    json::Array items(list.begin(), list.end());
    projects->as_object().set(key, std::move(items));
  }
  std::optional<std::string> old_text;
  if (text.ok() && text.value()) old_text = **text;
  // The temporary file sits in the target's own folder so that the replacement stays on one file
  // system.
  fs::path temp = file.parent_path() / ("mcp-on-demand.json." + new_uuid_v4() + ".tmp");
  return write_file_synced(temp, file, json::to_pretty_text(doc), old_text);
}

}  // namespace orvex::mcp
