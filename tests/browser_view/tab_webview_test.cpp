// Browser tabs in a real main window on a private X display, driven through
// the program's dispatcher, with pages from a loopback HTTP server; the main
// window's page records the "browser://" events it hears.
#include <gtest/gtest.h>
#include <webkit2/webkit2.h>

#include <atomic>
#include <memory>
#include <set>
#include <thread>
#include <optional>

#include <asio/co_spawn.hpp>
#include <asio/use_future.hpp>

#include "browser_view/browser_tabs.h"
#include "browser_view/devtools_call.h"
#include "commands/registry.h"
#include "common/base64.h"
#include "common/text.h"
#include "framework/app.h"
#include "platform/app_paths.h"
#include "json/reader.h"
#include "json/writer.h"
#include "support/app_config.h"
#include "support/env_guard.h"
#include "support/http_loopback.h"
#include "support/https_server.h"
#include "support/main_loop.h"
#include "support/temp_dir.h"
#include "support/x_keys.h"
#include "support/xvfb.h"

namespace orvex::browser_view {
namespace {

// Fixture that runs the whole program against a local server. A test sends a command through
// call(), which dispatches it and pumps the main loop until the responder fires. Events travel the
// other way: the window's page appends them to window.__seen, and seen() reads that list back by
// script. Webviews and commands make progress only while the loop is pumped, so tests wait with
// pump_until and never block.
class BrowserTabWebviews : public ::testing::Test {
 protected:
  void SetUp() override {
    // GTEST_SKIP returns from SetUp at once and the test body does not run, so app_ stays empty
    // without a display.
    if (!test::use_shared_display(env_)) GTEST_SKIP() << "Xvfb is not available";
    // Both variables point into the temporary folder before start_app, so the program under test
    // sees them from its first start and downloads land where the tests can read them.
    env_.set("HOME", dir_.path().string());
    env_.set("XDG_DOWNLOAD_DIR", (dir_.path() / "Downloads").string());
    // The elements are the targets of later tests: the file and mail links must lead nowhere, the
    // _blank link must become a "new-tab" event, and the button is what the picker test
    // right-clicks.
    server_.server.Get("/", [](const httplib::Request&, httplib::Response& res) {
      res.set_content("<title>Home</title><body style='margin:0;height:3000px'>"
                      "<a id=file href='file:///etc/hostname'>f</a><a id=mail href='mailto:a@b.c'>m</a>"
                      "<a id=blank target=_blank href='https://example.com/x?y=1'>b</a>"
                      "<button id=btn>Press</button><input id=field></body>",
                      "text/html");
    });
    server_.server.Get("/data.json", [](const httplib::Request&, httplib::Response& res) {
      res.set_content(R"({"ok":true})", "application/json");
    });
    // One page load gives a log line with three kinds of argument, a fetched resource and an
    // uncaught error. The error is thrown from a timer, after the log and the fetch have run.
    server_.server.Get("/console", [](const httplib::Request&, httplib::Response& res) {
      res.set_content("<script>console.log('hello', 1, {x: 2});fetch('/data.json').then(r=>r.text());"
                      "setTimeout(()=>{throw new Error('boom')},0)</script>",
                      "text/html");
    });
    // The title echoes the Cookie header of the request, so it shows what was stored before this
    // response's own Set-Cookie: "none" on a first visit, "seen=1" on the next.
    server_.server.Get("/cookie", [](const httplib::Request& req, httplib::Response& res) {
      res.set_header("Set-Cookie", "seen=1; Path=/");
      res.set_content("<title>" + (req.has_header("Cookie") ? req.get_header_value("Cookie") : std::string("none")) + "</title>", "text/html");
    });
    server_.server.Get("/keep", [](const httplib::Request&, httplib::Response& res) {
      // Max-Age makes this a lasting cookie. Without it the cookie would belong to the session and
      // could not be expected after a restart.
      res.set_header("Set-Cookie", "kept=1; Path=/; Max-Age=3600");
      res.set_content("<title>kept</title>", "text/html");
    });
    server_.server.Get("/report", [](const httplib::Request&, httplib::Response& res) {
      // The attachment header turns a navigation to this address into a download, so the tab keeps
      // the page it was showing.
      res.set_header("Content-Disposition", "attachment; filename=\"report.txt\"");
      res.set_content("quarterly figures\n", "text/plain");
    });
    // Promises more than it sends, then drops the connection.
    server_.server.Get("/broken", [](const httplib::Request&, httplib::Response& res) {
      res.set_header("Content-Disposition", "attachment; filename=\"broken.bin\"");
      res.set_content_provider(1'000'000, "application/octet-stream",
                               [](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                                 // The provider is called again with the offset reached so far. At
                                 // offset 0 it writes 7 of the announced 1,000,000 bytes; at
                                 // offset 7 it returns false, which makes the server give up the
                                 // connection.
                                 if (offset > 0) return false;
                                 return sink.write("partial", 7);
                               });
    });
    start_app();
  }

  // Builds the program's main window over the test's folders; a second call
  // after `app_.reset()` is a restart over the same browser profile.
  void start_app() {
    framework::AppConfig c = test::app_config(dir_.path());
    // The profile lies in dir_, which outlives app_, so a second start_app() finds the cookies of
    // the first.
    c.browser_data_dir = dir_.path() / "browser-profile";
    framework::WindowConfig main;
    main.label = "main";
    main.width = 900;
    main.height = 700;
    c.windows.push_back(main);
    app_.emplace(c);
    // The handler below passes the app's states on to the commands, so the tabs object is
    // registered before any command can arrive.
    app_->manage(std::make_shared<BrowserTabs>());
    app_->set_invoke_handler([](framework::App& a, framework::InvokeRequest req, framework::Responder r) {
      // rfind with position 0 is a prefix test. Browser commands take the program's real
      // dispatcher, while anything else is answered at once so that the front end's calls are not
      // left waiting.
      if (req.command.rfind("browser_", 0) == 0)
        commands::handle_invoke(&a, &a.states(), std::move(req), std::move(r));
      else
        r.resolve("null");  // the front end's own start-up calls
    });
    ASSERT_TRUE(app_->build());
    // main_ is borrowed from the window and is valid only as long as this app_. It is set anew
    // here because a restart replaces the webview.
    main_ = app_->window("main")->webview();
    listen_to_browser_events(main_);
  }

  // Has the window's page record every "browser://" event it hears.
  void listen_to_browser_events(WebKitWebView* page) {
    // Recording starts only after the load is over, since a page load would discard both
    // window.__seen and the listeners.
    ASSERT_TRUE(test::pump_until([&] { return !webkit_web_view_is_loading(page); }));
    // The script awaits each listen() before it returns "ok", so an event caused by a later
    // command cannot slip past an unregistered listener.
    ASSERT_EQ(test::run_page_script(page,
                                    "window.__seen = [];"
                                    "for (const n of ['state','download','new-tab','context-menu','pick','devtools'])"
                                    "  await window.__ORVEX__.listen('browser://' + n, (p) => window.__seen.push([n, p]));"
                                    "return 'ok';"),
              "ok");
  }

  // Calls a command as the window would (main by default) and waits for its answer.
  std::pair<bool, std::string> call(const std::string& name, const std::string& body,
                                    const std::string& window = "main") {
    // An empty optional means "no answer yet", which differs from an answer that failed. The
    // responder may run inside dispatch or later from the loop, and both orders work.
    std::optional<std::pair<bool, std::string>> answer;
    framework::InvokeRequest req;
    req.command = name;
    req.window_label = window;
    req.body = body;
    app_->dispatch(std::move(req), framework::Responder([&](bool ok, std::string json) { answer.emplace(ok, json); }));
    EXPECT_TRUE(test::pump_until([&] { return answer.has_value(); }, 20)) << name;
    // A call that timed out returns a failed pair, so ok() reports it as well instead of handing
    // an empty text to the test.
    return answer.value_or(std::make_pair(false, std::string("no answer")));
  }
  std::string ok(const std::string& name, const std::string& body, const std::string& window = "main") {
    auto [good, json] = call(name, body, window);
    EXPECT_TRUE(good) << name << " " << body << " -> " << json;
    return json;
  }
  std::string error(const std::string& name, const std::string& body) {
    auto [good, json] = call(name, body);
    EXPECT_FALSE(good) << name << " " << body << " -> " << json;
    // Command errors arrive as a JSON string, so the quotes and escapes are removed before the
    // comparison. Any other shape is returned as raw text, which then shows up in the failure
    // message.
    auto v = json::parse(json);
    return v && v->is_string() ? v->as_string() : json;
  }

  // The events a window's page (main's by default) heard so far, as [topic, payload] pairs.
  json::Array seen(const std::string& topic, WebKitWebView* page = nullptr) {
    // The whole history is read on each call and nothing is removed from it. A test that needs a
    // new event must therefore count the events or match something unique to it.
    auto text = test::run_page_script(page ? page : main_, "return JSON.stringify(window.__seen)");
    auto all = json::parse(text);
    json::Array out;
    // A list that cannot be read counts as empty, so a surrounding wait tries again rather than
    // failing.
    if (!all || !all->is_array()) return out;
    for (const json::Value& e : all->as_array())
      if (e[0].as_string() == topic) out.push_back(e[1]);
    return out;
  }
  bool wait_seen(const std::string& topic, const std::function<bool(const json::Array&)>& done,
                 WebKitWebView* page = nullptr) {
    // The condition sees all events since recording began, so one that arrived before the wait
    // started satisfies it at once.
    return test::pump_until([&] { return done(seen(topic, page)); }, 15);
  }

  WebKitWebView* tab_view(std::uint32_t tab) {
    // The webview is looked up afresh on each use because closing a tab or moving it to another
    // window ends the earlier one. The result is null when the tab is not open.
    framework::ChildWebview* c = app_->child_webview(tab_label(tab));
    return c ? c->webview() : nullptr;
  }
  // Right after browser_open the old page may still be there, idle and fully loaded, so "not
  // loading" alone proves nothing. The address must also contain url_part. As this is a substring
  // match, "/" fits practically any page, and callers pass a longer part when they must tell two
  // pages apart.
  bool tab_loaded(std::uint32_t tab, const std::string& url_part) {
    return test::pump_until([&] {
      WebKitWebView* v = tab_view(tab);
      if (!v || webkit_web_view_is_loading(v)) return false;
      const char* uri = webkit_web_view_get_uri(v);
      return uri && std::string(uri).find(url_part) != std::string::npos;
    });
  }
  std::string in_tab(std::uint32_t tab, const std::string& body) { return test::run_page_script(tab_view(tab), body); }

  // The capture entries of a kind heard so far: "request" entries by their
  // address, the others by their request id.
  std::vector<json::Value> entries(const std::string& kind, const std::string& url_or_id) {
    std::vector<json::Value> out;
    for (auto& e : seen("devtools")) {
      const json::Value& entry = e["entry"];
      if (entry["kind"].as_string() != kind) continue;
      // Only "request" entries are looked up by address. The later kinds are tied to their request
      // by id, which is why callers find the request first and then ask for its "response",
      // "finished" or "failed".
      const json::Value& match = kind == "request" ? entry["url"] : entry["id"];
      if (match.is_string() && match.as_string() == url_or_id) out.push_back(entry);
    }
    return out;
  }
  // The request id of the address's request once the engine has ended it.
  std::string ended_request(const std::string& url) {
    // Each round takes the newest request for the address and then looks for an ending under that
    // id. If the wait runs out, the expectation fails and the id is whatever was found last,
    // possibly empty.
    std::string id;
    EXPECT_TRUE(wait_seen("devtools", [&](const json::Array&) {
      auto requests = entries("request", url);
      if (requests.empty()) return false;
      id = requests.back()["id"].as_string();
      return !entries("finished", id).empty() || !entries("failed", id).empty();
    })) << url;
    return id;
  }
  // The answer of `browser_response_body`, or its error as {"error": text}.
  json::Value response_body(std::uint32_t tab, const std::string& id) {
    // Success and failure are folded into one value: the command's own object, or an object with
    // "error". A table of cases can then hold either kind as its expected answer.
    auto [good, text] = call("browser_response_body", R"({"tab":)" + std::to_string(tab) + R"(,"requestId":")" + id + R"("})");
    auto v = json::parse(text);
    if (!v) return json::Object{{"error", text}};
    if (!good) return json::Object{{"error", std::move(*v)}};
    return std::move(*v);
  }

  // Returns a member without outer braces, to be spliced into a larger object: bounds(0, 0, 10,
  // 10) gives "bounds":{"x":0,"y":0,"width":10,"height":10}. The caller supplies the comma before
  // it and the closing brace.
  std::string bounds(int x, int y, int w, int h) {
    return R"("bounds":{"x":)" + std::to_string(x) + R"(,"y":)" + std::to_string(y) + R"(,"width":)" +
           std::to_string(w) + R"(,"height":)" + std::to_string(h) + "}";
  }

  // Members are destroyed in reverse order, so app_ goes first, while the server, the folder and
  // the environment it uses still exist. Moving app_ above them would break that.
  test::EnvGuard env_;
  test::TempDir dir_;
  test::HttpLoopback server_;
  std::optional<framework::App> app_;
  WebKitWebView* main_ = nullptr;
};

TEST_F(BrowserTabWebviews, OpenPlacesReportsAndReusesTheTabWebview) {
  std::string url = server_.url("/");
  // The address is sent with a space on either side. The state events checked below must carry it
  // without them, so the command has to trim it.
  ok("browser_open", R"({"tab":7,"url":" )" + url + R"( ",)" + bounds(10, 40, 600, 400) + "}");
  framework::ChildWebview* tab = app_->child_webview("orvex-browser-7");
  ASSERT_TRUE(tab);
  EXPECT_EQ(tab->rect(), (framework::PhysicalRect{10, 40, 600, 400}));
  EXPECT_TRUE(tab->is_visible());
  // Waits for the end of the load; the events are gathered only afterwards, so both the start and
  // the end are in the list.
  ASSERT_TRUE(wait_seen("state", [](const json::Array& s) {
    for (auto& e : s) if (e.find("loading") && !e["loading"].as_bool()) return true;
    return false;
  }));
  json::Array states = seen("state");
  std::vector<std::string> loads;
  for (auto& e : states)
    if (e.find("loading")) {
      // A state event reports one kind of change, so an event about loading must not bring a title
      // or a zoom with it.
      EXPECT_FALSE(e.find("title"));
      EXPECT_FALSE(e.find("zoom"));
      EXPECT_EQ(e["url"].as_string(), url);
      loads.push_back(e["loading"].as_bool() ? "start" : "end");
    }
  // Only the first and last entries are fixed. What lies between is left open, since the engine
  // may report more than one step.
  EXPECT_EQ(loads.front(), "start");
  EXPECT_EQ(loads.back(), "end");

  // Opening it again navigates the same webview.
  WebKitWebView* first = tab_view(7);
  ok("browser_open", R"({"tab":7,"url":")" + server_.url("/cookie") + R"(",)" + bounds(0, 0, 300, 200) + "}");
  // The same pointer shows that the webview was navigated and not rebuilt, which keeps the tab's
  // history and state.
  EXPECT_EQ(tab_view(7), first);
  EXPECT_TRUE(tab_loaded(7, "/cookie"));

  EXPECT_EQ(error("browser_open", R"({"tab":7,"url":"file:///etc/passwd",)" + bounds(0, 0, 1, 1) + "}"),
            "The browser opens http and https pages, not file:");
  // A preload of another tab builds it hidden and leaves the shown one.
  ok("browser_preload", R"({"tab":8,"url":")" + url + R"(",)" + bounds(0, 0, 300, 200) + "}");
  ASSERT_TRUE(app_->child_webview("orvex-browser-8"));
  EXPECT_FALSE(app_->child_webview("orvex-browser-8")->is_visible());
  EXPECT_TRUE(app_->child_webview("orvex-browser-7")->is_visible());
  // The answer tells whether the tab exists. Tab 9 was never opened, so it gives false and changes
  // nothing; tab 8 was preloaded, so it is shown and tab 7 hidden.
  EXPECT_EQ(ok("browser_select", R"({"tab":9})"), "false");
  EXPECT_EQ(ok("browser_select", R"({"tab":8})"), "true");
  EXPECT_TRUE(app_->child_webview("orvex-browser-8")->is_visible());
  EXPECT_FALSE(app_->child_webview("orvex-browser-7")->is_visible());

  // Closing every tab touches only tab webviews and clears the selection.
  ok("browser_close", R"({"tab":null})");
  EXPECT_TRUE(app_->child_webviews().empty());
  EXPECT_TRUE(app_->window("main"));
  // With no tab selected, new bounds have nothing to act on, and the call must still succeed. The
  // same holds for closing a tab that was never open.
  EXPECT_EQ(ok("browser_set_bounds", "{" + bounds(0, 0, 10, 10) + "}"), "null");
  EXPECT_EQ(ok("browser_close", R"({"tab":41})"), "null");
}

// A tab belongs to the window that opened it: its webview sits over that
// window's page and its events go to that window alone. Opened again from
// another window, it moves there; closing its window ends it.
TEST_F(BrowserTabWebviews, ATabSitsInAndReportsToTheWindowThatOpenedIt) {
  framework::WindowConfig second;
  second.label = "window-2";
  second.width = 700;
  second.height = 500;
  auto made = app_->create_window(second);
  ASSERT_TRUE(made) << made.error();
  WebKitWebView* other = (*made)->webview();
  listen_to_browser_events(other);
  // Builds a condition that owns its copy of the title, as the returned lambda outlives the
  // argument. It serves both as a wait condition and, further down, as a direct check on a list.
  auto title_heard = [](const std::string& title) {
    return [title](const json::Array& s) {
      for (auto& e : s)
        if (e.find("title") && e["title"].as_string() == title) return true;
      return false;
    };
  };

  ok("browser_open", R"({"tab":5,"url":")" + server_.url("/") + R"(",)" + bounds(0, 0, 300, 200) + "}", "window-2");
  ASSERT_TRUE(app_->child_webview("orvex-browser-5"));
  EXPECT_EQ(app_->child_webview("orvex-browser-5")->parent_label(), "window-2");
  ASSERT_TRUE(wait_seen("state", title_heard("Home"), other));
  EXPECT_TRUE(seen("state").empty()) << "main hears nothing of another window's tab";
  // The zoom a command sets is reported to the tab's window too.
  ok("browser_zoom", R"({"tab":5,"factor":1.5})");
  ASSERT_TRUE(wait_seen("state", [](const json::Array& s) {
    for (auto& e : s)
      if (e.find("zoom") && e["zoom"].as_double() == 1.5) return true;
    return false;
  }, other));
  // Checked only after window-2 has heard the zoom event, so by now a copy sent to main by mistake
  // would have had its chance to arrive.
  EXPECT_TRUE(seen("state").empty());
  // A preload of another tab from that window builds it there as well.
  ok("browser_preload", R"({"tab":6,"url":")" + server_.url("/") + R"(",)" + bounds(0, 0, 300, 200) + "}", "window-2");
  ASSERT_TRUE(app_->child_webview("orvex-browser-6"));
  EXPECT_EQ(app_->child_webview("orvex-browser-6")->parent_label(), "window-2");

  // Opened from main, tab 5 moves to main: one webview, over main's page,
  // reporting to main.
  ok("browser_open", R"({"tab":5,"url":")" + server_.url("/cookie") + R"(",)" + bounds(0, 0, 300, 200) + "}");
  ASSERT_TRUE(app_->child_webview("orvex-browser-5"));
  EXPECT_EQ(app_->child_webview("orvex-browser-5")->parent_label(), "main");
  EXPECT_TRUE(tab_loaded(5, "/cookie"));
  // No cookie has been set in this profile yet, so the page's title is "none". That differs from
  // the "Home" heard earlier, so it can only come from the load that followed the move.
  ASSERT_TRUE(wait_seen("state", title_heard("none")));
  EXPECT_FALSE(title_heard("none")(seen("state", other)));

  // A call from a bare webview has no window to hold a tab.
  {
    // The request is built by hand because call() has no way to clear from_webview_window.
    std::optional<std::pair<bool, std::string>> answer;
    framework::InvokeRequest req;
    req.command = "browser_open";
    req.window_label = "main";
    req.from_webview_window = false;
    req.body = R"({"tab":9,"url":")" + server_.url("/") + R"(",)" + bounds(0, 0, 10, 10) + "}";
    app_->dispatch(std::move(req), framework::Responder([&](bool good, std::string json) { answer.emplace(good, json); }));
    ASSERT_TRUE(test::pump_until([&] { return answer.has_value(); }, 20));
    EXPECT_FALSE(answer->first);
    // The refusal must come before anything is built, so no webview for tab 9 may be left behind.
    EXPECT_FALSE(app_->child_webview("orvex-browser-9"));
  }

  // Closing window-2 ends the tab it still held.
  (*made)->destroy();
  // The child webview may go only after the loop has run, so its end is waited for. Tab 5 was
  // moved to main before, and therefore has to survive.
  EXPECT_TRUE(test::pump_until([&] { return !app_->child_webview("orvex-browser-6"); }));
  EXPECT_EQ(ok("browser_select", R"({"tab":6})"), "false");
  EXPECT_TRUE(app_->child_webview("orvex-browser-5"));
}

TEST_F(BrowserTabWebviews, TabPagesStayOnWebPagesAndReachNoCommand) {
  ok("browser_open", R"({"tab":1,"url":")" + server_.url("/") + R"(",)" + bounds(0, 0, 800, 600) + "}");
  ASSERT_TRUE(tab_loaded(1, "/"));
  // No bridge of the program: no invoke function, no command handler.
  EXPECT_EQ(in_tab(1, "return String(typeof window.__ORVEX__) + ' ' + String(!!(window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.orvex))"),
            "undefined false");
  // A command posted to every handler a tab page can see runs nothing: the
  // picker and capture handlers take only their own messages.
  EXPECT_EQ(in_tab(1, "const h = window.webkit.messageHandlers, posted = [];"
                      "const call = {cmd: 'browser_close', command: 'browser_close', args: {tab: null}, body: '{\"tab\":null}'};"
                      "for (const n of ['orvex', '__orvexBridge', '__orvexCapture']) {"
                      "  try { h[n].postMessage(JSON.stringify(call)); h[n].postMessage(call); posted.push(n); } catch (e) {}"
                      "}"
                      "return posted.join(',')"),
            "__orvexBridge,__orvexCapture");
  EXPECT_EQ(in_tab(1, "return 'after'"), "after");  // the posts above have been delivered
  EXPECT_TRUE(app_->child_webview("orvex-browser-1"));
  // Had the bridge handler taken the posted command for a pick, an event would be here. The open
  // tab checked just above shows that browser_close did not run either.
  EXPECT_TRUE(seen("pick").empty());
  // Refused navigations send no event that could be waited for. The _blank click therefore comes
  // last: once its event is heard, the earlier clicks have had time to act, and the address check
  // below would show a page that moved.
  in_tab(1, "document.getElementById('file').click(); document.getElementById('mail').click(); return 'ok'");
  in_tab(1, "location.href = 'javascript:void(0)'; return 'ok'");
  in_tab(1, "document.getElementById('blank').click(); return 'ok'");
  ASSERT_TRUE(wait_seen("new-tab", [](const json::Array& s) { return !s.empty(); }));
  // The whole payload is compared, so the event must hold the address and nothing else. The query
  // must come through unchanged.
  EXPECT_EQ(json::to_text(seen("new-tab")[0]), R"({"url":"https://example.com/x?y=1"})");
  EXPECT_TRUE(tab_loaded(1, server_.url("/")));
  // tab_loaded only looks for a part of the address, so the exact comparison is made here.
  EXPECT_EQ(std::string(webkit_web_view_get_uri(tab_view(1))), server_.url("/"));

  // A cookie set in one tab is seen by another.
  ok("browser_open", R"({"tab":1,"url":")" + server_.url("/cookie") + R"(",)" + bounds(0, 0, 800, 600) + "}");
  ASSERT_TRUE(tab_loaded(1, "/cookie"));
  ok("browser_preload", R"({"tab":2,"url":")" + server_.url("/cookie") + R"(",)" + bounds(0, 0, 800, 600) + "}");
  ASSERT_TRUE(tab_loaded(2, "/cookie"));
  EXPECT_EQ(in_tab(2, "return document.title"), "seen=1");
}

TEST_F(BrowserTabWebviews, PageCommandsZoomCaptureAndPicker) {
  // The call fails because tab 3 does not exist, yet the factor is remembered. The first load of
  // the tab below is expected to start at 1.5.
  EXPECT_EQ(error("browser_zoom", R"({"tab":3,"factor":1.5})"), "That browser tab is not open");
  ok("browser_open", R"({"tab":3,"url":")" + server_.url("/console") + R"(",)" + bounds(0, 0, 640, 480) + "}");
  ASSERT_TRUE(tab_loaded(3, "/console"));
  // The stored 1.5 was applied at the first load.
  EXPECT_NEAR(webkit_web_view_get_zoom_level(tab_view(3)), 1.5, 0.001);
  // Factors are held between 0.25 and 5: 0.1 is raised to 0.25, and 7 is lowered to 5.
  ok("browser_zoom", R"({"tab":3,"factor":0.1})");
  EXPECT_NEAR(webkit_web_view_get_zoom_level(tab_view(3)), 0.25, 0.001);
  ok("browser_zoom", R"({"tab":3,"factor":7})");
  EXPECT_NEAR(webkit_web_view_get_zoom_level(tab_view(3)), 5.0, 0.001);
  ok("browser_zoom", R"({"tab":3,"factor":1.5})");
  ASSERT_TRUE(wait_seen("state", [](const json::Array& s) {
    for (auto& e : s) if (e.find("zoom") && e["zoom"].as_double() == 1.5) return true;
    return false;
  }));
  // Two fields are allowed, the zoom and one more, so a zoom event carries no title, address or
  // loading flag.
  for (auto& e : seen("state"))
    if (e.find("zoom")) EXPECT_EQ(e.as_object().size(), 2u) << json::to_text(e);

  // Console and network entries; request, response and finished share an id.
  ASSERT_TRUE(wait_seen("devtools", [](const json::Array& s) {
    // Two console entries are expected from the page, the log line and the uncaught error. They
    // may come in either order.
    int n = 0;
    for (auto& e : s) if (e["entry"]["kind"].as_string() == "console") ++n;
    return n >= 2;
  }));
  // Ids are given by the engine and cannot be predicted, so they are found through the addresses
  // of the "request" entries.
  std::string json_id, page_id;
  for (auto& e : seen("devtools")) {
    const json::Value& entry = e["entry"];
    if (entry["kind"].as_string() != "request") continue;
    if (entry["url"].as_string().find("/data.json") != std::string::npos) json_id = entry["id"].as_string();
    if (entry["url"].as_string().find("/console") != std::string::npos) page_id = entry["id"].as_string();
  }
  ASSERT_FALSE(json_id.empty());
  // The entries of a request arrive one by one. Collecting the kinds before "finished" is heard
  // could miss the last of them.
  ASSERT_TRUE(wait_seen("devtools", [&](const json::Array& s) {
    for (auto& e : s)
      if (e["entry"]["kind"].as_string() == "finished" && e["entry"]["id"].as_string() == json_id) return true;
    return false;
  }));
  std::set<std::string> kinds, texts;
  for (auto& e : seen("devtools")) {
    const json::Value& entry = e["entry"];
    // The presence and type of the id are checked first, because an entry such as a console line
    // need not have one.
    if (entry.find("id") && entry["id"].is_string() && entry["id"].as_string() == json_id) kinds.insert(entry["kind"].as_string());
    if (entry["kind"].as_string() == "console") texts.insert(entry["text"].as_string());
  }
  EXPECT_EQ(kinds, (std::set<std::string>{"request", "response", "finished"}));
  EXPECT_TRUE(texts.count("hello 1 {x: 2}")) << json::to_text(json::Value(seen("devtools")));
  bool boom = false;
  // The engine words an uncaught error in its own way, so only the thrown message is looked for.
  for (auto& t : texts) boom = boom || t.find("boom") != std::string::npos;
  EXPECT_TRUE(boom);
  // The page's own document was not fetched by a script, so this covers a body that no page script
  // has read.
  auto body = json::parse(ok("browser_response_body", R"({"tab":3,"requestId":")" + page_id + R"("})"));
  ASSERT_TRUE(body && body->is_object());
  EXPECT_FALSE((*body)["base64Encoded"].as_bool());
  EXPECT_NE((*body)["body"].as_string().find("console.log('hello'"), std::string::npos);

  // Screenshots: quick is a JPEG, a clip a PNG of the clip, a thin clip the page.
  ok("browser_zoom", R"({"tab":3,"factor":1})");
  // Returns the decoded image bytes, or an empty string when the answer is no string. The buffer
  // from g_base64_decode belongs to the caller, hence the copy and the g_free.
  auto image = [&](const std::string& args) {
    auto v = json::parse(ok("browser_screenshot", args));
    std::string bytes;
    if (v && v->is_string()) {
      gsize n = 0;
      guchar* raw = g_base64_decode(v->as_string().c_str(), &n);
      bytes.assign(reinterpret_cast<char*>(raw), n);
      g_free(raw);
    }
    return bytes;
  };
  // Reads width and height from the PNG header: 8 bytes of signature, 4 of length and 4 of chunk
  // type put the width at 16 and the height at 20, high byte first. The bytes 00 00 00 64 give
  // 100. Going through uint8_t keeps bytes above 0x7f from turning negative.
  auto png_size = [](const std::string& png) {
    auto be = [&](std::size_t at) {
      return (std::uint32_t(std::uint8_t(png[at])) << 24) | (std::uint32_t(std::uint8_t(png[at + 1])) << 16) |
             (std::uint32_t(std::uint8_t(png[at + 2])) << 8) | std::uint32_t(std::uint8_t(png[at + 3]));
    };
    return png.size() > 24 ? std::make_pair(be(16), be(20)) : std::make_pair(0u, 0u);
  };
  std::string quick = image(R"({"tab":3,"quick":true,"clip":{"x":0,"y":0,"width":100,"height":80}})");
  // These three bytes open a JPEG. Only the format is checked, not the size that comes of
  // combining "quick" with a clip.
  EXPECT_EQ(quick.substr(0, 3), "\xff\xd8\xff");
  // The clip starts at y 500, below the 480 pixel high view, so the picture has to include a part
  // of the page that is not on screen.
  std::string clipped = image(R"({"tab":3,"clip":{"x":0,"y":500,"width":100,"height":80}})");
  EXPECT_EQ(clipped.substr(1, 3), "PNG");
  EXPECT_EQ(png_size(clipped), std::make_pair(100u, 80u));
  // A width of 0.5 is less than one pixel. Such a clip is set aside, and the picture has the size
  // of the view, 640 by 480.
  std::string whole = image(R"({"tab":3,"clip":{"x":0,"y":0,"width":0.5,"height":80}})");
  EXPECT_EQ(png_size(whole), std::make_pair(640u, 480u));

  // Names are matched with their case: "Back" is unknown, whereas "back" further down gets as far
  // as the check for an open tab.
  EXPECT_EQ(error("browser_history", R"({"tab":3,"action":"Back"})"), "Unknown browser action: Back");
  EXPECT_EQ(error("browser_pick", R"({"tab":3,"mode":"Area"})"), "Unknown pick mode: Area");
  EXPECT_EQ(error("browser_page_action", R"({"tab":3,"action":"Print"})"), "Unknown page action: Print");
  EXPECT_EQ(error("browser_history", R"({"tab":99,"action":"back"})"), "That browser tab is not open");
  ok("browser_devtools", R"({"tab":3})");

  // The picker: evaluated twice, one picker; a pick reaches the window.
  ok("browser_open", R"({"tab":3,"url":")" + server_.url("/") + R"(",)" + bounds(0, 0, 640, 480) + "}");
  ASSERT_TRUE(tab_loaded(3, server_.url("/")));
  // Nothing has been right-clicked on this page yet, so the answer is null and not an element left
  // over from an earlier page.
  EXPECT_EQ(ok("browser_context_element", R"({"tab":3})"), "null");
  ok("browser_pick", R"({"tab":3,"mode":"element"})");
  ok("browser_pick", R"({"tab":3,"mode":"element"})");
  EXPECT_EQ(in_tab(3, "return document.querySelectorAll('orvex-picker').length + ' ' + window.__orvexPicker._state().mode"), "1 element");
  // Speaks to the bridge the way the picker does, without a real mouse pick. The event wraps the
  // message in "data" and adds the tab's number, since a window may hold several tabs.
  in_tab(3, "__orvexBridge(JSON.stringify({kind:'picks',items:[{tag:'button'}]})); return 'ok'");
  ASSERT_TRUE(wait_seen("pick", [](const json::Array& s) { return !s.empty(); }));
  EXPECT_EQ(json::to_text(seen("pick")[0]), R"({"data":{"items":[{"tag":"button"}],"kind":"picks"},"tab":3})");
  // The page remembers the element of the last contextmenu event, and the command asks for it
  // afterwards. A made-up event is enough here because no native menu is involved.
  in_tab(3, "document.getElementById('btn').dispatchEvent(new MouseEvent('contextmenu', {bubbles: true})); return 'ok'");
  auto element = json::parse(ok("browser_context_element", R"({"tab":3})"));
  ASSERT_TRUE(element && element->is_object()) << (element ? json::to_text(*element) : "");
  EXPECT_EQ((*element)["item"]["tag"].as_string(), "button");


  // Site data: about:blank has none; a page's own origin is cleared.
  in_tab(3, "localStorage.setItem('k', 'v'); return 'ok'");
  ok("browser_page_action", R"({"tab":3,"action":"clearSiteData"})");
  ASSERT_TRUE(tab_loaded(3, server_.url("/")));
  // String() turns a missing item into the text "null", as the helper compares texts.
  EXPECT_EQ(in_tab(3, "return String(localStorage.getItem('k'))"), "null");
  ok("browser_open", R"({"tab":3,"url":"about:blank",)" + bounds(0, 0, 640, 480) + "}");
  ASSERT_TRUE(tab_loaded(3, "about:blank"));
  EXPECT_EQ(error("browser_page_action", R"({"tab":3,"action":"clearSiteData"})"), "This page has no site data to clear");
}

TEST_F(BrowserTabWebviews, DownloadsLandInTheDownloadsFolderAndReportTheirEnd) {
  // The folder is asked of the program's own function, so the expected paths follow the same rule
  // as the download does.
  auto downloads = platform::downloads_folder();
  ASSERT_TRUE(downloads.ok());
  ok("browser_open", R"({"tab":4,"url":")" + server_.url("/") + R"(",)" + bounds(0, 0, 640, 480) + "}");
  ASSERT_TRUE(tab_loaded(4, "/"));
  // Several downloads run in this one tab, so their events are told apart by address.
  auto statuses = [&](const std::string& url) {
    std::vector<std::string> out;
    for (auto& e : seen("download"))
      if (e["url"].as_string() == url) out.push_back(e["status"].as_string());
    return out;
  };
  // A download has ended when its last status is no longer "started". Success and failure both end
  // the wait, and the exact list is compared afterwards.
  auto ended = [&](const std::string& url) {
    return wait_seen("download", [&](const json::Array&) {
      auto s = statuses(url);
      return !s.empty() && s.back() != "started";
    });
  };

  const std::string report = server_.url("/report");
  in_tab(4, "location.href = '/report'; return 'ok'");
  ASSERT_TRUE(ended(report));
  EXPECT_EQ(statuses(report), (std::vector<std::string>{"started", "done"}));
  const std::string expected = (*downloads / "report.txt").string();
  // The loop also covers the "started" event, so the final path has to be settled before the first
  // event goes out.
  for (auto& e : seen("download"))
    if (e["url"].as_string() == report) {
      EXPECT_EQ(e["tab"].as_uint(), 4u);
      EXPECT_EQ(e["path"].as_string(), expected);
    }
  EXPECT_EQ(test::read_file(expected), "quarterly figures\n");

  // A second download of the same name does not overwrite the first.
  in_tab(4, "location.href = '/report?again'; return 'ok'");
  ASSERT_TRUE(ended(report + "?again"));
  for (auto& e : seen("download"))
    if (e["url"].as_string() == report + "?again") EXPECT_EQ(e["path"].as_string(), (*downloads / "report (1).txt").string());

  // A connection dropped halfway ends as "failed".
  const std::string broken = server_.url("/broken");
  in_tab(4, "location.href = '/broken'; return 'ok'");
  ASSERT_TRUE(ended(broken));
  EXPECT_EQ(statuses(broken), (std::vector<std::string>{"started", "failed"}));
  // The page itself stayed where it was.
  EXPECT_EQ(std::string(webkit_web_view_get_uri(tab_view(4))), server_.url("/"));
}

TEST_F(BrowserTabWebviews, ALastingCookieOutlivesARestartOfTheProgram) {
  ok("browser_open", R"({"tab":1,"url":")" + server_.url("/keep") + R"(",)" + bounds(0, 0, 640, 480) + "}");
  ASSERT_TRUE(tab_loaded(1, "/keep"));
  // Makes sure the cookie was stored at all, so a failure after the restart can only mean that it
  // was lost in between.
  EXPECT_EQ(in_tab(1, "return document.cookie"), "kept=1");
  // Ends the whole program, tabs included. Pointers to its webviews are dead from here until
  // start_app() sets main_ again.
  app_.reset();

  start_app();
  ok("browser_open", R"({"tab":1,"url":")" + server_.url("/cookie") + R"(",)" + bounds(0, 0, 640, 480) + "}");
  ASSERT_TRUE(tab_loaded(1, "/cookie"));
  // The title holds the cookies sent with the request. The seen=1 that this same response sets
  // came too late to be among them, so kept=1 stands alone.
  EXPECT_EQ(in_tab(1, "return document.title"), "kept=1");
}

TEST_F(BrowserTabWebviews, APageThatNeverAnswersOrClosesEndsTheCallWithItsMessage) {
  ok("browser_open", R"({"tab":5,"url":")" + server_.url("/") + R"(",)" + bounds(0, 0, 640, 480) + "}");
  ASSERT_TRUE(tab_loaded(5, "/"));
  auto start = [&](std::chrono::milliseconds bound) {
    // The promise never settles and awaitPromise makes the evaluation wait for it, so only the
    // time limit or the closing of the tab can end the call.
    json::Value params = json::Object{{"expression", "new Promise(() => {})"}, {"awaitPromise", true}};
    // The optional gives co_spawn a result type it can default-construct, which it needs when a
    // coroutine ends by an exception. The lambda captures nothing and takes the awaitable by
    // value, so the coroutine's own frame keeps all it uses.
    auto held = [](asio::awaitable<Result<json::Value>> t) -> asio::awaitable<std::optional<Result<json::Value>>> {
      co_return co_await std::move(t);
    };
    return asio::co_spawn(app_->runtime().io_context(),
                          held(devtools_call(*app_, 5, "Runtime.evaluate", std::move(params), bound)), asio::use_future);
  };
  auto answer = [&](auto& future) -> std::string {
    // The future is polled with a zero wait while the main loop runs. Blocking in get() would stop
    // the very loop that the webview needs.
    EXPECT_TRUE(test::pump_until([&] { return future.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }, 20));
    auto r = future.get();
    if (!r) return "no answer";
    return r->ok() ? "answered " + json::to_text(r->value()) : r->error();
  };

  // The bound runs out (short here; the commands use 15 s).
  auto slow = start(std::chrono::milliseconds(300));
  EXPECT_EQ(answer(slow), "The page took too long to answer");

  // The tab goes while the page still owes the answer.
  auto closing = start(kDevtoolsBound);
  EXPECT_EQ(ok("browser_close", R"({"tab":5})"), "null");
  EXPECT_EQ(answer(closing), "The page closed before answering");
}

TEST_F(BrowserTabWebviews, ARefusedConnectionIsCapturedAsFailedUnderItsRequestId) {
  int closed_port = 0;
  {
    // A server is started only to learn a port number and is gone at the end of the block. Nothing
    // listens there afterwards, so a connection is refused.
    test::HttpLoopback gone;
    closed_port = gone.port();
  }
  const std::string target = "http://127.0.0.1:" + std::to_string(closed_port) + "/nothing";
  // The handler runs later on the server's side and so holds its own copy of the target. The page
  // catches the rejected fetch itself, so the refusal has to be seen in the network entries.
  server_.server.Get("/refused", [target](const httplib::Request&, httplib::Response& res) {
    res.set_content("<script>fetch('" + target + "').catch(() => {})</script>", "text/html");
  });
  ok("browser_open", R"({"tab":6,"url":")" + server_.url("/refused") + R"(",)" + bounds(0, 0, 640, 480) + "}");
  // A request is matched by the target address and the id argument is ignored; the other kinds are
  // matched by id. The first lookup therefore passes an empty id and learns the real one.
  auto entry_of = [&](const std::string& kind, const std::string& id) -> std::optional<json::Value> {
    for (auto& e : seen("devtools")) {
      const json::Value& entry = e["entry"];
      if (entry["kind"].as_string() != kind) continue;
      if (kind == "request" ? entry["url"].as_string() == target : entry["id"] == json::Value(id)) return entry;
    }
    return std::nullopt;
  };
  ASSERT_TRUE(wait_seen("devtools", [&](const json::Array&) { return entry_of("request", "").has_value(); }));
  std::string id = (*entry_of("request", ""))["id"].as_string();
  ASSERT_TRUE(wait_seen("devtools", [&](const json::Array&) { return entry_of("failed", id).has_value(); }));
  json::Value failed = *entry_of("failed", id);
  EXPECT_TRUE(failed["error"].is_string() && !failed["error"].as_string().empty()) << json::to_text(failed);
  // Looked up after "failed" has arrived: a request must end in one way only.
  EXPECT_FALSE(entry_of("finished", id));
}

TEST_F(BrowserTabWebviews, ClearingATlsPagesSiteDataKeepsAnotherOrigins) {
  test::HttpsServer tls;
  tls.server().Get("/set", [](const httplib::Request&, httplib::Response& res) {
    res.set_header("Set-Cookie", "tls=1; Path=/; Max-Age=3600");
    res.set_content("<title>set</title>", "text/html");
  });
  tls.server().Get("/", [](const httplib::Request&, httplib::Response& res) {
    res.set_content("<title>secure</title>", "text/html");
  });
  tls.start();
  GError* error = nullptr;
  // The test server's certificate is not one the system knows, so it is allowed for this host in
  // the browser's context. This must happen before the first load from that server.
  GTlsCertificate* cert = g_tls_certificate_new_from_file(tls.ca_bundle().c_str(), &error);
  ASSERT_TRUE(cert) << (error ? error->message : "");
  webkit_web_context_allow_tls_certificate_for_host(app_->browser_context(), cert, "127.0.0.1");
  g_object_unref(cert);

  // Another origin (another host: cookies do not tell ports apart) with data of its own.
  const std::string other = "http://localhost:" + std::to_string(server_.port()) + "/";
  ok("browser_open", R"({"tab":2,"url":")" + other + R"(",)" + bounds(0, 0, 640, 480) + "}");
  ASSERT_TRUE(tab_loaded(2, "localhost"));
  // The other origin gets both a stored item and a cookie, because clearing has to leave both
  // kinds alone.
  in_tab(2, "localStorage.setItem('k', 'other'); document.cookie = 'other=1; max-age=3600; path=/'; return 'ok'");

  ok("browser_open", R"({"tab":2,"url":")" + tls.origin() + R"(/set",)" + bounds(0, 0, 640, 480) + "}");
  ASSERT_TRUE(tab_loaded(2, "/set"));
  // The clearing is done on "/" and not on "/set", which would hand out the cookie again if it
  // were loaded once more.
  ok("browser_open", R"({"tab":2,"url":")" + tls.origin() + R"(/",)" + bounds(0, 0, 640, 480) + "}");
  ASSERT_TRUE(tab_loaded(2, tls.origin() + "/"));
  in_tab(2, "localStorage.setItem('k', 'tls'); return 'ok'");
  EXPECT_EQ(in_tab(2, "return document.cookie + ' ' + localStorage.getItem('k')"), "tls=1 tls");
  ok("browser_page_action", R"({"tab":2,"action":"clearSiteData"})");
  ASSERT_TRUE(tab_loaded(2, tls.origin()));
  // An empty cookie string, the joining space and String(null) make " null", so both kinds of data
  // are gone.
  EXPECT_EQ(in_tab(2, "return document.cookie + ' ' + String(localStorage.getItem('k'))"), " null");

  ok("browser_open", R"({"tab":2,"url":")" + other + R"(",)" + bounds(0, 0, 640, 480) + "}");
  ASSERT_TRUE(tab_loaded(2, "localhost"));
  EXPECT_EQ(in_tab(2, "return document.cookie + ' ' + localStorage.getItem('k')"), "other=1 other");
}

// Whether a native menu is up: a mapped popup window holding a menu.
bool native_menu_shown() {
  bool shown = false;
  GList* tops = gtk_window_list_toplevels();
  for (GList* t = tops; t; t = t->next) {
    // GTK puts an open menu in a popup toplevel of its own, as that window's child. The mapped
    // check leaves out menus that exist but are hidden.
    GtkWidget* child = gtk_bin_get_child(GTK_BIN(t->data));
    if (gtk_widget_get_mapped(GTK_WIDGET(t->data)) && child && GTK_IS_MENU(child)) shown = true;
  }
  // Only the list belongs to the caller; the windows in it do not and must not be released.
  g_list_free(tops);
  return shown;
}

TEST_F(BrowserTabWebviews, ARealRightClickSendsThePageMenuEventExceptInATextField) {
  // Static storage lets the handler below use the picture without a capture.
  static const char kDot[] = "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg==";
  server_.server.Get("/dot.png", [](const httplib::Request&, httplib::Response& res) {
    gsize n = 0;
    guchar* png = g_base64_decode(kDot, &n);
    res.set_content(std::string(reinterpret_cast<char*>(png), n), "image/png");
    g_free(png);
  });
  // Half a second of silence: 8 kHz, 8-bit mono WAV.
  std::string wav = "RIFF";
  // WAV numbers are stored low byte first: 4036 is 0x0fc4 and is written as c4 0f 00 00.
  auto le32 = [&](std::uint32_t v) { for (int i = 0; i < 4; ++i) wav += static_cast<char>((v >> (8 * i)) & 0xff); };
  auto le16 = [&](std::uint16_t v) { for (int i = 0; i < 2; ++i) wav += static_cast<char>((v >> (8 * i)) & 0xff); };
  // The RIFF size counts all that follows this field: 36 bytes of headers plus 4,000 of samples.
  le32(36 + 4000);
  wav += "WAVEfmt ";
  // The format block is 16 bytes long: PCM, one channel, 8,000 samples and 8,000 bytes a second, 1
  // byte per sample frame, 8 bits. At that rate 4,000 bytes last half a second.
  le32(16), le16(1), le16(1), le32(8000), le32(8000), le16(1), le16(8);
  wav += "data";
  le32(4000);
  // Samples of 8 bits are unsigned in WAV, so silence is the middle value 0x80 and not zero.
  wav += std::string(4000, '\x80');
  server_.server.Get("/tone.wav", [wav](const httplib::Request&, httplib::Response& res) { res.set_content(wav, "audio/wav"); });
  // 5,000 two-byte characters: a cut by bytes would keep 2,000 of them.
  std::string long_text;
  for (int i = 0; i < 5000; ++i) long_text += "é";
  // Fixed positions give each element known click points: the link spans x 20 to 320 and y 20 to
  // 60, so a click at 60, 35 lands on it. Moving an element means changing the matching case
  // below.
  server_.server.Get("/menu", [long_text](const httplib::Request&, httplib::Response& res) {
    res.set_content("<meta charset=utf-8><title>Menu</title><body style='margin:0;font:20px sans-serif'>"
                    "<a id=link href='/next?x=1' style='position:absolute;left:20px;top:20px;width:300px;height:40px;display:block'>Next page</a>"
                    "<img id=img src='/dot.png' style='position:absolute;left:20px;top:80px;width:80px;height:80px'>"
                    "<p id=words style='position:absolute;left:20px;top:180px;margin:0'>Some chosen words</p>"
                    "<p id=long style='position:absolute;left:20px;top:240px;width:600px;margin:0;word-break:break-all'>" +
                        long_text + "</p>"
                    "<input id=field style='position:absolute;left:400px;top:20px;width:200px;height:30px'>"
                    "<audio id=sound controls src='/tone.wav' style='position:absolute;left:400px;top:80px;width:200px;height:40px'></audio>"
                    "<video id=film controls src='/tone.wav?v' style='position:absolute;left:400px;top:130px;width:200px;height:100px'></video></body>",
                    "text/html");
  });
  const std::string page = server_.url("/menu");
  ok("browser_open", R"({"tab":4,"url":")" + page + R"(",)" + bounds(30, 50, 700, 560) + "}");
  ASSERT_TRUE(tab_loaded(4, "/menu"));
  // A natural width of 1 proves that the picture was loaded, so the click meets a real image.
  ASSERT_EQ(in_tab(4, "return String(document.getElementById('img').naturalWidth)"), "1");
  // A readyState of 1 means that the duration and format are known. Both media elements must have
  // got that far before they are clicked.
  ASSERT_TRUE(test::pump_until([&] {
    return in_tab(4, "return String(['sound', 'film'].every((id) => document.getElementById(id).readyState >= 1))") == "true";
  })) << "the media did not load";

  // Where the tab's page lies on the display.
  GtkWidget* view = GTK_WIDGET(tab_view(4));
  GtkWidget* top = gtk_widget_get_toplevel(view);
  int left = 0, upper = 0, origin_x = 0, origin_y = 0;
  // A page point becomes a display point in two steps: from the view to its toplevel window, then
  // from that window to the screen. right_click adds both offsets to its x and y.
  ASSERT_TRUE(gtk_widget_translate_coordinates(view, top, 0, 0, &left, &upper));
  gdk_window_get_origin(gtk_widget_get_window(top), &origin_x, &origin_y);
  auto right_click = [&](int x, int y) { ASSERT_TRUE(test::click_at(origin_x + left + x, origin_y + upper + y, 3)); };
  const std::string select_words = "getSelection().selectAllChildren(document.getElementById('words')); return 'ok'";
  const std::string select_none = "getSelection().removeAllRanges(); return 'ok'";

  // In a text field the native menu shows and no event is sent.
  right_click(500, 35);
  ASSERT_TRUE(test::pump_until(native_menu_shown)) << "no native menu over the text field";
  ASSERT_TRUE(test::type_chord({"Escape"}));
  // The menu has to be gone before the next click, since an open menu would take that click for
  // itself.
  ASSERT_TRUE(test::pump_until([] { return !native_menu_shown(); }));

  struct Case {
    const char* what;
    std::string before;  // run in the page before the click
    int x, y;
    std::string kind, link_url, link_text, source_url, selection;
  };
  // The cut is at 4,000 characters. Each is 2 bytes in UTF-8, so 8,000 bytes are expected.
  const std::string first_4000(long_text.data(), 4000 * 2);
  // The second case has text selected elsewhere: the event describes what lies under the pointer,
  // so the kind stays "page" and the selection is empty. A link has no kind of its own and shows
  // only in its address and text.
  const std::vector<Case> cases = {
      {"a link", select_none, 60, 35, "page", server_.url("/next?x=1"), "Next page", "", ""},
      {"a link while other text is selected", select_words, 60, 35, "page", server_.url("/next?x=1"), "Next page", "", ""},
      {"an image", select_none, 50, 110, "image", "", "", server_.url("/dot.png"), ""},
      {"the selected text", select_words, 40, 190, "selection", "", "", "", "Some chosen words"},
      {"a selection of 5,000 characters",
       "getSelection().selectAllChildren(document.getElementById('long')); return 'ok'", 40, 250, "selection", "", "", "",
       first_4000},
      {"the bare page", select_none, 650, 100, "page", "", "", "", ""},
      {"an audio element", select_none, 500, 100, "audio", "", "", server_.url("/tone.wav"), ""},
      {"a video element", select_none, 500, 180, "video", "", "", server_.url("/tone.wav?v"), ""},
  };
  // The event list only grows, so the count of the previous round tells whether a new event has
  // come.
  std::size_t heard = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(in_tab(4, c.before), "ok");
    right_click(c.x, c.y);
    ASSERT_TRUE(wait_seen("context-menu", [&](const json::Array& s) { return s.size() > heard; }));
    json::Array events = seen("context-menu");
    // One event a click: the text field's click above sent none.
    ASSERT_EQ(events.size(), heard + 1) << json::to_text(json::Value(events));
    heard = events.size();
    const json::Value& e = events.back();
    // A field of the wrong type becomes a readable placeholder, so the comparison fails with the
    // actual value in its message.
    auto text = [&](const char* key) {
      const std::string* t = e[key].if_string();
      return t ? *t : "<not a text: " + json::to_text(e[key]) + ">";
    };
    // The nine fields are the ones checked below, so an added or missing field fails here.
    EXPECT_EQ(e.as_object().size(), 9u) << json::to_text(e);
    EXPECT_EQ(e["tab"], json::Value(4));
    // The position is relative to the tab's page. The tab lies at 30, 50 in the window, so
    // coordinates of the window would be off by that much.
    EXPECT_EQ(e["x"], json::Value(c.x)) << json::to_text(e["x"]);
    EXPECT_EQ(e["y"], json::Value(c.y)) << json::to_text(e["y"]);
    EXPECT_EQ(text("kind"), c.kind);
    EXPECT_EQ(text("pageUrl"), page);
    EXPECT_EQ(text("linkUrl"), c.link_url);
    EXPECT_EQ(text("linkText"), c.link_text);
    EXPECT_EQ(text("sourceUrl"), c.source_url);
    EXPECT_EQ(text("selection"), c.selection) << char_count(text("selection")) << " characters";
    // The event comes after the engine would have shown its menu.
    EXPECT_FALSE(native_menu_shown());
  }
}

// What the page sends: the body of each kind of request, as text of at most
// 8192 bytes (cut to 8000 characters in the entry) or null for what is no
// text, the script's resource type, and one row per request.
TEST_F(BrowserTabWebviews, ThePagesRequestsCarryTheirBodiesAndTypesInOneRowEach) {
  // The number in the path comes back in the title. The handler covers POST and GET; the PUT case
  // has no route and gets an error status, which is still a response and all that the row needs.
  auto posted = [](const httplib::Request& req, httplib::Response& res) {
    res.set_content("<title>posted " + req.matches[1].str() + "</title>", "text/html");
  };
  server_.server.Post(R"(/echo/(\d+))", posted);
  server_.server.Get(R"(/echo/(\d+))", posted);
  server_.server.Get("/bodies", [](const httplib::Request&, httplib::Response& res) {
    res.set_content("<title>Bodies</title>", "text/html");
  });
  ok("browser_open", R"({"tab":2,"url":")" + server_.url("/bodies") + R"(",)" + bounds(0, 0, 640, 480) + "}");
  ASSERT_TRUE(tab_loaded(2, "/bodies"));

  // Reports of the wrong shape or size are dropped: the image stays the
  // engine's own request.
  const std::string forged = server_.url("/echo/0");
  // The reports are posted before the image asks for the same address with GET. Had one been
  // accepted, the image's request would have joined it and taken its type or body. They fail by an
  // unlisted type, a body of 8,193 bytes, an empty key and an absent postData.
  ASSERT_EQ(in_tab(2, "const h = window.webkit.messageHandlers.__orvexCapture, u = " + json::to_text(json::Value(forged)) + ";"
                      "for (const r of [{key: 'a', method: 'GET', url: u, type: 'Image', postData: null},"
                      "                 {key: 'b', method: 'GET', url: u, type: 'Fetch', postData: 'x'.repeat(8193)},"
                      "                 {key: '', method: 'GET', url: u, type: 'Fetch', postData: null},"
                      "                 {key: 'd', method: 'GET', url: u, type: 'Fetch'}])"
                      "  h.postMessage(JSON.stringify({request: r}));"
                      "new Image().src = u; return 'ok'"),
            "ok");
  ended_request(forged);
  ASSERT_EQ(entries("request", forged).size(), 1u);
  // "Other" is what the engine's own row says, so no report was joined to it.
  EXPECT_EQ(entries("request", forged)[0]["type"].as_string(), "Other");
  EXPECT_TRUE(entries("request", forged)[0]["postData"].is_null());

  std::string two_byte;
  for (int i = 0; i < 4096; ++i) two_byte += "é";  // 8192 of 9000 bytes
  // Builds a script that fills and sends a form. requestSubmit() fires the submit event and
  // submit() does not, so the two values of "how" check that forms are captured on both ways. The
  // values hold a space and an ampersand to show the encoding.
  auto form = [](const std::string& enctype, const std::string& how) {
    return "const f = document.createElement('form'); f.method = 'post'; f.action = U; f.enctype = '" + enctype + "';"
           "for (const [n, v] of [['name', 'Ada L'], ['note', 'a&b']]) {"
           "  const i = document.createElement('input'); i.name = n; i.value = v; f.append(i); }"
           "document.body.append(f); f." + how + "();";
  };
  struct Case {
    const char* what;
    std::string script;  // U is the request's address
    std::string type;
    json::Value post_data;
    bool navigates = false;
  };
  // Two limits apply in turn. 9,000 "x" are cut to 8,192 bytes and then to 8,000 characters, with
  // an ellipsis. 4,500 "é" are 9,000 bytes, cut to 8,192 bytes or 4,096 characters, which is under
  // the second limit, so no ellipsis follows. A GET has no body even when the script passes one to
  // send().
  const std::vector<Case> cases = {
      {"text by fetch", "fetch(U, {method: 'POST', body: 'plain words'});", "Fetch", "plain words"},
      {"JSON by fetch",
       "fetch(U, {method: 'POST', headers: {'Content-Type': 'application/json'}, body: JSON.stringify({a: 1, b: [true, null]})});",
       "Fetch", R"({"a":1,"b":[true,null]})"},
      {"form fields by fetch", "fetch(U, {method: 'POST', body: new URLSearchParams({name: 'Ada L', n: '1'})});", "Fetch",
       "name=Ada+L&n=1"},
      {"binary bytes by fetch", "fetch(U, {method: 'POST', body: new Uint8Array([0, 159, 146, 150, 255])});", "Fetch", nullptr},
      {"text bytes by fetch", "fetch(U, {method: 'POST', body: new TextEncoder().encode('héllo')});", "Fetch", "héllo"},
      {"a Blob by fetch", "fetch(U, {method: 'POST', body: new Blob(['blob text'])});", "Fetch", nullptr},
      {"multipart by fetch", "const d = new FormData(); d.append('a', '1'); fetch(U, {method: 'POST', body: d});", "Fetch",
       nullptr},
      {"9,000 bytes by fetch", "fetch(U, {method: 'POST', body: 'x'.repeat(9000)});", "Fetch",
       std::string(8000, 'x') + "…"},
      {"9,000 bytes of two-byte characters", "fetch(U, {method: 'PUT', body: 'é'.repeat(4500)});", "Fetch", two_byte},
      {"a GET by fetch", "fetch(U);", "Fetch", nullptr},
      {"JSON by XMLHttpRequest", "const x = new XMLHttpRequest(); x.open('POST', U); x.send(JSON.stringify({q: 'x'}));", "XHR",
       R"({"q":"x"})"},
      {"a GET by XMLHttpRequest", "const x = new XMLHttpRequest(); x.open('GET', U); x.send('ignored');", "XHR", nullptr},
      {"a beacon", "navigator.sendBeacon(U, 'beacon text');", "Ping", "beacon text"},
      {"a urlencoded form", form("application/x-www-form-urlencoded", "requestSubmit"), "Document", "name=Ada+L&note=a%26b",
       true},
      {"a plain text form by submit()", form("text/plain", "submit"), "Document", "name=Ada L\r\nnote=a&b\r\n", true},
      {"a multipart form", form("multipart/form-data", "requestSubmit"), "Document", nullptr, true},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case has an address of its own, starting at 1 since 0 was used above, so the entries of
    // one case never mix with those of another.
    const std::string url = server_.url("/echo/" + std::to_string(++n));
    ASSERT_EQ(in_tab(2, "const U = " + json::to_text(json::Value(url)) + ";" + c.script + "return 'ok'"), "ok");
    // A form replaces the page, and the next script must run in the new one. From the first form
    // on, the scripts run in the page the previous form led to.
    if (c.navigates) ASSERT_TRUE(tab_loaded(2, url));
    std::string id = ended_request(url);
    auto requests = entries("request", url);
    // Two entries here would mean that the page's report and the engine's request had become
    // separate rows.
    ASSERT_EQ(requests.size(), 1u) << json::to_text(json::Value(json::Array(requests.begin(), requests.end())));
    EXPECT_EQ(requests[0]["type"].as_string(), c.type);
    EXPECT_EQ(requests[0]["postData"], c.post_data) << json::to_text(requests[0]["postData"]).substr(0, 200);
    EXPECT_EQ(entries("response", id).size(), 1u);
  }
}

// What the page receives: a script's response is read beside the page and
// answers `browser_response_body`; what the engine does not have, or what
// is past the bound, is the protocol's error, never a made-up body.
TEST_F(BrowserTabWebviews, AScriptsResponseBodyIsKeptBesideThePage) {
  static const std::string kAnswer = R"({"answer":42,"list":[1,2]})";
  std::string bytes;
  // All 256 byte values, which are not valid UTF-8 together, so this body can only be returned as
  // base64.
  for (int i = 0; i < 256; ++i) bytes += static_cast<char>(i);
  // 2 << 20 is 2,097,152 bytes, the length the page itself must report below although the copy is
  // given up.
  const std::string big(2 << 20, 'b');
  auto endless_stopped = std::make_shared<std::atomic<bool>>(false);
  server_.server.Get("/answer.json", [](const httplib::Request&, httplib::Response& res) {
    res.set_content(kAnswer, "application/json");
  });
  server_.server.Get("/bytes", [bytes](const httplib::Request&, httplib::Response& res) {
    res.set_content(bytes, "application/octet-stream");
  });
  server_.server.Get("/big", [big](const httplib::Request&, httplib::Response& res) { res.set_content(big, "text/plain"); });
  // The stream has no end of its own. The last argument is called by the server when it lets go of
  // the stream, so the flag shows that the reader has really stopped.
  server_.server.Get("/endless", [endless_stopped](const httplib::Request&, httplib::Response& res) {
    res.set_chunked_content_provider(
        "text/event-stream",
        [](std::size_t, httplib::DataSink& sink) {
          std::string chunk = "data: " + std::string(65536, 'e') + "\n\n";
          return sink.write(chunk.data(), chunk.size());
        },
        [endless_stopped](bool) { *endless_stopped = true; });
  });
  // The frame's addresses carry "?framed" to keep them apart from the same resources asked for by
  // the main page.
  server_.server.Get("/framed", [](const httplib::Request&, httplib::Response& res) {
    res.set_content("<img src='/bytes?framed'><img src='/empty?framed'><script>fetch('/answer.json?framed')</script>",
                    "text/html");
  });
  server_.server.Get("/empty", [](const httplib::Request&, httplib::Response& res) { res.set_content("", "text/plain"); });
  server_.server.Get("/reader", [](const httplib::Request&, httplib::Response& res) {
    res.set_content("<title>Reader</title>", "text/html");
  });
  ok("browser_open", R"({"tab":3,"url":")" + server_.url("/reader") + R"(",)" + bounds(0, 0, 640, 480) + "}");
  ASSERT_TRUE(tab_loaded(3, "/reader"));
  // Another host name for the same server makes another origin. Fetched with no-cors, its answer
  // is opaque: the page may not read it, so there is no body to keep.
  const std::string other_origin = "http://localhost:" + std::to_string(server_.port()) + "/answer.json?opaque";
  // The page reads every response itself, as it would without the copy.
  ASSERT_EQ(in_tab(3, "window.__read = {};"
                      "fetch('/answer.json?fetch').then(r => r.json()).then(j => __read.fetch = j.answer);"
                      "const x = new XMLHttpRequest(); x.open('GET', '/answer.json?xhr');"
                      "x.onload = () => __read.xhr = JSON.parse(x.responseText).answer; x.send();"
                      "const y = new XMLHttpRequest(); y.open('GET', '/answer.json?json'); y.responseType = 'json';"
                      "y.onload = () => __read.json = y.response.answer; y.send();"
                      "fetch('/bytes').then(r => r.arrayBuffer()).then(b => __read.bytes = b.byteLength);"
                      "fetch('/big').then(r => r.text()).then(t => __read.big = t.length);"
                      "fetch('/endless').then(async r => { const rd = r.body.getReader(); let got = 0;"
                      "  while (got < 3) { await rd.read(); ++got; } await rd.cancel(); __read.endless = got; });"
                      "fetch(" + json::to_text(json::Value(other_origin)) + ", {mode: 'no-cors'}).then(r => __read.opaque = r.type);"
                      "const f = document.createElement('iframe'); f.src = '/framed'; document.body.append(f);"
                      "return 'ok'"),
            "ok");
  // Seven reads are under way, each leaving one key in __read when done, so seven keys mean that
  // all have ended.
  ASSERT_TRUE(test::pump_until([&] {
    return in_tab(3, "return String(Object.keys(__read).length)") == "7";
  }, 20)) << in_tab(3, "return JSON.stringify(__read)");
  // Arrival order varies, so parsed objects are compared rather than texts. The null fallback
  // turns unreadable text into a mismatch.
  EXPECT_EQ(json::parse(in_tab(3, "return JSON.stringify(__read)")).value_or(nullptr),
            json::parse(R"({"fetch":42,"xhr":42,"json":42,"bytes":256,"big":2097152,"endless":3,"opaque":"opaque"})").value());
  // The endless stream is let go once the page is done with it.
  EXPECT_TRUE(test::pump_until([&] { return endless_stopped->load(); }, 20));

  auto text_body = [](const std::string& body) { return json::Value(json::Object{{"body", body}, {"base64Encoded", false}}); };
  const json::Value no_data = json::Object{{"error", "No data found for resource with given identifier"}};
  struct Case {
    const char* what;
    std::string url;
    json::Value answer;
  };
  // The engine may or may not have a body for what no script fetched: the frame's binary image
  // gives the error, while its empty image gives an empty text, which is an answer and not an
  // error.
  const std::vector<Case> cases = {
      {"JSON by fetch", server_.url("/answer.json?fetch"), text_body(kAnswer)},
      {"text by XMLHttpRequest", server_.url("/answer.json?xhr"), text_body(kAnswer)},
      {"JSON by XMLHttpRequest", server_.url("/answer.json?json"), text_body(kAnswer)},
      {"binary bytes by fetch", server_.url("/bytes"),
       json::Object{{"body", base64_encode(bytes)}, {"base64Encoded", true}}},
      {"a body past the bound", server_.url("/big"), no_data},
      {"an endless stream", server_.url("/endless"), no_data},
      {"an opaque answer", other_origin, no_data},
      {"a frame's fetch", server_.url("/answer.json?framed"), text_body(kAnswer)},
      {"a frame's image the engine did not keep", server_.url("/bytes?framed"), no_data},
      {"a frame's empty image", server_.url("/empty?framed"), text_body("")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string id = ended_request(c.url);
    ASSERT_FALSE(id.empty());
    EXPECT_EQ(entries("request", c.url).size(), 1u);
    // A kept body arrives once its copy is read. The others are settled
    // already: the page has read past the bound, or was never read beside.
    json::Value answer = response_body(3, id);
    // Only cases that expect a body are polled, because the copy may be finished a little after
    // the page's own read. The wait's result is not used: the last answer is compared below, so a
    // failure shows what came instead.
    if (!c.answer.find("error"))
      test::pump_until([&] {
        answer = response_body(3, id);
        return answer == c.answer;
      });
    EXPECT_EQ(json::to_text(answer).substr(0, 300), json::to_text(c.answer).substr(0, 300));
  }

  // The kept bodies go with the tab.
  std::string fetched = entries("request", server_.url("/answer.json?fetch"))[0]["id"].as_string();
  ok("browser_close", R"({"tab":3})");
  // The id was good a moment ago. The error now speaks of the tab, so the tab is checked before
  // the id.
  EXPECT_EQ(error("browser_response_body", R"({"tab":3,"requestId":")" + fetched + R"("})"), "That browser tab is not open");
}

// The wrapped calls behave for the page as the engine's own: they abort, fail
// and throw as before, and a page's own replacement of fetch works. (A
// streamed answer read as it comes is the endless stream above.)
TEST_F(BrowserTabWebviews, ThePagesOwnRequestsBehaveAsWithoutTheCapture) {
  // Shared with the server's threads, which may outlive the test's body.
  auto release = std::make_shared<std::atomic<bool>>(false);
  // Holds a response open without sending anything. The loop ends after at most 2,000 waits of 10
  // ms, about 20 seconds, or sooner when the test sets the flag or the client goes away.
  auto held = [release](std::size_t, httplib::DataSink& sink) {
    for (int i = 0; i < 2000 && !*release && sink.is_writable(); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return false;
  };
  server_.server.Get("/hang", [held](const httplib::Request&, httplib::Response& res) {
    res.set_chunked_content_provider("text/plain", held);
  });
  int closed_port = 0;
  {
    // The port is free again once the block ends, so the fetch to it must fail as a network error.
    test::HttpLoopback gone;
    closed_port = gone.port();
  }
  ok("browser_open", R"({"tab":4,"url":")" + server_.url("/console") + R"(",)" + bounds(0, 0, 640, 480) + "}");
  ASSERT_TRUE(tab_loaded(4, "/console"));
  // Runs as one async script and notes each outcome under its own key. The page's replacement of
  // fetch marks the response and is then taken off again, so the later calls use the captured one
  // directly. A second send() and a send() without open() must still throw to the page.
  auto answers = json::parse(in_tab(4, R"JS(
    const out = {};
    const c = new AbortController(), aborted = fetch('/hang', {signal: c.signal}); c.abort();
    out.abort = await aborted.then(() => 'resolved', (e) => e.name);
    out.fail = await fetch('http://127.0.0.1:)JS" + std::to_string(closed_port) + R"JS(/').then(() => 'resolved', (e) => e.name);
    const engine = window.fetch;
    window.fetch = function (...a) { return engine.apply(this, a).then((r) => { r.mine = true; return r; }); };
    const mine = await fetch('/data.json?own');
    out.own = [mine.mine, (await mine.json()).ok];
    window.fetch = engine;
    out.same = fetch('/data.json?same') instanceof Promise;
    const x = new XMLHttpRequest(); x.open('GET', '/hang');
    const ended = new Promise((done) => { x.onabort = () => done('abort'); }); x.send(); x.abort();
    out.xhrAbort = await ended;
    const s = new XMLHttpRequest(); s.open('GET', '/data.json?sync', false); s.send();
    out.sync = JSON.parse(s.responseText).ok;
    const t = new XMLHttpRequest(); t.open('GET', '/data.json?twice'); t.send();
    try { t.send(); out.twice = 'sent twice'; } catch (e) { out.twice = e.name; }
    try { new XMLHttpRequest().send(); out.unopened = 'sent'; } catch (e) { out.unopened = e.name; }
    out.beacon = navigator.sendBeacon('/data.json?beacon', 'b');
    return JSON.stringify(out);)JS"));
  ASSERT_TRUE(answers);
  EXPECT_EQ(*answers, json::parse(R"({"abort":"AbortError","fail":"TypeError","own":[true,true],"same":true,)"
                                  R"("xhrAbort":"abort","sync":true,"twice":"InvalidStateError",)"
                                  R"("unopened":"InvalidStateError","beacon":true})").value());
  *release = true;
  // The page's own fetch went through the capture's: one typed row.
  std::string own = ended_request(server_.url("/data.json?own"));
  // The page's replacement called the captured fetch once, so one row is expected and not one for
  // each layer.
  EXPECT_EQ(entries("request", server_.url("/data.json?own")).size(), 1u);
  EXPECT_EQ(entries("request", server_.url("/data.json?own"))[0]["type"].as_string(), "Fetch");
  // The second send() threw, so it must not have left a row of its own.
  EXPECT_EQ(entries("request", server_.url("/data.json?twice")).size(), 1u);
}

// Addresses with the data scheme load in a tab, from a link and from the
// page's script; the program's own windows keep the engine's refusal.
TEST_F(BrowserTabWebviews, DataAddressesLoadInATab) {
  // The permission is a setting of each webview. The main window is checked so that it is not
  // granted there along with the tabs.
  EXPECT_FALSE(webkit_settings_get_allow_top_navigation_to_data_urls(webkit_web_view_get_settings(main_)));
  ok("browser_open", R"({"tab":1,"url":")" + server_.url("/") + R"(",)" + bounds(0, 0, 640, 480) + "}");
  ASSERT_TRUE(tab_loaded(1, "/"));
  // The title is waited for instead of the address, since it shows that the document was really
  // rendered. It can be null before a page has one.
  auto titled = [&](const std::string& title) {
    return test::pump_until([&] {
      const char* t = webkit_web_view_get_title(tab_view(1));
      return t && title == t;
    });
  };
  in_tab(1, "const a = document.createElement('a'); a.href = 'data:text/html,<title>by link</title>';"
            "document.body.append(a); a.click(); return 'ok'");
  EXPECT_TRUE(titled("by link")) << webkit_web_view_get_uri(tab_view(1));
  // This navigation starts from the data page reached by the link, so the tab is still usable by
  // script there and can go on to another such address.
  in_tab(1, "location.href = 'data:text/html,<title>by script</title>'; return 'ok'");
  EXPECT_TRUE(titled("by script")) << webkit_web_view_get_uri(tab_view(1));
}

}  // namespace
}  // namespace orvex::browser_view
