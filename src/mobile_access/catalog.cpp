/*
 * Merges the JSON catalogs that windows publish, keyed by window label, into the lists a phone
 * sees, and finds which window should handle an item. merged joins one list across the catalogs
 * and sorts it; mobile_workspace_snapshot does this for three lists, and the session functions
 * then filter that sorted output without sorting again. The window lookups read the separate
 * catalogs instead, since the merge loses which window an entry came from. Call
 * drop_closed_catalogs first, or closed windows still count in both.
 */
#include "mobile_access/catalog.h"

#include "mobile_access/listing_filters.h"

#include <algorithm>
#include <cctype>
#include <map>

#include "common/text.h"

namespace orvex::mobile_access {

namespace {

// Anything but a true boolean, a missing key or an entry that is no object included, reads as
// false.
bool flag(const json::Value& entry, std::string_view key) {
  const json::Value* v = entry.is_object() ? entry.as_object().find(key) : nullptr;
  return v && v->is_bool() && v->as_bool();
}

// Negative and fractional times count as no time at all, which sorts such sessions last and lets a
// timed entry win the merge.
std::optional<std::uint64_t> updated_at(const json::Value& entry) {
  const json::Value* v = entry.is_object() ? entry.as_object().find("updatedAt") : nullptr;
  if (!v || !v->is_integer()) return std::nullopt;
  if (v->kind() == json::Kind::Int) {
    if (v->as_int() < 0) return std::nullopt;
    return static_cast<std::uint64_t>(v->as_int());
  }
  return v->as_uint();
}

// The view points into the entry, so it must not outlive it. A missing name reads as empty and
// sorts first.
std::string_view text(const json::Value& entry, std::string_view key) {
  const json::Value* v = entry.is_object() ? entry.as_object().find(key) : nullptr;
  return v && v->is_string() ? std::string_view(v->as_string()) : std::string_view();
}

// An entry with what the merge and the sort compare, read once.
struct Candidate {
  // Points into the stored catalog, which must not change while candidates exist; they are cheap
  // to copy, and the JSON itself is copied only at the end of merged.
  const json::Value* entry = nullptr;
  bool busy = false;
  bool live = false;
  std::optional<std::uint64_t> at;

  explicit Candidate(const json::Value& e)
      : entry(&e), busy(flag(e, "busy")), live(flag(e, "live")), at(updated_at(e)) {}

  // A busy, then a live, then a newer entry wins; ties keep the first.
  bool better_than(const Candidate& kept) const {
    if (busy != kept.busy) return busy;
    if (live != kept.live) return live;
    // An entry with a time beats one without. Equal times give false, so the entry already kept
    // stays.
    return at && (!kept.at || *kept.at < *at);
  }
};

json::Array merged(const MobileAccessState& state, std::string_view list) {
  std::map<std::string_view, Candidate> by_id;
  for (const auto& [label, catalog] : state.catalogs) {
    const json::Value* items = catalog.is_object() ? catalog.as_object().find(list) : nullptr;
    if (!items || !items->is_array()) continue;
    for (const json::Value& entry : items->as_array()) {
      const json::Value* id = entry.is_object() ? entry.as_object().find("id") : nullptr;
      // An entry without a string id cannot be matched across windows and is left out.
      if (!id || !id->is_string()) continue;
      Candidate next(entry);
      auto [it, added] = by_id.try_emplace(id->as_string(), next);
      if (!added && next.better_than(it->second)) it->second = next;
    }
  }
  std::vector<Candidate> kept;
  kept.reserve(by_id.size());
  // Map order puts the candidates in byte order of id, and the stable sorts below keep that order
  // for equal times or names, so the result does not jump between calls.
  for (const auto& [id, candidate] : by_id) kept.push_back(candidate);
  if (list == "sessions") {
    std::stable_sort(kept.begin(), kept.end(), [](const Candidate& a, const Candidate& b) {
      // Times 200, none and 300 come out as 300, 200, none. Two entries without a time compare as
      // equal, which the sort needs for a consistent order.
      if (a.at && b.at) return *a.at > *b.at;
      return a.at.has_value() && !b.at.has_value();
    });
  } else {
    std::stable_sort(kept.begin(), kept.end(), [](const Candidate& a, const Candidate& b) {
      return text(*a.entry, "name") < text(*b.entry, "name");
    });
  }
  json::Array out;
  out.reserve(kept.size());
  for (const Candidate& c : kept) out.push_back(*c.entry);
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

void drop_closed_catalogs(const MobileAccessHost& host, MobileAccessState& state) {
  std::erase_if(state.catalogs, [&](const auto& entry) { return !host.window_open(entry.first); });
}

namespace {

std::string lowered(std::string_view text) {
  std::string out(text);
  // The cast to unsigned char is needed because std::tolower is undefined for negative values,
  // which the bytes of UTF-8 text can be. Letters are changed byte by byte, so this does not fold
  // case for multi-byte characters.
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

std::optional<std::uint64_t> count_param(const json::Value& params, std::string_view key) {
  const json::Value* v = params.find(key);
  if (v && v->kind() == json::Kind::UInt) return v->as_uint();
  return std::nullopt;
}

double number_of(const json::Value* v) {
  if (!v) return 0;
  switch (v->kind()) {
    case json::Kind::UInt: return static_cast<double>(v->as_uint());
    case json::Kind::Int: return static_cast<double>(v->as_int());
    case json::Kind::Float: return v->as_double();
    default: return 0;
  }
}

// Expects the query already lowered, as mobile_sessions_page does; only the session's side is
// lowered here.
bool contains_query(const json::Value& session, const std::string& query) {
  for (std::string_view key : {"title", "model", "branch"}) {
    const json::Value* v = session.find(key);
    if (v && v->is_string() && lowered(v->as_string()).find(query) != std::string::npos) return true;
  }
  return false;
}

}  // namespace

json::Value mobile_sessions_page(const json::Array& sessions, const json::Value& params) {
  const json::Value* project = params.find("projectId");
  const std::string wanted = project && project->is_string() ? project->as_string() : std::string();
  const json::Value* query_value = params.find("query");
  const std::string query =
      query_value && query_value->is_string() ? lowered(trim_unicode_space(query_value->as_string())) : std::string();
  const std::uint64_t offset = count_param(params, "offset").value_or(0);
  std::uint64_t limit = 30;
  // A limit of 0 becomes 1 and 500 becomes 100; a missing one, or one that is not an unsigned
  // integer, leaves 30.
  if (auto given = count_param(params, "limit")) limit = std::clamp<std::uint64_t>(*given, 1, 100);
  const json::Value* since_value = params.find("since");
  const double since = since_value && since_value->is_number() ? number_of(since_value) : 0;
  // These views point into params, which outlives the loop below.
  std::vector<std::string_view> hidden;
  if (const json::Value* h = params.find("hiddenHarnesses"); h && h->is_array())
    for (const json::Value& name : h->as_array())
      if (name.is_string()) hidden.push_back(name.as_string());

  json::Array page;
  // Counts each session that passes the filters, also those before and after the page, so the loop
  // runs to the end even when the page is full.
  std::uint64_t kept = 0;
  for (const json::Value& session : sessions) {
    const json::Value* id = session.find("projectId");
    if (!id || !id->is_string() || id->as_string() != wanted) continue;
    // A session without a numeric time counts as 0 and drops out whenever a positive `since` is
    // given.
    if (since > 0 && number_of(session.find("updatedAt")) < since) continue;
    const json::Value* harness = session.find("harness");
    if (harness && harness->is_string() &&
        std::find(hidden.begin(), hidden.end(), harness->as_string()) != hidden.end())
      continue;
    if (!query.empty() && !contains_query(session, query)) continue;
    if (kept >= offset && page.size() < limit) page.push_back(session);
    ++kept;
  }
  // With 75 matches and a limit of 30, offset 30 gives 60 < 75, so there is more; offset 60 yields
  // 15 sessions, and 75 < 75 is false.
  const bool more = offset + page.size() < kept;
  return json::Object{{"hasMore", more}, {"sessions", std::move(page)}};
}

std::optional<std::string> mobile_window_for_item(const std::map<std::string, json::Value>& catalogs,
                                                  bool by_project, std::string_view item) {
  std::string_view list = "sessions";
  if (by_project) {
    list = "projects";
  } else if (item.starts_with("orvo:")) {
    list = "orvos";
    // Five is the length of "orvo:", so "orvo:ab" is looked up as "ab".
    item.remove_prefix(5);
  }
  std::optional<std::string> best;
  // Zero ranks below any listed entry, so best stays empty when no catalog has the item.
  int best_state = 0;
  // The map walks labels in byte order, so the first of equal states wins.
  for (const auto& [label, catalog] : catalogs) {
    const json::Value* entries = catalog.find(list);
    if (!entries || !entries->is_array()) continue;
    for (const json::Value& entry : entries->as_array()) {
      const json::Value* id = entry.find("id");
      if (!id || !id->is_string() || id->as_string() != item) continue;
      int state = flag(entry, "busy") ? 3 : flag(entry, "live") ? 2 : 1;
      if (state > best_state) best = label, best_state = state;
      // The first entry with this id settles the state for its catalog; the other catalogs are
      // still searched.
      break;
    }
  }
  return best;
}

std::optional<std::string> mobile_window_for_start(const std::map<std::string, json::Value>& catalogs,
                                                   std::string_view project_id, std::string_view session_id) {
  if (auto holder = mobile_window_for_item(catalogs, false, session_id)) return holder;
  return mobile_window_for_item(catalogs, true, project_id);
}

json::Array mobile_home_sessions(const json::Array& sessions) {
  // Lives for the whole pass so that counts carry from one session to the next. Input order
  // therefore matters: with the snapshot's newest-first list, the newest sessions are considered
  // first.
  std::map<std::string, std::size_t, std::less<>> per_project;
  json::Array out;
  for (const json::Value& session : sessions) {
    if (session_listing_keep(per_project, session)) out.push_back(session);
  }
  return out;
}

// Takes the whole object from the first label in byte order that has one; previews from several
// windows are not merged.
json::Value published_link_previews(const MobileAccessState& state) {
  for (const auto& [label, catalog] : state.catalogs) {
    const json::Value* previews = catalog.is_object() ? catalog.as_object().find("linkPreviews") : nullptr;
    if (previews && previews->is_object()) return *previews;
  }
  return nullptr;
}

}  // namespace orvex::mobile_access
