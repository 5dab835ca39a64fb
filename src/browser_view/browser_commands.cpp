// The browser panes' webview commands. Each runs on the asynchronous
// workers; webview work is handed to the main thread, and BrowserTabs is
// locked only for its own reads and writes.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <glib.h>

#include "browser_view/browser_tabs.h"
#include "browser_view/devtools_call.h"
#include "browser_view/main_call.h"
#include "browser_view/picker_source.h"
#include "browser_view/tab_webview.h"
#include "commands/command.h"
#include "commands/registry.h"
#include "json/writer.h"
#include "records/browser_records.h"

namespace orvex::browser_view {

using namespace commands;

// TRY_STATUS for coroutine bodies.
#define BROWSER_CO_TRY(expr)                                           \
  do {                                                                 \
    Status browser_try_status = (expr);                                \
    if (!browser_try_status) co_return make_error(browser_try_status.error()); \
  } while (0)

namespace {

// Browser tab pages have no bridge; should a call ever claim to come from
// one, it is refused before any command is looked up.
const commands::CallerRefusal tab_pages_call_nothing{kTabLabelPrefix, "Browser tab pages cannot call commands"};


using records::BrowserBounds;
using records::BrowserClip;

framework::App& app_of(const AppHandle& h) { return *h.app(); }

// Drops the answer's value and keeps only its error, for commands whose callers need no result.
Status as_status(const MainAnswer& answer) {
  if (!answer) return make_error(answer.error());
  return ok_status();
}

void run_script(WebKitWebView* view, const std::string& script) {
  // The null callback makes this fire and forget: the call returns without waiting for the script,
  // and an exception inside the script is not reported here.
  webkit_web_view_evaluate_javascript(view, script.c_str(), static_cast<gssize>(script.size()), nullptr, nullptr,
                                      nullptr, nullptr, nullptr);
}

// Shows the tab (hidden when the pane is), places it when bounds are given,
// and hides every other tab. Main thread.
void show_only(framework::App& app, std::uint32_t tab, const std::optional<BrowserBounds>& bounds, bool visible) {
  for (framework::ChildWebview* child : app.child_webviews()) {
    // Webviews whose label is not a tab label yield no number and are passed over, so they are
    // neither hidden nor moved.
    auto n = tab_id_from_label(child->label());
    if (!n) continue;
    if (*n == tab) {
      // Placed before it is shown, so it does not appear at its old spot first. With tabs 1, 2 and
      // 3, tab 2 chosen and the pane hidden, tab 2 still gets its new rectangle and all three end
      // up hidden.
      if (bounds) child->set_rect(physical_rect_from_bounds(*bounds));
      visible ? child->show() : child->hide();
    } else {
      child->hide();
    }
  }
}

// Records the choice, then makes the webviews match it on the main thread. The choice is recorded
// whether or not the tab has a webview, so browser_select calls require_tab first and open_tab
// loads the tab first. Without bounds the tab keeps its present place.
asio::awaitable<Status> select_tab(framework::App& app, BrowserTabs& tabs, std::uint32_t tab,
                                   std::optional<BrowserBounds> bounds) {
  bool visible = false;
  {
    std::lock_guard lock(tabs.mutex);
    tabs.selected_tab = tab;
    // Copied under the lock, which ends before the co_await: the coroutine may resume on another
    // worker thread, and the main thread takes this mutex too, in browser_close.
    visible = tabs.pane_visible;
  }
  {
    auto work1 = [&app, tab, bounds, visible]() -> MainAnswer {
    show_only(app, tab, bounds, visible);
    return json::Value(nullptr);
  };
    co_return as_status(co_await on_main(app, std::move(work1)));
  }
}

// Sends the tab's webview to the address, building it over `window` when
// there is none. A tab opened from another window than the one holding it
// moves there: a page belongs to the window that opened it. Main thread.
MainAnswer load_tab(framework::App& app, const std::string& window, std::uint32_t tab, const BrowserUrl& address,
                    const BrowserBounds& bounds) {
  if (framework::ChildWebview* child = app.child_webview(tab_label(tab))) {
    // Same window: the existing webview goes to the new address and keeps its place, since the
    // bounds serve only a newly built one.
    if (child->parent_label() == window) {
      child->load(address.text);
      return json::Value(nullptr);
    }
    // Closed before the tab is built again over the new window, so that the old page does not live
    // on beside the new one.
    child->close();
  }
  TRY(build_tab_webview(app, window, tab, address, physical_rect_from_bounds(bounds), false));
  return json::Value(nullptr);
}

asio::awaitable<Status> open_tab(framework::App& app, BrowserTabs& tabs, const std::string& window, std::uint32_t tab,
                                 const std::string& url, BrowserBounds bounds) {
  // The address is checked before any state changes, so a refused one leaves the pane as it was.
  auto address = check_browser_url(url);
  if (!address) co_return make_error(address.error());
  {
    std::lock_guard lock(tabs.mutex);
    // Opening a tab also opens the pane. The flag is set here because select_tab reads it to
    // decide between showing and hiding.
    tabs.pane_visible = true;
  }
  {
    auto work2 = [&app, window, tab, a = *address, bounds]() -> MainAnswer { return load_tab(app, window, tab, a, bounds); };
    Status placed = as_status(co_await on_main(app, std::move(work2)));
    // A tab that could not be loaded is not selected, so the earlier choice stays and the other
    // tabs are not hidden.
    if (!placed) co_return placed;
  }
  co_return co_await select_tab(app, tabs, tab, bounds);
}

// The tab's webview exists (or "That browser tab is not open").
asio::awaitable<Status> require_tab(framework::App& app, std::uint32_t tab) {
  {
    // Only a look: the pointer is not handed back to the worker, since webviews are for the main
    // thread, and later steps look the tab up again.
    auto work3 = [&app, tab]() -> MainAnswer {
    TRY(find_tab_webview(app, tab));
    return json::Value(nullptr);
  };
    co_return as_status(co_await on_main(app, std::move(work3)));
  }
}

// Runs fn(webview) on the tab's page on the main thread.
template <class F>
asio::awaitable<MainAnswer> on_tab(framework::App& app, std::uint32_t tab, F fn) {
  // The tab is looked up here even after require_tab, because it may have been closed while the
  // coroutine was waiting; TRY then returns the error and fn is not called. fn is moved into the
  // work, so it must own or outlive whatever it uses there.
  return on_main(app, [&app, tab, fn = std::move(fn)]() mutable -> MainAnswer {
    framework::ChildWebview* child = TRY(find_tab_webview(app, tab));
    fn(*child);
    return json::Value(nullptr);
  });
}

// The page's origin as scheme://host[:port]; nothing for an opaque one.
std::optional<std::string> origin_of(const std::string& url) {
  // With SCHEME_NORMALIZE GLib reports an omitted port as the scheme's default, 80 for http, so
  // the default ports have to be filtered out again below.
  GUri* uri = g_uri_parse(url.c_str(), static_cast<GUriFlags>(G_URI_FLAGS_ENCODED | G_URI_FLAGS_SCHEME_NORMALIZE), nullptr);
  if (!uri) return std::nullopt;
  std::string scheme = g_uri_get_scheme(uri);
  const char* host = g_uri_get_host(uri);
  int port = g_uri_get_port(uri);
  std::optional<std::string> out;
  // Other schemes give nothing, which covers about:blank, file and data pages, and so does an
  // address without a host.
  if ((scheme == "http" || scheme == "https") && host && *host) {
    std::string h = host;
    // GLib returns an IPv6 host without its brackets, so they are put back; otherwise its colons
    // would run into the port. Host ::1 with port 8080 ends as [::1]:8080.
    if (h.find(':') != std::string::npos) h = "[" + h + "]";
    out = scheme + "://" + h;
    // An origin leaves out only its own scheme's default port: https with 443 stays bare, while
    // http with 443 keeps :443.
    if (port > 0 && !(scheme == "http" && port == 80) && !(scheme == "https" && port == 443))
      *out += ":" + std::to_string(port);
  }
  // The result owns its text, so the parsed address can be freed before returning.
  g_uri_unref(uri);
  return out;
}

// Method parameters are built outside the coroutine bodies (braced lists
// inside co_await expressions trip the compiler).
json::Value one_member(std::string key, json::Value value) {
  json::Object o;
  o.set(std::move(key), std::move(value));
  return o;
}

json::Value ignore_cache_params() { return one_member("ignoreCache", true); }

json::Value screenshot_params(const std::optional<BrowserClip>& clip, bool quick) {
  // Quick wins over the clip: the picture is a JPEG at quality 80 with no clip member, even when a
  // clip was given.
  if (quick) return json::Object{{"format", "jpeg"}, {"quality", 80}, {"optimizeForSpeed", true}};
  // A clip under one unit in width or height counts as none: 0.5 by 300 asks for a PNG without a
  // clip, while 1 by 1 is still cut out. Scale 1 keeps the clip at its own size.
  if (clip && clip->width >= 1 && clip->height >= 1)
    return json::Object{{"format", "png"},
                        {"clip", json::Object{{"x", clip->x}, {"y", clip->y}, {"width", clip->width},
                                              {"height", clip->height}, {"scale", 1}}}};
  return json::Object{{"format", "png"}};
}

}  // namespace

// The window comes from the call itself and not from an argument; load_tab moves the tab there if
// another window holds it.
ORVEX_COMMAND(browser_open, async,
              params(commands::app(), commands::webview_window(), commands::state<BrowserTabs>("tabs"),
                     commands::arg<std::uint32_t>("tab"), commands::arg<std::string>("url"),
                     commands::arg<BrowserBounds>("bounds")),
              [](AppHandle h, CallingWindow window, BrowserTabs& tabs, std::uint32_t tab, std::string url,
                 BrowserBounds bounds) -> asio::awaitable<Status> {
                co_return co_await open_tab(app_of(h), tabs, window.label, tab, url, bounds);
              });

// Loads an address into a tab without selecting it: selected_tab and pane_visible stay as they
// are, unless the tab is already the selected one.
ORVEX_COMMAND(browser_preload, async,
              params(commands::app(), commands::webview_window(), commands::state<BrowserTabs>("tabs"),
                     commands::arg<std::uint32_t>("tab"), commands::arg<std::string>("url"),
                     commands::arg<BrowserBounds>("bounds")),
              [](AppHandle h, CallingWindow window, BrowserTabs& tabs, std::uint32_t tab, std::string url,
                 BrowserBounds bounds) -> asio::awaitable<Status> {
                framework::App& app = app_of(h);
                auto address = check_browser_url(url);
                if (!address) co_return make_error(address.error());
                std::optional<std::uint32_t> selected;
                {
                  std::lock_guard lock(tabs.mutex);
                  selected = tabs.selected_tab;
                }
                // An empty selection equals no number, so this needs a real match. The tab is
                // already the chosen one, so it goes through the full open, which also turns the
                // pane visible. open_tab checks the text again, so what check_browser_url returns
                // must itself pass that check.
                if (selected == tab) co_return co_await open_tab(app, tabs, window.label, tab, address->text, bounds);
                {
                  auto work4 = [&app, w = window.label, tab, a = *address, bounds]() -> MainAnswer {
                    return load_tab(app, w, tab, a, bounds);
                  };
                  co_return as_status(co_await on_main(app, std::move(work4)));
                }
              });

ORVEX_COMMAND(browser_select, async,
              params(commands::app(), commands::state<BrowserTabs>("tabs"), commands::arg<std::uint32_t>("tab")),
              [](AppHandle h, BrowserTabs& tabs, std::uint32_t tab) -> asio::awaitable<Result<bool>> {
                framework::App& app = app_of(h);
                // A missing tab is answered with false and not with an error, so the caller can
                // tell it from a failed switch. The error's text is not read, so any failure of
                // this first look gives false.
                if (!(co_await require_tab(app, tab))) co_return false;
                // No bounds are passed: the tab comes back at the place it last had, and stays
                // hidden if the pane is.
                Status selected = co_await select_tab(app, tabs, tab, std::nullopt);
                if (!selected) co_return make_error(selected.error());
                co_return true;
              });

ORVEX_COMMAND(browser_set_visible, async,
              params(commands::app(), commands::state<BrowserTabs>("tabs"), commands::arg<bool>("visible")),
              [](AppHandle h, BrowserTabs& tabs, bool visible) -> asio::awaitable<Status> {
                std::optional<std::uint32_t> selected;
                {
                  std::lock_guard lock(tabs.mutex);
                  // Stored even when no tab is selected, because the next select_tab reads it:
                  // hide the pane first, select a tab later, and that tab stays hidden.
                  tabs.pane_visible = visible;
                  selected = tabs.selected_tab;
                }
                if (!selected) co_return ok_status();
                framework::App& app = app_of(h);
                {
                  auto work5 = [&app, s = *selected, visible]() -> MainAnswer {
                  // The selected tab may have lost its webview between the lock and this work.
                  // That is no error; nothing is shown or hidden and the command succeeds.
                  if (framework::ChildWebview* child = app.child_webview(tab_label(s))) visible ? child->show() : child->hide();
                  return json::Value(nullptr);
                };
                  co_return as_status(co_await on_main(app, std::move(work5)));
                }
              });

// Bounds are applied but not stored. With no tab selected the command succeeds without effect, and
// a tab chosen later through browser_select keeps its own rectangle until bounds are sent again.
ORVEX_COMMAND(browser_set_bounds, async,
              params(commands::app(), commands::state<BrowserTabs>("tabs"), commands::arg<BrowserBounds>("bounds")),
              [](AppHandle h, BrowserTabs& tabs, BrowserBounds bounds) -> asio::awaitable<Status> {
                std::optional<std::uint32_t> selected;
                {
                  std::lock_guard lock(tabs.mutex);
                  selected = tabs.selected_tab;
                }
                if (!selected) co_return ok_status();
                framework::App& app = app_of(h);
                {
                  auto work6 = [&app, s = *selected, bounds]() -> MainAnswer {
                  if (framework::ChildWebview* child = app.child_webview(tab_label(s)))
                    child->set_rect(physical_rect_from_bounds(bounds));
                  return json::Value(nullptr);
                };
                  co_return as_status(co_await on_main(app, std::move(work6)));
                }
              });

ORVEX_COMMAND(browser_history, async,
              params(commands::app(), commands::arg<std::uint32_t>("tab"), commands::arg<std::string>("action")),
              [](AppHandle h, std::uint32_t tab, std::string action) -> asio::awaitable<Status> {
                framework::App& app = app_of(h);
                // Comes before the action is looked at, so a closed tab is reported as such even
                // when the action is unknown too.
                BROWSER_CO_TRY(co_await require_tab(app, tab));
                if (action == "back")
                  {
                    // Success says only that the script was handed over: with nothing to go back
                    // to, history.back() does nothing and the command still succeeds.
                    auto work7 = [](framework::ChildWebview& c) { run_script(c.webview(), "history.back()"); };
                    co_return as_status(co_await on_tab(app, tab, std::move(work7)));
                  }
                if (action == "forward")
                  {
                    auto work8 = [](framework::ChildWebview& c) { run_script(c.webview(), "history.forward()"); };
                    co_return as_status(co_await on_tab(app, tab, std::move(work8)));
                  }
                if (action == "reload")
                  {
                    auto work9 = [](framework::ChildWebview& c) { webkit_web_view_reload(c.webview()); };
                    co_return as_status(co_await on_tab(app, tab, std::move(work9)));
                  }
                if (action == "hardReload") {
                  // A plain reload may reuse cached files, so this one goes through the DevTools
                  // method, where ignoreCache can be set.
                  json::Value reload = ignore_cache_params();
                  co_return as_status(co_await devtools_call(app, tab, std::string("Page.reload"), std::move(reload)));
                }
                co_return make_error("Unknown browser action: " + action);
              });

ORVEX_COMMAND(browser_zoom, async,
              params(commands::app(), commands::state<BrowserTabs>("tabs"), commands::arg<std::uint32_t>("tab"),
                     commands::arg<double>("factor")),
              [](AppHandle h, BrowserTabs& tabs, std::uint32_t tab, double factor) -> asio::awaitable<Status> {
                framework::App& app = app_of(h);
                // The clamped value is the one stored, applied and announced, so the three agree
                // whatever factor was asked for.
                double zoom = clamp_zoom(factor);
                {
                  std::lock_guard lock(tabs.mutex);
                  // The index operator adds an entry if the tab has none yet; browser_close erases
                  // it together with the webview.
                  tabs.tab_views[tab].zoom = zoom;
                }
                auto work10 = [&app, tab, zoom](framework::ChildWebview& c) {
                  webkit_web_view_set_zoom_level(c.webview(), zoom);
                  // Only the tab number and the zoom are filled in; the other three fields stay
                  // empty. The event goes to the window that holds the tab, read here on the main
                  // thread because load_tab can move a tab to another window.
                  records::BrowserTabState state{tab, std::nullopt, std::nullopt, std::nullopt, zoom};
                  app.emit_to(c.parent_label(), "browser://state", *json::to_json(state));
                };
                co_return as_status(co_await on_tab(app, tab, std::move(work10)));
              });

ORVEX_COMMAND(browser_screenshot, async,
              params(commands::app(), commands::arg<std::uint32_t>("tab"), commands::arg<std::optional<BrowserClip>>("clip"),
                     commands::arg<std::optional<bool>>("quick")),
              [](AppHandle h, std::uint32_t tab, std::optional<BrowserClip> clip,
                 std::optional<bool> quick) -> asio::awaitable<Result<std::string>> {
                framework::App& app = app_of(h);
                BROWSER_CO_TRY(co_await require_tab(app, tab));
                // An omitted quick counts as false, so a call with neither argument asks for a PNG
                // without a clip.
                json::Value shot = screenshot_params(clip, quick.value_or(false));
                auto answer = co_await devtools_call(app, tab, std::string("Page.captureScreenshot"), std::move(shot));
                if (!answer) co_return make_error(answer.error());
                // The answer is untyped JSON, so its shape is checked step by step: anything but
                // an object with a string under data ends in the error below and never reaches
                // as_string.
                const json::Value* data = answer->is_object() ? answer->find("data") : nullptr;
                if (!data || !data->is_string()) co_return make_error("The page returned no image");
                // Passed on as the method gave it, which in the DevTools protocol is Base64 text
                // and not raw image bytes.
                co_return data->as_string();
              });

ORVEX_COMMAND(browser_response_body, async,
              params(commands::app(), commands::arg<std::uint32_t>("tab"), commands::arg<std::string>("requestId")),
              [](AppHandle h, std::uint32_t tab, std::string request_id) -> asio::awaitable<Result<json::Value>> {
                framework::App& app = app_of(h);
                BROWSER_CO_TRY(co_await require_tab(app, tab));
                json::Value body = one_member("requestId", request_id);
                // The answer goes back unchanged. In the DevTools protocol it holds the body and a
                // base64Encoded flag, which the caller has to heed before using the text.
                co_return co_await devtools_call(app, tab, std::string("Network.getResponseBody"), std::move(body));
              });

ORVEX_COMMAND(browser_devtools, async, params(commands::app(), commands::arg<std::uint32_t>("tab")),
              [](AppHandle h, std::uint32_t tab) -> asio::awaitable<Status> {
                // There is no require_tab before this, because on_tab does the same look-up and
                // nothing here has to happen ahead of it.
                auto show = [](framework::ChildWebview& c) {
                  // WebKitGTK offers the inspector only with developer extras enabled, so the
                  // setting has to come before the show call.
                  webkit_settings_set_enable_developer_extras(webkit_web_view_get_settings(c.webview()), TRUE);
                  webkit_web_inspector_show(webkit_web_view_get_inspector(c.webview()));
                };
                co_return as_status(co_await on_tab(app_of(h), tab, std::move(show)));
              });

ORVEX_COMMAND(browser_pick, async,
              params(commands::app(), commands::state<BrowserTabs>("tabs"), commands::arg<std::uint32_t>("tab"),
                     commands::arg<std::string>("mode")),
              [](AppHandle h, BrowserTabs& tabs, std::uint32_t tab, std::string mode) -> asio::awaitable<Status> {
                framework::App& app = app_of(h);
                BROWSER_CO_TRY(co_await require_tab(app, tab));
                std::string script;
                if (mode == "element" || mode == "area") {
                  {
                    std::lock_guard lock(tabs.mutex);
                    // Recorded before the picker script is sent, so the mode is in place by the
                    // time the page can react. Going from element to area replaces the entry.
                    tabs.pick_modes[tab] = mode;
                  }
                  script = picker_start_script(mode);
                } else if (mode == "off") {
                  {
                    std::lock_guard lock(tabs.mutex);
                    // Erasing a tab that has no entry does nothing, so off may be sent to an open
                    // tab whether or not a pick is under way.
                    tabs.pick_modes.erase(tab);
                  }
                  script = std::string(kPickerStopScript);
                } else {
                  co_return make_error("Unknown pick mode: " + mode);
                }
                {
                  // Starting and stopping share this step, as they differ only in the text. The
                  // work holds its own copy of the script.
                  auto work11 = [script](framework::ChildWebview& c) { run_script(c.webview(), script); };
                  co_return as_status(co_await on_tab(app, tab, std::move(work11)));
                }
              });

ORVEX_COMMAND(browser_page_action, async,
              params(commands::app(), commands::arg<std::uint32_t>("tab"), commands::arg<std::string>("action")),
              [](AppHandle h, std::uint32_t tab, std::string action) -> asio::awaitable<Status> {
                framework::App& app = app_of(h);
                BROWSER_CO_TRY(co_await require_tab(app, tab));
                if (action == "print")
                  {
                    auto work12 = [](framework::ChildWebview& c) { run_script(c.webview(), "window.print()"); };
                    co_return as_status(co_await on_tab(app, tab, std::move(work12)));
                  }
                // From here on the action is clearSiteData. The order matters: read the page's
                // address, derive its origin, clear that origin's storage, then reload.
                if (action != "clearSiteData") co_return make_error("Unknown page action: " + action);
                std::string page_url;
                {
                  auto work13 = [&app, tab]() -> MainAnswer {
                  framework::ChildWebview* child = TRY(find_tab_webview(app, tab));
                  // The address travels back as a JSON string because MainAnswer carries a JSON
                  // value, which is why as_string fits below.
                  return json::Value(child->url());
                };
                  auto url = co_await on_main(app, std::move(work13));
                  if (!url) co_return make_error(url.error());
                  page_url = url->as_string();
                }
                std::optional<std::string> origin = origin_of(page_url);
                // A blank page or a local file ends here, before anything is cleared or reloaded.
                if (!origin) co_return make_error("This page has no site data to clear");
                json::Value clear = one_member("origin", *origin);
                // one_member returns a value that holds an object, so as_object is valid and adds
                // the second parameter.
                clear.as_object().set("storageTypes", "all");
                auto cleared = co_await devtools_call(app, tab, std::string("Storage.clearDataForOrigin"), std::move(clear));
                // The reload waits for the clearing, since a page loaded earlier could read its
                // old data again. If the clearing fails, the page is not reloaded.
                if (!cleared) co_return make_error(cleared.error());
                {
                  auto work14 = [](framework::ChildWebview& c) { webkit_web_view_reload(c.webview()); };
                  co_return as_status(co_await on_tab(app, tab, std::move(work14)));
                }
              });

ORVEX_COMMAND(browser_context_element, async, params(commands::app(), commands::arg<std::uint32_t>("tab")),
              [](AppHandle h, std::uint32_t tab) -> asio::awaitable<Result<json::Value>> {
                framework::App& app = app_of(h);
                BROWSER_CO_TRY(co_await require_tab(app, tab));
                json::Value describe = one_member("expression", picker_describe_script());
                // Asks for the result as plain JSON. Without it an object would come back as a
                // handle with no value member, and the command would answer null.
                describe.as_object().set("returnByValue", true);
                auto answer = co_await devtools_call(app, tab, std::string("Runtime.evaluate"), std::move(describe));
                if (!answer) co_return make_error(answer.error());
                // The protocol nests the outcome as a value inside a result object, and each level
                // is checked before stepping in. A script that yields undefined has no value
                // member, so the command answers null and not an error.
                const json::Value* result = answer->is_object() ? answer->find("result") : nullptr;
                const json::Value* value = result && result->is_object() ? result->find("value") : nullptr;
                co_return value ? *value : json::Value(nullptr);
              });

ORVEX_COMMAND(browser_close, async,
              params(commands::app(), commands::state<BrowserTabs>("tabs"), commands::arg<std::optional<std::uint32_t>>("tab")),
              [](AppHandle h, BrowserTabs& tabs, std::optional<std::uint32_t> tab) -> asio::awaitable<Status> {
                framework::App& app = app_of(h);
                {
                  auto work15 = [&app, &tabs, tab]() -> MainAnswer {
                  for (framework::ChildWebview* child : app.child_webviews()) {
                    auto n = tab_id_from_label(child->label());
                    // With a number only that tab matches; without one every tab webview is
                    // closed. With tabs 1 and 2 open and 2 given, 1 is skipped and 2 closed.
                    // Finding no match still counts as success.
                    if (!n || (tab && *n != *tab)) continue;
                    child->close();
                    // Taken anew for each tab and only after its close call, so the mutex is not
                    // held while a webview is being closed. The number was copied from the label
                    // earlier and does not depend on the closed webview.
                    std::lock_guard lock(tabs.mutex);
                    tabs.pick_modes.erase(*n);
                    tabs.tab_views.erase(*n);
                    tabs.page_processes.erase(*n);
                    // Left set, the number would make browser_set_visible and browser_set_bounds
                    // look for a closed tab, and a later browser_preload of that number would open
                    // the pane.
                    if (tabs.selected_tab == *n) tabs.selected_tab.reset();
                  }
                  return json::Value(nullptr);
                };
                  co_return as_status(co_await on_main(app, std::move(work15)));
                }
              });

}  // namespace orvex::browser_view
