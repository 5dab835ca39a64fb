// The application handle with real windows on a private X display: the run
// loop's events, exit requests, window bookkeeping and events reaching pages.
#include <gtest/gtest.h>
#include <webkit2/webkit2.h>

#include <future>
#include <optional>
#include <thread>

#include "framework/app.h"
#include "support/app_config.h"
#include "support/env_guard.h"
#include "support/main_loop.h"
#include "support/temp_dir.h"
#include "support/xvfb.h"

namespace orvex::framework {
namespace {

class AppWindows : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!test::use_shared_display(env_)) GTEST_SKIP() << "Xvfb is not available";
    env_.set("HOME", dir_.path().string());
  }

  AppConfig config() {
    AppConfig c = test::app_config(dir_.path());
    WindowConfig main;
    main.label = "main";
    main.title = "Orvex";
    c.windows.push_back(main);
    return c;
  }

  test::EnvGuard env_;
  test::TempDir dir_;
};

// Runs script in the window's page, its result dropped.
void run_script(Window* w, const char* script) {
  webkit_web_view_evaluate_javascript(w->webview(), script, -1, nullptr, nullptr, nullptr, nullptr, nullptr);
}

std::string kind_name(const RunEvent& e) {
  switch (e.kind) {
    case RunEvent::Kind::Ready: return "ready";
    case RunEvent::Kind::ExitRequested: return e.exit_code ? "exit-requested " + std::to_string(*e.exit_code) : "exit-requested";
    case RunEvent::Kind::Exit: return "exit";
    case RunEvent::Kind::WindowEvent:
      if (e.window_event == WindowEventKind::CloseRequested) return "close-requested " + e.label;
      if (e.window_event == WindowEventKind::Destroyed) return "destroyed " + e.label;
      return "";
  }
  return "";
}

TEST_F(AppWindows, ClosingTheLastWindowAsksToExitAndExitCanBeHeldBack) {
  App app(config());
  ASSERT_TRUE(app.build([](App& a) -> Status {
    // The configured windows exist when the setup hook runs.
    if (!a.window("main")) return make_error("no main window");
    return ok_status();
  }));
  EXPECT_EQ(app.window_labels(), std::vector<std::string>{"main"});
  auto second = app.create_window(WindowConfig{.label = "window-1", .visible = false});
  ASSERT_TRUE(second) << second.error();
  EXPECT_FALSE(app.create_window(WindowConfig{.label = "window-1"}));
  // The counter skips a label in use and never hands one out twice.
  EXPECT_EQ(app.take_window_label("window-"), "window-2");
  EXPECT_EQ(app.take_window_label("window-"), "window-3");

  std::vector<std::string> seen;
  bool held_close = false, held_exit = false;
  int code = app.run([&](App& a, RunEvent& e) {
    std::string name = kind_name(e);
    if (!name.empty()) seen.push_back(name);
    if (e.kind == RunEvent::Kind::Ready) {
      a.window("window-1")->destroy();
      a.window("main")->close();
    }
    if (e.kind == RunEvent::Kind::WindowEvent && e.window_event == WindowEventKind::CloseRequested && !held_close) {
      held_close = true;  // the first close is refused; ask again
      e.prevent_close();
      a.post_to_main([&a] { a.window("main")->close(); });
    }
    if (e.kind == RunEvent::Kind::ExitRequested && !e.exit_code && !held_exit) {
      held_exit = true;
      e.prevent_exit();
      // A programmatic exit from another thread carries its code.
      std::thread([&a] { a.exit(3); }).detach();
    }
  });
  EXPECT_EQ(code, 3);
  EXPECT_EQ(seen, (std::vector<std::string>{"ready", "destroyed window-1", "close-requested main",
                                            "close-requested main", "destroyed main", "exit-requested",
                                            "exit-requested 3", "exit"}));
  EXPECT_FALSE(app.post_to_main([] {}));
}

TEST_F(AppWindows, MainWindowSizeAndMinimum) {
  AppConfig c = config();
  c.windows[0].width = 1200;
  c.windows[0].height = 800;
  c.windows[0].min_width = 720;
  c.windows[0].min_height = 520;
  c.windows[0].decorations = false;
  c.windows[0].transparent = true;
  App app(c);
  ASSERT_TRUE(app.build());
  std::pair<int, int> first, shrunk;
  app.run([&](App& a, RunEvent& e) {
    if (e.kind != RunEvent::Kind::Ready) return;
    Window* main = a.window("main");
    first = main->inner_size();
    main->set_size(300, 200);
    g_timeout_add(300, [](gpointer p) -> gboolean {
      static_cast<App*>(p)->exit(0);
      return G_SOURCE_REMOVE;
    }, &a);
  });
  shrunk = app.windows().empty() ? std::pair<int, int>{} : app.window("main")->inner_size();
  EXPECT_EQ(first, (std::pair<int, int>{1200, 800}));
  EXPECT_EQ(shrunk, (std::pair<int, int>{720, 520}));
}

TEST_F(AppWindows, RestartCannotBeHeldBack) {
  App app(config());
  ASSERT_TRUE(app.build());
  int requests = 0;
  int code = app.run([&](App& a, RunEvent& e) {
    if (e.kind == RunEvent::Kind::Ready) a.exit(kRestartExitCode);
    if (e.kind == RunEvent::Kind::ExitRequested) {
      ++requests;
      e.prevent_exit();
    }
  });
  EXPECT_EQ(code, kRestartExitCode);
  EXPECT_EQ(requests, 1);
}

// Pages answer events by calling "got": each call is kept as the window's
// label and the body, and the run ends once `count` have come.
void collect_got(App& app, std::vector<std::string>& got, std::size_t count) {
  app.set_invoke_handler([&got, count](App& a, InvokeRequest req, Responder r) {
    r.resolve("null");
    if (req.command != "got") return;  // the front end's own calls
    got.push_back(req.window_label + " " + req.body);
    if (got.size() == count) a.exit(0);
  });
}

TEST_F(AppWindows, EventsFromAnyThreadReachTheirWindowsPages) {
  AppConfig c = config();
  c.windows.push_back(WindowConfig{.label = "other"});
  App app(c);
  // Each page answers an event by calling "got" with the window's label and
  // the payload.
  std::vector<std::string> got;
  collect_got(app, got, 5);
  ASSERT_TRUE(app.build());
  int loaded = 0;
  for (Window* w : app.windows())
    g_signal_connect(w->webview(), "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent ev, gpointer d) {
                       if (ev == WEBKIT_LOAD_FINISHED) ++*static_cast<int*>(d);
                     }),
                     &loaded);
  app.run([&](App& a, RunEvent& e) {
    if (e.kind != RunEvent::Kind::Ready) return;
    auto wait = std::make_shared<std::function<void()>>();
    *wait = [&a, &loaded, wait] {
      if (loaded < 2) {
        g_timeout_add(20, [](gpointer p) -> gboolean {
          (*static_cast<std::function<void()>*>(p))();
          return G_SOURCE_REMOVE;
        }, wait.get());
        return;
      }
      for (Window* w : a.windows())
        run_script(w,
            "window.__ORVEX__.listen('ping', (p) => window.__ORVEX__.invoke('got', { label: p.label, n: p.n }))");
      std::thread([&a] {
        a.emit_to("other", "ping", R"({"label":"only-other","n":1})");
        a.emit("ping", R"({"label":"all","n":2})");
        // A payload sent as a value arrives as the text ones do.
        a.emit("ping", R"({"label":"value","n":3})");
      }).detach();
    };
    (*wait)();
  });
  std::sort(got.begin(), got.end());
  EXPECT_EQ(got, (std::vector<std::string>{R"(main {"label":"all","n":2})", R"(main {"label":"value","n":3})",
                                           R"(other {"label":"all","n":2})", R"(other {"label":"only-other","n":1})",
                                           R"(other {"label":"value","n":3})"}));
}

TEST_F(AppWindows, AWindowIsNotSentTheEventsItsPagesNeverTake) {
  // "quiet" leaves "ping" out, though its page listens to it: every other
  // event still reaches it, in order, and "main" gets both.
  AppConfig c = config();
  c.windows.push_back(WindowConfig{.label = "quiet", .unheard_events = {"ping"}});
  App app(c);
  std::vector<std::string> got;
  collect_got(app, got, 3);
  ASSERT_TRUE(app.build());
  for (Window* w : app.windows())
    ASSERT_TRUE(test::pump_until([&] { return !webkit_web_view_is_loading(w->webview()); }));
  for (Window* w : app.windows())
    run_script(w,
               "for (const name of ['ping', 'done'])"
               "  window.__ORVEX__.listen(name, (p) => window.__ORVEX__.invoke('got', { name, n: p.n }))");
  app.run([&](App& a, RunEvent& e) {
    if (e.kind != RunEvent::Kind::Ready) return;
    std::thread([&a] {
      a.emit("ping", R"({"n":1})");
      a.emit("done", R"({"n":2})");
    }).detach();
  });
  std::sort(got.begin(), got.end());
  EXPECT_EQ(got, (std::vector<std::string>{R"(main {"name":"done","n":2})", R"(main {"name":"ping","n":1})",
                                           R"(quiet {"name":"done","n":2})"}));
}

TEST_F(AppWindows, PayloadsReachThePageAsTheirJsonSays) {
  // Text that a script literal or the batch's framing could trip on arrives
  // as written: quotes, backslashes, a line separator, the batch separator
  // itself inside a string. Bytes that are not UTF-8 arrive replaced, and a
  // payload the page cannot read costs that event alone.
  App app(config());
  std::vector<std::string> got;
  collect_got(app, got, 4);
  ASSERT_TRUE(app.build());
  Window* w = app.window("main");
  ASSERT_TRUE(test::pump_until([&] { return !webkit_web_view_is_loading(w->webview()); }));
  run_script(w, "window.__ORVEX__.listen('p', (p) => window.__ORVEX__.invoke('got', p))");
  app.run([&](App& a, RunEvent& e) {
    if (e.kind != RunEvent::Kind::Ready) return;
    // Ends a run whose events went missing, so that the comparison reports it.
    g_timeout_add_seconds(60, [](gpointer p) -> gboolean {
      static_cast<App*>(p)->exit(1);
      return G_SOURCE_REMOVE;
    }, &a);
    std::thread([&a] {
      a.emit("p", R"({"n":1,"text":"é ✓ \"q\" \\ \u2028 )" "\xe2\x80\xa8" R"("})");
      a.emit("p", std::string(R"({"n":2,"text":"a)") + '\x01' + R"(b"})");
      a.emit("p", R"({"n":3,"text":")" "\xff" R"("})");
      a.emit("p", "not json");
      a.emit("p", R"({"n":5})");
    }).detach();
  });
  EXPECT_EQ(got, (std::vector<std::string>{
                     "main " R"({"n":1,"text":"é ✓ \"q\" \\ )" "\xe2\x80\xa8 \xe2\x80\xa8" R"("})",
                     "main " R"({"n":2,"text":"a\u0001b"})",
                     "main " R"({"n":3,"text":")" "\xef\xbf\xbd" R"("})",
                     "main " R"({"n":5})",
                 }));
}

TEST_F(AppWindows, AFloodOfEventsReachesThePageWholeAndInOrder) {
  // Megabytes of events emitted at once go to the page in several scripts,
  // one after another: every event arrives, in order, and one emitted once
  // the flood is over still arrives.
  constexpr int kEvents = 3000;
  App app(config());
  std::vector<std::string> got;
  app.set_invoke_handler([&](App& a, InvokeRequest req, Responder r) {
    r.resolve("null");
    if (req.command != "got") return;  // the front end's own calls
    got.push_back(req.body);
    if (got.size() == 1) a.emit("n", R"({"n":-1})");
  });
  ASSERT_TRUE(app.build());
  Window* w = app.window("main");
  ASSERT_TRUE(test::pump_until([&] { return !webkit_web_view_is_loading(w->webview()); }));
  run_script(w,
             "let next = 0, inOrder = true;"
             "window.__ORVEX__.listen('n', (p) => {"
             "  if (p.n < 0) return window.__ORVEX__.invoke('got', { after: true });"
             "  inOrder = inOrder && p.n === next && p.pad.length === 1000;"
             "  if (++next === 3000) window.__ORVEX__.invoke('got', { count: next, inOrder });"
             "})");
  std::thread flood([&app] {
    const std::string pad(1000, 'x');
    for (int n = 0; n < kEvents; ++n) app.emit("n", R"({"n":)" + std::to_string(n) + R"(,"pad":")" + pad + "\"}");
  });
  test::pump_until([&] { return got.size() == 2; }, 60);
  flood.join();
  EXPECT_EQ(got, (std::vector<std::string>{R"({"count":3000,"inOrder":true})", R"({"after":true})"}));
}

TEST_F(AppWindows, AReplyFinishingAfterTheAppIsGoneIsDropped) {
  // A command still running on another thread when its App is destroyed
  // (the shared runtime outlives every App) answers into nothing: its reply
  // is neither sent nor run, and nothing reads the App that is gone.
  std::optional<App> app(std::in_place, config());
  std::promise<Responder> held;
  auto holding = held.get_future();
  app->set_invoke_handler([&held](App&, InvokeRequest req, Responder r) {
    if (req.command == "slow") held.set_value(std::move(r));
    else r.resolve("null");  // the front end's own calls
  });
  ASSERT_TRUE(app->build());
  Window* w = app->window("main");
  ASSERT_TRUE(test::pump_until([&] { return !webkit_web_view_is_loading(w->webview()); }));
  run_script(w, "window.__ORVEX__.invoke('slow')");
  ASSERT_TRUE(test::pump_until([&] { return holding.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
  Responder late = holding.get();
  app.reset();
  // A new App takes the old one's memory most of the time.
  App next(config());
  std::thread([late = std::move(late)] { late.resolve("1"); }).join();
  EXPECT_FALSE(test::pump_until([] { return false; }, 1));
}

}  // namespace
}  // namespace orvex::framework
