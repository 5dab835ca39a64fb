// The desktop summary: against a loopback server answering as
// ActivityWatch's REST interface does, and its rules on event lists.
#include "activity/activitywatch.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "activity/time.h"
#include "json/codec.h"
#include "json/reader.h"
#include "support/env_guard.h"
#include "support/http_loopback.h"
#include "support/temp_dir.h"

namespace orvex::activity {
namespace {

// The fixed window gives every expected timestamp below a known value. Changing it means changing
// the literal milliseconds and the query times in the server tests, and the wire events that fall
// inside the hour.
constexpr std::int64_t kStart = 1'741'080'600'000;  // 2025-03-04T09:30:00Z
constexpr std::int64_t kEnd = kStart + 3'600'000;
constexpr std::int64_t kSec = 1000;
constexpr std::int64_t kMin = 60 * kSec;

// Takes a length where the event stores an end, so cases can be read as "starts here, lasts this
// long". Both numbers are milliseconds, unlike the seconds that wire() sends.
DesktopEvent ev(std::int64_t start, std::int64_t length, const std::string& data) {
  return DesktopEvent{json::parse(data).value(), start, start + length};
}

// The strings are pasted in without JSON escaping, so a name or title holding a quote or backslash
// would break the event. Raw UTF-8 bytes pass through as they are.
std::string app(const std::string& name, const std::string& title = "") {
  return R"({"app":")" + name + R"(","title":")" + title + R"("})";
}
std::string page(const std::string& url, const std::string& title = "") {
  return R"({"url":")" + url + R"(","title":")" + title + R"("})";
}
const std::string kPresent = R"({"status":"not-afk"})";
const std::string kAway = R"({"status":"afk"})";

// A server with the given bucket list and, per bucket id, an events body
// (a missing id answers 500). It records the paths asked for.
class FakeActivityWatch {
 public:
  // The handlers capture this and run while the server answers, so the object has to stay where it
  // was built. Neither buckets_ nor events_ changes after construction, which is why the handlers
  // read them without the lock.
  FakeActivityWatch(std::string buckets, std::map<std::string, std::string> events)
      : buckets_(std::move(buckets)), events_(std::move(events)) {
    server_.server.Get("/api/0/buckets/", [this](const httplib::Request& req, httplib::Response& res) {
      remember(req);
      res.set_content(buckets_, "application/json");
    });
    // The capture group takes the bucket id out of the path, and that id is the key looked up in
    // events_.
    server_.server.Get(R"(/api/0/buckets/([^/]+)/events)", [this](const httplib::Request& req, httplib::Response& res) {
      remember(req);
      auto it = events_.find(req.matches[1]);
      if (it == events_.end()) {
        res.status = 500;
        res.set_content("boom", "text/plain");
        return;
      }
      res.set_content(it->second, "application/json");
    });
  }
  std::string base() const { return server_.url("/api/0"); }
  // Returns a copy made under the lock, since the server may still be appending from another
  // thread.
  std::vector<std::string> asked() {
    std::lock_guard lock(mutex_);
    return asked_;
  }

 private:
  // The parameters come from a map sorted by key, so the recorded query reads end, limit, start
  // whatever order the client sent them in. Values are recorded decoded, with plain colons in the
  // times.
  void remember(const httplib::Request& req) {
    std::lock_guard lock(mutex_);
    std::string query;
    for (const auto& [k, v] : req.params) query += (query.empty() ? "?" : "&") + k + "=" + v;
    asked_.push_back(req.path + query);
  }
  std::string buckets_;
  std::map<std::string, std::string> events_;
  std::mutex mutex_;
  std::vector<std::string> asked_;
  // Declared last and so destroyed first, while the lists and the mutex its handlers use still
  // exist. Moving it up would reverse that.
  test::HttpLoopback server_;
};

// Builds one event as the REST interface sends it, with the duration in seconds: 600 goes out as
// 600.000000 and is expected back as 600000 ms. The data argument must already be a JSON object.
std::string wire(const std::string& timestamp, double seconds, const std::string& data) {
  return R"({"id":1,"timestamp":")" + timestamp + R"(","duration":)" + std::to_string(seconds) + R"(,"data":)" + data +
         "}";
}

class ActivityWatchServer : public ::testing::Test {
 protected:
  // The summary picks buckets by comparing their hostname with this machine's name, so the name is
  // pinned here to match the devbox buckets.
  void SetUp() override { env_.set("COMPUTERNAME", "devbox"); }
  test::EnvGuard env_;
};

TEST_F(ActivityWatchServer, UnavailableCases) {
  struct Case {
    const char* name;
    std::string buckets;
    // Matched as a prefix. Texts ending in a space are followed by a detail that the test does not
    // spell out; it only checks that something follows.
    std::string error;
  } cases[] = {
      {"no watchers", "{}", kActivityWatchNoWatchers},
      {"only other types", R"({"aw-watcher-input_devbox":{"type":"os.hid.input","hostname":"devbox"}})",
       kActivityWatchNoWatchers},
      {"not an object", "[]", "ActivityWatch sent an unexpected response: "},
      {"not UTF-8", "{\"a\xff\":{}}", "ActivityWatch sent an unreadable response: "},
  };
  for (const Case& c : cases) {
    FakeActivityWatch aw(c.buckets, {});
    auto summary = desktop_activity_summary_at(aw.base(), kStart, kEnd);
    EXPECT_FALSE(summary.available) << c.name;
    // Stops the test here when there is no error text, because the following lines dereference it.
    ASSERT_TRUE(summary.error) << c.name;
    EXPECT_EQ(summary.error->substr(0, c.error.size()), c.error) << c.name;
    if (c.error.back() == ' ') EXPECT_GT(summary.error->size(), c.error.size()) << c.name;
    EXPECT_EQ(json::to_json(summary).value().substr(0, 19), R"({"available":false,)") << c.name;
  }

  // Nothing listening: the not-running text, and nothing on standard error.
  std::string base;
  {
    // The inner block ends the server's life before the request is made, leaving an address at
    // which nothing answers any more.
    test::HttpLoopback gone;
    base = gone.url("/api/0");
  }
  testing::internal::CaptureStderr();
  auto down = desktop_activity_summary_at(base, kStart, kEnd);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  // Even an unavailable summary carries every field, with zeros and empty lists, so the whole text
  // is compared and not just the error.
  EXPECT_EQ(json::to_json(down).value(),
            R"({"available":false,"error":"ActivityWatch is not running. Start it to add app, idle, and meeting )"
            R"(time.","hasAfk":false,"activeMs":0,"activeSpans":[],"apps":[],"hasWeb":false,"sites":[],)"
            R"("meetings":[],"meetingMs":0})");
}

// One kind of bucket is chosen by host, ignoring case (DEVBOX matches devbox), while the web
// bucket counts although its hostname is "unknown". The afk bucket has no entry in the map and so
// answers 500; the rest of the summary must survive that.
TEST_F(ActivityWatchServer, ReadsThisHostsBucketsAndSkipsAFailedOne) {
  const std::string buckets = R"({
    "aw-watcher-window_devbox": {"type": "currentwindow", "hostname": "DEVBOX"},
    "aw-watcher-window_laptop": {"type": "currentwindow", "hostname": "laptop"},
    "aw-watcher-afk_devbox": {"type": "afkstatus", "hostname": "devbox"},
    "aw-watcher-web-firefox": {"type": "web.tab.current", "hostname": "unknown"}
  })";
  FakeActivityWatch aw(buckets, {
      {"aw-watcher-window_devbox",
       "[" + wire("2025-03-04T09:40:00.000000+00:00", 600, app("Code.exe")) + "," +
           wire("not a time", 600, app("Lost")) + "," +
           wire("2025-03-04T09:50:00.000000+00:00", 300, app("firefox")) + "]"},
      {"aw-watcher-window_laptop", "[" + wire("2025-03-04T09:40:00+00:00", 600, app("Laptop")) + "]"},
      {"aw-watcher-web-firefox", "[" + wire("2025-03-04T09:50:00Z", 300, page("https://docs.example.org/a")) + "]"},
  });
  testing::internal::CaptureStderr();
  auto summary = desktop_activity_summary_at(aw.base(), kStart, kEnd);
  // Exactly one line is expected, for the failed bucket. The event with the unreadable timestamp
  // is dropped without a message.
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "orvex: activity: ActivityWatch bucket aw-watcher-afk_devbox failed: HTTP status 500\n");
  // Code runs 09:40 to 09:50 and Firefox 09:50 to 09:55, which touch and make one span of 900000
  // ms. With no AFK events the windows alone decide the active time, and the page gets its full
  // 300000 ms because Firefox is in front throughout.
  EXPECT_EQ(json::to_json(summary).value(),
            R"({"available":true,"hasAfk":false,"activeMs":900000,)"
            R"("activeSpans":[{"start":1741081200000,"end":1741082100000}],)"
            R"("apps":[{"app":"Code","ms":600000},{"app":"Firefox","ms":300000}],"hasWeb":true,)"
            R"("sites":[{"domain":"docs.example.org","ms":300000,"titles":[]}],"meetings":[],"meetingMs":0})");
  // Also proves that the laptop bucket was never requested, although the server has events for it.
  EXPECT_EQ(aw.asked(),
            (std::vector<std::string>{
                "/api/0/buckets/",
                "/api/0/buckets/aw-watcher-window_devbox/events?end=2025-03-04T10:30:00.000Z&limit=-1&start=2025-03-04T09:30:00.000Z",
                "/api/0/buckets/aw-watcher-afk_devbox/events?end=2025-03-04T10:30:00.000Z&limit=-1&start=2025-03-04T09:30:00.000Z",
                "/api/0/buckets/aw-watcher-web-firefox/events?end=2025-03-04T10:30:00.000Z&limit=-1&start=2025-03-04T09:30:00.000Z",
            }));

  // No bucket of this host: every bucket of the kind counts; a body that is
  // not an array of events empties its bucket.
  env_.set("COMPUTERNAME", "elsewhere");
  FakeActivityWatch both(buckets, {
      {"aw-watcher-window_devbox", "[" + wire("2025-03-04T09:40:00Z", 60, app("Code")) + "]"},
      {"aw-watcher-window_laptop", "[" + wire("2025-03-04T09:50:00Z", 60, app("Laptop")) + "]"},
      {"aw-watcher-afk_devbox", R"([{"duration": 5}])"},
      {"aw-watcher-web-firefox", "{}"},
  });
  // Both window buckets now count, one app from each. The afk event lacks a timestamp and the web
  // body is an object, so both kinds end up empty even though the server answered 200.
  auto all = desktop_activity_summary_at(both.base(), kStart, kEnd);
  ASSERT_EQ(all.apps.size(), 2u);
  EXPECT_FALSE(all.has_afk);
  EXPECT_FALSE(all.has_web);
}

TEST(ActivityWatchSettings, BaseAddressFromTheSettingsFile) {
  test::TempDir home;
  test::EnvGuard env;
  // Points the data directory at an empty folder, so the first check below sees no settings file
  // at all and expects the default.
  env.set("XDG_DATA_HOME", home.path().string());
  EXPECT_EQ(activitywatch_base_url(), kDefaultActivityWatchBase);
  struct Case {
    const char* file;
    std::string base;
  } cases[] = {
      {R"({"baseUrl":"http://10.0.0.2:5600/api/0/"})", "http://10.0.0.2:5600/api/0"},
      {R"({"baseUrl":"file:///etc/passwd"})", kDefaultActivityWatchBase},
      {R"({"baseUrl":5})", kDefaultActivityWatchBase},
      {"not json", kDefaultActivityWatchBase},
  };
  // Each round overwrites the same file and asks again, so the address must be read afresh on each
  // call; a cached value would fail here. A trailing slash is expected to go, and a non-HTTP
  // scheme, a wrong type or broken JSON to fall back to the default.
  for (const Case& c : cases) {
    test::write_file(home / "com.orvex.desktop" / "activitywatch.json", c.file);
    EXPECT_EQ(activitywatch_base_url(), c.base) << c.file;
  }
}

TEST(DesktopSummary, ActiveTimeFromWindowsOrAfk) {
  // Without AFK events window events up to a minute apart join.
  auto joined = summarize_desktop_events({ev(kStart, kMin, app("A")), ev(kStart + kMin + 50 * kSec, kMin, app("B"))},
                                         {}, {}, kStart, kEnd);
  EXPECT_EQ(joined.active_spans.size(), 1u);
  // A ends at 60 s and B starts at 110 s. The 50 s gap is bridged and counted: 60 + 50 + 60 = 170
  // s.
  EXPECT_EQ(joined.active_ms, 2 * kMin + 50 * kSec);
  auto apart = summarize_desktop_events({ev(kStart, kMin, app("A")), ev(kStart + kMin + 61 * kSec, kMin, app("B"))},
                                        {}, {}, kStart, kEnd);
  EXPECT_EQ(apart.active_spans.size(), 2u);
  // A 61 s gap is one second too long to bridge, so only the two events themselves count.
  EXPECT_EQ(apart.active_ms, 2 * kMin);

  // AFK events, none present: no active time and no app time.
  auto away = summarize_desktop_events({ev(kStart, 10 * kMin, app("Code"))}, {ev(kStart, 10 * kMin, kAway)}, {},
                                       kStart, kEnd);
  // An away event still sets has_afk, and that is what stops the ten minutes of Code from counting
  // as active.
  EXPECT_TRUE(away.has_afk);
  EXPECT_EQ(away.active_ms, 0);
  EXPECT_TRUE(away.apps.empty());

  // Present for part of a window event: the app gets the overlap; spans are clipped to the window.
  auto part = summarize_desktop_events({ev(kStart - 5 * kMin, 20 * kMin, app("Code"))},
                                       {ev(kStart - 10 * kMin, 12 * kMin, kPresent), ev(kStart + 2 * kMin, 3 * kMin, kPresent),
                                        ev(kStart + 8 * kMin, kMin, kPresent)},
                                       {}, kStart, kEnd);
  // The first presence event is clipped from -10..2 to 0..2 minutes and touches the one at 2..5,
  // giving 0..5. The one at 8..9 stays apart.
  EXPECT_EQ(json::to_json(part.active_spans).value(),
            R"([{"start":1741080600000,"end":1741080900000},{"start":1741081080000,"end":1741081140000}])");
  ASSERT_EQ(part.apps.size(), 1u);
  // The window event covers minutes -5 to 15, so it overlaps both spans in full: 5 + 1 = 6
  // minutes.
  EXPECT_EQ(part.apps[0].ms, 6 * kMin);

  // Only web events: available, nothing active, each page counts in full.
  auto web = summarize_desktop_events({}, {}, {ev(kStart, 4 * kMin, page("https://example.com/"))}, kStart, kEnd);
  EXPECT_TRUE(web.available);
  EXPECT_EQ(web.active_ms, 0);
  ASSERT_EQ(web.sites.size(), 1u);
  EXPECT_EQ(web.sites[0].ms, 4 * kMin);
}

TEST(DesktopSummary, AppNames) {
  // The expected names fit .exe endings being removed first, however often they repeat, and .app
  // after that: x.app.exe becomes X, but App.exe.app keeps its .exe. Capitals follow Unicode, so
  // one letter may grow into two, as in the SS case. When adding byte escapes, see that the next
  // character is not a hex digit, or it joins the escape.
  struct Case {
    const char* app;
    const char* shown;
  } cases[] = {{"Code.exe", "Code"}, {"firefox", "Firefox"}, {"Safari.app", "Safari"}, {"node.js", "node.js"},
               {"x.exe.exe", "X"}, {".exe", ""}, {"\xc3\xbfkey", "\xc5\xb8key"}, {"\xc3\x9f", "SS"},
               {"App.exe.app", "App.exe"}, {"x.app.exe", "X"}, {"9lives", "9lives"}, {"\xc3\x89t\xc3\xa9", "\xc3\x89t\xc3\xa9"}};
  for (const Case& c : cases) EXPECT_EQ(app_display_name(c.app), c.shown) << c.app;

  // Blank names are skipped; ".exe" counts under the empty name; at most 8 apps, ties by name.
  std::vector<DesktopEvent> window = {ev(kStart, kMin, app("  ")), ev(kStart, kMin, app(".exe")),
                                      ev(kStart, kMin, R"({"app":5})")};
  for (char c = 'a'; c <= 'j'; ++c) window.push_back(ev(kStart, (c == 'j' ? 3 : 2) * kMin, app(std::string(1, c))));
  auto summary = summarize_desktop_events(window, {}, {}, kStart, kEnd);
  std::string names;
  // Brackets make an empty name visible as [] in the joined text.
  for (const auto& a : summary.apps) names += "[" + a.app + "]";
  EXPECT_EQ(names, "[J][A][B][C][D][E][F][G]");
}

TEST(DesktopSummary, Meetings) {
  // Writes each meeting as its label and its start and end in whole seconds after kStart, so "Zoom
  // 0-300;" is a five-minute meeting from the start of the window.
  auto labels = [](const ActivityWatchSummary& s) {
    std::string out;
    for (const auto& m : s.meetings)
      out += m.label + " " + std::to_string((m.start - kStart) / kSec) + "-" + std::to_string((m.end - kStart) / kSec) + ";";
    return out;
  };
  struct Case {
    const char* name;
    // Meetings count even while the user is away. Teams ending at 120 s and zoom starting at 299 s
    // are 179 s apart, so they join under the first label, and the one-minute zoom event is kept
    // as part of the longer meeting. A start at 301 s leaves 181 s, which is over three minutes
    // and splits them.
    std::vector<DesktopEvent> window;
    std::vector<DesktopEvent> afk;
    // Web events can make a meeting with no window events present. The address must look like a
    // room or a joined call, not a landing or pricing page; for Teams the expected results go with
    // the page title, "Call with Bo" against "Chat".
    std::vector<DesktopEvent> web;
    std::string meetings;
  } cases[] = {
      {"zoom while away", {ev(0 + kStart, 5 * kMin, app("zoom.us"))}, {ev(kStart, 30 * kMin, kAway)}, {}, "Zoom 0-300;"},
      {"slack without huddle", {ev(kStart, 5 * kMin, app("Slack", "general"))}, {}, {}, ""},
      {"slack huddle", {ev(kStart, 5 * kMin, app("Slack", "Huddle with Ann"))}, {}, {}, "Slack huddle 0-300;"},
      {"meet title", {ev(kStart, 5 * kMin, app("Chrome", "Meet - abc-defg-hij"))}, {}, {}, "Google Meet 0-300;"},
      {"joined 2:59 apart",
       {ev(kStart, 2 * kMin, app("Teams")), ev(kStart + 4 * kMin + 59 * kSec, kMin, app("zoom"))}, {}, {},
       "Microsoft Teams 0-359;"},
      {"apart 3:01",
       {ev(kStart, 2 * kMin, app("Teams")), ev(kStart + 5 * kMin + 1 * kSec, 2 * kMin, app("Teams"))}, {}, {},
       "Microsoft Teams 0-120;Microsoft Teams 301-421;"},
      {"too short", {ev(kStart, 2 * kMin - 1, app("Webex"))}, {}, {}, ""},
      {"clipped at the window", {ev(kStart - kMin, 3 * kMin, app("FaceTime"))}, {}, {}, "FaceTime 0-120;"},
      {"meet landing", {}, {}, {ev(kStart, 5 * kMin, page("https://meet.google.com/landing?x=1"))}, ""},
      {"meet bare host", {}, {}, {ev(kStart, 5 * kMin, page("https://meet.google.com/"))}, ""},
      {"meet room", {}, {}, {ev(kStart, 5 * kMin, page("https://meet.google.com/abc-defg-hij"))}, "Google Meet 0-300;"},
      {"zoom web", {}, {}, {ev(kStart, 5 * kMin, page("https://us02web.zoom.us/j/123"))}, "Zoom 0-300;"},
      {"zoom home", {}, {}, {ev(kStart, 5 * kMin, page("https://zoom.us/pricing"))}, ""},
      {"teams call", {}, {}, {ev(kStart, 5 * kMin, page("https://teams.microsoft.com/v2/", "Call with Bo"))},
       "Microsoft Teams 0-300;"},
      {"teams chat", {}, {}, {ev(kStart, 5 * kMin, page("https://teams.live.com/v2/", "Chat"))}, ""},
  };
  for (const Case& c : cases) {
    auto summary = summarize_desktop_events(c.window, c.afk, c.web, kStart, kEnd);
    EXPECT_EQ(labels(summary), c.meetings) << c.name;
    // The total must equal the sum of the listed meetings, bridged gaps and clipping included, and
    // be zero when none are listed.
    std::int64_t total = 0;
    for (const auto& m : summary.meetings) total += m.end - m.start;
    EXPECT_EQ(summary.meeting_ms, total) << c.name;
  }
  // Exactly two minutes is enough; the "too short" case above is one millisecond less.
  auto exact = summarize_desktop_events({ev(kStart, 2 * kMin, app("Webex"))}, {}, {}, kStart, kEnd);
  EXPECT_EQ(exact.meeting_ms, 120'000);
}

TEST(DesktopSummary, Sites) {
  struct Case {
    const char* url;
    const char* domain;  // empty: no site
  } cases[] = {
      {"https://me@www.example.com:8443/x", "example.com"}, {"HTTP://Docs.Example.org?q=1", "docs.example.org"},
      {"http://localhost:3000/app", "localhost"},          {"http://intranet/home", ""},
      {"ftp://example.com/", ""},                           {"   ", ""},
      {"example.com/page", ""},                             {"https://a@b@host.io#frag", "host.io"},
  };
  for (const Case& c : cases) {
    auto s = summarize_desktop_events({}, {}, {ev(kStart, kMin, page(c.url, "T"))}, kStart, kEnd);
    EXPECT_EQ(s.sites.empty() ? "" : s.sites[0].domain, c.domain) << c.url;
  }

  // With window events, web time counts only while a browser is in front (and present).
  std::vector<DesktopEvent> web = {ev(kStart, 10 * kMin, page("https://example.com/a", "Docs"))};
  EXPECT_TRUE(summarize_desktop_events({ev(kStart, 10 * kMin, app("Code"))}, {}, web, kStart, kEnd).sites.empty());
  auto browsing = summarize_desktop_events({ev(kStart, 4 * kMin, app("Code")), ev(kStart + 4 * kMin, 6 * kMin, app("Arc"))},
                                           {ev(kStart, 8 * kMin, kPresent)}, web, kStart, kEnd);
  ASSERT_EQ(browsing.sites.size(), 1u);
  // Arc is in front for minutes 4 to 10 and the user is present for 0 to 8, so the page open from
  // 0 to 10 gets the common part, 4 to 8.
  EXPECT_EQ(browsing.sites[0].ms, 4 * kMin);
  // Without window events there is no browser to check, so presence alone limits the page to its
  // one minute.
  auto afk_only = summarize_desktop_events({}, {ev(kStart + 5 * kMin, kMin, kPresent)}, web, kStart, kEnd);
  EXPECT_EQ(afk_only.sites[0].ms, kMin);

  // Ten largest sites, ties by domain; eight titles per site, cut to 120 characters.
  std::vector<DesktopEvent> many;
  // Eleven sites of one minute each, except site5 with two, compete with titles.com, whose nine
  // events add up to ten minutes. That makes twelve sites for ten places.
  for (int i = 0; i < 11; ++i)
    many.push_back(ev(kStart, (i == 5 ? 2 : 1) * kMin, page("https://site" + std::to_string(i) + ".com/", "t")));
  const std::string long_title(130, 'x');
  for (int i = 0; i < 9; ++i)
    many.push_back(ev(kStart, (i == 0 ? 2 : 1) * kMin,
                     page("https://titles.com/", i == 0 ? long_title + "y" : "title " + std::to_string(i))));
  auto top = summarize_desktop_events({}, {}, many, kStart, kEnd);
  std::string domains;
  for (const auto& s : top.sites) domains += s.domain + " ";
  // Ties are sorted as text, so site10.com comes before site2.com, and site8.com and site9.com are
  // the two left out.
  EXPECT_EQ(domains, "titles.com site5.com site0.com site1.com site10.com site2.com site3.com site4.com site6.com site7.com ");
  ASSERT_EQ(top.sites[0].titles.size(), 8u);
  // The 131-character title leads because it has two minutes. The one-minute titles follow by name
  // up to "title 7", and "title 8" is dropped as the ninth.
  EXPECT_EQ(top.sites[0].titles[0].title, std::string(120, 'x'));
  EXPECT_EQ(top.sites[0].titles[7].title, "title 7");
}

TEST(DesktopSummary, SpanHelpersAndEventTimes) {
  // The input is unsorted on purpose. With a permitted gap of 0, touching spans still join (0-5
  // with 5-8), the empty span 5-5 leaves no trace, and the gap from 8 to 10 separates.
  EXPECT_EQ(json::to_json(merge_time_spans({{5, 5}, {10, 20}, {0, 5}, {5, 8}, {30, 40}, {20, 25}}, 0)).value(),
            R"([{"start":0,"end":8},{"start":10,"end":25},{"start":30,"end":40}])");
  // The permitted gap is inclusive: 10 to 15 joins at a limit of 5, while 10 to 16 does not.
  EXPECT_EQ(merge_time_spans({{0, 10}, {15, 20}}, 5).size(), 1u);
  EXPECT_EQ(merge_time_spans({{0, 10}, {16, 20}}, 5).size(), 2u);
  // Clipped to the window 2 to 20, presence leaves 2-10 and 18-20.
  EXPECT_EQ(collect_not_afk_spans({ev(0, 10, kPresent), ev(5, 10, kAway), ev(18, 10, kPresent),
                                   ev(0, 10, R"({"status":"NOT-AFK"})")},
                                  2, 20)
                .size(),
            2u);

  // Lengths are in milliseconds: 0.0625 s is 62.5 ms and rounds up to 63. A negative or absent
  // duration gives an empty event, not a dropped one, and a huge one has its end held at the
  // largest 64-bit value, which is why kStart is subtracted. Only an unreadable timestamp drops
  // the event.
  struct Wire {
    std::string json;
    std::optional<std::int64_t> length;  // none: dropped
  } wires[] = {
      {R"({"timestamp":"2025-03-04T09:30:00Z","duration":0.0625})", 63},
      {R"({"timestamp":"2025-03-04T09:30:00Z","duration":-3})", 0},
      {R"({"timestamp":"2025-03-04T09:30:00Z"})", 0},
      {R"({"timestamp":"2025-03-04T09:30:00Z","duration":1e300})", std::numeric_limits<std::int64_t>::max() - kStart},
      {R"({"timestamp":"yesterday","duration":1})", std::nullopt},
  };
  for (auto& w : wires) {
    auto e = desktop_event_of(json::from_json<records::WireEvent>(w.json).value());
    // Has to stop the test on a mismatch: after it, a present event guarantees a present expected
    // length, which the next line dereferences.
    ASSERT_EQ(e.has_value(), w.length.has_value()) << w.json;
    if (e) EXPECT_EQ(e->end_ms - e->start_ms, *w.length) << w.json;
  }
}

}  // namespace
}  // namespace orvex::activity
