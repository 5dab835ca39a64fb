// The desktop application framework over GTK 3 and WebKitGTK: the application
// handle, its windows and webviews, managed state, the main-thread dispatcher,
// the asynchronous runtime, custom URI schemes, the page bridge (commands and
// events) and the run loop.
//
// Life of an App: construct it (no GTK yet), configure it (manage state, set
// the invoke handler, register schemes and plugin commands), build() it (GTK
// starts, the configured windows open, the setup hook runs), then run() it
// until the program exits.
#pragma once

#include <atomic>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "common/result.h"
#include "framework/assets.h"
#include "framework/child_webview.h"
#include "framework/events.h"
#include "framework/invoke.h"
#include "framework/main_loop.h"
#include "framework/state.h"
#include "framework/window.h"
#include "platform/unique_fd.h"

typedef struct _WebKitWebContext WebKitWebContext;

namespace orvex::background_work {
class Runtime;
}

namespace orvex::framework {

class AssetScope;
class MediaServer;

// The exit code of a restart; an exit request carrying it cannot be prevented.
inline constexpr int kRestartExitCode = 2147483647;

struct AppConfig {
  std::string product_name;  // "Orvex"
  std::string version;       // "0.16.0-local79"
  std::string identifier;    // "com.orvex.desktop"
  // Windows the framework opens by itself when it is built, in this order.
  std::vector<WindowConfig> windows;
  // The embedded front end served on the application scheme.
  const AssetTable* assets = nullptr;
  // Folders whose files, at any depth, the asset scheme serves.
  std::vector<std::filesystem::path> asset_scope;
  // The content-security policy sent with every HTML page of the application
  // scheme, by page path ("/index.html"); empty means none.
  // The media origin is the loopback address admitted videos play from.
  std::function<std::string(std::string_view page_path, std::string_view media_origin)> page_policy;
  // The development build: the development server ("http://127.0.0.1:1420")
  // the application scheme takes every path from (with its query) instead
  // of `assets`, and the policy of each page it sends, made from the page as
  // sent. Empty in a release build.
  std::string page_server;
  std::function<std::string(std::string_view page, std::string_view media_origin)> page_server_policy;
  // Where the webviews keep cookies, local storage and caches.
  std::filesystem::path web_data_dir;
  std::filesystem::path web_cache_dir;
  // Where the child webviews' context keeps its cookies, storage and caches
  // (the browser profile); empty keeps them in memory only.
  std::filesystem::path browser_data_dir;
  std::filesystem::path browser_cache_dir;
  // The folder of web-process extensions loaded into the child webviews'
  // processes; empty loads none.
  std::filesystem::path browser_extensions_dir;
  // Allows WebDriver automation (started with "--automation").
  bool automation = false;
  // 0: the program's shared asynchronous runtime, which the command tasks
  // also use. n > 0: a runtime of n workers owned by this App (tests).
  std::size_t runtime_workers = 0;
};

// The application's own scheme: pages are "orvex://localhost/index.html".
inline constexpr std::string_view kAppScheme = "orvex";
inline constexpr std::string_view kAppOrigin = "orvex://localhost";

// PageLeft: the page a window showed is gone (a new page started loading,
// or the page's process ended); the window itself stays.
enum class WindowEventKind { CloseRequested, Destroyed, Focused, Unfocused, Resized, Moved, PageLeft };

struct RunEvent {
  enum class Kind { Ready, WindowEvent, ExitRequested, Exit };
  explicit RunEvent(Kind k) : kind(k) {}
  Kind kind;
  // WindowEvent: the window and what happened to it.
  std::string label;
  WindowEventKind window_event = WindowEventKind::Focused;
  int x = 0, y = 0, width = 0, height = 0;  // Moved / Resized
  // ExitRequested: the code asked for by App::exit; absent when the request
  // comes from the windows (the last one closed).
  std::optional<int> exit_code;

  // ExitRequested: keeps the program running (ignored for a restart).
  void prevent_exit() { prevented_ = true; }
  // WindowEvent CloseRequested: keeps the window open.
  void prevent_close() { prevented_ = true; }
  bool prevented() const { return prevented_; }

 private:
  bool prevented_ = false;
};

using RunEventHandler = std::function<void(App&, RunEvent&)>;
// Receives the id of every application-menu or tray-menu item clicked.
using MenuEventHandler = std::function<void(App&, const std::string& id)>;
using SetupHook = std::function<Status(App&)>;

// A request on a custom URI scheme and its answer.
struct UriSchemeRequest {
  std::string uri;     // full address
  std::string path;    // path and query after the host, "/index.html?x=1"
  std::string method;  // "GET"
  std::string window_label;  // the requesting webview's window, "" when unknown
  std::vector<std::pair<std::string, std::string>> headers;  // as sent

  // The first header of this name (any letter case), or "".
  std::string header(std::string_view name) const;
};

struct UriSchemeResponse {
  int status = 200;
  std::string content_type = "text/plain";
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  // When set, the answer's bytes are read from this file instead of `body`:
  // `file_length` bytes from its current offset.
  std::shared_ptr<platform::UniqueFd> file;
  std::int64_t file_length = 0;
};

// Answers one scheme request exactly once, from any thread.
class UriSchemeResponder {
 public:
  using Sink = std::function<void(UriSchemeResponse)>;
  UriSchemeResponder() = default;
  explicit UriSchemeResponder(Sink sink) : state_(std::make_shared<State>(std::move(sink))) {}
  void respond(UriSchemeResponse response) const {
    if (!state_ || state_->done.exchange(true)) return;
    state_->sink(std::move(response));
  }

 private:
  struct State {
    explicit State(Sink s) : sink(std::move(s)) {}
    Sink sink;
    std::atomic<bool> done{false};
  };
  std::shared_ptr<State> state_;
};

using UriSchemeHandler = std::function<void(App&, UriSchemeRequest, UriSchemeResponder)>;

// A framework command ("plugin:app|version"); same shape as a program command.
using PluginCommand = InvokeHandler;

class App : public EventEmitter {
 public:
  explicit App(AppConfig config);
  ~App() override;
  App(const App&) = delete;
  App& operator=(const App&) = delete;

  const AppConfig& config() const { return config_; }

  // --- configuration, before build() -------------------------------------------
  void set_invoke_handler(InvokeHandler handler) { invoke_handler_ = std::move(handler); }
  void set_menu_event_handler(MenuEventHandler handler) { menu_handler_ = std::move(handler); }
  // Called with each window a WebDriver session asks for, once created.
  void set_automation_window_hook(std::function<void(Window&)> hook) { automation_hook_ = std::move(hook); }
  // Registers an asynchronous custom URI scheme for every webview of the program.
  void register_uri_scheme(std::string scheme, UriSchemeHandler handler);
  // Lets the frames of the program's own pages load addresses of this scheme
  // (it must be one registered above); top-level pages never show it.
  void allow_frame_scheme(std::string scheme) { frame_schemes_.push_back(std::move(scheme)); }
  // Adds or replaces a framework command; the full name, "plugin:x|y".
  void register_plugin_command(std::string name, PluginCommand command);
  // Limits the framework commands pages may call to these names (added to
  // any given before). Without a list every registered one may be called.
  // A listed command nobody registered answers "not supported on this system".
  void allow_plugin_commands(const std::vector<std::string>& names);

  // --- managed state: one instance per type --------------------------------------
  template <class T>
  bool manage(std::shared_ptr<T> value) {
    return states_.manage<T>(std::move(value));
  }
  template <class T>
  std::shared_ptr<T> state() const {
    return states_.get<T>();
  }
  StateRegistry& states() { return states_; }

  // --- start and run -----------------------------------------------------------
  // Starts GTK on this thread (which becomes the main thread), opens the
  // configured windows and runs the setup hook. An error carries GTK's reason
  // when there is no display, or the setup hook's error.
  Status build(SetupHook setup = {});
  // Runs the event loop until the program exits; returns the exit code.
  int run(RunEventHandler handler);

  // Asks the program to exit with this code (any thread): the run-event
  // handler sees ExitRequested with the code and may prevent it.
  void exit(int code);

  // --- threads -----------------------------------------------------------------
  // Queues fn to run once on the main thread; false when the loop has ended.
  bool post_to_main(std::function<void()> fn);
  bool on_main_thread() const;
  // The same two for callers that may outlive this App (a reply finishing on
  // the shared runtime after the App is gone): once it is, posts are refused.
  std::shared_ptr<MainLoopHandle> main_loop() const { return main_loop_; }
  background_work::Runtime& runtime();
  // The files the asset scheme serves; single files join it during the run.
  AssetScope& asset_scope() { return *asset_scope_; }
  // The loopback address admitted videos are played from.
  MediaServer& media_server() { return *media_server_; }

  // Hands a menu item's id to the menu-event handler (main thread).
  void deliver_menu_event(const std::string& id) {
    if (menu_handler_) menu_handler_(*this, id);
  }

  // --- windows (main thread only) ---------------------------------------------
  Result<Window*> create_window(const WindowConfig& config);
  Window* window(std::string_view label) const;
  // Open windows in creation order.
  std::vector<Window*> windows() const;
  std::vector<std::string> window_labels() const;
  // The same list for any thread (a copy kept beside the windows).
  std::vector<std::string> open_window_labels() const;
  // The next free label "{prefix}{n}", n drawn from the program's one window
  // counter, so that every workspace window, whoever creates it, gets a
  // label no other window has had.
  std::string take_window_label(std::string_view prefix);

  // --- child webviews over a window's page (main thread only) -------------------
  // Builds a child webview over the parent window's page, on the browser
  // context, without loading anything: the caller connects its handlers
  // first, then loads. Fails when the parent window is not open.
  Result<ChildWebview*> create_child_webview(const ChildWebviewConfig& config);
  ChildWebview* child_webview(std::string_view label) const;
  // Open child webviews in creation order.
  std::vector<ChildWebview*> child_webviews() const;
  // The context of the child webviews, made on first use.
  WebKitWebContext* browser_context();

  // --- events to the pages (any thread) ----------------------------------------
  void emit(std::string_view event, std::string json_payload) override;
  bool emit_to(std::string_view label, std::string_view event, std::string json_payload) override;

  // --- commands ----------------------------------------------------------------
  // Routes one page call: "plugin:" names to the framework's commands, every
  // other name to the invoke handler. Called by the bridge on the main thread.
  void dispatch(InvokeRequest request, Responder responder);

  WebKitWebContext* web_context() const { return web_context_; }

 private:
  friend class Window;
  friend class ChildWebview;
  struct SchemeEntry;
  void child_destroyed(ChildWebview* child);

  Result<Window*> create_window_impl(const WindowConfig& config, bool automation_controlled);
  void deliver(RunEvent& event);
  // True when the handler prevented the event (CloseRequested).
  bool deliver_window_event(Window& window, WindowEventKind kind, int a = 0, int b = 0);
  void window_destroyed(Window* window);
  void request_exit(std::optional<int> code);
  // An event on its way to the pages.
  struct PendingEvent {
    std::optional<std::string> label;  // none: every window
    std::string name;     // as emitted
    std::string payload;  // JSON text, UTF-8 without kEventSeparator
  };
  // Events emitted off the main thread wait in one queue that a single main
  // loop task drains, so a flood of them (terminal output) costs one script
  // per window and tick instead of one task and one script per event.
  void queue_event(PendingEvent event);
  void deliver_pending_events();
  void deliver_events_to(Window& window, const std::vector<PendingEvent>& events);
  void setup_web_context();
  void setup_automation();
  void register_builtin_plugin_commands();
  std::string page_address(std::string_view url) const;

  AppConfig config_;
  StateRegistry states_;
  InvokeHandler invoke_handler_;
  MenuEventHandler menu_handler_;
  std::function<void(Window&)> automation_hook_;
  std::map<std::string, PluginCommand, std::less<>> plugin_commands_;
  std::optional<std::set<std::string, std::less<>>> plugin_allowlist_;
  std::vector<std::unique_ptr<SchemeEntry>> schemes_;
  std::vector<std::string> frame_schemes_;
  std::shared_ptr<AssetScope> asset_scope_;
  std::unique_ptr<MediaServer> media_server_;
  std::unique_ptr<background_work::Runtime> own_runtime_;
  background_work::Runtime* runtime_ = nullptr;
  RunEventHandler run_handler_;

  std::vector<std::unique_ptr<Window>> windows_;
  mutable std::mutex open_labels_mutex_;
  std::vector<std::string> open_labels_;  // the labels of windows_, for other threads
  std::vector<std::unique_ptr<ChildWebview>> children_;
  WebKitWebContext* web_context_ = nullptr;
  WebKitWebContext* browser_context_ = nullptr;
  std::shared_ptr<MainLoopHandle> main_loop_;
  std::atomic<std::uint32_t> window_counter_{1};
  std::mutex events_mutex_;
  std::vector<PendingEvent> pending_events_;
  bool events_posted_ = false;
  bool built_ = false;
  bool running_ = false;
  int exit_code_ = 0;
};

}  // namespace orvex::framework
