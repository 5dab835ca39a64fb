// The catalogs the workspace windows publish for phones, and the merged
// snapshot of projects, orvos and sessions built from them.
#pragma once

#include "json/value.h"
#include "mobile_access/mobile_access.h"

namespace orvex::mobile_access {

// {"orvos","projects","sessions"}: each list merged over every stored
// catalog by `id` (a busy, then a live, then a newer entry wins), sessions
// newest first, projects and orvos by name.
json::Value mobile_workspace_snapshot(const MobileAccessState& state);
// The phone's home screen: at most 20 sessions per project, plus every busy
// session and every session of an orvo.
json::Array mobile_home_sessions(const json::Array& sessions);
// The `linkPreviews` object of a stored catalog that has one, else null.
json::Value published_link_previews(const MobileAccessState& state);

}  // namespace orvex::mobile_access
