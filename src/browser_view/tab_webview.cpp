/*
 * Builds the webview of a browser tab and turns the engine's signals and the page's messages into
 * events for the tab's window. `build_tab_webview` hangs a `TabData` on the view, and the signal
 * handlers find it again through `tab_data`, so it has to be in place before signals are connected
 * and the first address is loaded. Console, error and network events pass through `capture` into
 * `handle_devtools_event`, which also takes the picker's messages. Zoom and pick modes live in the
 * shared `BrowserTabs` under its mutex, which the handlers release before they call the engine or
 * emit.
 */
#include "browser_view/tab_webview.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cmath>
#include <deque>
#include <filesystem>
#include <memory>
#include <utility>

#include "browser_view/capture.h"
#include "browser_view/page_process_message.h"
#include "browser_view/page_processes.h"
#include "browser_view/page_requests.h"
#include "browser_view/picker_source.h"
#include "common/text.h"
#include "json/reader.h"
#include "json/writer.h"
#include "platform/app_paths.h"

namespace orvex::browser_view {

namespace {

// The same name stands in `kBindingScript`, in the picker source and in the signal detail
// connected in `build_tab_webview`. They have to change together, or messages stop arriving
// without an error.
constexpr const char* kBridgeHandler = "__orvexBridge";
// Also spelled out in `kCaptureScript` and in the signal detail; the rule for the bridge name
// holds here too.
constexpr const char* kCaptureHandler = "__orvexCapture";
// Each kept resource holds a reference on an engine object, so this bounds what a long-lived page
// can pin in memory.
constexpr std::size_t kKeptResources = 300;
// Limit in characters, applied to the addresses and to the selected text of a context menu event.
constexpr std::size_t kMenuText = 4000;
constexpr std::size_t kLinkText = 300;

// The media element under a right-click: the element the context-target
// script recorded, or its nearest media ancestor; its kind, a space and its
// address, or nothing.
constexpr const char* kMediaTargetScript =
    "(function(){var n=window.__orvexContextTarget;"
    "while(n&&!(n instanceof HTMLMediaElement))n=n.parentNode||n.host;"
    "return n?(n instanceof HTMLAudioElement?'audio ':'video ')+(n.currentSrc||n.src||''):''})()";

// The picker's binding: a page-world function that posts to the handler.
constexpr const char* kBindingScript =
    "(function(){var h=window.webkit&&window.webkit.messageHandlers&&window.webkit.messageHandlers.__orvexBridge;"
    "if(!h)return;var post=h.postMessage.bind(h);"
    "Object.defineProperty(window,'__orvexBridge',{value:function(t){post(String(t))},configurable:true});})();";

// Console and error capture in the page's own world: each call posts the
// protocol-shaped parameters of its event.
constexpr const char* kCaptureScript = R"JS((function(){
var h=window.webkit&&window.webkit.messageHandlers&&window.webkit.messageHandlers.__orvexCapture;
if(!h)return;var post=h.postMessage.bind(h),S=String,J=JSON.stringify,isArr=Array.isArray;
function send(m,p){try{post(J({method:m,params:p}))}catch(e){}}
function pv(v){var t=typeof v;if(v===null)return{type:'object',subtype:'null',value:'null'};
if(t==='object')return{type:'object',value:isArr(v)?'Array('+v.length+')':((v.constructor&&v.constructor.name)||'Object')};
if(t==='function')return{type:'function',value:''};if(t==='string')return{type:'string',value:v};return{type:t,value:S(v)};}
function ro(v){var t=typeof v;
if(t==='string')return{type:'string',value:v};
if(t==='number'){if(v!==v||!isFinite(v)||(v===0&&1/v<0))return{type:'number',unserializableValue:(v===0?'-0':S(v)),description:S(v)};return{type:'number',value:v,description:S(v)};}
if(t==='boolean')return{type:'boolean',value:v};if(t==='undefined')return{type:'undefined'};
if(t==='bigint')return{type:'bigint',unserializableValue:S(v)+'n',description:S(v)+'n'};
if(t==='symbol'||t==='function')return{type:t,description:S(v)};
if(v===null)return{type:'object',subtype:'null',value:null};
if(v instanceof Error)return{type:'object',subtype:'error',description:S(v)};
if(typeof Node!=='undefined'&&v instanceof Node)return{type:'object',subtype:'node',description:v.nodeName.toLowerCase()};
var a=isArr(v),keys=[];try{keys=Object.keys(v)}catch(e){}
var lim=a?100:5,props=[];for(var i=0;i<keys.length&&i<lim;i++){var p;try{p=pv(v[keys[i]])}catch(e){p={type:'undefined'}}p.name=keys[i];props.push(p);}
return{type:'object',subtype:a?'array':undefined,description:a?'Array('+v.length+')':'Object',preview:{overflow:keys.length>lim,properties:props}};}
function frames(){var st=S(new Error().stack||'').split('\n').slice(2),out=[];
for(var i=0;i<st.length;i++){var m=/@?([^@\s]*):(\d+):(\d+)$/.exec(st[i]);if(m&&m[1]){out.push({url:m[1],lineNumber:+m[2]-1,columnNumber:+m[3]-1});break;}}return out;}
var types={log:'log',info:'info',warn:'warning',error:'error',debug:'debug',dir:'dir',table:'table',trace:'trace'};
var c=window.console;Object.keys(types).forEach(function(k){var orig=c[k];if(typeof orig!=='function')return;
c[k]=function(){var args=[];for(var i=0;i<arguments.length;i++)args.push(ro(arguments[i]));
send('Runtime.consoleAPICalled',{type:types[k],args:args,stackTrace:{callFrames:frames()}});return orig.apply(this,arguments);};});
var oa=c.assert;c.assert=function(cond){if(!cond){var args=[];for(var i=1;i<arguments.length;i++)args.push(ro(arguments[i]));
send('Runtime.consoleAPICalled',{type:'assert',args:args,stackTrace:{callFrames:frames()}});}return oa.apply(this,arguments);};
addEventListener('error',function(e){if(!(e instanceof ErrorEvent))return;var d={text:e.message||'Uncaught',url:e.filename||undefined,lineNumber:e.lineno?e.lineno-1:undefined,columnNumber:e.colno?e.colno-1:undefined};
if(e.error!==undefined&&e.error!==null)d.exception=ro(e.error);send('Runtime.exceptionThrown',{exceptionDetails:d});},true);
addEventListener('unhandledrejection',function(e){send('Runtime.exceptionThrown',{exceptionDetails:{text:'Uncaught (in promise)',exception:ro(e.reason)}});});
})();)JS";

const json::Value kNull;

// The result may be null; callers then drop the event.
BrowserTabs* tabs_of(framework::App& app) { return app.state<BrowserTabs>().get(); }

// What a tab's webview keeps beside it: its number, the window it belongs
// to (where its page events go), its captured resources by request id and
// what its page told of them.
struct TabData {
  // Not owned; the app has to outlive the view.
  framework::App* app = nullptr;
  std::uint32_t tab = 0;
  std::string window;
  // Oldest first. Each pointer owns one reference, taken in `on_resource_load_started` and given
  // back on eviction or in the destructor.
  std::deque<std::pair<std::string, WebKitWebResource*>> resources;
  PageRequests requests;
  // Because of this destructor a copy with entries in `resources` would release each reference
  // twice. Copy only the app, tab and window, as the context menu does.
  ~TabData() {
    for (auto& r : resources) g_object_unref(r.second);
  }
};

constexpr const char* kTabDataKey = "orvex-tab-data";

// Null for a view that carries no tab data, such as one that is not a browser tab.
TabData* tab_data(WebKitWebView* view) { return static_cast<TabData*>(g_object_get_data(G_OBJECT(view), kTabDataKey)); }

// One counter serves all tabs, so an id is unique in the process and not just within its tab.
// `fetch_add` returns the value before the addition, so the first id is 1.
std::uint64_t next_request_number() {
  static std::atomic<std::uint64_t> counter{1};
  return counter.fetch_add(1);
}

// Turns the headers into an object with one entry for each name, or JSON null when there are none
// to read. Values of a repeated name are joined by a line break: two `Set-Cookie` headers `a=1`
// and `b=2` give `a=1\nb=2`. Setting the second one plainly would lose the first.
json::Value headers_value(SoupMessageHeaders* headers) {
  if (!headers) return nullptr;
  json::Object out;
  SoupMessageHeadersIter it;
  soup_message_headers_iter_init(&it, headers);
  const char *name = nullptr, *value = nullptr;
  while (soup_message_headers_iter_next(&it, &name, &value)) {
    json::Value* existing = out.find(name);
    if (existing && existing->is_string())
      existing->as_string() += std::string("\n") + value;
    else
      out.set(name, value);
  }
  return out;
}

// Sends a page event to the tab's own window.
void emit_to_window(const TabData& data, std::string_view event, const json::Value& payload) {
  data.app->emit_to(data.window, event, json::to_text(payload));
}

// Passes the event on as text, which `handle_devtools_event` parses again. The engine's events,
// the page's console events and the picker's messages thus share one entry point.
void capture(TabData& data, std::string_view method, const json::Value& params) {
  BrowserTabs* tabs = tabs_of(*data.app);
  if (!tabs) return;
  handle_devtools_event(*data.app, *tabs, data.window, data.tab, method, json::to_text(params));
}

// --- page handlers -------------------------------------------------------------

// The web-process extension's report of the process that made this tab's page.
gboolean on_user_message(WebKitWebView* view, WebKitUserMessage* message, gpointer) {
  // FALSE leaves messages of other names to other handlers. For this name the answer is TRUE even
  // when the report is dropped, as nobody else is meant to take it.
  if (g_strcmp0(webkit_user_message_get_name(message), kPageProcessMessage) != 0) return FALSE;
  TabData* data = tab_data(view);
  // The parameters may be missing or of another type, and `g_variant_get_uint32` may only be
  // called on an unsigned 32-bit value, hence the type test before it.
  GVariant* pid = webkit_user_message_get_parameters(message);
  BrowserTabs* tabs = data ? tabs_of(*data->app) : nullptr;
  if (tabs && pid && g_variant_is_of_type(pid, G_VARIANT_TYPE_UINT32))
    accept_page_process(*tabs, data->tab, g_variant_get_uint32(pid));
  return TRUE;
}

void on_web_process_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason, gpointer) {
  TabData* data = tab_data(view);
  BrowserTabs* tabs = data ? tabs_of(*data->app) : nullptr;
  // The process is gone whatever the reason, so its recorded id must not stay attached to the tab.
  if (tabs) forget_page_process(*tabs, data->tab);
}

void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer) {
  // Only the two ends of a load matter here; redirects and commits pass without an event.
  if (event != WEBKIT_LOAD_STARTED && event != WEBKIT_LOAD_FINISHED) return;
  TabData* data = tab_data(view);
  if (!data) return;
  BrowserTabs* tabs = tabs_of(*data->app);
  if (!tabs) return;
  const char* uri = webkit_web_view_get_uri(view);
  bool started = event == WEBKIT_LOAD_STARTED;
  // The fields are tab, address, title, loading and zoom. An empty optional means that this event
  // says nothing about the field, so the title and zoom handlers fill in only their own.
  records::BrowserTabState state{data->tab, std::string(uri ? uri : ""), std::nullopt, started, std::nullopt};
  data->app->emit_to(data->window, "browser://state", *json::to_json(state));

  double stored = 1.0;
  std::optional<std::string> mode;
  {
    // Everything needed is copied out under the lock. Setting the zoom further down raises
    // `notify::zoom-level`, whose handler takes this same mutex, so the engine must not be called
    // from inside this block.
    std::lock_guard lock(tabs->mutex);
    TabView& tv = tabs->tab_views[data->tab];
    // From start to finish of a load, `on_zoom_changed` undoes zoom changes that differ from the
    // stored value. The finish lifts the hold.
    tv.hold_zoom = started;
    stored = tv.zoom;
    if (!started) {
      auto it = tabs->pick_modes.find(data->tab);
      if (it != tabs->pick_modes.end()) mode = it->second;
    }
  }
  if (started) return;
  // Brings back the stored zoom if the load left another one. Levels are floating point, so
  // differences up to 0.001 count as equal. The hold is already lifted, so the resulting
  // notification stores the level again and reports it to the window.
  if (std::fabs(webkit_web_view_get_zoom_level(view) - stored) > 0.001) webkit_web_view_set_zoom_level(view, stored);
  // Hidden tabs are only hidden here: the engine cannot suspend a page.
  if (mode) {
    // Picking is still on for this tab, but the picker went with the old document, so it is
    // started anew. It runs in the page's own world (no world name given), where `kBindingScript`
    // defined the function it sends through. No callback is given, so a failure passes unnoticed.
    std::string script = picker_start_script(*mode);
    webkit_web_view_evaluate_javascript(view, script.c_str(), static_cast<gssize>(script.size()), nullptr, nullptr,
                                        nullptr, nullptr, nullptr);
  }
}

void on_title_changed(WebKitWebView* view, GParamSpec*, gpointer) {
  TabData* data = tab_data(view);
  if (!data) return;
  const char* title = webkit_web_view_get_title(view);
  records::BrowserTabState state{data->tab, std::nullopt, std::string(title ? title : ""), std::nullopt, std::nullopt};
  data->app->emit_to(data->window, "browser://state", *json::to_json(state));
}

// Tells a change to be kept from one that came with a load. Outside a load the new level becomes
// the stored one and goes to the window; during a load a differing level is set back.
void on_zoom_changed(WebKitWebView* view, GParamSpec*, gpointer) {
  TabData* data = tab_data(view);
  if (!data) return;
  BrowserTabs* tabs = tabs_of(*data->app);
  if (!tabs) return;
  double current = webkit_web_view_get_zoom_level(view);
  double stored = 1.0;
  bool revert = false;
  {
    std::lock_guard lock(tabs->mutex);
    TabView& tv = tabs->tab_views[data->tab];
    // Example: 1.5 is stored and a load resets the view to 1.0. The difference of 0.5 asks for a
    // revert, and setting 1.5 raises this signal again. That second call finds no difference, so
    // it takes the other branch and reports 1.5.
    if (tv.hold_zoom && std::fabs(current - tv.zoom) > 0.001) {
      revert = true;
      stored = tv.zoom;
    } else {
      tv.zoom = current;
    }
  }
  if (revert) {
    // Outside the lock, since the nested notification takes it. This call then returns without an
    // event, as the nested one has sent the right level.
    webkit_web_view_set_zoom_level(view, stored);
    return;
  }
  records::BrowserTabState state{data->tab, std::nullopt, std::nullopt, std::nullopt, current};
  data->app->emit_to(data->window, "browser://state", *json::to_json(state));
}

gboolean on_decide_policy(WebKitWebView* view, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                          gpointer) {
  // Other decisions, such as those about responses, stay with the engine: FALSE means not handled.
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION)
    return FALSE;
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  std::string address = uri ? uri : "";
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
    // FALSE lets the engine go on with the navigation; a refused scheme is ignored and reported as
    // handled, so the current page stays.
    if (tab_navigation_allowed(address)) return FALSE;
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  // A page never opens a window: the tab's window may open the address as a tab.
  if (TabData* data = tab_data(view); data && check_browser_url(address))
    emit_to_window(*data, "browser://new-tab", json::Object{{"url", address}});
  // Reached whether or not the address was passed on, so the engine opens no window even for an
  // address that `check_browser_url` turns down.
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

// A null answer tells the engine that no view is made for a page's request to open one.
GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction*, gpointer) { return nullptr; }

void on_bridge_message(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer view) {
  JSCValue* value = webkit_javascript_result_get_js_value(result);
  TabData* data = tab_data(WEBKIT_WEB_VIEW(view));
  // `kBindingScript` posts strings only, so another type did not come through the binding and is
  // dropped.
  if (!data || !jsc_value_is_string(value)) return;
  char* text = jsc_value_to_string(value);
  std::string payload = text ? text : "";
  // `jsc_value_to_string` hands over an allocated text. It is copied into `payload` first, then
  // freed, so the returns below have nothing to release.
  g_free(text);
  BrowserTabs* tabs = tabs_of(*data->app);
  if (!tabs) return;
  // Wraps the message in the shape of a protocol binding call. `handle_devtools_event` checks the
  // name in it and parses the payload as JSON of its own.
  json::Object params{{"name", kBridgeHandler}, {"payload", std::move(payload)}};
  handle_devtools_event(*data->app, *tabs, data->window, data->tab, "Runtime.bindingCalled", json::to_text(json::Value(params)));
}

// A request the page reported joins the engine's entry of it: the type the
// page knows it by and the body it sent.
void add_page_data(json::Value& params, const PageRequest& page) {
  // Replaces the engine's coarse "Other" or "Document". `params` must be an object; the ones
  // passed here stem from `on_resource_load_started`. A request without a body gets a null
  // `postData`.
  params.as_object().set("type", page.type);
  if (json::Value* request = params.as_object().find("request"); request && request->is_object())
    request->as_object().set("postData", page.post_data);
}

void on_page_report(TabData& data, PageReport report) {
  switch (report.kind) {
    case PageReport::Kind::Request: {
      // A copy, because the report is moved into `page_request` while its type and body are still
      // needed for the entry.
      PageRequest page = report.request;
      // There is a value only if the engine was first to start the request. Its entry has then
      // already gone out without the page's data and is sent again under the same request id. If
      // the page was first, the report waits until `engine_request` takes it.
      if (std::optional<json::Value> started = data.requests.page_request(std::move(report.request))) {
        add_page_data(*started, page);
        capture(data, "Network.requestWillBeSent", *started);
      }
      return;
    }
    case PageReport::Kind::Response:
      // The result is not needed: a body whose key names no request of the tab, or one past the
      // bound, is simply not kept.
      data.requests.keep_body(report.key, std::move(report.body));
      return;
    case PageReport::Kind::Gone:
      data.requests.page_gone(report.key);
      return;
  }
}

void on_capture_message(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer view) {
  JSCValue* value = webkit_javascript_result_get_js_value(result);
  TabData* data = tab_data(WEBKIT_WEB_VIEW(view));
  if (!data || !jsc_value_is_string(value)) return;
  char* text = jsc_value_to_string(value);
  // Only a view of `text`: it must not be read after the `g_free` below, which is why parsing
  // comes before it.
  std::string_view message = text ? text : "";
  std::optional<json::Value> parsed;
  // The size is tested before any parsing. The bound is 1048576 / 3 * 4 + 4096 = 349525 * 4 + 4096
  // = 1402196 bytes, and it holds for console messages as well as for response bodies.
  if (message.size() <= kPageReportBound)
    if (auto p = json::parse(message)) parsed = std::move(*p);
  g_free(text);
  if (!parsed || !parsed->is_object()) return;
  const json::Value* method = parsed->find("method");
  // Two kinds of message share this handler. Those of `kCaptureScript` name a protocol method; a
  // message without one is read as a request report from `kPageNetworkScript`.
  if (!method) {
    if (auto report = read_page_report(*parsed)) on_page_report(*data, std::move(*report));
    return;
  }
  const json::Value* params = parsed->find("params");
  if (!method->is_string() || !params) return;
  // Only the console events come from the page; the network ones come from
  // the engine's own resource signals, joined with the page's reports.
  const std::string& m = method->as_string();
  // Any other method is dropped, so the page cannot add network entries of its own beside the
  // engine's.
  if (m != "Runtime.consoleAPICalled" && m != "Runtime.exceptionThrown") return;
  capture(*data, m, *params);
}

// Gives a new request its id, keeps its resource for later reading, sends the first entry and
// follows the resource to its end. The id is what ties the later response, finish and failure
// events to this entry.
void on_resource_load_started(WebKitWebView* view, WebKitWebResource* resource, WebKitURIRequest* request, gpointer) {
  TabData* data = tab_data(view);
  if (!data) return;
  std::string id = std::to_string(next_request_number());
  // The deque's own reference, so that `captured_resource` can still hand the resource out after
  // the engine is done with it.
  g_object_ref(resource);
  data->resources.emplace_back(id, resource);
  while (data->resources.size() > kKeptResources) {
    // The page data goes by the id in the front entry, so this must come before the entry is
    // popped. With 300 kept, the 301st request pushes out the oldest one together with its body.
    data->requests.forget(data->resources.front().first);
    g_object_unref(data->resources.front().second);
    data->resources.pop_front();
  }
  // The id also travels on the resource itself, because its signals can still come after its entry
  // has left the deque. The copy is freed along with the resource.
  g_object_set_data_full(G_OBJECT(resource), "orvex-request-id", g_strdup(id.c_str()), g_free);
  g_object_set_data(G_OBJECT(resource), "orvex-tab-view", view);
  const char* method = webkit_uri_request_get_http_method(request);
  const char* uri = webkit_uri_request_get_uri(request);
  // The main resource is the page itself; the rest start as "Other" until the page says more.
  bool document = webkit_web_view_get_main_resource(view) == resource;
  json::Value params = json::Object{{"requestId", id},
                                    {"type", document ? "Document" : "Other"},
                                    {"request", json::Object{{"method", method ? method : "GET"},
                                                             {"url", uri ? uri : ""},
                                                             {"headers", headers_value(webkit_uri_request_get_http_headers(request))}}}};
  // Asked before the event is sent, so that a report already waiting goes out with the first
  // entry. The parameters are passed along because a report that comes later needs them to send
  // the entry again.
  if (auto page = data->requests.engine_request(id, method ? method : "GET", uri ? uri : "", document, params))
    add_page_data(params, *page);
  capture(*data, "Network.requestWillBeSent", params);

  g_signal_connect(resource, "notify::response", G_CALLBACK(+[](WebKitWebResource* r, GParamSpec*, gpointer v) {
                     TabData* d = tab_data(WEBKIT_WEB_VIEW(v));
                     WebKitURIResponse* response = webkit_web_resource_get_response(r);
                     if (!d || !response) return;
                     const char* id = static_cast<const char*>(g_object_get_data(G_OBJECT(r), "orvex-request-id"));
                     // From here on a late page report no longer brings the request's entry back,
                     // so no second start is sent after the response.
                     if (id) d->requests.engine_response(id);
                     guint status = webkit_uri_response_get_status_code(response);
                     const char* mime = webkit_uri_response_get_mime_type(response);
                     // The phrase is derived from the status code, 404 giving "Not Found"; it is
                     // not the text the server sent.
                     const char* phrase = soup_status_get_phrase(status);
                     capture(*d, "Network.responseReceived",
                             json::Object{{"requestId", id ? id : ""},
                                          {"response", json::Object{{"status", status},
                                                                    {"statusText", phrase ? phrase : ""},
                                                                    {"mimeType", mime ? mime : ""},
                                                                    {"headers", headers_value(webkit_uri_response_get_http_headers(response))}}}});
                   }),
                   view);
  g_signal_connect(resource, "finished", G_CALLBACK(+[](WebKitWebResource* r, gpointer v) {
                     TabData* d = tab_data(WEBKIT_WEB_VIEW(v));
                     // The engine emits "finished" after "failed" too. The mark set by the failure
                     // handler keeps a failed request from being reported as loaded.
                     if (!d || g_object_get_data(G_OBJECT(r), "orvex-failed")) return;
                     const char* id = static_cast<const char*>(g_object_get_data(G_OBJECT(r), "orvex-request-id"));
                     WebKitURIResponse* response = webkit_web_resource_get_response(r);
                     // The length is the one the response declares, not a count of the bytes
                     // received, and 0 stands for no response.
                     guint64 length = response ? webkit_uri_response_get_content_length(response) : 0;
                     capture(*d, "Network.loadingFinished",
                             json::Object{{"requestId", id ? id : ""}, {"encodedDataLength", static_cast<std::uint64_t>(length)}});
                   }),
                   view);
  g_signal_connect(resource, "failed", G_CALLBACK(+[](WebKitWebResource* r, GError* error, gpointer v) {
                     TabData* d = tab_data(WEBKIT_WEB_VIEW(v));
                     if (!d) return;
                     // Set here for the "finished" handler, which runs after this one.
                     g_object_set_data(G_OBJECT(r), "orvex-failed", GINT_TO_POINTER(1));
                     const char* id = static_cast<const char*>(g_object_get_data(G_OBJECT(r), "orvex-request-id"));
                     // Sets a load that was called off apart from one that broke.
                     bool canceled = error && g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED);
                     capture(*d, "Network.loadingFailed",
                             json::Object{{"requestId", id ? id : ""},
                                          {"errorText", error && error->message ? error->message : ""},
                                          {"canceled", canceled}});
                   }),
                   view);
}

// A right-click: the window draws its own page menu, except in a text field.
gboolean on_context_menu(WebKitWebView* view, WebKitContextMenu*, GdkEvent* event, WebKitHitTestResult* hit,
                         gpointer) {
  TabData* data = tab_data(view);
  if (!data) return FALSE;
  // FALSE lets the engine show its own menu, with its editing commands.
  if (webkit_hit_test_result_context_is_editable(hit)) return FALSE;
  std::string kind = "page";
  // The order decides when several apply: a click on an image inside a selection is "image". Media
  // counts as "video" until the script's answer says otherwise.
  if (webkit_hit_test_result_context_is_image(hit))
    kind = "image";
  else if (webkit_hit_test_result_context_is_selection(hit))
    kind = "selection";
  else if (webkit_hit_test_result_context_is_media(hit))
    kind = "video";
  // Without an event the position stays at 0, 0.
  double ex = 0, ey = 0;
  if (event) gdk_event_get_coords(event, &ex, &ey);
  // Event coordinates are in logical pixels and the payload wants device pixels: 120.4 at scale 2
  // gives 240.8, rounded to 241.
  int scale = std::max(1, gtk_widget_get_scale_factor(GTK_WIDGET(view)));
  auto cut = [](const char* text, std::size_t n) { return text ? first_chars(text, n) : std::string(); };
  std::string link = webkit_hit_test_result_context_is_link(hit) ? cut(webkit_hit_test_result_get_link_uri(hit), kMenuText) : "";
  std::string link_text = link.empty() ? "" : cut(webkit_hit_test_result_get_link_label(hit), kLinkText);
  std::string source;
  if (webkit_hit_test_result_context_is_image(hit))
    source = cut(webkit_hit_test_result_get_image_uri(hit), kMenuText);
  else if (webkit_hit_test_result_context_is_media(hit))
    source = cut(webkit_hit_test_result_get_media_uri(hit), kMenuText);
  // Held by pointer so that it can be handed to the asynchronous answer below.
  auto payload = std::make_unique<json::Object>(json::Object{
      {"tab", data->tab},
      {"x", static_cast<std::int64_t>(std::lround(ex * scale))},
      {"y", static_cast<std::int64_t>(std::lround(ey * scale))},
      {"kind", kind},
      {"pageUrl", cut(webkit_web_view_get_uri(view), kMenuText)},
      {"linkUrl", link},
      {"linkText", link_text},
      {"sourceUrl", source}});
  // The selected text goes with a click on it only; it is read from the
  // document in a world of the program's own. The engine tells audio from
  // video no more than media from its controls: the element the page's
  // context-target script recorded does.
  bool selection = webkit_hit_test_result_context_is_selection(hit);
  bool media = !selection && (kind == "video" || kind == "page");
  if (!selection) payload->set("selection", "");
  // What is left here is an image outside a selection, which needs no script.
  if (!selection && !media) {
    emit_to_window(*data, "browser://context-menu", json::Value(std::move(*payload)));
    return TRUE;
  }
  struct Pending {
    // Copied because the tab may be closed before the script answers, and its own data goes with
    // the view.
    TabData data;  // the app, tab and window only; no resources
    std::unique_ptr<json::Object> payload;
    bool media;
  };
  auto* pending = new Pending{TabData{data->app, data->tab, data->window, {}}, std::move(payload), media};
  const char* script = media ? kMediaTargetScript : "String(window.getSelection ? window.getSelection() : '')";
  // The media script needs the page's world, where the context target was recorded. The selection
  // is read in a separate world, where the page's own script variables do not reach.
  webkit_web_view_evaluate_javascript(
      view, script, -1, media ? nullptr : "orvex-menu", nullptr, nullptr,
      +[](GObject* source, GAsyncResult* result, gpointer user) {
        // Takes over the allocation, so it is freed however the callback ends.
        std::unique_ptr<Pending> p(static_cast<Pending*>(user));
        std::string answer;
        // Null when the evaluation failed, for instance because the page went away. The answer
        // then stays empty and the menu is sent with what the hit test found.
        if (JSCValue* v = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, nullptr)) {
          if (jsc_value_is_string(v)) {
            char* s = jsc_value_to_string(v);
            answer = s ? s : "";
            g_free(s);
          }
          g_object_unref(v);
        }
        if (!p->media) {
          p->payload->set("selection", first_chars(answer, kMenuText));
        } else if (std::size_t space = answer.find(' '); space != std::string::npos) {
          // The answer is the kind, a space and the address. For "audio " with no address the
          // space is at 5, the kind is "audio" and the rest is empty.
          std::string kind = answer.substr(0, space);
          // Another word is ignored and leaves the kind as it was.
          if (kind == "audio" || kind == "video") {
            p->payload->set("kind", kind);
            // The hit test's address wins; the script's fills in only an empty one.
            json::Value* source_url = p->payload->find("sourceUrl");
            if (source_url && source_url->is_string() && source_url->as_string().empty())
              p->payload->set("sourceUrl", first_chars(std::string_view(answer).substr(space + 1), kMenuText));
          }
        }
        emit_to_window(p->data, "browser://context-menu", json::Value(std::move(*p->payload)));
      },
      pending);
  // TRUE keeps the engine's menu away at once, though the window's own menu event may follow only
  // after the script.
  return TRUE;
}

// --- downloads (one handler on the browser context) -----------------------------

void emit_download(WebKitDownload* download, const char* status, bool with_path) {
  WebKitWebView* view = webkit_download_get_web_view(download);
  TabData* data = view ? tab_data(view) : nullptr;
  // A download without a view, or from a view that is no browser tab, has no window to tell.
  if (!data) return;
  WebKitURIRequest* request = webkit_download_get_request(download);
  const char* url = request ? webkit_uri_request_get_uri(request) : nullptr;
  const char* dest = with_path ? webkit_download_get_destination(download) : nullptr;
  json::Value path = nullptr;
  if (dest) {
    // The destination may be a file URI or a plain path. Both branches allocate, so one `g_free`
    // fits them; a malformed URI gives null and the path stays null in the event.
    char* file = g_str_has_prefix(dest, "file:") ? g_filename_from_uri(dest, nullptr, nullptr) : g_strdup(dest);
    if (file) path = std::string(file);
    g_free(file);
  }
  emit_to_window(*data, "browser://download",
            json::Object{{"tab", data->tab}, {"url", url ? url : ""}, {"path", std::move(path)}, {"status", status}});
}

void watch_downloads(WebKitWebContext* context) {
  // The context is shared and this runs for each new tab. Without the mark three tabs would
  // connect three handlers and each download would be announced three times.
  if (g_object_get_data(G_OBJECT(context), "orvex-downloads")) return;
  g_object_set_data(G_OBJECT(context), "orvex-downloads", GINT_TO_POINTER(1));
  g_signal_connect(context, "download-started", G_CALLBACK(+[](WebKitWebContext*, WebKitDownload* download, gpointer) {
                     g_signal_connect(download, "decide-destination",
                                      G_CALLBACK(+[](WebKitDownload* d, gchar* suggested, gpointer) -> gboolean {
                                        std::string path = platform::unique_download_path(suggested ? suggested : "");
                                        // Must come before the event, which reads the destination
                                        // back from the download.
                                        webkit_download_set_destination(d, path.c_str());
                                        emit_download(d, "started", true);
                                        return TRUE;
                                      }),
                                      nullptr);
                     g_signal_connect(download, "failed", G_CALLBACK(+[](WebKitDownload* d, GError*, gpointer) {
                                        g_object_set_data(G_OBJECT(d), "orvex-failed", GINT_TO_POINTER(1));
                                        emit_download(d, "failed", true);
                                      }),
                                      nullptr);
                     g_signal_connect(download, "finished", G_CALLBACK(+[](WebKitDownload* d, gpointer) {
                                        // "finished" also follows a failure, so the mark decides
                                        // whether "done" is true.
                                        if (!g_object_get_data(G_OBJECT(d), "orvex-failed")) emit_download(d, "done", true);
                                      }),
                                      nullptr);
                   }),
                   nullptr);
}

}  // namespace

bool tab_navigation_allowed(std::string_view uri) {
  // GLib needs a terminated string, which a view does not promise.
  std::string text(uri);
  const char* scheme = g_uri_peek_scheme(text.c_str());  // lower case, interned
  // An address without a scheme, or an empty one, gives an empty string here and is refused.
  std::string s = scheme ? scheme : "";
  return s == "http" || s == "https" || s == "about" || s == "data" || s == "blob";
}

Result<framework::ChildWebview*> find_tab_webview(framework::App& app, std::uint32_t tab) {
  framework::ChildWebview* view = app.child_webview(tab_label(tab));
  // An entry whose webview is already gone counts as a closed tab.
  if (!view || !view->webview()) return make_error("That browser tab is not open");
  return view;
}

Result<framework::ChildWebview*> build_tab_webview(framework::App& app, std::string_view window, std::uint32_t tab,
                                                   const BrowserUrl& url, const framework::PhysicalRect& rect,
                                                   bool visible) {
  if (!app.window(window)) return make_error(std::string(kTabWindowGone));
  framework::ChildWebviewConfig config;
  config.label = tab_label(tab);
  config.parent_label = std::string(window);
  config.rect = rect;
  config.visible = visible;
  config.page_scripts = {std::string(kContextTargetScript), kBindingScript, kCaptureScript};
  // A frame's requests are the tab's too.
  config.frame_scripts = {kPageNetworkScript};
  // The page scripts do nothing when their handler is missing, so both names have to be registered
  // with the view.
  config.message_handlers = {kBridgeHandler, kCaptureHandler};
  // A failure returns from here, before anything has been allocated or connected.
  framework::ChildWebview* child = TRY(app.create_child_webview(config));
  WebKitWebView* view = child->webview();
  // A page may open a data: address in its own tab (the engine refuses that
  // by default); the program's own windows keep their settings.
  webkit_settings_set_allow_top_navigation_to_data_urls(webkit_web_view_get_settings(view), TRUE);
  auto* data = new TabData{&app, tab, std::string(window), {}};
  // The view owns the data from here on and deletes it when it is finalized, which also drops the
  // kept resources.
  g_object_set_data_full(G_OBJECT(view), kTabDataKey, data, [](gpointer p) { delete static_cast<TabData*>(p); });

  watch_downloads(app.browser_context());
  g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), nullptr);
  g_signal_connect(view, "create", G_CALLBACK(on_create), nullptr);
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), nullptr);
  g_signal_connect(view, "notify::title", G_CALLBACK(on_title_changed), nullptr);
  g_signal_connect(view, "notify::zoom-level", G_CALLBACK(on_zoom_changed), nullptr);
  g_signal_connect(view, "context-menu", G_CALLBACK(on_context_menu), nullptr);
  g_signal_connect(view, "resource-load-started", G_CALLBACK(on_resource_load_started), nullptr);
  g_signal_connect(view, "user-message-received", G_CALLBACK(on_user_message), nullptr);
  g_signal_connect(view, "web-process-terminated", G_CALLBACK(on_web_process_terminated), nullptr);
  WebKitUserContentManager* content = webkit_web_view_get_user_content_manager(view);
  // The content manager is an object of its own and may outlive the view. Connecting through the
  // view object cuts the handler when the view goes, so the handler is not called with a dead
  // pointer.
  g_signal_connect_object(content, "script-message-received::__orvexBridge", G_CALLBACK(on_bridge_message), view,
                          G_CONNECT_DEFAULT);
  g_signal_connect_object(content, "script-message-received::__orvexCapture", G_CALLBACK(on_capture_message), view,
                          G_CONNECT_DEFAULT);
  // Last, so that the first page's requests, title and messages already meet connected handlers.
  child->load(url.text);
  return child;
}

// The pointer is borrowed: the reference belongs to the tab and goes when the entry is pushed out
// or the tab closes. Take one of your own to hold it longer. Null means an unknown id or one no
// longer kept.
WebKitWebResource* captured_resource(framework::ChildWebview& view, std::string_view request_id) {
  TabData* data = view.webview() ? tab_data(view.webview()) : nullptr;
  if (!data) return nullptr;
  for (auto& [id, resource] : data->resources)
    if (id == request_id) return resource;
  return nullptr;
}

// The result points into the tab's own store, so use it before the main loop runs again.
const KeptBody* kept_response_body(framework::ChildWebview& view, std::string_view request_id) {
  TabData* data = view.webview() ? tab_data(view.webview()) : nullptr;
  return data ? data->requests.body(request_id) : nullptr;
}

void handle_devtools_event(framework::EventEmitter& emitter, BrowserTabs& tabs, std::string_view window,
                           std::uint32_t tab, std::string_view method, std::string_view params_json) {
  auto params = json::parse(params_json);
  if (!params) return;
  if (method == "Runtime.bindingCalled") {
    const json::Value* name = params->find("name");
    const json::Value* payload = params->find("payload");
    if (!name || !name->is_string() || name->as_string() != kBridgeHandler) return;
    // The size is checked before the payload is parsed.
    if (!payload || !payload->is_string() || payload->as_string().size() > kMaxBindingPayload) return;
    {
      std::lock_guard lock(tabs.mutex);
      // A message counts only while the program has picking on for this tab; others are dropped.
      if (!tabs.pick_modes.contains(tab)) return;
    }
    auto data = json::parse(payload->as_string());
    if (!data || !data->is_object()) return;
    const json::Value* kind = data->find("kind");
    if (!kind || !kind->is_string()) return;
    const std::string& k = kind->as_string();
    // A cancel or a finished area ends the pick mode, so the next load does not start the picker
    // again. Picks leave it on, as the user may go on picking.
    if (k == "cancel" || k == "area") {
      std::lock_guard lock(tabs.mutex);
      tabs.pick_modes.erase(tab);
    } else if (k != "picks") {
      return;
    }
    // Sent after the lock is released, with the page's object passed on whole beside the tab
    // number.
    emitter.emit_to(window, "browser://pick", json::to_text(json::Object{{"tab", tab}, {"data", std::move(*data)}}));
    return;
  }
  std::optional<json::Value> entry = capture_entry(method, *params);
  // An event that `capture_entry` makes no entry of is dropped without a message.
  if (!entry) return;
  emitter.emit_to(window, "browser://devtools", json::to_text(json::Object{{"tab", tab}, {"entry", std::move(*entry)}}));
}

}  // namespace orvex::browser_view
