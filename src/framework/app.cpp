#include "framework/app.h"

#include <gio/gunixinputstream.h>
#include <gtk/gtk.h>
#include <jsc/jsc.h>
#include <libsoup/soup.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <random>

#include "common/utf8.h"
#include "framework/bridge_script.h"
#include "framework/file_drops.h"
#include "framework/input_method_keys.h"
#include "background_work/runtime.h"
#include "framework/asset_protocol.h"
#include "framework/media_server.h"
#include "framework/desktop_dialogs.h"
#include "framework/navigation_policy.h"
#include "framework/page_server.h"
#include "platform/app_paths.h"
#include "platform/opener.h"

namespace orvex::framework {

struct App::SchemeEntry {
  App* app;
  std::string scheme;
  UriSchemeHandler handler;
};

namespace {

std::string random_token() {
  std::random_device rd;
  std::string token;
  static const char hex[] = "0123456789abcdef";
  for (int i = 0; i < 32; ++i) token += hex[rd() & 15];
  return token;
}

bool starts_with(std::string_view s, std::string_view prefix) {
  return s.size() >= prefix.size() && s.substr(0, prefix.size()) == prefix;
}

std::string own_page_prefix() { return std::string(kAppOrigin) + "/"; }

// The text of a JSC string value, or nullopt when it is not a string.
std::optional<std::string> js_string(JSCValue* value) {
  if (!value || !jsc_value_is_string(value)) return std::nullopt;
  // As bytes: the text may hold NUL characters.
  GBytes* bytes = jsc_value_to_string_as_bytes(value);
  if (!bytes) return std::string();
  gsize size = 0;
  const char* data = static_cast<const char*>(g_bytes_get_data(bytes, &size));
  std::string out(data ? data : "", data ? size : 0);
  g_bytes_unref(bytes);
  return out;
}

// Each byte as the code point of its value (0-255), in UTF-8, after `prefix`.
std::string utf8_from_latin1(char prefix, const std::string& bytes) {
  std::string out;
  out.reserve(bytes.size() * 2 + 1);
  out += prefix;
  for (unsigned char c : bytes) {
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

// Releases a pending script reply exactly once; an unanswered reply is
// rejected so the page's promise never hangs.
struct PendingReply {
  // Not the App: the reply may finish on the shared runtime after it is gone.
  std::shared_ptr<MainLoopHandle> loop;
  WebKitScriptMessageReply* reply;
  JSCContext* context;
  std::atomic<bool> answered{false};

  static void send(WebKitScriptMessageReply* reply, JSCContext* context, bool ok, const std::string& json) {
    // As a marked error message: plain text over the wire, where a returned
    // value would be serialized as a script value (see bridge_script.cpp).
    std::string text;
    text.reserve(json.size() + 2);
    text += '\x01';
    text += ok ? '1' : '0';
    text += json;
    if (!is_valid_utf8(text)) text = utf8_lossy(text);
    webkit_script_message_reply_return_error_message(reply, text.c_str());
    webkit_script_message_reply_unref(reply);
    g_object_unref(context);
  }

  // A reply carries text only: bytes travel as "2" and one code point
  // 0-255 per byte, which the page's bridge turns into an ArrayBuffer.
  static void send_bytes(WebKitScriptMessageReply* reply, JSCContext* context, const std::string& bytes) {
    // From bytes, not a C string: a zero byte is a character like any other.
    std::string text = utf8_from_latin1('2', bytes);
    GBytes* data = g_bytes_new(text.data(), text.size());
    JSCValue* value = jsc_value_new_string_from_bytes(context, data);
    g_bytes_unref(data);
    webkit_script_message_reply_return_value(reply, value);
    g_object_unref(value);
    webkit_script_message_reply_unref(reply);
    g_object_unref(context);
  }

  void answer(bool ok, std::string json) {
    if (answered.exchange(true)) return;
    if (loop->on_main_thread()) {
      send(reply, context, ok, json);
      return;
    }
    auto* r = reply;
    auto* c = context;
    loop->post([r, c, ok, json = std::move(json)] { send(r, c, ok, json); });
  }

  void answer_bytes(std::string bytes) {
    if (answered.exchange(true)) return;
    if (loop->on_main_thread()) {
      send_bytes(reply, context, bytes);
      return;
    }
    auto* r = reply;
    auto* c = context;
    loop->post([r, c, bytes = std::move(bytes)] { send_bytes(r, c, bytes); });
  }

  ~PendingReply() {
    if (!answered.load()) answer(false, json_quote("The command ended without an answer"));
  }
};

}  // namespace

// --- construction and configuration ---------------------------------------------

std::string UriSchemeRequest::header(std::string_view name) const {
  for (const auto& [key, value] : headers)
    if (g_ascii_strcasecmp(key.c_str(), std::string(name).c_str()) == 0) return value;
  return "";
}

App::App(AppConfig config)
    : config_(std::move(config)),
      asset_scope_(std::make_shared<AssetScope>(config_.asset_scope)),
      media_server_(std::make_unique<MediaServer>(random_token())),
      main_loop_(MainLoopHandle::for_this_thread()) {
  if (config_.runtime_workers > 0) {
    own_runtime_ = std::make_unique<background_work::Runtime>(
        background_work::RuntimeOptions{static_cast<unsigned>(config_.runtime_workers)});
    runtime_ = own_runtime_.get();
  } else {
    runtime_ = &background_work::Runtime::shared();
  }
  register_builtin_plugin_commands();
}

App::~App() {
  main_loop_->close();
  media_server_->stop();
  // The shared runtime outlives an App; the program stops it on exit.
  if (own_runtime_) own_runtime_->shutdown();
  children_.clear();
  windows_.clear();
  if (web_context_) g_object_unref(web_context_);
  if (browser_context_) g_object_unref(browser_context_);
}

background_work::Runtime& App::runtime() { return *runtime_; }

void App::register_uri_scheme(std::string scheme, UriSchemeHandler handler) {
  for (auto& s : schemes_)
    if (s->scheme == scheme) {
      s->handler = std::move(handler);
      return;
    }
  schemes_.push_back(std::make_unique<SchemeEntry>(SchemeEntry{this, std::move(scheme), std::move(handler)}));
}

void App::register_plugin_command(std::string name, PluginCommand command) {
  plugin_commands_[std::move(name)] = std::move(command);
}

void App::allow_plugin_commands(const std::vector<std::string>& names) {
  if (!plugin_allowlist_) plugin_allowlist_.emplace();
  plugin_allowlist_->insert(names.begin(), names.end());
}

void App::register_builtin_plugin_commands() {
  auto constant = [this](std::string name, std::string json) {
    register_plugin_command(std::move(name),
                            [json](App&, InvokeRequest, Responder r) { r.resolve(json); });
  };
  constant("plugin:app|version", json_quote(config_.version));
  constant("plugin:app|name", json_quote(config_.product_name));
  constant("plugin:app|identifier", json_quote(config_.identifier));
  constant("plugin:app|supports_multiple_windows", "true");
}

// --- threads -------------------------------------------------------------------

bool App::on_main_thread() const { return main_loop_->on_main_thread(); }

bool App::post_to_main(std::function<void()> fn) { return main_loop_->post(std::move(fn)); }

// --- commands ------------------------------------------------------------------

void App::dispatch(InvokeRequest request, Responder responder) {
  if (starts_with(request.command, "plugin:")) {
    if (plugin_allowlist_ && !plugin_allowlist_->contains(request.command)) {
      responder.reject(json_quote("Command " + request.command + " not allowed"));
      return;
    }
    auto it = plugin_commands_.find(request.command);
    if (it == plugin_commands_.end()) {
      responder.reject(json_quote(plugin_allowlist_ ? std::string("not supported on this system")
                                                    : "Command " + request.command + " not allowed"));
      return;
    }
    it->second(*this, std::move(request), std::move(responder));
    return;
  }
  if (!invoke_handler_) {
    responder.reject(json_quote("Command " + request.command + " not found"));
    return;
  }
  invoke_handler_(*this, std::move(request), std::move(responder));
}

// --- events --------------------------------------------------------------------

void App::deliver_events_to(Window& window, const std::vector<PendingEvent>& events) {
  if (!window.shows_own_page()) return;
  for (const PendingEvent& e : events) {
    if (e.label && *e.label != window.label()) continue;
    if (!window.hears(e.name)) continue;
    window.queue_event_call(e.name, e.payload);
  }
  window.send_event_scripts();
}

void App::deliver_pending_events() {
  std::vector<PendingEvent> events;
  {
    std::lock_guard lock(events_mutex_);
    events.swap(pending_events_);
    events_posted_ = false;
  }
  if (events.empty()) return;
  for (auto& w : windows_) deliver_events_to(*w, events);
}

void App::queue_event(PendingEvent event) {
  if (on_main_thread() && running_) {
    // What other threads queued was emitted earlier, so it goes first.
    deliver_pending_events();
    const std::vector<PendingEvent> one{std::move(event)};
    for (auto& w : windows_) deliver_events_to(*w, one);
    return;
  }
  bool post = false;
  {
    std::lock_guard lock(events_mutex_);
    pending_events_.push_back(std::move(event));
    post = !std::exchange(events_posted_, true);
  }
  if (post && !post_to_main([this] { deliver_pending_events(); })) {
    std::lock_guard lock(events_mutex_);  // the loop has ended: nobody will read them
    pending_events_.clear();
    events_posted_ = false;
  }
}

namespace {

// Event names and payloads travel to the page as UTF-8 text split at
// U+0001, which valid JSON never holds unescaped: one found in a payload is
// escaped (it could only sit inside a string), and text that is not UTF-8
// has its bad bytes replaced, on the emitting thread.
std::string event_text(std::string text) {
  if (!is_valid_utf8(text)) text = utf8_lossy(text);
  if (text.find(kEventSeparator) == std::string::npos) return text;
  std::string escaped;
  escaped.reserve(text.size() + 8);
  for (char c : text) {
    if (c == kEventSeparator) escaped.append("\\u0001");
    else escaped.push_back(c);
  }
  return escaped;
}

}  // namespace

void App::emit(std::string_view event, std::string json_payload) {
  queue_event(PendingEvent{std::nullopt, event_text(std::string(event)), event_text(std::move(json_payload))});
}

bool App::emit_to(std::string_view label, std::string_view event, std::string json_payload) {
  {
    std::lock_guard lock(open_labels_mutex_);
    if (std::find(open_labels_.begin(), open_labels_.end(), label) == open_labels_.end()) return false;
  }
  queue_event(PendingEvent{std::string(label), event_text(std::string(event)), event_text(std::move(json_payload))});
  return true;
}

// --- build and run -------------------------------------------------------------

Status App::build(SetupHook setup) {
  if (built_) return make_error("the application is already built");
  main_loop_->bind_to_this_thread();
  g_set_prgname("orvex");
  GError* error = nullptr;
  if (!gtk_init_with_args(nullptr, nullptr, nullptr, nullptr, nullptr, &error)) {
    std::string reason = error && error->message ? error->message : "cannot open the display";
    if (error) g_error_free(error);
    return make_error(reason);
  }
  g_set_application_name(config_.product_name.c_str());
  setup_web_context();
  built_ = true;
  for (const auto& wc : config_.windows) {
    auto created = create_window(wc);
    if (!created) return make_error(created.error());
  }
  if (setup) TRY_STATUS(setup(*this));
  return ok_status();
}

int App::run(RunEventHandler handler) {
  run_handler_ = std::move(handler);
  running_ = true;
  post_to_main([this] {
    RunEvent ready{RunEvent::Kind::Ready};
    deliver(ready);
    if (windows_.empty()) request_exit(std::nullopt);
  });
  gtk_main();
  running_ = false;
  main_loop_->end_loop();
  return exit_code_;
}

void App::deliver(RunEvent& event) {
  if (run_handler_) run_handler_(*this, event);
}

void App::exit(int code) {
  post_to_main([this, code] { request_exit(code); });
}

void App::request_exit(std::optional<int> code) {
  if (main_loop_->loop_ended()) return;
  RunEvent request{RunEvent::Kind::ExitRequested};
  request.exit_code = code;
  deliver(request);
  if (request.prevented() && code != kRestartExitCode) return;
  if (!main_loop_->claim_end()) return;
  exit_code_ = code.value_or(0);
  RunEvent done{RunEvent::Kind::Exit};
  deliver(done);
  gtk_main_quit();
}

// --- web context and schemes -----------------------------------------------------

namespace {

void finish_scheme_request(WebKitURISchemeRequest* request, UriSchemeResponse response) {
  GBytes* bytes = nullptr;
  GInputStream* stream = nullptr;
  gint64 length = 0;
  if (response.file && response.file->valid()) {
    // Read ahead in large blocks: the webview asks for small pieces.
    GInputStream* file = g_unix_input_stream_new(response.file->release(), TRUE);
    stream = g_buffered_input_stream_new_sized(file, 1 << 20);
    g_object_unref(file);
    length = response.file_length;
  } else {
    bytes = g_bytes_new(response.body.data(), response.body.size());
    stream = g_memory_input_stream_new_from_bytes(bytes);
    length = static_cast<gint64>(response.body.size());
  }
  WebKitURISchemeResponse* resp = webkit_uri_scheme_response_new(stream, length);
  webkit_uri_scheme_response_set_status(resp, static_cast<guint>(response.status), nullptr);
  // An answer without a content type (an empty 404) goes out with no headers at all.
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  if (!response.content_type.empty()) {
    webkit_uri_scheme_response_set_content_type(resp, response.content_type.c_str());
    soup_message_headers_append(headers, "Content-Type", response.content_type.c_str());
  }
  for (const auto& [name, value] : response.headers)
    soup_message_headers_append(headers, name.c_str(), value.c_str());
  webkit_uri_scheme_response_set_http_headers(resp, headers);
  webkit_uri_scheme_request_finish_with_response(request, resp);
  g_object_unref(resp);
  g_object_unref(stream);
  if (bytes) g_bytes_unref(bytes);
  g_object_unref(request);
}

// A scheme request waiting for its answer; one dropped unanswered is
// finished with an error so the page's load does not hang.
struct PendingSchemeRequest {
  std::shared_ptr<MainLoopHandle> loop;  // may outlive the App, like a script reply
  WebKitURISchemeRequest* request;
  std::atomic<bool> answered{false};

  void answer(UriSchemeResponse response) {
    if (answered.exchange(true)) return;
    auto* r = request;
    auto finish = [r, response = std::move(response)]() mutable { finish_scheme_request(r, std::move(response)); };
    if (loop->on_main_thread())
      finish();
    else
      loop->post(std::move(finish));
  }

  ~PendingSchemeRequest() {
    if (!answered.load()) answer(UriSchemeResponse{500, "text/plain", {}, "The request ended without an answer"});
  }
};

}  // namespace

void App::setup_web_context() {
  std::string data_dir = config_.web_data_dir.string();
  std::string cache_dir = config_.web_cache_dir.string();
  WebKitWebsiteDataManager* manager = webkit_website_data_manager_new(
      "base-data-directory", data_dir.empty() ? nullptr : data_dir.c_str(), "base-cache-directory",
      cache_dir.empty() ? nullptr : cache_dir.c_str(), nullptr);
  web_context_ = webkit_web_context_new_with_website_data_manager(manager);
  g_object_unref(manager);
  // Files the program's pages save (exported reports) go to the Downloads
  // folder under a name not yet taken.
  g_signal_connect(web_context_, "download-started", G_CALLBACK(+[](WebKitWebContext*, WebKitDownload* download, gpointer) {
                     g_signal_connect(download, "decide-destination",
                                      G_CALLBACK(+[](WebKitDownload* d, gchar* suggested, gpointer) -> gboolean {
                                        std::string path = platform::unique_download_path(suggested ? suggested : "");
                                        webkit_download_set_destination(d, path.c_str());
                                        return TRUE;
                                      }),
                                      nullptr);
                   }),
                   nullptr);

  WebKitSecurityManager* security = webkit_web_context_get_security_manager(web_context_);
  std::string app_scheme(kAppScheme);
  webkit_security_manager_register_uri_scheme_as_secure(security, app_scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, app_scheme.c_str());

  // The application scheme serves the embedded front end; decompression runs
  // on the runtime so a large script never stalls the windows.
  register_uri_scheme(app_scheme, [](App& app, UriSchemeRequest req, UriSchemeResponder responder) {
    app.runtime().post([&app, req = std::move(req), responder = std::move(responder)] {
      if (!app.config().page_server.empty()) {
        UriSchemeResponse res = fetch_from_page_server(app.config().page_server, req.path);
        if (is_page_answer(res) && app.config().page_server_policy) {
          std::string policy = app.config().page_server_policy(res.body, app.media_server().origin());
          if (!policy.empty()) res.headers.emplace_back("Content-Security-Policy", std::move(policy));
        }
        responder.respond(std::move(res));
        return;
      }
      UriSchemeResponse res;
      std::optional<ServedAsset> served;
      if (app.config().assets) served = serve_asset(*app.config().assets, req.path);
      if (!served) {
        res.status = 404;
        res.body = "Not found";
        responder.respond(std::move(res));
        return;
      }
      res.content_type = served->content_type;
      if (served->path.size() >= 5 && served->path.compare(served->path.size() - 5, 5, ".html") == 0 &&
          app.config().page_policy) {
        std::string policy = app.config().page_policy(served->path, app.media_server().origin());
        if (!policy.empty()) res.headers.emplace_back("Content-Security-Policy", std::move(policy));
      }
      res.body = std::move(served->body);
      responder.respond(std::move(res));
    });
  });

  // The asset scheme reads local files inside the asset scope; files are
  // opened and checked off the main thread.
  std::string asset_scheme(kAssetScheme);
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, asset_scheme.c_str());
  register_uri_scheme(asset_scheme, [](App& app, UriSchemeRequest req, UriSchemeResponder responder) {
    app.runtime().post([scope = app.asset_scope_, req = std::move(req), responder = std::move(responder)] {
      responder.respond(serve_asset_request(*scope, req));
    });
  });

  for (auto& entry : schemes_) {
    if (entry->scheme != app_scheme)
      webkit_security_manager_register_uri_scheme_as_secure(security, entry->scheme.c_str());
    webkit_web_context_register_uri_scheme(
        web_context_, entry->scheme.c_str(),
        [](WebKitURISchemeRequest* request, gpointer data) {
          auto* entry = static_cast<SchemeEntry*>(data);
          App* app = entry->app;
          g_object_ref(request);
          UriSchemeRequest req;
          req.uri = webkit_uri_scheme_request_get_uri(request);
          const char* method = webkit_uri_scheme_request_get_http_method(request);
          req.method = method ? method : "GET";
          // Path and query: everything after "scheme://host".
          std::string_view uri = req.uri;
          std::size_t start = uri.find("://");
          start = start == std::string_view::npos ? 0 : uri.find('/', start + 3);
          req.path = start == std::string_view::npos ? "/" : std::string(uri.substr(start));
          if (std::size_t hash = req.path.find('#'); hash != std::string::npos) req.path.resize(hash);
          if (SoupMessageHeaders* sent = webkit_uri_scheme_request_get_http_headers(request)) {
            SoupMessageHeadersIter it;
            soup_message_headers_iter_init(&it, sent);
            const char *name = nullptr, *value = nullptr;
            while (soup_message_headers_iter_next(&it, &name, &value)) req.headers.emplace_back(name, value);
          }
          if (WebKitWebView* view = webkit_uri_scheme_request_get_web_view(request))
            for (auto& w : app->windows_)
              if (w->webview() == view) req.window_label = w->label();
          auto pending = std::make_shared<PendingSchemeRequest>();
          pending->loop = app->main_loop();
          pending->request = request;
          UriSchemeResponder responder(
              [pending](UriSchemeResponse response) { pending->answer(std::move(response)); });
          if (!entry->handler) {
            responder.respond(UriSchemeResponse{404, "text/plain", {}, "Not found"});
            return;
          }
          entry->handler(*app, std::move(req), std::move(responder));
        },
        entry.get(), nullptr);
  }

  if (config_.automation) setup_automation();
}

void App::setup_automation() {
  webkit_web_context_set_automation_allowed(web_context_, TRUE);
  g_signal_connect(
      web_context_, "automation-started",
      G_CALLBACK((+[](WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
        auto* app = static_cast<App*>(data);
        WebKitApplicationInfo* info = webkit_application_info_new();
        webkit_application_info_set_name(info, app->config().product_name.c_str());
        unsigned major = 0, minor = 0, micro = 0;
        std::sscanf(app->config().version.c_str(), "%u.%u.%u", &major, &minor, &micro);
        webkit_application_info_set_version(info, static_cast<guint64>(major), static_cast<guint64>(minor),
                                            static_cast<guint64>(micro));
        webkit_automation_session_set_application_info(session, info);
        webkit_application_info_unref(info);
        g_signal_connect(session, "create-web-view",
                         G_CALLBACK(+[](WebKitAutomationSession*, gpointer data) -> WebKitWebView* {
                           auto* app = static_cast<App*>(data);
                           // The driver's window is a workspace window: the main
                           // window's settings under a label of its own.
                           WindowConfig cfg;
                           for (const auto& wc : app->config().windows)
                             if (wc.label == "main") cfg = wc;
                           cfg.label = app->take_window_label("window-");
                           cfg.visible = true;
                           cfg.focused = true;
                           auto created = app->create_window_impl(cfg, true);
                           if (!created) {
                             std::fprintf(stderr, "orvex: automation window: %s\n", created.error().c_str());
                             return nullptr;
                           }
                           if (app->automation_hook_) app->automation_hook_(**created);
                           return (*created)->webview();
                         }),
                         app);
      })),
      this);
}

// --- windows -------------------------------------------------------------------

std::string App::page_address(std::string_view url) const {
  if (url.find("://") != std::string_view::npos || starts_with(url, "about:") || starts_with(url, "data:"))
    return std::string(url);
  while (!url.empty() && url.front() == '/') url.remove_prefix(1);
  return own_page_prefix() + std::string(url);
}

Window* App::window(std::string_view label) const {
  for (auto& w : windows_)
    if (w->label() == label) return w.get();
  return nullptr;
}

std::vector<Window*> App::windows() const {
  std::vector<Window*> out;
  for (auto& w : windows_) out.push_back(w.get());
  return out;
}

std::vector<std::string> App::window_labels() const {
  std::vector<std::string> out;
  for (auto& w : windows_) out.push_back(w->label());
  return out;
}

std::string App::take_window_label(std::string_view prefix) {
  for (;;) {
    std::string label = std::string(prefix) + std::to_string(window_counter_.fetch_add(1));
    if (!window(label)) return label;
  }
}

Result<Window*> App::create_window(const WindowConfig& config) { return create_window_impl(config, false); }

namespace {

gboolean on_script_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                           gpointer data);

}  // namespace

Result<Window*> App::create_window_impl(const WindowConfig& config, bool automation_controlled) {
  if (!built_) return make_error("the application is not built yet");
  if (!on_main_thread()) return make_error("windows can only be created on the main thread");
  if (config.label.empty()) return make_error("a window needs a label");
  if (window(config.label)) return make_error("a window with label `" + config.label + "` already exists");

  std::unique_ptr<Window> w(new Window(*this, config.label));
  w->token_ = random_token();
  w->unheard_ = config.unheard_events;
  // Runs each event of a batch in its own try, so that a listener's failure
  // or a payload the page cannot read costs that event alone.
  w->event_call_body_ = "const f = window." + event_function_name(w->token_) +
                        "; if (f) { const e = E.split('\\u0001');"
                        " for (let i = 0; i + 1 < e.length; i += 2) { try { f(e[i], e[i + 1]); }"
                        " catch (error) { console.error(error); } } }";
  Window* self = w.get();

  GtkWidget* gwin = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  w->window_ = GTK_WINDOW(gwin);
  gtk_window_set_title(w->window_, config.title.c_str());
  gtk_window_set_default_size(w->window_, config.width, config.height);
  gtk_window_set_resizable(w->window_, config.resizable);
  gtk_window_set_decorated(w->window_, config.decorations);
  gtk_window_set_skip_taskbar_hint(w->window_, config.skip_taskbar);
  gtk_window_set_keep_above(w->window_, config.always_on_top);
  gtk_window_set_focus_on_map(w->window_, config.focused);
  if (config.transparent) {
    GdkScreen* screen = gtk_widget_get_screen(gwin);
    if (GdkVisual* visual = gdk_screen_get_rgba_visual(screen)) gtk_widget_set_visual(gwin, visual);
    gtk_widget_set_app_paintable(gwin, TRUE);
  }

  WebKitUserContentManager* content = webkit_user_content_manager_new();
  std::string script = bridge_script(w->token_, w->label_, config_.automation, media_server_->address(""));
  const char* allow[] = {"orvex://*/*", nullptr};
  WebKitUserScript* user_script =
      webkit_user_script_new(script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow, nullptr);
  webkit_user_content_manager_add_script(content, user_script);
  webkit_user_script_unref(user_script);
  std::string channel = bridge_channel_script(w->token_);
  WebKitUserScript* channel_script =
      webkit_user_script_new_for_world(channel.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                       WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, kBridgeWorldName, allow, nullptr);
  webkit_user_content_manager_add_script(content, channel_script);
  webkit_user_script_unref(channel_script);
  webkit_user_content_manager_register_script_message_handler_with_reply(content, kBridgeHandlerName,
                                                                          kBridgeWorldName);
  g_signal_connect(content, (std::string("script-message-with-reply-received::") + kBridgeHandlerName).c_str(),
                   G_CALLBACK(on_script_message), self);

  GtkWidget* view = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", web_context_,
                                            "user-content-manager", content, "is-controlled-by-automation",
                                            automation_controlled ? TRUE : FALSE, nullptr));
  g_object_unref(content);
  w->webview_ = WEBKIT_WEB_VIEW(view);
  g_object_add_weak_pointer(G_OBJECT(view), reinterpret_cast<gpointer*>(&w->webview_));
  WebKitSettings* settings = webkit_web_view_get_settings(w->webview_);
  // The developer tools: on under automation and in the development build.
  webkit_settings_set_enable_developer_extras(settings, config_.automation || !config_.page_server.empty());
  webkit_settings_set_javascript_can_access_clipboard(settings, TRUE);
  if (config.transparent) {
    GdkRGBA clear{0, 0, 0, 0};
    webkit_web_view_set_background_color(w->webview_, &clear);
  }
  if (config.min_width || config.min_height)
    gtk_widget_set_size_request(view, config.min_width.value_or(-1), config.min_height.value_or(-1));
  // The page sits in an overlay, so that child webviews can be placed over it.
  GtkWidget* overlay = gtk_overlay_new();
  w->overlay_ = overlay;
  gtk_container_add(GTK_CONTAINER(overlay), view);
  gtk_container_add(GTK_CONTAINER(gwin), overlay);
  gtk_widget_show(overlay);
  install_script_dialogs(w->webview_, config_.product_name);
  route_input_method_keys(w->webview_);

  g_signal_connect(gwin, "delete-event", G_CALLBACK((+[](GtkWidget*, GdkEvent*, gpointer data) -> gboolean {
                     auto* w = static_cast<Window*>(data);
                     if (w->app().deliver_window_event(*w, WindowEventKind::CloseRequested)) return TRUE;
                     if (!w->page_handles_close()) return FALSE;
                     w->app().emit_to(w->label(), kCloseRequestedEvent, "null");
                     return TRUE;
                   })),
                   self);
  g_signal_connect(gwin, "destroy", G_CALLBACK((+[](GtkWidget*, gpointer data) {
                     auto* w = static_cast<Window*>(data);
                     w->destroying_ = true;
                     w->app().window_destroyed(w);
                   })),
                   self);
  auto focus_cb = +[](GtkWidget* widget, GdkEventFocus* event, gpointer data) -> gboolean {
    auto* w = static_cast<Window*>(data);
    w->app().deliver_window_event(*w, event->in ? WindowEventKind::Focused : WindowEventKind::Unfocused);
    return FALSE;
  };
  g_signal_connect(gwin, "focus-in-event", G_CALLBACK(focus_cb), self);
  g_signal_connect(gwin, "focus-out-event", G_CALLBACK(focus_cb), self);
  g_signal_connect(gwin, "configure-event",
                   G_CALLBACK((+[](GtkWidget*, GdkEventConfigure* event, gpointer data) -> gboolean {
                     auto* w = static_cast<Window*>(data);
                     if (event->width != w->last_width_ || event->height != w->last_height_) {
                       w->last_width_ = event->width;
                       w->last_height_ = event->height;
                       w->app().deliver_window_event(*w, WindowEventKind::Resized, event->width, event->height);
                     }
                     if (event->x != w->last_x_ || event->y != w->last_y_) {
                       w->last_x_ = event->x;
                       w->last_y_ = event->y;
                       w->app().deliver_window_event(*w, WindowEventKind::Moved, event->x, event->y);
                     }
                     return FALSE;
                   })),
                   self);
  g_signal_connect(gwin, "window-state-event",
                   G_CALLBACK((+[](GtkWidget*, GdkEventWindowState* event, gpointer data) -> gboolean {
                     auto* w = static_cast<Window*>(data);
                     w->minimized_ = (event->new_window_state & GDK_WINDOW_STATE_ICONIFIED) != 0;
                     w->maximized_ = (event->new_window_state & GDK_WINDOW_STATE_MAXIMIZED) != 0;
                     return FALSE;
                   })),
                   self);

  watch_file_drops(view, [self](std::string payload) { self->app().emit_to(self->label(), kFileDropEvent, std::move(payload)); });

  g_signal_connect(view, "web-process-terminated",
                   G_CALLBACK((+[](WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer data) {
                     auto* w = static_cast<Window*>(data);
                     w->set_page_handles_close(false);
                     // Its scripts will never run.
                     w->restart_event_scripts(true);
                     w->app().deliver_window_event(*w, WindowEventKind::PageLeft);
                     // An end the program asked for itself is no failure.
                     if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API || !w->failure_handler_) return;
                     w->failure_handler_(*w, reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT
                                                 ? WebProcessFailure::MemoryLimit
                                                 : WebProcessFailure::Crashed);
                   })),
                   self);
  g_signal_connect(view, "notify::is-web-process-responsive",
                   G_CALLBACK((+[](WebKitWebView* view, GParamSpec*, gpointer data) {
                     auto* w = static_cast<Window*>(data);
                     if (webkit_web_view_get_is_web_process_responsive(view)) return;
                     w->set_page_handles_close(false);
                     if (!w->failure_handler_) return;
                     w->failure_handler_(*w, WebProcessFailure::Unresponsive);
                   })),
                   self);

  g_signal_connect(view, "load-changed",
                   G_CALLBACK((+[](WebKitWebView*, WebKitLoadEvent event, gpointer data) {
                     auto* w = static_cast<Window*>(data);
                     // A script the old page was still running is not waited for.
                     if (event == WEBKIT_LOAD_COMMITTED) w->restart_event_scripts(false);
                     if (event != WEBKIT_LOAD_STARTED) return;
                     // A new page takes close requests only once it listens again.
                     w->set_page_handles_close(false);
                     w->app().deliver_window_event(*w, WindowEventKind::PageLeft);
                   })),
                   self);

  g_signal_connect(view, "decide-policy",
                   G_CALLBACK((+[](WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                   gpointer data) -> gboolean {
                     if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION &&
                         type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION)
                       return FALSE;
                     auto* w = static_cast<Window*>(data);
                     WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
                         WEBKIT_NAVIGATION_POLICY_DECISION(decision));
                     const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
                     NavigationRequest request{uri ? uri : "", webkit_navigation_action_is_user_gesture(action) != 0,
                                               w->program_load_, w->app().config().automation,
                                               w->app().frame_schemes_, w->shows_own_page()};
                     switch (navigation_verdict(request)) {
                       case NavigationVerdict::Allow:
                         // A new window is never made: the page stays the only one.
                         if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) return FALSE;
                         break;
                       case NavigationVerdict::OpenOutside:
                         (void)platform::open_url(uri, std::nullopt);
                         break;
                       case NavigationVerdict::Refuse:
                         break;
                       case NavigationVerdict::Download:
                         webkit_policy_decision_download(decision);
                         return TRUE;
                     }
                     webkit_policy_decision_ignore(decision);
                     return TRUE;
                   })),
                   self);
  w->program_load_ = page_address(config.url);
  webkit_web_view_load_uri(w->webview_, w->program_load_.c_str());
  gtk_widget_show(view);
  if (config.visible) {
    gtk_widget_show(gwin);
    if (config.focused) gtk_window_present(w->window_);
  } else {
    gtk_widget_realize(gwin);
  }
  {
    std::lock_guard lock(open_labels_mutex_);
    open_labels_.push_back(w->label());
  }
  windows_.push_back(std::move(w));
  return self;
}

bool App::deliver_window_event(Window& window, WindowEventKind kind, int a, int b) {
  RunEvent ev{RunEvent::Kind::WindowEvent};
  ev.label = window.label();
  ev.window_event = kind;
  if (kind == WindowEventKind::Moved) {
    ev.x = a;
    ev.y = b;
  } else if (kind == WindowEventKind::Resized) {
    ev.width = a;
    ev.height = b;
  }
  deliver(ev);
  return ev.prevented();
}

std::vector<std::string> App::open_window_labels() const {
  std::lock_guard lock(open_labels_mutex_);
  return open_labels_;
}

void App::window_destroyed(Window* window) {
  deliver_window_event(*window, WindowEventKind::Destroyed);
  {
    std::lock_guard lock(open_labels_mutex_);
    std::erase(open_labels_, window->label());
  }
  for (auto it = windows_.begin(); it != windows_.end(); ++it)
    if (it->get() == window) {
      windows_.erase(it);
      break;
    }
  if (windows_.empty() && running_) request_exit(std::nullopt);
}

namespace {

gboolean on_script_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                           gpointer data) {
  auto* w = static_cast<Window*>(data);
  App& app = w->app();
  // Messages from pages of other origins, from frames, or without this
  // webview's token are not answered at all.
  if (!w->shows_own_page()) return FALSE;
  auto message = js_string(value);
  if (!message) return FALSE;
  BridgeCall call = parse_bridge_call(*message, w->bridge_token());
  if (call.outcome == BridgeCall::Outcome::NotOurs) return FALSE;

  auto pending = std::make_shared<PendingReply>();
  pending->loop = app.main_loop();
  pending->reply = webkit_script_message_reply_ref(reply);
  pending->context = JSC_CONTEXT(g_object_ref(jsc_value_get_context(value)));
  Responder responder([pending](bool ok, std::string json) { pending->answer(ok, std::move(json)); },
                      [pending](std::string bytes) { pending->answer_bytes(std::move(bytes)); });
  if (call.outcome == BridgeCall::Outcome::Rejected) {
    responder.reject(json_quote(call.error));
    return TRUE;
  }
  InvokeRequest request;
  request.window_label = w->label();
  request.from_webview_window = true;
  request.command = std::move(call.command);
  request.body_kind = call.body_kind;
  request.body = std::move(call.body);
  app.dispatch(std::move(request), std::move(responder));
  return TRUE;
}

}  // namespace

// --- Window ----------------------------------------------------------------------

Window::Window(App& app, std::string label) : app_(app), label_(std::move(label)) {}

Window::~Window() {
  if (background_css_) g_object_unref(background_css_);
  if (webview_) {
    g_signal_handlers_disconnect_by_data(webview_, this);
    g_signal_handlers_disconnect_by_data(webkit_web_view_get_user_content_manager(webview_), this);
    g_object_remove_weak_pointer(G_OBJECT(webview_), reinterpret_cast<gpointer*>(&webview_));
  }
  if (destroying_ || !window_) return;
  g_signal_handlers_disconnect_by_data(window_, this);
  gtk_widget_destroy(GTK_WIDGET(window_));
}

std::string Window::url() const {
  const char* uri = webview_ ? webkit_web_view_get_uri(webview_) : nullptr;
  return uri ? uri : "";
}

bool Window::shows_own_page() const {
  const char* uri = webview_ ? webkit_web_view_get_uri(webview_) : nullptr;
  return uri && starts_with(uri, own_page_prefix());
}

bool Window::is_visible() const { return gtk_widget_get_visible(GTK_WIDGET(window_)); }
bool Window::is_focused() const { return gtk_window_is_active(window_); }
bool Window::is_minimized() const { return minimized_; }
bool Window::is_maximized() const { return gtk_window_is_maximized(window_); }

void Window::show() { gtk_widget_show(GTK_WIDGET(window_)); }
void Window::hide() { gtk_widget_hide(GTK_WIDGET(window_)); }
void Window::set_focus() { gtk_window_present(window_); }
void Window::minimize() { gtk_window_iconify(window_); }
void Window::unminimize() { gtk_window_deiconify(window_); }
void Window::maximize() { gtk_window_maximize(window_); }
void Window::unmaximize() { gtk_window_unmaximize(window_); }
void Window::set_title(const std::string& title) { gtk_window_set_title(window_, title.c_str()); }
void Window::set_size(int width, int height) { gtk_window_resize(window_, width, height); }

std::pair<int, int> Window::inner_size() const {
  int w = 0, h = 0;
  gtk_window_get_size(window_, &w, &h);
  return {w, h};
}

std::pair<int, int> Window::outer_position() const {
  int x = 0, y = 0;
  gtk_window_get_position(window_, &x, &y);
  return {x, y};
}

void Window::move(int x, int y) { gtk_window_move(window_, x, y); }

void Window::set_decorations(bool on) { gtk_window_set_decorated(window_, on); }

void Window::set_min_size(int width, int height) {
  if (webview_) gtk_widget_set_size_request(GTK_WIDGET(webview_), width, height);
}

void Window::set_always_on_top(bool on) { gtk_window_set_keep_above(window_, on); }

void Window::set_background_color(unsigned char r, unsigned char g, unsigned char b, unsigned char a) {
  GdkRGBA color{r / 255.0, g / 255.0, b / 255.0, a / 255.0};
  if (a < 255) {
    GdkScreen* screen = gtk_widget_get_screen(GTK_WIDGET(window_));
    if (GdkVisual* visual = gdk_screen_get_rgba_visual(screen);
        visual && !gtk_widget_get_realized(GTK_WIDGET(window_)))
      gtk_widget_set_visual(GTK_WIDGET(window_), visual);
  }
  // The window paints its own background only when opaque; a transparent one
  // leaves it to the compositor.
  gtk_widget_set_app_paintable(GTK_WIDGET(window_), a < 255);
  GtkStyleContext* style = gtk_widget_get_style_context(GTK_WIDGET(window_));
  if (!background_css_) {
    background_css_ = gtk_css_provider_new();
    gtk_style_context_add_provider(style, GTK_STYLE_PROVIDER(background_css_),
                                   GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  }
  char css[160];
  std::snprintf(css, sizeof css, "window { background-color: rgba(%u,%u,%u,%.4f); }", r, g, b, a / 255.0);
  gtk_css_provider_load_from_data(background_css_, css, -1, nullptr);
  webkit_web_view_set_background_color(webview_, &color);
  gtk_widget_queue_draw(GTK_WIDGET(window_));
}

void Window::set_zoom(double factor) { webkit_web_view_set_zoom_level(webview_, factor); }

bool Window::reload() {
  if (!webview_ || !webkit_web_view_get_uri(webview_)) return false;
  webkit_web_view_reload(webview_);
  return true;
}

void Window::navigate(const std::string& url) {
  program_load_ = app_.page_address(url);
  webkit_web_view_load_uri(webview_, program_load_.c_str());
}

void Window::close() { gtk_window_close(window_); }

void Window::destroy() { gtk_widget_destroy(GTK_WIDGET(window_)); }

namespace {
// A batch past this size is closed and the next one begun, so that a
// drained burst never becomes a single huge call.
constexpr std::size_t kEventBatchBytes = std::size_t{512} << 10;

struct EventScriptInFlight {
  std::weak_ptr<void> scripts;
  std::uint64_t generation;
};
}  // namespace

void Window::queue_event_call(std::string_view name, std::string_view payload) {
  std::deque<std::string>& waiting = event_scripts_->waiting;
  if (waiting.empty() || waiting.back().size() >= kEventBatchBytes) waiting.emplace_back();
  else waiting.back().push_back(kEventSeparator);
  // Built in place: a flood's events are copied once here.
  waiting.back().append(name).append(1, kEventSeparator).append(payload);
}

bool Window::hears(std::string_view name) const {
  return std::find(unheard_.begin(), unheard_.end(), name) == unheard_.end();
}

void Window::send_event_scripts() {
  EventScripts& scripts = *event_scripts_;
  if (scripts.running || scripts.waiting.empty() || !webview_) return;
  // The batch goes as the string argument of a short function the page
  // compiles once: a page reads a string argument as it is, where the same
  // text inside a script would be scanned, hashed and copied as a literal.
  auto* batch = new std::string(std::move(scripts.waiting.front()));
  scripts.waiting.pop_front();
  batch->push_back('\0');  // a GVariant string's serialized form ends in its NUL
  GVariant* text = g_variant_new_from_data(G_VARIANT_TYPE_STRING, batch->data(), batch->size(), TRUE,
                                           [](gpointer data) { delete static_cast<std::string*>(data); }, batch);
  GVariantBuilder arguments;
  g_variant_builder_init(&arguments, G_VARIANT_TYPE_VARDICT);
  g_variant_builder_add(&arguments, "{sv}", "E", text);
  scripts.running = true;
  auto* in_flight = new EventScriptInFlight{event_scripts_, scripts.generation};
  webkit_web_view_call_async_javascript_function(webview_, event_call_body_.c_str(),
                                                 static_cast<gssize>(event_call_body_.size()),
                                                 g_variant_builder_end(&arguments), nullptr, nullptr, nullptr,
                                                 &Window::event_script_done, in_flight);
}

// Runs once the page has run the script, or failed to (an exception, a page
// that went away); either way the next script may leave.
void Window::event_script_done(GObject* source, GAsyncResult* result, void* data) {
  std::unique_ptr<EventScriptInFlight> in_flight(static_cast<EventScriptInFlight*>(data));
  GError* error = nullptr;
  if (JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, &error))
    g_object_unref(value);
  if (error) g_error_free(error);
  auto scripts = std::static_pointer_cast<EventScripts>(in_flight->scripts.lock());
  if (!scripts || scripts->generation != in_flight->generation) return;
  scripts->running = false;
  scripts->window->send_event_scripts();
}

void Window::restart_event_scripts(bool drop_waiting) {
  if (drop_waiting) event_scripts_->waiting.clear();
  event_scripts_->running = false;
  ++event_scripts_->generation;
  send_event_scripts();
}

}  // namespace orvex::framework
