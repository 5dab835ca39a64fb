// Browser tabs in a real main window on a private X display, driven through
// the program's dispatcher, with pages from a loopback HTTP server; the main
// window's page records the "browser://" events it hears.
#include <gtest/gtest.h>
#include <webkit2/webkit2.h>

#include <memory>
#include <optional>

#include <asio/co_spawn.hpp>
#include <asio/use_future.hpp>

#include "browser_view/browser_tabs.h"
#include "browser_view/devtools_call.h"
#include "commands/registry.h"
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

class BrowserTabWebviews : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!test::use_shared_display(env_)) GTEST_SKIP() << "Xvfb is not available";
    env_.set("HOME", dir_.path().string());
    env_.set("XDG_DOWNLOAD_DIR", (dir_.path() / "Downloads").string());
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
    server_.server.Get("/console", [](const httplib::Request&, httplib::Response& res) {
      res.set_content("<script>console.log('hello', 1, {x: 2});fetch('/data.json').then(r=>r.text());"
                      "setTimeout(()=>{throw new Error('boom')},0)</script>",
                      "text/html");
    });
    server_.server.Get("/cookie", [](const httplib::Request& req, httplib::Response& res) {
      res.set_header("Set-Cookie", "seen=1; Path=/");
      res.set_content("<title>" + (req.has_header("Cookie") ? req.get_header_value("Cookie") : std::string("none")) + "</title>", "text/html");
    });
    server_.server.Get("/keep", [](const httplib::Request&, httplib::Response& res) {
      res.set_header("Set-Cookie", "kept=1; Path=/; Max-Age=3600");
      res.set_content("<title>kept</title>", "text/html");
    });
    server_.server.Get("/report", [](const httplib::Request&, httplib::Response& res) {
      res.set_header("Content-Disposition", "attachment; filename=\"report.txt\"");
      res.set_content("quarterly figures\n", "text/plain");
    });
    // Promises more than it sends, then drops the connection.
    server_.server.Get("/broken", [](const httplib::Request&, httplib::Response& res) {
      res.set_header("Content-Disposition", "attachment; filename=\"broken.bin\"");
      res.set_content_provider(1'000'000, "application/octet-stream",
                               [](std::size_t offset, std::size_t, httplib::DataSink& sink) {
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
    c.browser_data_dir = dir_.path() / "browser-profile";
    framework::WindowConfig main;
    main.label = "main";
    main.width = 900;
    main.height = 700;
    c.windows.push_back(main);
    app_.emplace(c);
    app_->manage(std::make_shared<BrowserTabs>());
    app_->set_invoke_handler([](framework::App& a, framework::InvokeRequest req, framework::Responder r) {
      if (req.command.rfind("browser_", 0) == 0)
        commands::handle_invoke(&a, &a.states(), std::move(req), std::move(r));
      else
        r.resolve("null");  // the front end's own start-up calls
    });
    ASSERT_TRUE(app_->build());
    main_ = app_->window("main")->webview();
    listen_to_browser_events(main_);
  }

  // Has the window's page record every "browser://" event it hears.
  void listen_to_browser_events(WebKitWebView* page) {
    ASSERT_TRUE(test::pump_until([&] { return !webkit_web_view_is_loading(page); }));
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
    std::optional<std::pair<bool, std::string>> answer;
    framework::InvokeRequest req;
    req.command = name;
    req.window_label = window;
    req.body = body;
    app_->dispatch(std::move(req), framework::Responder([&](bool ok, std::string json) { answer.emplace(ok, json); }));
    EXPECT_TRUE(test::pump_until([&] { return answer.has_value(); }, 20)) << name;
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
    auto v = json::parse(json);
    return v && v->is_string() ? v->as_string() : json;
  }

  // The events a window's page (main's by default) heard so far, as [topic, payload] pairs.
  json::Array seen(const std::string& topic, WebKitWebView* page = nullptr) {
    auto text = test::run_page_script(page ? page : main_, "return JSON.stringify(window.__seen)");
    auto all = json::parse(text);
    json::Array out;
    if (!all || !all->is_array()) return out;
    for (const json::Value& e : all->as_array())
      if (e[0].as_string() == topic) out.push_back(e[1]);
    return out;
  }
  bool wait_seen(const std::string& topic, const std::function<bool(const json::Array&)>& done,
                 WebKitWebView* page = nullptr) {
    return test::pump_until([&] { return done(seen(topic, page)); }, 15);
  }

  WebKitWebView* tab_view(std::uint32_t tab) {
    framework::ChildWebview* c = app_->child_webview(tab_label(tab));
    return c ? c->webview() : nullptr;
  }
  bool tab_loaded(std::uint32_t tab, const std::string& url_part) {
    return test::pump_until([&] {
      WebKitWebView* v = tab_view(tab);
      if (!v || webkit_web_view_is_loading(v)) return false;
      const char* uri = webkit_web_view_get_uri(v);
      return uri && std::string(uri).find(url_part) != std::string::npos;
    });
  }
  std::string in_tab(std::uint32_t tab, const std::string& body) { return test::run_page_script(tab_view(tab), body); }

  std::string bounds(int x, int y, int w, int h) {
    return R"("bounds":{"x":)" + std::to_string(x) + R"(,"y":)" + std::to_string(y) + R"(,"width":)" +
           std::to_string(w) + R"(,"height":)" + std::to_string(h) + "}";
  }

  test::EnvGuard env_;
  test::TempDir dir_;
  test::HttpLoopback server_;
  std::optional<framework::App> app_;
  WebKitWebView* main_ = nullptr;
};

TEST_F(BrowserTabWebviews, OpenPlacesReportsAndReusesTheTabWebview) {
  std::string url = server_.url("/");
  ok("browser_open", R"({"tab":7,"url":" )" + url + R"( ",)" + bounds(10, 40, 600, 400) + "}");
  framework::ChildWebview* tab = app_->child_webview("orvex-browser-7");
  ASSERT_TRUE(tab);
  EXPECT_EQ(tab->rect(), (framework::PhysicalRect{10, 40, 600, 400}));
  EXPECT_TRUE(tab->is_visible());
  ASSERT_TRUE(wait_seen("state", [](const json::Array& s) {
    for (auto& e : s) if (e.find("loading") && !e["loading"].as_bool()) return true;
    return false;
  }));
  json::Array states = seen("state");
  std::vector<std::string> loads;
  for (auto& e : states)
    if (e.find("loading")) {
      EXPECT_FALSE(e.find("title"));
      EXPECT_FALSE(e.find("zoom"));
      EXPECT_EQ(e["url"].as_string(), url);
      loads.push_back(e["loading"].as_bool() ? "start" : "end");
    }
  EXPECT_EQ(loads.front(), "start");
  EXPECT_EQ(loads.back(), "end");

  // Opening it again navigates the same webview.
  WebKitWebView* first = tab_view(7);
  ok("browser_open", R"({"tab":7,"url":")" + server_.url("/cookie") + R"(",)" + bounds(0, 0, 300, 200) + "}");
  EXPECT_EQ(tab_view(7), first);
  EXPECT_TRUE(tab_loaded(7, "/cookie"));

  EXPECT_EQ(error("browser_open", R"({"tab":7,"url":"file:///etc/passwd",)" + bounds(0, 0, 1, 1) + "}"),
            "The browser opens http and https pages, not file:");
  // A preload of another tab builds it hidden and leaves the shown one.
  ok("browser_preload", R"({"tab":8,"url":")" + url + R"(",)" + bounds(0, 0, 300, 200) + "}");
  ASSERT_TRUE(app_->child_webview("orvex-browser-8"));
  EXPECT_FALSE(app_->child_webview("orvex-browser-8")->is_visible());
  EXPECT_TRUE(app_->child_webview("orvex-browser-7")->is_visible());
  EXPECT_EQ(ok("browser_select", R"({"tab":9})"), "false");
  EXPECT_EQ(ok("browser_select", R"({"tab":8})"), "true");
  EXPECT_TRUE(app_->child_webview("orvex-browser-8")->is_visible());
  EXPECT_FALSE(app_->child_webview("orvex-browser-7")->is_visible());

  // Closing every tab touches only tab webviews and clears the selection.
  ok("browser_close", R"({"tab":null})");
  EXPECT_TRUE(app_->child_webviews().empty());
  EXPECT_TRUE(app_->window("main"));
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
  ASSERT_TRUE(wait_seen("state", title_heard("none")));
  EXPECT_FALSE(title_heard("none")(seen("state", other)));

  // A call from a bare webview has no window to hold a tab.
  {
    std::optional<std::pair<bool, std::string>> answer;
    framework::InvokeRequest req;
    req.command = "browser_open";
    req.window_label = "main";
    req.from_webview_window = false;
    req.body = R"({"tab":9,"url":")" + server_.url("/") + R"(",)" + bounds(0, 0, 10, 10) + "}";
    app_->dispatch(std::move(req), framework::Responder([&](bool good, std::string json) { answer.emplace(good, json); }));
    ASSERT_TRUE(test::pump_until([&] { return answer.has_value(); }, 20));
    EXPECT_FALSE(answer->first);
    EXPECT_FALSE(app_->child_webview("orvex-browser-9"));
  }

  // Closing window-2 ends the tab it still held.
  (*made)->destroy();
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
  EXPECT_TRUE(seen("pick").empty());
  in_tab(1, "document.getElementById('file').click(); document.getElementById('mail').click(); return 'ok'");
  in_tab(1, "location.href = 'javascript:void(0)'; return 'ok'");
  in_tab(1, "document.getElementById('blank').click(); return 'ok'");
  ASSERT_TRUE(wait_seen("new-tab", [](const json::Array& s) { return !s.empty(); }));
  EXPECT_EQ(json::to_text(seen("new-tab")[0]), R"({"url":"https://example.com/x?y=1"})");
  EXPECT_TRUE(tab_loaded(1, server_.url("/")));
  EXPECT_EQ(std::string(webkit_web_view_get_uri(tab_view(1))), server_.url("/"));

  // A cookie set in one tab is seen by another.
  ok("browser_open", R"({"tab":1,"url":")" + server_.url("/cookie") + R"(",)" + bounds(0, 0, 800, 600) + "}");
  ASSERT_TRUE(tab_loaded(1, "/cookie"));
  ok("browser_preload", R"({"tab":2,"url":")" + server_.url("/cookie") + R"(",)" + bounds(0, 0, 800, 600) + "}");
  ASSERT_TRUE(tab_loaded(2, "/cookie"));
  EXPECT_EQ(in_tab(2, "return document.title"), "seen=1");
}

TEST_F(BrowserTabWebviews, PageCommandsZoomCaptureAndPicker) {
  EXPECT_EQ(error("browser_zoom", R"({"tab":3,"factor":1.5})"), "That browser tab is not open");
  ok("browser_open", R"({"tab":3,"url":")" + server_.url("/console") + R"(",)" + bounds(0, 0, 640, 480) + "}");
  ASSERT_TRUE(tab_loaded(3, "/console"));
  // The stored 1.5 was applied at the first load.
  EXPECT_NEAR(webkit_web_view_get_zoom_level(tab_view(3)), 1.5, 0.001);
  ok("browser_zoom", R"({"tab":3,"factor":0.1})");
  EXPECT_NEAR(webkit_web_view_get_zoom_level(tab_view(3)), 0.25, 0.001);
  ok("browser_zoom", R"({"tab":3,"factor":7})");
  EXPECT_NEAR(webkit_web_view_get_zoom_level(tab_view(3)), 5.0, 0.001);
  ok("browser_zoom", R"({"tab":3,"factor":1.5})");
  ASSERT_TRUE(wait_seen("state", [](const json::Array& s) {
    for (auto& e : s) if (e.find("zoom") && e["zoom"].as_double() == 1.5) return true;
    return false;
  }));
  for (auto& e : seen("state"))
    if (e.find("zoom")) EXPECT_EQ(e.as_object().size(), 2u) << json::to_text(e);

  // Console and network entries; request, response and finished share an id.
  ASSERT_TRUE(wait_seen("devtools", [](const json::Array& s) {
    int n = 0;
    for (auto& e : s) if (e["entry"]["kind"].as_string() == "console") ++n;
    return n >= 2;
  }));
  std::string json_id, page_id;
  for (auto& e : seen("devtools")) {
    const json::Value& entry = e["entry"];
    if (entry["kind"].as_string() != "request") continue;
    if (entry["url"].as_string().find("/data.json") != std::string::npos) json_id = entry["id"].as_string();
    if (entry["url"].as_string().find("/console") != std::string::npos) page_id = entry["id"].as_string();
  }
  ASSERT_FALSE(json_id.empty());
  ASSERT_TRUE(wait_seen("devtools", [&](const json::Array& s) {
    for (auto& e : s)
      if (e["entry"]["kind"].as_string() == "finished" && e["entry"]["id"].as_string() == json_id) return true;
    return false;
  }));
  std::set<std::string> kinds, texts;
  for (auto& e : seen("devtools")) {
    const json::Value& entry = e["entry"];
    if (entry.find("id") && entry["id"].is_string() && entry["id"].as_string() == json_id) kinds.insert(entry["kind"].as_string());
    if (entry["kind"].as_string() == "console") texts.insert(entry["text"].as_string());
  }
  EXPECT_EQ(kinds, (std::set<std::string>{"request", "response", "finished"}));
  EXPECT_TRUE(texts.count("hello 1 {x: 2}")) << json::to_text(json::Value(seen("devtools")));
  bool boom = false;
  for (auto& t : texts) boom = boom || t.find("boom") != std::string::npos;
  EXPECT_TRUE(boom);
  auto body = json::parse(ok("browser_response_body", R"({"tab":3,"requestId":")" + page_id + R"("})"));
  ASSERT_TRUE(body && body->is_object());
  EXPECT_FALSE((*body)["base64Encoded"].as_bool());
  EXPECT_NE((*body)["body"].as_string().find("console.log('hello'"), std::string::npos);

  // Screenshots: quick is a JPEG, a clip a PNG of the clip, a thin clip the page.
  ok("browser_zoom", R"({"tab":3,"factor":1})");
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
  auto png_size = [](const std::string& png) {
    auto be = [&](std::size_t at) {
      return (std::uint32_t(std::uint8_t(png[at])) << 24) | (std::uint32_t(std::uint8_t(png[at + 1])) << 16) |
             (std::uint32_t(std::uint8_t(png[at + 2])) << 8) | std::uint32_t(std::uint8_t(png[at + 3]));
    };
    return png.size() > 24 ? std::make_pair(be(16), be(20)) : std::make_pair(0u, 0u);
  };
  std::string quick = image(R"({"tab":3,"quick":true,"clip":{"x":0,"y":0,"width":100,"height":80}})");
  EXPECT_EQ(quick.substr(0, 3), "\xff\xd8\xff");
  std::string clipped = image(R"({"tab":3,"clip":{"x":0,"y":500,"width":100,"height":80}})");
  EXPECT_EQ(clipped.substr(1, 3), "PNG");
  EXPECT_EQ(png_size(clipped), std::make_pair(100u, 80u));
  std::string whole = image(R"({"tab":3,"clip":{"x":0,"y":0,"width":0.5,"height":80}})");
  EXPECT_EQ(png_size(whole), std::make_pair(640u, 480u));

  EXPECT_EQ(error("browser_history", R"({"tab":3,"action":"Back"})"), "Unknown browser action: Back");
  EXPECT_EQ(error("browser_pick", R"({"tab":3,"mode":"Area"})"), "Unknown pick mode: Area");
  EXPECT_EQ(error("browser_page_action", R"({"tab":3,"action":"Print"})"), "Unknown page action: Print");
  EXPECT_EQ(error("browser_history", R"({"tab":99,"action":"back"})"), "That browser tab is not open");
  ok("browser_devtools", R"({"tab":3})");

  // The picker: evaluated twice, one picker; a pick reaches the window.
  ok("browser_open", R"({"tab":3,"url":")" + server_.url("/") + R"(",)" + bounds(0, 0, 640, 480) + "}");
  ASSERT_TRUE(tab_loaded(3, server_.url("/")));
  EXPECT_EQ(ok("browser_context_element", R"({"tab":3})"), "null");
  ok("browser_pick", R"({"tab":3,"mode":"element"})");
  ok("browser_pick", R"({"tab":3,"mode":"element"})");
  EXPECT_EQ(in_tab(3, "return document.querySelectorAll('orvex-picker').length + ' ' + window.__orvexPicker._state().mode"), "1 element");
  in_tab(3, "__orvexBridge(JSON.stringify({kind:'picks',items:[{tag:'button'}]})); return 'ok'");
  ASSERT_TRUE(wait_seen("pick", [](const json::Array& s) { return !s.empty(); }));
  EXPECT_EQ(json::to_text(seen("pick")[0]), R"({"data":{"items":[{"tag":"button"}],"kind":"picks"},"tab":3})");
  in_tab(3, "document.getElementById('btn').dispatchEvent(new MouseEvent('contextmenu', {bubbles: true})); return 'ok'");
  auto element = json::parse(ok("browser_context_element", R"({"tab":3})"));
  ASSERT_TRUE(element && element->is_object()) << (element ? json::to_text(*element) : "");
  EXPECT_EQ((*element)["item"]["tag"].as_string(), "button");


  // Site data: about:blank has none; a page's own origin is cleared.
  in_tab(3, "localStorage.setItem('k', 'v'); return 'ok'");
  ok("browser_page_action", R"({"tab":3,"action":"clearSiteData"})");
  ASSERT_TRUE(tab_loaded(3, server_.url("/")));
  EXPECT_EQ(in_tab(3, "return String(localStorage.getItem('k'))"), "null");
  ok("browser_open", R"({"tab":3,"url":"about:blank",)" + bounds(0, 0, 640, 480) + "}");
  ASSERT_TRUE(tab_loaded(3, "about:blank"));
  EXPECT_EQ(error("browser_page_action", R"({"tab":3,"action":"clearSiteData"})"), "This page has no site data to clear");
}

TEST_F(BrowserTabWebviews, DownloadsLandInTheDownloadsFolderAndReportTheirEnd) {
  auto downloads = platform::downloads_folder();
  ASSERT_TRUE(downloads.ok());
  ok("browser_open", R"({"tab":4,"url":")" + server_.url("/") + R"(",)" + bounds(0, 0, 640, 480) + "}");
  ASSERT_TRUE(tab_loaded(4, "/"));
  auto statuses = [&](const std::string& url) {
    std::vector<std::string> out;
    for (auto& e : seen("download"))
      if (e["url"].as_string() == url) out.push_back(e["status"].as_string());
    return out;
  };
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
  EXPECT_EQ(in_tab(1, "return document.cookie"), "kept=1");
  app_.reset();

  start_app();
  ok("browser_open", R"({"tab":1,"url":")" + server_.url("/cookie") + R"(",)" + bounds(0, 0, 640, 480) + "}");
  ASSERT_TRUE(tab_loaded(1, "/cookie"));
  EXPECT_EQ(in_tab(1, "return document.title"), "kept=1");
}

TEST_F(BrowserTabWebviews, APageThatNeverAnswersOrClosesEndsTheCallWithItsMessage) {
  ok("browser_open", R"({"tab":5,"url":")" + server_.url("/") + R"(",)" + bounds(0, 0, 640, 480) + "}");
  ASSERT_TRUE(tab_loaded(5, "/"));
  auto start = [&](std::chrono::milliseconds bound) {
    json::Value params = json::Object{{"expression", "new Promise(() => {})"}, {"awaitPromise", true}};
    auto held = [](asio::awaitable<Result<json::Value>> t) -> asio::awaitable<std::optional<Result<json::Value>>> {
      co_return co_await std::move(t);
    };
    return asio::co_spawn(app_->runtime().io_context(),
                          held(devtools_call(*app_, 5, "Runtime.evaluate", std::move(params), bound)), asio::use_future);
  };
  auto answer = [&](auto& future) -> std::string {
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
    test::HttpLoopback gone;
    closed_port = gone.port();
  }
  const std::string target = "http://127.0.0.1:" + std::to_string(closed_port) + "/nothing";
  server_.server.Get("/refused", [target](const httplib::Request&, httplib::Response& res) {
    res.set_content("<script>fetch('" + target + "').catch(() => {})</script>", "text/html");
  });
  ok("browser_open", R"({"tab":6,"url":")" + server_.url("/refused") + R"(",)" + bounds(0, 0, 640, 480) + "}");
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
  GTlsCertificate* cert = g_tls_certificate_new_from_file(tls.ca_bundle().c_str(), &error);
  ASSERT_TRUE(cert) << (error ? error->message : "");
  webkit_web_context_allow_tls_certificate_for_host(app_->browser_context(), cert, "127.0.0.1");
  g_object_unref(cert);

  // Another origin (another host: cookies do not tell ports apart) with data of its own.
  const std::string other = "http://localhost:" + std::to_string(server_.port()) + "/";
  ok("browser_open", R"({"tab":2,"url":")" + other + R"(",)" + bounds(0, 0, 640, 480) + "}");
  ASSERT_TRUE(tab_loaded(2, "localhost"));
  in_tab(2, "localStorage.setItem('k', 'other'); document.cookie = 'other=1; max-age=3600; path=/'; return 'ok'");

  ok("browser_open", R"({"tab":2,"url":")" + tls.origin() + R"(/set",)" + bounds(0, 0, 640, 480) + "}");
  ASSERT_TRUE(tab_loaded(2, "/set"));
  ok("browser_open", R"({"tab":2,"url":")" + tls.origin() + R"(/",)" + bounds(0, 0, 640, 480) + "}");
  ASSERT_TRUE(tab_loaded(2, tls.origin() + "/"));
  in_tab(2, "localStorage.setItem('k', 'tls'); return 'ok'");
  EXPECT_EQ(in_tab(2, "return document.cookie + ' ' + localStorage.getItem('k')"), "tls=1 tls");
  ok("browser_page_action", R"({"tab":2,"action":"clearSiteData"})");
  ASSERT_TRUE(tab_loaded(2, tls.origin()));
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
    GtkWidget* child = gtk_bin_get_child(GTK_BIN(t->data));
    if (gtk_widget_get_mapped(GTK_WIDGET(t->data)) && child && GTK_IS_MENU(child)) shown = true;
  }
  g_list_free(tops);
  return shown;
}

TEST_F(BrowserTabWebviews, ARealRightClickSendsThePageMenuEventExceptInATextField) {
  static const char kDot[] = "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg==";
  server_.server.Get("/dot.png", [](const httplib::Request&, httplib::Response& res) {
    gsize n = 0;
    guchar* png = g_base64_decode(kDot, &n);
    res.set_content(std::string(reinterpret_cast<char*>(png), n), "image/png");
    g_free(png);
  });
  // 5,000 two-byte characters: a cut by bytes would keep 2,000 of them.
  std::string long_text;
  for (int i = 0; i < 5000; ++i) long_text += "é";
  server_.server.Get("/menu", [long_text](const httplib::Request&, httplib::Response& res) {
    res.set_content("<meta charset=utf-8><title>Menu</title><body style='margin:0;font:20px sans-serif'>"
                    "<a id=link href='/next?x=1' style='position:absolute;left:20px;top:20px;width:300px;height:40px;display:block'>Next page</a>"
                    "<img id=img src='/dot.png' style='position:absolute;left:20px;top:80px;width:80px;height:80px'>"
                    "<p id=words style='position:absolute;left:20px;top:180px;margin:0'>Some chosen words</p>"
                    "<p id=long style='position:absolute;left:20px;top:240px;width:600px;margin:0;word-break:break-all'>" +
                        long_text + "</p>"
                    "<input id=field style='position:absolute;left:400px;top:20px;width:200px;height:30px'></body>",
                    "text/html");
  });
  const std::string page = server_.url("/menu");
  ok("browser_open", R"({"tab":4,"url":")" + page + R"(",)" + bounds(30, 50, 700, 560) + "}");
  ASSERT_TRUE(tab_loaded(4, "/menu"));
  ASSERT_EQ(in_tab(4, "return String(document.getElementById('img').naturalWidth)"), "1");

  // Where the tab's page lies on the display.
  GtkWidget* view = GTK_WIDGET(tab_view(4));
  GtkWidget* top = gtk_widget_get_toplevel(view);
  int left = 0, upper = 0, origin_x = 0, origin_y = 0;
  ASSERT_TRUE(gtk_widget_translate_coordinates(view, top, 0, 0, &left, &upper));
  gdk_window_get_origin(gtk_widget_get_window(top), &origin_x, &origin_y);
  auto right_click = [&](int x, int y) { ASSERT_TRUE(test::click_at(origin_x + left + x, origin_y + upper + y, 3)); };
  const std::string select_words = "getSelection().selectAllChildren(document.getElementById('words')); return 'ok'";
  const std::string select_none = "getSelection().removeAllRanges(); return 'ok'";

  // In a text field the native menu shows and no event is sent.
  right_click(500, 35);
  ASSERT_TRUE(test::pump_until(native_menu_shown)) << "no native menu over the text field";
  ASSERT_TRUE(test::type_chord({"Escape"}));
  ASSERT_TRUE(test::pump_until([] { return !native_menu_shown(); }));

  struct Case {
    const char* what;
    std::string before;  // run in the page before the click
    int x, y;
    std::string kind, link_url, link_text, source_url, selection;
  };
  const std::string first_4000(long_text.data(), 4000 * 2);
  const std::vector<Case> cases = {
      {"a link", select_none, 60, 35, "page", server_.url("/next?x=1"), "Next page", "", ""},
      {"a link while other text is selected", select_words, 60, 35, "page", server_.url("/next?x=1"), "Next page", "", ""},
      {"an image", select_none, 50, 110, "image", "", "", server_.url("/dot.png"), ""},
      {"the selected text", select_words, 40, 190, "selection", "", "", "", "Some chosen words"},
      {"a selection of 5,000 characters",
       "getSelection().selectAllChildren(document.getElementById('long')); return 'ok'", 40, 250, "selection", "", "", "",
       first_4000},
      {"the bare page", select_none, 650, 100, "page", "", "", "", ""},
  };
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
    auto text = [&](const char* key) {
      const std::string* t = e[key].if_string();
      return t ? *t : "<not a text: " + json::to_text(e[key]) + ">";
    };
    EXPECT_EQ(e.as_object().size(), 9u) << json::to_text(e);
    EXPECT_EQ(e["tab"], json::Value(4));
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

}  // namespace
}  // namespace orvex::browser_view
