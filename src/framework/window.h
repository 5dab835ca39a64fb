// A window of the program: a GTK window holding one WebKit webview, known by
// its label. Every member must be called on the main thread; other threads
// post to it through App::post_to_main.
#pragma once

#include <optional>
#include <string>

#include "common/result.h"

typedef struct _GtkWidget GtkWidget;
typedef struct _GtkWindow GtkWindow;
typedef struct _WebKitWebView WebKitWebView;

namespace orvex::framework {

class App;

struct WindowConfig {
  std::string label;
  // Page of the application scheme, relative ("index.html",
  // "quick-composer.html?popup=git").
  std::string url = "index.html";
  std::string title;
  int width = 800;  // inner size, logical pixels
  int height = 600;
  std::optional<int> min_width;
  std::optional<int> min_height;
  bool resizable = true;
  bool decorations = true;
  bool transparent = false;
  bool visible = true;
  bool focused = true;
  bool skip_taskbar = false;
  bool always_on_top = false;
};

class Window {
 public:
  ~Window();
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  const std::string& label() const { return label_; }
  GtkWindow* gtk_window() const { return window_; }
  WebKitWebView* webview() const { return webview_; }
  App& app() const { return app_; }

  // The address of the page currently shown, "" before the first load.
  std::string url() const;
  // True when the page shown comes from the application scheme.
  bool shows_own_page() const;

  bool is_visible() const;
  bool is_focused() const;
  bool is_minimized() const;
  bool is_maximized() const;

  void show();
  void hide();
  void set_focus();
  void minimize();
  void unminimize();
  void maximize();
  void unmaximize();
  void set_title(const std::string& title);
  void set_size(int width, int height);
  std::pair<int, int> inner_size() const;
  // Loads a page of the application scheme ("index.html") or a full address.
  void navigate(const std::string& url);
  // Asks to close: delivers CloseRequested to the run-event handler, which may
  // prevent it; otherwise the window is destroyed.
  void close();
  // Destroys the window at once, without CloseRequested.
  void destroy();

  // The secret the bridge in this webview's pages sends with every call.
  const std::string& bridge_token() const { return token_; }

  // Runs script in the page's main world; the result is dropped.
  void evaluate_script(const std::string& script);

 private:
  friend class App;
  Window(App& app, std::string label);

  App& app_;
  std::string label_;
  GtkWindow* window_ = nullptr;
  WebKitWebView* webview_ = nullptr;
  std::string token_;  // secret the bridge in this webview's pages sends with each call
  int last_width_ = 0, last_height_ = 0, last_x_ = 0, last_y_ = 0;
  bool minimized_ = false;
  bool maximized_ = false;
  bool destroying_ = false;
};

}  // namespace orvex::framework
