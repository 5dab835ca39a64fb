/*
 * Creates browser views that float over a window's page and ties each GTK widget to the
 * ChildWebview object that controls it. The App owns the objects in children_, while the overlay
 * holds the widgets, so either side can go first: the widget's "destroy" signal removes the
 * object, and the object's destructor destroys a widget that is still alive. Positions are stored
 * in the object and read back when the overlay lays out its children. The views share one web
 * context, made on first use.
 */
#include "framework/child_webview.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <filesystem>

#include "framework/app.h"

namespace orvex::framework {

namespace {

// Key under which the widget carries a pointer back to its ChildWebview; the destructor clears it.
constexpr const char* kChildKey = "orvex-child-webview";

// Places a child webview at its own rectangle, which may reach past the page.
gboolean place_child(GtkOverlay*, GtkWidget* widget, GdkRectangle* allocation, gpointer) {
  auto* child = static_cast<ChildWebview*>(g_object_get_data(G_OBJECT(widget), kChildKey));
  // FALSE leaves an overlay child that is not one of ours to GTK's own placement.
  if (!child) return FALSE;
  // The rectangle is in physical pixels and GTK allocates in logical ones: at scale 2, a width of
  // 800 becomes 400.
  int scale = std::max(1, gtk_widget_get_scale_factor(widget));
  const PhysicalRect& r = child->rect();
  allocation->x = r.x / scale;
  allocation->y = r.y / scale;
  // The cap keeps a huge unsigned size from turning negative in the cast to int.
  allocation->width = static_cast<int>(std::min<std::uint32_t>(r.width / scale, G_MAXINT / 2));
  allocation->height = static_cast<int>(std::min<std::uint32_t>(r.height / scale, G_MAXINT / 2));
  if (allocation->width < 1) allocation->width = 1;
  if (allocation->height < 1) allocation->height = 1;
  return TRUE;
}

}  // namespace

WebKitWebContext* App::browser_context() {
  // The configured directories are read only on the first call; later calls get the same context.
  if (browser_context_) return browser_context_;
  std::string data = config_.browser_data_dir.string();
  std::string cache = config_.browser_cache_dir.string();
  // Without a data directory the session is ephemeral and website data stays in memory.
  WebKitWebsiteDataManager* manager =
      data.empty() ? webkit_website_data_manager_new_ephemeral()
                   : webkit_website_data_manager_new("base-data-directory", data.c_str(), "base-cache-directory",
                                                     cache.empty() ? nullptr : cache.c_str(), nullptr);
  browser_context_ = webkit_web_context_new_with_website_data_manager(manager);
  if (!config_.browser_extensions_dir.empty())
    webkit_web_context_set_web_extensions_directory(browser_context_, config_.browser_extensions_dir.c_str());
  if (!data.empty()) {
    // With the error code, a directory that cannot be created does not throw.
    std::error_code ec;
    std::filesystem::create_directories(config_.browser_data_dir, ec);
    std::string cookies = (config_.browser_data_dir / "cookies.sqlite").string();
    webkit_cookie_manager_set_persistent_storage(webkit_website_data_manager_get_cookie_manager(manager),
                                                 cookies.c_str(), WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
  }
  // The context holds its own reference to the manager, so the local one is dropped.
  g_object_unref(manager);
  return browser_context_;
}

// Must run on the main thread, as GTK requires. The returned pointer is borrowed: the App owns the
// object, and it dies with its widget.
Result<ChildWebview*> App::create_child_webview(const ChildWebviewConfig& config) {
  if (!on_main_thread()) return make_error("webviews can only be created on the main thread");
  if (config.label.empty()) return make_error("a webview needs a label");
  // Windows and child webviews share one set of labels, so a label names at most one of them.
  if (window(config.label) || child_webview(config.label))
    return make_error("a webview with label `" + config.label + "` already exists");
  Window* parent = window(config.parent_label);
  if (!parent || !parent->page_overlay()) return make_error("The " + config.parent_label + " window is not open");

  std::unique_ptr<ChildWebview> child(new ChildWebview(*this, config.label, config.parent_label));
  ChildWebview* self = child.get();
  self->rect_ = config.rect;

  WebKitUserContentManager* content = webkit_user_content_manager_new();
  auto add_scripts = [&](const std::vector<std::string>& sources, WebKitUserContentInjectedFrames frames) {
    for (const std::string& source : sources) {
      WebKitUserScript* script =
          webkit_user_script_new(source.c_str(), frames, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
      webkit_user_content_manager_add_script(content, script);
      webkit_user_script_unref(script);
    }
  };
  add_scripts(config.page_scripts, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME);
  add_scripts(config.frame_scripts, WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES);
  for (const std::string& name : config.message_handlers)
    webkit_user_content_manager_register_script_message_handler(content, name.c_str());

  // The context and the content manager can be given only at construction, hence g_object_new with
  // properties; scripts added beforehand are in place for the first load.
  GtkWidget* view = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", browser_context(),
                                            "user-content-manager", content, nullptr));
  g_object_unref(content);
  self->webview_ = WEBKIT_WEB_VIEW(view);
  // GObject sets webview_ to null once the widget is gone, which is what the null checks in the
  // methods below rely on.
  g_object_add_weak_pointer(G_OBJECT(view), reinterpret_cast<gpointer*>(&self->webview_));
  WebKitSettings* settings = webkit_web_view_get_settings(self->webview_);
  webkit_settings_set_enable_developer_extras(settings, TRUE);
  g_object_set_data(G_OBJECT(view), kChildKey, self);

  GtkWidget* overlay = parent->page_overlay();
  self->overlay_ = overlay;
  // The mark on the overlay keeps the placement handler to one connection, however many children
  // the window gets.
  if (!g_object_get_data(G_OBJECT(overlay), "orvex-placing")) {
    g_signal_connect(overlay, "get-child-position", G_CALLBACK(place_child), nullptr);
    g_object_set_data(G_OBJECT(overlay), "orvex-placing", GINT_TO_POINTER(1));
  }
  gtk_overlay_add_overlay(GTK_OVERLAY(overlay), view);
  g_signal_connect(view, "destroy", G_CALLBACK((+[](GtkWidget*, gpointer data) {
                     auto* c = static_cast<ChildWebview*>(data);
                     // Set before child_destroyed deletes the object, so that the destructor does
                     // not destroy a widget already being destroyed.
                     c->destroying_ = true;
                     c->app().child_destroyed(c);
                   })),
                   self);
  if (config.visible) gtk_widget_show(view);
  children_.push_back(std::move(child));
  return self;
}

ChildWebview* App::child_webview(std::string_view label) const {
  for (auto& c : children_)
    if (c->label() == label) return c.get();
  return nullptr;
}

std::vector<ChildWebview*> App::child_webviews() const {
  std::vector<ChildWebview*> out;
  // The list is a copy, so a caller can close children while walking it, though a closed child's
  // pointer is dead.
  for (auto& c : children_) out.push_back(c.get());
  return out;
}

void App::child_destroyed(ChildWebview* child) {
  for (auto it = children_.begin(); it != children_.end(); ++it)
    if (it->get() == child) {
      // Ownership moves out first, so the destructor runs after the vector has dropped its
      // element.
      std::unique_ptr<ChildWebview> gone = std::move(*it);
      children_.erase(it);
      return;  // `gone` ends here; its widget is already on its way out
    }
}

ChildWebview::~ChildWebview() {
  if (!webview_) return;
  // Disconnecting first keeps the gtk_widget_destroy below from calling back into child_destroyed
  // for an object already being deleted.
  g_signal_handlers_disconnect_by_data(webview_, this);
  g_object_set_data(G_OBJECT(webview_), kChildKey, nullptr);
  GtkWidget* view = GTK_WIDGET(webview_);
  // Without this, GObject would later write null into the freed object's webview_.
  g_object_remove_weak_pointer(G_OBJECT(webview_), reinterpret_cast<gpointer*>(&webview_));
  if (!destroying_) gtk_widget_destroy(view);
}

void ChildWebview::set_rect(const PhysicalRect& rect) {
  rect_ = rect;
  // Nothing moves at once: the next layout calls place_child, which reads the new rectangle.
  if (overlay_) gtk_widget_queue_resize(overlay_);
}

void ChildWebview::show() {
  if (webview_) gtk_widget_show(GTK_WIDGET(webview_));
}

void ChildWebview::hide() {
  if (webview_) gtk_widget_hide(GTK_WIDGET(webview_));
}

// Reports the widget's own flag, which can be true while its window is hidden.
bool ChildWebview::is_visible() const { return webview_ && gtk_widget_get_visible(GTK_WIDGET(webview_)); }

void ChildWebview::load(const std::string& uri) {
  if (webview_) webkit_web_view_load_uri(webview_, uri.c_str());
}

std::string ChildWebview::url() const {
  // WebKit gives a null address before anything is loaded, which becomes an empty string.
  const char* uri = webview_ ? webkit_web_view_get_uri(webview_) : nullptr;
  return uri ? uri : "";
}

void ChildWebview::close() {
  // This runs the "destroy" handler, which deletes this object before the call returns, so no
  // member may be used afterwards.
  if (webview_) gtk_widget_destroy(GTK_WIDGET(webview_));
}

}  // namespace orvex::framework
