// A window of the program: a GTK window holding one WebKit webview, known by
// its label. Every member must be called on the main thread; other threads
// post to it through App::post_to_main.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/result.h"

typedef struct _GtkWidget GtkWidget;
typedef struct _GtkWindow GtkWindow;
typedef struct _WebKitWebView WebKitWebView;
typedef struct _GtkCssProvider GtkCssProvider;
typedef struct _GObject GObject;
typedef struct _GAsyncResult GAsyncResult;

namespace orvex::framework {

class App;
class Window;

// How a webview's page process failed, as WebKit reports it.
enum class WebProcessFailure {
  Crashed,         // the page process died
  MemoryLimit,     // the page process was ended for using too much memory
  Unresponsive,    // the page process stopped answering
};

using WebProcessFailureHandler = std::function<void(Window&, WebProcessFailure)>;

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
  // Events this window's pages never listen to (terminal output for a page
  // that shows no terminal): they are not sent to it at all, which spares
  // the page evaluating a flood it would throw away.
  std::vector<std::string> unheard_events;
};

class Window {
 public:
  ~Window();
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  const std::string& label() const { return label_; }
  GtkWindow* gtk_window() const { return window_; }
  WebKitWebView* webview() const { return webview_; }
  // The layer over the page that holds the window's child webviews.
  GtkWidget* page_overlay() const { return overlay_; }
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
  // The outer position of the window on the screen.
  std::pair<int, int> outer_position() const;
  void move(int x, int y);
  void set_decorations(bool on);
  // The smallest inner size the user can give the window, logical pixels.
  void set_min_size(int width, int height);
  // Keeps the window above others (true) or back in the normal stacking.
  void set_always_on_top(bool on);
  // The colour behind the page, on the window and on its webview; alpha 0
  // lets the desktop show through where the display composites.
  void set_background_color(unsigned char r, unsigned char g, unsigned char b, unsigned char a);
  // The page's zoom factor (1 = 100 %).
  void set_zoom(double factor);
  // Reloads the page; false when there is no page to reload.
  bool reload();
  // Called on the main thread each time the page process fails.
  void set_web_process_failure_handler(WebProcessFailureHandler handler) {
    failure_handler_ = std::move(handler);
  }
  // Loads a page of the application scheme ("index.html") or a full address.
  void navigate(const std::string& url);
  // Asks to close: delivers CloseRequested to the run-event handler, which may
  // prevent it; then, while the page listens for close requests, the page
  // gets "orvex://close-requested" and finishes the close itself; otherwise
  // the window is destroyed.
  void close();
  // Whether the current page takes close requests (it said so by listening
  // to kCloseRequestedEvent); cleared when a new page loads or the page
  // process fails, so a dead page's window still closes.
  bool page_handles_close() const { return page_handles_close_; }
  void set_page_handles_close(bool on) { page_handles_close_ = on; }
  // Destroys the window at once, without CloseRequested.
  void destroy();

  // The secret the bridge in this webview's pages sends with every call.
  const std::string& bridge_token() const { return token_; }

  // Queues a call of the page's event function with the event's name and
  // its payload's JSON text, neither holding kEventSeparator. Calls go to
  // the page in batches of about half a megabyte at most, one batch at a
  // time: the next leaves once the page has run the one before. A reply to
  // the page therefore never waits behind a backlog of events; a flood waits
  // here instead, and the page stays responsive.
  void queue_event_call(std::string_view name, std::string_view payload);
  // Sends the first waiting batch unless the page is still running one.
  void send_event_scripts();
  // Whether the window's pages take the event.
  bool hears(std::string_view name) const;

 private:
  friend class App;
  Window(App& app, std::string label);

  // The batches of event calls not yet sent. Shared with the callback of
  // the script in flight, which may outlive the window.
  struct EventScripts {
    Window* window;
    std::deque<std::string> waiting;  // names and payloads, kEventSeparator between
    bool running = false;
    std::uint64_t generation = 0;  // tells the callback of a forgotten script
  };
  // A script in flight counts as run (a new page has come, or the page
  // process is gone); with `drop_waiting` the waiting ones are dropped too.
  void restart_event_scripts(bool drop_waiting);
  static void event_script_done(GObject* source, GAsyncResult* result, void* data);

  App& app_;
  std::string label_;
  GtkWindow* window_ = nullptr;
  WebKitWebView* webview_ = nullptr;
  GtkWidget* overlay_ = nullptr;
  WebProcessFailureHandler failure_handler_;
  GtkCssProvider* background_css_ = nullptr;
  std::string program_load_;  // the address the program last asked this webview to load
  std::string token_;  // secret the bridge in this webview's pages sends with each call
  std::vector<std::string> unheard_;  // the events its pages never take
  std::string event_call_body_;       // the function each batch of events is handed to
  int last_width_ = 0, last_height_ = 0, last_x_ = 0, last_y_ = 0;
  bool minimized_ = false;
  bool maximized_ = false;
  bool destroying_ = false;
  bool page_handles_close_ = false;
  std::shared_ptr<EventScripts> event_scripts_ = std::make_shared<EventScripts>(EventScripts{this});
};

// Splits the names and payloads of a batch of events on their way to a page.
inline constexpr char kEventSeparator = '\x01';

// The event a page listens to when it finishes window closes itself.
inline constexpr const char* kCloseRequestedEvent = "orvex://close-requested";

}  // namespace orvex::framework
