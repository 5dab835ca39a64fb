#pragma once

// Files dragged from the desktop onto a window's page: the webview hands the
// page only their contents, so the window also tells the page the dropped
// paths through the event "orvex://drag-drop" with {type, paths, x, y}
// (x, y in the page's pixels, the page zoom taken out):
// "over" when a drag of local files enters and whenever it moves on, "leave"
// when it leaves, "drop"
// with the paths when it is dropped. The webview's own handling goes on.

#include <gtk/gtk.h>

#include <functional>
#include <string>

namespace orvex::framework {

inline constexpr const char* kFileDropEvent = "orvex://drag-drop";

/** The local paths of a text/uri-list (file URLs only, others skipped), as a JSON array. */
std::string file_uri_paths_json(const char* const* uris);

/** Follows the drags over `view`; `emit` gets each event's JSON payload. */
void watch_file_drops(GtkWidget* view, std::function<void(std::string)> emit);

}  // namespace orvex::framework
