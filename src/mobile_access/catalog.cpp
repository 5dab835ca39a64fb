#include "mobile_access/catalog.h"

#include <algorithm>
#include <map>

namespace orvex::mobile_access {

namespace {

bool flag(const json::Value& entry, std::string_view key) {
  const json::Value* v = entry.is_object() ? entry.as_object().find(key) : nullptr;
  return v && v->is_bool() && v->as_bool();
}

std::optional<std::uint64_t> updated_at(const json::Value& entry) {
  const json::Value* v = entry.is_object() ? entry.as_object().find("updatedAt") : nullptr;
  if (!v || !v->is_integer()) return std::nullopt;
  if (v->kind() == json::Kind::Int) {
    if (v->as_int() < 0) return std::nullopt;
    return static_cast<std::uint64_t>(v->as_int());
  }
  return v->as_uint();
}

std::string_view text(const json::Value& entry, std::string_view key) {
  const json::Value* v = entry.is_object() ? entry.as_object().find(key) : nullptr;
  return v && v->is_string() ? std::string_view(v->as_string()) : std::string_view();
}

bool better(const json::Value& next, const json::Value& kept) {
  if (flag(next, "busy") != flag(kept, "busy")) return flag(next, "busy");
  if (flag(next, "live") != flag(kept, "live")) return flag(next, "live");
  auto n = updated_at(next);
  auto k = updated_at(kept);
  return n && (!k || *k < *n);
}

json::Array merged(const MobileAccessState& state, std::string_view list) {
  std::map<std::string, json::Value> by_id;
  for (const auto& [label, catalog] : state.catalogs) {
    const json::Value* items = catalog.is_object() ? catalog.as_object().find(list) : nullptr;
    if (!items || !items->is_array()) continue;
    for (const json::Value& entry : items->as_array()) {
      const json::Value* id = entry.is_object() ? entry.as_object().find("id") : nullptr;
      if (!id || !id->is_string()) continue;
      auto [it, added] = by_id.try_emplace(id->as_string(), entry);
      if (!added && better(entry, it->second)) it->second = entry;
    }
  }
  json::Array out;
  for (auto& [id, entry] : by_id) out.push_back(std::move(entry));
  if (list == "sessions") {
    std::stable_sort(out.begin(), out.end(), [](const json::Value& a, const json::Value& b) {
      auto x = updated_at(a);
      auto y = updated_at(b);
      if (x && y) return *x > *y;
      return x.has_value() && !y.has_value();
    });
  } else {
    std::stable_sort(out.begin(), out.end(),
                     [](const json::Value& a, const json::Value& b) { return text(a, "name") < text(b, "name"); });
  }
  return out;
}

}  // namespace

json::Value mobile_workspace_snapshot(const MobileAccessState& state) {
  return json::Object{
      {"orvos", merged(state, "orvos")},
      {"projects", merged(state, "projects")},
      {"sessions", merged(state, "sessions")},
  };
}

json::Array mobile_home_sessions(const json::Array& sessions) {
  std::map<std::string, std::size_t, std::less<>> per_project;
  json::Array out;
  for (const json::Value& session : sessions) {
    std::size_t count = ++per_project[std::string(text(session, "projectId"))];
    const json::Value* orvo = session.is_object() ? session.as_object().find("orvoId") : nullptr;
    if (count <= 20 || flag(session, "busy") || (orvo && orvo->is_string())) out.push_back(session);
  }
  return out;
}

json::Value published_link_previews(const MobileAccessState& state) {
  for (const auto& [label, catalog] : state.catalogs) {
    const json::Value* previews = catalog.is_object() ? catalog.as_object().find("linkPreviews") : nullptr;
    if (previews && previews->is_object()) return *previews;
  }
  return nullptr;
}

}  // namespace orvex::mobile_access
