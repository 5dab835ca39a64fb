// The catalogs the workspace windows publish for phones, and the merged
// snapshot of projects, orvos and sessions built from them.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "json/value.h"
#include "mobile_access/mobile_access.h"

namespace orvex::mobile_access {

// {"orvos","projects","sessions"}: each list merged over every stored
// catalog by `id` (a busy, then a live, then a newer entry wins), sessions
// newest first, projects and orvos by name.
json::Value mobile_workspace_snapshot(const MobileAccessState& state);
// Removes the catalogs of windows that are no longer open.
void drop_closed_catalogs(const MobileAccessHost& host, MobileAccessState& state);
// "sessions.list" over the snapshot's sorted sessions: one project's
// sessions, filtered by `since`, `hiddenHarnesses` and `query`, then one
// page of them ({"hasMore","sessions"}).
json::Value mobile_sessions_page(const json::Array& sessions, const json::Value& params);
// The window that should serve a forwarded request about `item`: the one
// whose catalog lists it busy (3), live (2) or at all (1), ties going to the
// label first in byte order. `by_project` searches `projects`; otherwise ids
// beginning "orvo:" are looked up in `orvos` without the prefix, the rest in
// `sessions`.
std::optional<std::string> mobile_window_for_item(const std::map<std::string, json::Value>& catalogs,
                                                  bool by_project, std::string_view item);
// The window a "session.start" goes to: the one that already lists the
// session the command makes (a repeated command, answered where it was first
// carried out), else the project's window.
std::optional<std::string> mobile_window_for_start(const std::map<std::string, json::Value>& catalogs,
                                                   std::string_view project_id, std::string_view session_id);
// The phone's home screen: at most 20 sessions per project, plus every busy
// session and every session of an orvo.
json::Array mobile_home_sessions(const json::Array& sessions);
// The `linkPreviews` object of a stored catalog that has one, else null.
json::Value published_link_previews(const MobileAccessState& state);

}  // namespace orvex::mobile_access
