#include "framework/file_drops.h"

#include "framework/bridge_script.h"
#include "framework/user_chosen_paths.h"
#include "json/reader.h"

#include <webkit2/webkit2.h>

#include <cmath>

namespace orvex::framework {

namespace {

struct DropWatch {
  std::function<void(std::string)> emit;
  std::string paths = "[]";  // of the drag over the view, once its data arrived
  const GdkDragContext* drag = nullptr;  // the drag they came with
  bool announced = false;
  std::string last_over;  // the last "over" told, so a still pointer tells nothing new
};

// The position in the page's own pixels: the widget's divided by the page zoom.
std::string payload(GtkWidget* view, const char* type, const std::string& paths, int x, int y) {
  const double zoom = WEBKIT_IS_WEB_VIEW(view) ? webkit_web_view_get_zoom_level(WEBKIT_WEB_VIEW(view)) : 1.0;
  const auto page = [zoom](int v) { return std::to_string(std::lround(zoom > 0 ? v / zoom : v)); };
  return std::string("{\"type\":") + json_quote(type) + ",\"paths\":" + paths + ",\"x\":" + page(x) +
         ",\"y\":" + page(y) + "}";
}

// Dropped files count as the user's own choice of files (see
// user_chosen_paths.h); folders are not files to read.
void note_dropped_paths(const std::string& paths_json) {
  auto paths = json::parse(paths_json);
  if (!paths || !paths->is_array()) return;
  for (const json::Value& p : paths->as_array())
    if (p.is_string() && !g_file_test(p.as_string().c_str(), G_FILE_TEST_IS_DIR)) note_opened_path(p.as_string());
}

}  // namespace

std::string file_uri_paths_json(const char* const* uris) {
  std::string out = "[";
  bool first = true;
  for (const char* const* u = uris; u && *u; ++u) {
    gchar* host = nullptr;
    gchar* path = g_filename_from_uri(*u, &host, nullptr);
    // A file on another machine is no path here.
    const bool local = !host || g_strcmp0(host, "localhost") == 0;
    g_free(host);
    if (!path || !local) {
      g_free(path);
      continue;
    }
    gchar* text = g_filename_display_name(path);
    if (!first) out += ',';
    out += json_quote(text);
    first = false;
    g_free(text);
    g_free(path);
  }
  return out + "]";
}

void watch_file_drops(GtkWidget* view, std::function<void(std::string)> emit) {
  auto* watch = new DropWatch{std::move(emit)};
  g_object_set_data_full(G_OBJECT(view), "orvex-file-drops", watch, +[](gpointer p) { delete static_cast<DropWatch*>(p); });
  // The webview asks for the drag's data while it moves over the page; the URIs come with it.
  g_signal_connect(view, "drag-data-received",
                   G_CALLBACK((+[](GtkWidget* view, GdkDragContext* drag, gint x, gint y, GtkSelectionData* data, guint,
                                   guint, gpointer p) {
                     auto* w = static_cast<DropWatch*>(p);
                     gchar** uris = data ? gtk_selection_data_get_uris(data) : nullptr;
                     if (!uris) return;
                     std::string paths = file_uri_paths_json(uris);
                     g_strfreev(uris);
                     w->paths = paths;
                     w->drag = drag;
                     if (paths == "[]") return;
                     if (!w->announced) {
                       w->last_over = payload(view, "over", w->paths, x, y);
                       w->emit(w->last_over);
                     }
                     w->announced = true;
                   })),
                   watch);
  // As the drag moves on, the page hears where it is (a drop target inside
  // the page can tell whether the pointer is over it).
  g_signal_connect(view, "drag-motion",
                   G_CALLBACK((+[](GtkWidget* view, GdkDragContext* drag, gint x, gint y, guint, gpointer p) -> gboolean {
                     auto* w = static_cast<DropWatch*>(p);
                     if (!w->announced || w->drag != drag) return FALSE;
                     std::string over = payload(view, "over", w->paths, x, y);
                     if (over != w->last_over) w->emit(over);
                     w->last_over = std::move(over);
                     return FALSE;
                   })),
                   watch);
  g_signal_connect(view, "drag-leave", G_CALLBACK((+[](GtkWidget* view, GdkDragContext*, guint, gpointer p) {
                     auto* w = static_cast<DropWatch*>(p);
                     if (w->announced) w->emit(payload(view, "leave", "[]", 0, 0));
                     w->announced = false;
                     w->last_over.clear();
                   })),
                   watch);
  g_signal_connect(view, "drag-drop",
                   G_CALLBACK((+[](GtkWidget* view, GdkDragContext* drag, gint x, gint y, guint, gpointer p) -> gboolean {
                     auto* w = static_cast<DropWatch*>(p);
                     if (w->drag == drag && w->paths != "[]") {
                       note_dropped_paths(w->paths);
                       w->emit(payload(view, "drop", w->paths, x, y));
                     }
                     w->paths = "[]";
                     w->drag = nullptr;
                     w->announced = false;
                     w->last_over.clear();
                     return FALSE;
                   })),
                   watch);
}

}  // namespace orvex::framework
