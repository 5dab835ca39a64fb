// A webview placed over part of a window's page, found by its label: the
// browser panes' tabs. Child webviews live on a web context of their own
// (the persistent "browser profile"), which has none of the program's URI
// schemes and no command bridge: their pages reach nothing of the program.
// Every member must be called on the main thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

typedef struct _GtkWidget GtkWidget;
typedef struct _WebKitWebView WebKitWebView;

namespace orvex::framework {

class App;

// A rectangle of a window's client area in physical pixels.
struct PhysicalRect {
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::uint32_t width = 1;
  std::uint32_t height = 1;
  friend bool operator==(const PhysicalRect&, const PhysicalRect&) = default;
};

struct ChildWebviewConfig {
  std::string label;
  std::string parent_label = "main";
  PhysicalRect rect;
  bool visible = true;
  // Scripts run at the start of every document of the main frame, in the
  // page's own world.
  std::vector<std::string> page_scripts;
  // Scripts run at the start of every document of every frame, in the
  // page's own world.
  std::vector<std::string> frame_scripts;
  // Script message handlers the pages may post to (page world, no reply).
  std::vector<std::string> message_handlers;
};

class ChildWebview {
 public:
  ~ChildWebview();
  ChildWebview(const ChildWebview&) = delete;
  ChildWebview& operator=(const ChildWebview&) = delete;

  const std::string& label() const { return label_; }
  const std::string& parent_label() const { return parent_label_; }
  WebKitWebView* webview() const { return webview_; }
  App& app() const { return app_; }

  const PhysicalRect& rect() const { return rect_; }
  void set_rect(const PhysicalRect& rect);
  void show();
  void hide();
  bool is_visible() const;
  // Loads a full address.
  void load(const std::string& uri);
  // The address shown, "" before the first load.
  std::string url() const;
  // Removes the webview from its window and from the application's table.
  void close();

 private:
  friend class App;
  ChildWebview(App& app, std::string label, std::string parent_label) :
      app_(app), label_(std::move(label)), parent_label_(std::move(parent_label)) {}

  App& app_;
  std::string label_;
  std::string parent_label_;
  WebKitWebView* webview_ = nullptr;
  GtkWidget* overlay_ = nullptr;
  PhysicalRect rect_;
  bool destroying_ = false;
};

}  // namespace orvex::framework
