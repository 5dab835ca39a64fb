#include "framework/file_drops.h"

#include "framework/bridge_script.h"

#include <memory>

namespace orvex::framework {

namespace {

struct DropWatch {
  std::function<void(std::string)> emit;
  std::string paths = "[]";  // of the drag over the view, once its data arrived
  const GdkDragContext* drag = nullptr;  // the drag they came with
  bool announced = false;
};

std::string payload(const char* type, const std::string& paths, int x, int y) {
  return std::string("{\"type\":") + json_quote(type) + ",\"paths\":" + paths + ",\"x\":" + std::to_string(x) +
         ",\"y\":" + std::to_string(y) + "}";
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
                   G_CALLBACK((+[](GtkWidget*, GdkDragContext* drag, gint x, gint y, GtkSelectionData* data, guint,
                                   guint, gpointer p) {
                     auto* w = static_cast<DropWatch*>(p);
                     gchar** uris = data ? gtk_selection_data_get_uris(data) : nullptr;
                     if (!uris) return;
                     std::string paths = file_uri_paths_json(uris);
                     g_strfreev(uris);
                     w->paths = paths;
                     w->drag = drag;
                     if (paths == "[]") return;
                     if (!w->announced) w->emit(payload("over", w->paths, x, y));
                     w->announced = true;
                   })),
                   watch);
  g_signal_connect(view, "drag-leave", G_CALLBACK((+[](GtkWidget*, GdkDragContext*, guint, gpointer p) {
                     auto* w = static_cast<DropWatch*>(p);
                     if (w->announced) w->emit(payload("leave", "[]", 0, 0));
                     w->announced = false;
                   })),
                   watch);
  g_signal_connect(view, "drag-drop",
                   G_CALLBACK((+[](GtkWidget*, GdkDragContext* drag, gint x, gint y, guint, gpointer p) -> gboolean {
                     auto* w = static_cast<DropWatch*>(p);
                     if (w->drag == drag && w->paths != "[]") w->emit(payload("drop", w->paths, x, y));
                     w->paths = "[]";
                     w->drag = nullptr;
                     w->announced = false;
                     return FALSE;
                   })),
                   watch);
}

}  // namespace orvex::framework
