/*
 * Decides what listings show, looking at one session or one listening program at a time. The
 * functions keep no state of their own; the per-project counts belong to the caller, who passes
 * the same map for a whole listing.
 */
#include "mobile_access/listing_filters.h"

#include <algorithm>

#include "common/unicode.h"
#include "common/utf8.h"

namespace orvex::mobile_access {

namespace {

const json::Value* member(const json::Value& object, std::string_view key) {
  return object.is_object() ? object.as_object().find(key) : nullptr;
}

bool ends_with_exe(std::string_view name) {
  // Without this check the subtraction below would wrap around for a shorter name.
  if (name.size() < 4) return false;
  auto tail = name.substr(name.size() - 4);
  return ascii_iequals(tail, ".exe");
}

}  // namespace

bool session_matches_query(std::string_view query, const json::Value& session) {
  if (query.empty()) return true;
  for (std::string_view key : {"title", "model", "branch"}) {
    const json::Value* value = member(session, key);
    if (value && value->is_string() && unicode_lower_contains(value->as_string(), query)) return true;
  }
  return false;
}

bool session_listing_keep(std::map<std::string, std::size_t, std::less<>>& counts, const json::Value& session) {
  const json::Value* project = member(session, "projectId");
  std::string key = project && project->is_string() ? std::string(project->as_string()) : std::string();
  // Dropped and busy sessions count too, so the caller's order decides which 20 come first. The
  // 20th is kept outright; the 21st needs "busy" to be true or a text "orvoId".
  std::size_t count = ++counts[key];
  if (count <= 20) return true;
  const json::Value* busy = member(session, "busy");
  if (busy && busy->is_bool() && busy->as_bool()) return true;
  const json::Value* orvo = member(session, "orvoId");
  return orvo && orvo->is_string();
}

std::optional<DevServerEntry> local_dev_server_entry(const std::unordered_map<std::uint32_t, std::string>& names,
                                                     const Listener& listener) {
  auto it = names.find(listener.pid);
  if (it == names.end()) return std::nullopt;
  std::string name = it->second;
  if (ends_with_exe(name)) name.resize(name.size() - 4);
  // Lower case serves only the lookup: "Node.EXE" is found as "node" and returned as "Node".
  std::string lower = ascii_lower(name);
  if (std::find(dev_server_process_names.begin(), dev_server_process_names.end(), lower) ==
      dev_server_process_names.end())
    return std::nullopt;
  return DevServerEntry{std::move(name), listener.port};
}

}  // namespace orvex::mobile_access
