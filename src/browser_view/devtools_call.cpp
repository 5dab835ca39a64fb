/*
 * Answers a small set of DevTools protocol methods through WebKitGTK, with results in the
 * protocol's shape. devtools_call passes the parameters to the main thread as text, where
 * run_method finds the tab's webview and picks a handler by method name. Most handlers return
 * before their answer exists: the reply waits in a heap object passed as the user data of a GLib
 * callback, and the last callback sends it and frees the object. A handler must therefore reply
 * once on each path, failures included.
 */
#include "browser_view/devtools_call.h"

#include <cairo.h>
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gdk/gdk.h>
#include <webkit2/webkit2.h>

#include <cmath>
#include <optional>

#include "browser_view/tab_webview.h"
#include "common/base64.h"
#include "common/utf8.h"
#include "json/reader.h"
#include "json/writer.h"

namespace orvex::browser_view {

namespace {

// Has to outlive every call, since at() hands out references to it for absent keys.
const json::Value kNull;

const json::Value& at(const json::Value& v, std::string_view key) {
  const json::Value* f = v.is_object() ? v.find(key) : nullptr;
  return f ? *f : kNull;
}

// Only a real JSON true counts; 1, "true" and a missing key all read as false.
bool flag(const json::Value& v, std::string_view key) {
  const json::Value& f = at(v, key);
  return f.is_bool() && f.as_bool();
}

// A reply that travels through a GAsyncReadyCallback's user data.
struct Call {
  // GLib callbacks are plain function pointers and can't capture, so the reply goes through their
  // gpointer. The handler allocates the Call and its callback takes it into a unique_ptr, which
  // frees it on each way out.
  MainReply reply;
  // Filled only by screenshot, whose callback reads the parameters again; the other handlers leave
  // it null.
  json::Value params;
};

// Takes over the error and frees it, so callers must not touch it afterwards. The message is
// copied first; a null error gives the fallback.
std::string error_text(GError* error, const char* fallback) {
  std::string text = error && error->message ? error->message : fallback;
  if (error) g_error_free(error);
  return text;
}

// The expression 1+1 gives {"result": {"type": "number", "value": 2}}. Undefined is handled apart
// because JSON can't express it: its answer has a type and no value. A JavaScript null counts as
// "object", as typeof has it, and text that is missing or doesn't parse leaves the value null.
json::Value js_result(JSCValue* value) {
  if (jsc_value_is_undefined(value)) return json::Object{{"result", json::Object{{"type", "undefined"}}}};
  char* text = jsc_value_to_json(value, 0);
  json::Value parsed = nullptr;
  if (text) {
    if (auto p = json::parse(text)) parsed = std::move(*p);
    g_free(text);
  }
  const char* type = jsc_value_is_string(value) ? "string"
                     : jsc_value_is_number(value) ? "number"
                     : jsc_value_is_boolean(value) ? "boolean"
                                                   : "object";
  return json::Object{{"result", json::Object{{"type", type}, {"value", std::move(parsed)}}}};
}

// Ends both kinds of evaluation and owns all three arguments: the call is deleted on return, the
// value unreferenced, the error freed by error_text.
void answer_js(Call* call, JSCValue* value, GError* error) {
  std::unique_ptr<Call> c(call);
  if (value) {
    c->reply(js_result(value));
    g_object_unref(value);
    return;
  }
  // An exception thrown by the script is still a successful protocol answer, carrying
  // exceptionDetails. Only other failures, such as a page that went away, become errors. The kind
  // must be tested before error_text frees the error.
  if (error && g_error_matches(error, WEBKIT_JAVASCRIPT_ERROR, WEBKIT_JAVASCRIPT_ERROR_SCRIPT_FAILED)) {
    std::string text = error_text(error, "Uncaught");
    c->reply(json::Object{{"result", json::Object{{"type", "object"}, {"subtype", "error"}}},
                          {"exceptionDetails", json::Object{{"text", text}}}});
    return;
  }
  c->reply(make_error(error_text(error, "The page could not run the script")));
}

void evaluate(WebKitWebView* view, const json::Value& params, MainReply reply) {
  const json::Value& expr = at(params, "expression");
  if (!expr.is_string()) {
    reply(make_error("Runtime.evaluate needs an expression"));
    return;
  }
  // From here the reply belongs to the Call, and only answer_js may use it.
  auto* call = new Call{std::move(reply), nullptr};
  if (flag(params, "awaitPromise")) {
    // The JSON form of the expression serves as a JavaScript string literal, so its quotes and
    // line breaks arrive escaped: 1+1 becomes return await (0, eval)("1+1"); in the body. Calling
    // eval indirectly runs the text in global scope, and the await holds the answer until a
    // promise settles.
    std::string body = "return await (0, eval)(" + json::to_text(expr) + ");";
    webkit_web_view_call_async_javascript_function(
        view, body.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
        +[](GObject* source, GAsyncResult* result, gpointer user) {
          GError* error = nullptr;
          JSCValue* v = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, &error);
          answer_js(static_cast<Call*>(user), v, error);
        },
        call);
    return;
  }
  // On this path the text runs as a script directly, and a promise it returns isn't waited for.
  const std::string& text = expr.as_string();
  webkit_web_view_evaluate_javascript(
      view, text.c_str(), static_cast<gssize>(text.size()), nullptr, nullptr, nullptr,
      +[](GObject* source, GAsyncResult* result, gpointer user) {
        GError* error = nullptr;
        JSCValue* v = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, &error);
        answer_js(static_cast<Call*>(user), v, error);
      },
      call);
}

// Cairo delivers the PNG in several pieces, so each is appended to the string behind closure.
cairo_status_t append_bytes(void* closure, const unsigned char* data, unsigned int length) {
  static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
  return CAIRO_STATUS_SUCCESS;
}

// The surface stays the caller's. Cairo writes PNG itself but has no JPEG writer, so JPEG takes
// the way through a pixbuf.
Result<std::string> encode_image(cairo_surface_t* surface, bool jpeg) {
  std::string bytes;
  if (!jpeg) {
    if (cairo_surface_write_to_png_stream(surface, append_bytes, &bytes) != CAIRO_STATUS_SUCCESS)
      return make_error("The page image could not be written");
    return bytes;
  }
  // The size can be asked only of an image surface; for other kinds cairo reports 0.
  int w = cairo_image_surface_get_width(surface), h = cairo_image_surface_get_height(surface);
  GdkPixbuf* pixbuf = gdk_pixbuf_get_from_surface(surface, 0, 0, w, h);
  if (!pixbuf) return make_error("The page image could not be written");
  gchar* buffer = nullptr;
  gsize size = 0;
  GError* error = nullptr;
  // Options go as pairs of strings closed by a null pointer, which is why the quality is text. On
  // success the buffer is ours to free once copied.
  gboolean saved = gdk_pixbuf_save_to_buffer(pixbuf, &buffer, &size, "jpeg", &error, "quality", "80", nullptr);
  g_object_unref(pixbuf);
  if (!saved) return make_error(error_text(error, "The page image could not be written"));
  bytes.assign(buffer, size);
  g_free(buffer);
  return bytes;
}

void screenshot(WebKitWebView* view, const json::Value& params, MainReply reply) {
  const json::Value& clip = at(params, "clip");
  bool jpeg = at(params, "format").is_string() && at(params, "format").as_string() == "jpeg";
  // The parameters are copied, because the caller's object is gone by the time the snapshot is
  // ready.
  auto* call = new Call{std::move(reply), params};
  // A clip is measured from the top left of the document and may lie outside the visible part, so
  // it needs a snapshot of the whole document. Without a clip the visible region is enough.
  webkit_web_view_get_snapshot(
      view, clip.is_object() ? WEBKIT_SNAPSHOT_REGION_FULL_DOCUMENT : WEBKIT_SNAPSHOT_REGION_VISIBLE,
      WEBKIT_SNAPSHOT_OPTIONS_NONE, nullptr,
      +[](GObject* source, GAsyncResult* result, gpointer user) {
        std::unique_ptr<Call> c(static_cast<Call*>(user));
        GError* error = nullptr;
        cairo_surface_t* shot = webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(source), result, &error);
        if (!shot) {
          c->reply(make_error(error_text(error, "The page could not be captured")));
          return;
        }
        const json::Value& clip = at(c->params, "clip");
        bool jpeg = at(c->params, "format").is_string() && at(c->params, "format").as_string() == "jpeg";
        // image names the one surface still to be released: the snapshot itself, or the cut piece
        // once the snapshot has been destroyed in the clip branch. The single destroy after
        // encoding covers both.
        cairo_surface_t* image = shot;
        if (clip.is_object()) {
          double x = at(clip, "x").is_number() ? at(clip, "x").as_double() : 0;
          double y = at(clip, "y").is_number() ? at(clip, "y").as_double() : 0;
          int w = static_cast<int>(std::lround(at(clip, "width").as_double()));
          int h = static_cast<int>(std::lround(at(clip, "height").as_double()));
          // At least one pixel each way: a width of 0.3 rounds to 0 and is raised to 1, so there
          // is something to encode.
          image = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, std::max(1, w), std::max(1, h));
          cairo_t* cr = cairo_create(image);
          // The negative offset moves the clip's corner to the origin: with x 100 and y 50, the
          // document's pixel (100, 50) lands on (0, 0). What falls outside the new surface is
          // dropped.
          cairo_set_source_surface(cr, shot, -x, -y);
          cairo_paint(cr);
          cairo_destroy(cr);
          cairo_surface_destroy(shot);
        }
        auto bytes = encode_image(image, jpeg);
        cairo_surface_destroy(image);
        if (!bytes) {
          c->reply(make_error(bytes.error()));
          return;
        }
        c->reply(json::Object{{"data", base64_encode(*bytes)}});
      },
      call);
  (void)jpeg;
}

bool is_text_mime(std::string_view mime) {
  // The search for "text/" from position 0 is a prefix test; the other words may stand anywhere,
  // so "application/ld+json" and "image/svg+xml" count as text. Case matters.
  return mime.rfind("text/", 0) == 0 || mime.find("json") != std::string_view::npos ||
         mime.find("javascript") != std::string_view::npos || mime.find("xml") != std::string_view::npos;
}

// Two different failures: this one is for an id nothing is known about, the next for a known
// resource whose bytes can't be had.
constexpr const char* kNoResource = "No resource with given identifier found";
constexpr const char* kNoData = "No data found for resource with given identifier";

// The MIME type decides whether the body is text, and read_as_text counts only when there is none.
// Text must also be valid UTF-8 to go into a JSON string: a Latin-1 page with a lone 0xE9 byte is
// sent as base64 despite "text/html". The resource may be null, as a kept body can exist without
// one.
json::Value body_answer(std::string bytes, WebKitWebResource* resource, bool read_as_text) {
  WebKitURIResponse* response = resource ? webkit_web_resource_get_response(resource) : nullptr;
  const char* mime = response ? webkit_uri_response_get_mime_type(response) : nullptr;
  bool text = mime && *mime ? is_text_mime(mime) : read_as_text;
  if (text && is_valid_utf8(bytes)) return json::Object{{"body", std::move(bytes)}, {"base64Encoded", false}};
  return json::Object{{"body", base64_encode(bytes)}, {"base64Encoded", true}};
}

// The engine gives one NUL byte for a resource whose data it did not keep
// (and for an empty one): that is the body only of a response whose header
// promised exactly one byte; of one that promised none (or whose status has
// no body) it is the empty body.
std::optional<std::string> engine_body(WebKitWebResource* resource, std::string bytes) {
  // The length is given because a view made from "\0" alone would be empty. Any other content
  // passes through unchanged.
  if (bytes != std::string_view("\0", 1)) return bytes;
  WebKitURIResponse* response = webkit_web_resource_get_response(resource);
  if (!response) return std::nullopt;
  SoupMessageHeaders* headers = webkit_uri_response_get_http_headers(response);
  const char* length = headers ? soup_message_headers_get_one(headers, "Content-Length") : nullptr;
  std::string promised = length ? std::string(trim_whitespace(length)) : "";
  guint status = webkit_uri_response_get_status_code(response);
  if (promised == "1") return bytes;
  if (promised == "0" || (!length && (status == 204 || status == 304))) return std::string();
  // Any other promise, say "5120", or no length with a status such as 200, means the data was not
  // kept, and the caller reports that instead of a false body.
  return std::nullopt;
}

// A script's response is the copy its page read; any other is the engine's.
void response_body(framework::ChildWebview& child, const json::Value& params, MainReply reply) {
  const json::Value& id = at(params, "requestId");
  if (!id.is_string()) {
    reply(make_error(kNoResource));
    return;
  }
  // Looked up even when a kept copy answers, because body_answer takes the MIME type from it.
  WebKitWebResource* resource = captured_resource(child, id.as_string());
  // The kept copy comes before the test for a missing resource, so a body the page read can be
  // answered without one.
  if (const KeptBody* kept = kept_response_body(child, id.as_string())) {
    reply(body_answer(kept->bytes, resource, kept->text));
    return;
  }
  if (!resource) {
    reply(make_error(kNoResource));
    return;
  }
  auto* call = new Call{std::move(reply), nullptr};
  webkit_web_resource_get_data(
      resource, nullptr,
      +[](GObject* source, GAsyncResult* result, gpointer user) {
        std::unique_ptr<Call> c(static_cast<Call*>(user));
        WebKitWebResource* resource = WEBKIT_WEB_RESOURCE(source);
        gsize length = 0;
        GError* error = nullptr;
        guchar* data = webkit_web_resource_get_data_finish(resource, result, &length, &error);
        if (!data) {
          c->reply(make_error(error_text(error, kNoData)));
          return;
        }
        // Built with the explicit length, since binary data may contain NUL bytes.
        std::string bytes(reinterpret_cast<const char*>(data), length);
        g_free(data);
        std::optional<std::string> body = engine_body(resource, std::move(bytes));
        if (!body) {
          c->reply(make_error(kNoData));
          return;
        }
        // False means that bytes without a MIME type go out as base64.
        c->reply(body_answer(std::move(*body), resource, false));
      },
      call);
}

// The origin's cookies through the cookie manager, its storage from inside
// the page in a world of the program's own.
constexpr const char* kClearStorageScript = R"JS(
try { localStorage.clear(); } catch (e) {}
try { sessionStorage.clear(); } catch (e) {}
try { if (indexedDB.databases) for (const d of await indexedDB.databases()) indexedDB.deleteDatabase(d.name); } catch (e) {}
try { if (self.caches) for (const k of await caches.keys()) await caches.delete(k); } catch (e) {}
return true;)JS";

struct ClearCall {
  MainReply reply;
  WebKitWebView* view;
  WebKitCookieManager* cookies;
  // Counts the steps still open and starts at 1 for the cookie listing itself. With three cookies
  // it rises to 4, and the fourth done() starts the storage script; without cookies the listing's
  // own done() does.
  int pending = 1;
  void done() {
    // Cookie deletions may finish in any order, so whichever brings the count to zero goes on. A
    // plain int is enough because these callbacks run on the main loop.
    if (--pending > 0) return;
    webkit_web_view_call_async_javascript_function(
        view, kClearStorageScript, -1, nullptr, "orvex-site-data", nullptr, nullptr,
        +[](GObject* source, GAsyncResult* result, gpointer user) {
          // The last callback of the chain, and so the one that frees the ClearCall. Freeing it
          // any earlier would break deletions that still point to it.
          std::unique_ptr<ClearCall> c(static_cast<ClearCall*>(user));
          JSCValue* v = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, nullptr);
          if (v) g_object_unref(v);
          c->reply(json::Object{});
        },
        this);
  }
};

void clear_origin(WebKitWebView* view, WebKitWebContext* context, const json::Value& params, MainReply reply) {
  const json::Value& origin = at(params, "origin");
  if (!origin.is_string() || origin.as_string().empty()) {
    reply(make_error("Invalid origin"));
    return;
  }
  WebKitCookieManager* cookies =
      webkit_website_data_manager_get_cookie_manager(webkit_web_context_get_website_data_manager(context));
  auto* call = new ClearCall{std::move(reply), view, cookies};
  std::string uri = origin.as_string() + "/";
  webkit_cookie_manager_get_cookies(
      cookies, uri.c_str(), nullptr,
      +[](GObject* source, GAsyncResult* result, gpointer user) {
        auto* c = static_cast<ClearCall*>(user);
        GList* list = webkit_cookie_manager_get_cookies_finish(WEBKIT_COOKIE_MANAGER(source), result, nullptr);
        for (GList* l = list; l; l = l->next) {
          // Raised before the deletion is requested, so its done() always finds itself counted.
          ++c->pending;
          webkit_cookie_manager_delete_cookie(
              c->cookies, static_cast<SoupCookie*>(l->data), nullptr,
              +[](GObject*, GAsyncResult*, gpointer u) { static_cast<ClearCall*>(u)->done(); }, c);
        }
        g_list_free_full(list, reinterpret_cast<GDestroyNotify>(soup_cookie_free));
        // Settles the count of 1 held for the listing; it comes after the loop so that the script
        // can't start before all deletions are counted.
        c->done();
      },
      call);
}

// Whether `view` is still the live webview of the tab (main thread).
bool tab_still_shows(framework::App& app, std::uint32_t tab, WebKitWebView* view) {
  auto found = find_tab_webview(app, tab);
  // The order matters: view may point to a destroyed widget, so it is only compared at first, and
  // used as a widget once the tab's present webview proves to be the same one.
  return found && (*found)->webview() == view && !gtk_widget_in_destruction(GTK_WIDGET(view));
}

void run_method(framework::App& app, std::uint32_t tab, const std::string& method, const json::Value& params,
                MainReply answer) {
  auto found = find_tab_webview(app, tab);
  if (!found) {
    answer(make_error(kPageClosed));
    return;
  }
  framework::ChildWebview& child = **found;
  WebKitWebView* view = child.webview();
  // A tab that goes while its page owes an answer makes the engine fail the
  // call with a text of its own ("Unsupported result type" and the like):
  // the caller hears that the page closed.
  MainReply reply = [&app, tab, view, answer = std::move(answer)](MainAnswer result) {
    if (!result && !tab_still_shows(app, tab, view)) return answer(make_error(kPageClosed));
    answer(std::move(result));
  };
  if (method == "Runtime.evaluate") return evaluate(view, params, std::move(reply));
  if (method == "Page.captureScreenshot") return screenshot(view, params, std::move(reply));
  if (method == "Network.getResponseBody") return response_body(child, params, std::move(reply));
  if (method == "Storage.clearDataForOrigin") return clear_origin(view, app.browser_context(), params, std::move(reply));
  if (method == "Page.reload") {
    if (flag(params, "ignoreCache"))
      webkit_web_view_reload_bypass_cache(view);
    else
      webkit_web_view_reload(view);
    // Answered as soon as the reload is requested, without waiting for the page to load.
    reply(json::Object{});
    return;
  }
  reply(make_error("'" + method + "' wasn't found"));
}

}  // namespace

asio::awaitable<Result<json::Value>> devtools_call(framework::App& app, std::uint32_t tab, std::string method,
                                                   json::Value params, std::chrono::milliseconds bound) {
  // The parameters cross as compact JSON text, as they would to a page.
  std::string text = json::to_text(params);
  // The closure owns the method and the text, so neither depends on this function's arguments once
  // it has returned. The app is held by reference and must outlive the call.
  return call_on_main(
      app,
      [&app, tab, method = std::move(method), text = std::move(text)](MainReply reply) mutable {
        // The parsed parameters live only until run_method returns, so a handler that needs them
        // in a callback has to copy them, as screenshot does.
        auto parsed = json::parse(text);
        if (!parsed) {
          reply(make_error(parsed.error()));
          return;
        }
        run_method(app, tab, method, *parsed, std::move(reply));
      },
      bound);
}

}  // namespace orvex::browser_view
