// The catalogs' merge, listings and window choice, and window methods
// forwarded through the host to a window stand-in that answers with
// `mobile_reply` as a workspace window's page does.
#include <gtest/gtest.h>

#include <asio/co_spawn.hpp>
#include <asio/use_future.hpp>

#include <future>
#include <mutex>

#include "background_work/runtime.h"
#include "framework/events.h"
#include "json/reader.h"
#include "json/writer.h"
#include "mobile_access/catalog.h"
#include "mobile_access/forwarding.h"
#include "mobile_access/mobile_access.h"
#include "mobile_access/request_router.h"
#include "mobile_access/watches.h"
#include "support/temp_dir.h"

namespace orvex::mobile_access {
namespace {

json::Value parse(const std::string& text) { return json::parse(text).value(); }
std::string text(const json::Value& v) { return json::to_text(v); }

// Stands in for the windows' pages: records what reaches which window.
struct Windows : framework::EventEmitter {
  // Guards `seen` and `open`, since requests run on the background runtime while the test thread
  // reads and changes them.
  std::mutex lock;
  std::vector<std::tuple<std::string, std::string, json::Value>> seen;
  // The host gets these labels through the open_windows option, so a test closes a window by
  // taking its label out.
  std::vector<std::string> open{"main", "workspace-2"};
  void emit(std::string_view, std::string) override {}
  // Reports delivery for whatever label it is given and sends no answer. A test has to call
  // mobile_reply itself, or the request runs into its time-out.
  bool emit_to(std::string_view label, std::string_view event, std::string payload) override {
    std::lock_guard g(lock);
    seen.emplace_back(std::string(label), std::string(event), parse(payload));
    return true;
  }
  // Returns a copy taken under the lock, so the caller can keep it while more events arrive;
  // nullopt until the first one.
  std::optional<std::tuple<std::string, std::string, json::Value>> last() {
    std::lock_guard g(lock);
    if (seen.empty()) return std::nullopt;
    return seen.back();
  }
};

// The same text is the fingerprint in the saved settings and the caller of each request, which
// ties the requests to "dev-1". Command ids therefore start with "dev-1:".
const std::string kPhone(64, 'c');

struct Desktop {
  // How long a forwarded request waits for its window: short where a test
  // waits for the time-out, long where requests must stay pending.
  explicit Desktop(std::chrono::milliseconds answer_wait = std::chrono::milliseconds(300)) : host(make(answer_wait)) {}
  // `dir` and `windows` must stay declared before `host`. Members are built in this order, and
  // make() already writes into the folder and hands out a pointer to `windows`.
  test::TempDir dir;
  Windows windows;
  MobileAccessHost host;
  // Writes settings with access on and one paired phone, then loads the host from them, so tests
  // need no pairing step.
  MobileAccessHost make(std::chrono::milliseconds answer_wait) {
    test::write_file(dir / "mobile-access.json",
                     R"({"enabled":true,"devices":[{"id":"dev-1","name":"P","fingerprint":")" + kPhone + R"("}]})");
    MobileAccessOptions options;
    options.settings_path = dir / "mobile-access.json";
    options.port = 0;
    options.interfaces = [] { return std::vector<std::string>{}; };
    options.events = &windows;
    options.open_windows = [this] {
      std::lock_guard g(windows.lock);
      return windows.open;
    };
    options.window_answer_wait = answer_wait;
    return MobileAccessHost::load(std::move(options)).value();
  }
  // Starts the request and returns at once, so a test can look at what the window received and
  // reply before it calls get().
  std::future<std::string> ask(const std::string& request) {
    // The coroutine takes its values as parameters, which are kept in its frame. Captures would
    // live in the lambda object, which is gone once ask returns.
    auto routed = [](MobileAccessHost h, json::Value r) -> asio::awaitable<std::string> {
      Result<json::Value> out = co_await mobile_route_request(std::move(h), kPhone, std::move(r));
      co_return out.ok() ? "ok " + text(*out) : "err " + out.error();
    };
    return asio::co_spawn(background_work::Runtime::shared().io_context(), routed(host, parse(request)),
                          asio::use_future);
  }
};

const char* kCatalog = R"({"projects":[{"id":"p1","name":"one"}],"orvos":[{"id":"o1","name":"lead"}],)"
                       R"("sessions":[{"id":"s1","projectId":"p1","updatedAt":5}]})";

TEST(PhoneCatalog, MergeSortAndWindowChoice) {
  MobileAccessState state;
  // "orvos" of the wrong type is passed over and the project without an id is dropped. The names
  // come out as B, a, ab, so upper case sorts before lower case.
  state.catalogs["a"] = parse(R"({"projects":[{"id":"x","name":"a"},{"id":"y","name":"B"},{"id":"z","name":"ab"},{"name":"no id"}],)"
                              R"("orvos":"not a list","sessions":[{"id":"s","updatedAt":9},{"id":"t","updatedAt":1},)"
                              R"({"id":"f","updatedAt":1.5},{"id":"n","updatedAt":-3},{"id":"u","updatedAt":7}]})");
  // s is taken from here because it is busy, and so sorts by 1 instead of 9. t is taken from here
  // because 4 beats 1. u ties at 7 and "yes" is not a true busy flag, so the first copy stays. The
  // order is then u 7, t 4, s 1, with f and n last.
  state.catalogs["b"] = parse(R"({"projects":[],"orvos":[],"sessions":[{"id":"s","updatedAt":1,"busy":true},)"
                              R"({"id":"t","updatedAt":4},{"id":"u","updatedAt":7,"busy":"yes"}]})");
  json::Value snap = mobile_workspace_snapshot(state);
  std::vector<std::string> names, sessions;
  for (const auto& p : snap["projects"].as_array()) names.push_back(p["name"].as_string());
  // The star marks a copy that has a "busy" member, whatever its value, so a plain "u" proves that
  // the first catalog's copy was kept.
  for (const auto& s : snap["sessions"].as_array()) sessions.push_back(s["id"].as_string() + (s.find("busy") ? "*" : ""));
  EXPECT_EQ(names, (std::vector<std::string>{"B", "a", "ab"}));
  // busy wins whatever updatedAt; a larger integer wins; a tie keeps the first; fractions and negatives go last.
  EXPECT_EQ(sessions, (std::vector<std::string>{"u", "t", "s*", "f", "n"}));
  EXPECT_EQ(snap["sessions"][1]["updatedAt"].as_uint(), 4u);

  // The map orders its labels, so w-a is looked at before w-b although it is written second here.
  // That decides the tie on project "p".
  std::map<std::string, json::Value> catalogs{
      {"w-b", parse(R"({"projects":[{"id":"p"}],"orvos":[{"id":""}],"sessions":[{"id":"c","live":true}]})")},
      {"w-a", parse(R"({"projects":[{"id":"p"}],"orvos":[],"sessions":[{"id":"c"}]})")},
      {"w-c", parse(R"({"projects":[],"orvos":[{"id":"o","busy":true}],"sessions":[{"id":"c","busy":false}]})")}};
  EXPECT_EQ(mobile_window_for_item(catalogs, false, "c"), "w-b");    // live beats listed
  EXPECT_EQ(mobile_window_for_item(catalogs, true, "p"), "w-a");     // a tie goes to the first label
  EXPECT_EQ(mobile_window_for_item(catalogs, false, "orvo:o"), "w-c");
  EXPECT_EQ(mobile_window_for_item(catalogs, false, "orvo:"), "w-b");  // the empty orvo id
  EXPECT_EQ(mobile_window_for_item(catalogs, false, "gone"), std::nullopt);
  // A start goes where its session already is, else to the project's window.
  EXPECT_EQ(mobile_window_for_start(catalogs, "p", "c"), "w-b");
  // Session "new" is in no catalog, so project "p" decides, and its tie again goes to w-a.
  EXPECT_EQ(mobile_window_for_start(catalogs, "p", "new"), "w-a");
  EXPECT_EQ(mobile_window_for_start(catalogs, "none", "new"), std::nullopt);
}

TEST(PhoneCatalog, SessionPagesAndHomeSessions) {
  // Of the 150 sessions, the 75 odd ones are titled "Fix Bug" and the 50 divisible by 3 use
  // claude, which leaves 100 for codex.
  json::Array sessions;
  for (int i = 0; i < 150; ++i)
    sessions.push_back(parse(R"({"id":"s)" + std::to_string(i) + R"(","projectId":"p","title":"Fix )" +
                             (i % 2 ? "Bug" : "docs") + R"(","harness":")" + (i % 3 ? "codex" : "claude") + "\"}"));
  sessions.push_back(parse(R"({"id":"bare","projectId":""})"));
  // This one has no projectId at all. A request without a projectId matches the empty one of
  // "bare" but not this, so {} gives a single session.
  sessions.push_back(parse(R"({"id":"none"})"));
  struct Case {
    std::string params;
    std::size_t count;
    bool more;
  };
  // The limit is held between 1 and 100 and is 30 when left out. A query is trimmed and matched
  // without regard to case, and a blank one filters nothing. The number among the hidden harnesses
  // is ignored. hasMore tells whether matches remain after the page: offset 140 with limit 5 ends
  // at 145 of 150, so it is true, while exactly 100 codex sessions fill a page of 100 and it is
  // false.
  for (const Case& c : std::vector<Case>{{R"({"projectId":"p","limit":0})", 1, true},
                                        {R"({"projectId":"p","limit":500})", 100, true},
                                        {R"({"projectId":"p"})", 30, true},
                                        {R"({"projectId":"p","offset":1000})", 0, false},
                                        {R"({"projectId":"p","query":"   ","limit":200})", 100, true},
                                        {R"({"projectId":"p","query":" BUG ","limit":100})", 75, false},
                                        {R"({"projectId":"p","hiddenHarnesses":["claude",3],"limit":100})", 100, false},
                                        {R"({"projectId":"p","offset":140,"limit":5})", 5, true},
                                        {R"({})", 1, false}}) {
    json::Value page = mobile_sessions_page(sessions, parse(c.params));
    EXPECT_EQ(page["sessions"].as_array().size(), c.count) << c.params;
    EXPECT_EQ(page["hasMore"].as_bool(), c.more) << c.params;
  }
  EXPECT_EQ(mobile_sessions_page(sessions, parse("{}"))["sessions"][0]["id"].as_string(), "bare");

  json::Array home;
  for (int i = 0; i < 25; ++i) home.push_back(parse(R"({"id":"h)" + std::to_string(i) + R"(","projectId":"q"})"));
  // The home list stops at 20 sessions, but a busy one beyond the cut is still added. h24 is the
  // last of 25, so making it busy gives 21.
  EXPECT_EQ(mobile_home_sessions(home).size(), 20u);
  home.back().as_object().set("busy", true);
  EXPECT_EQ(mobile_home_sessions(home).size(), 21u);
}

TEST(PhoneCatalog, SessionStartIdsAreVersionEightAndStablePerCommand) {
  std::string a = mobile_session_id_for_command("dev-1:c1");
  EXPECT_EQ(a, mobile_session_id_for_command("dev-1:c1"));
  // The device is part of the command id, so two phones that both send "c1" do not end up with the
  // same session.
  EXPECT_NE(a, mobile_session_id_for_command("dev-2:c1"));
  ASSERT_EQ(a.size(), 36u);
  // In the text form of a UUID, position 14 holds the version digit and position 19 the variant,
  // which is one of 8, 9, a or b.
  EXPECT_EQ(a[14], '8');
  EXPECT_NE(std::string("89ab").find(a[19]), std::string::npos);
}

TEST(PhoneForwarding, TheBestWindowIsAskedAndOnlyItsAnswerCounts) {
  Desktop d;
  ASSERT_TRUE(mobile_publish(d.host, "main", parse(kCatalog)).ok());
  // Both windows list s1, but here it is busy, so this window is preferred to "main".
  ASSERT_TRUE(mobile_publish(d.host, "workspace-2",
                             parse(R"({"projects":[],"orvos":[],"sessions":[{"id":"s1","busy":true}]})")).ok());
  auto answer = d.ask(R"({"version":1,"id":"c1","method":"conversation.read","params":{"conversationId":"s1"}})");
  std::optional<std::tuple<std::string, std::string, json::Value>> sent;
  // The request runs on another thread, so the test polls, for about a second at most, until the
  // window has received it.
  for (int i = 0; i < 200 && !(sent = d.windows.last()); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  ASSERT_TRUE(sent);
  auto [window, event, payload] = *sent;
  EXPECT_EQ(window, "workspace-2");
  EXPECT_EQ(event, "orvex-mobile-request");
  EXPECT_EQ(payload["commandId"].as_string(), "dev-1:c1");
  EXPECT_EQ(text(payload["params"]), R"({"conversationId":"s1"})");
  // A reply is matched by the id in the event, so it has to be read from there.
  const std::string id = payload["id"].as_string();
  // The id is right but "main" was not the window asked. If this reply counted, the future would
  // hold "wrong window".
  mobile_reply(d.host, "main", id, parse(R"({"ok":true,"result":"wrong window"})"));
  mobile_reply(d.host, "workspace-2", id, parse(R"({"ok":true,"result":{"messages":[]}})"));
  EXPECT_EQ(answer.get(), R"(ok {"messages":[]})");

  // session.start goes by project and carries the session id made from the command id.
  auto start = d.ask(R"({"version":1,"id":"c2","method":"session.start","params":{"projectId":"p1","sessionId":"x"}})");
  // The last event is still the one for c1 until the new request arrives, so the loop waits for
  // the command id and not just for an event.
  for (int i = 0; i < 200 && std::get<2>(*d.windows.last())["commandId"].as_string() != "dev-1:c2"; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  auto started = std::get<2>(*d.windows.last());
  // Project p1 is listed by "main" alone.
  EXPECT_EQ(std::get<0>(*d.windows.last()), "main");
  EXPECT_EQ(started["params"]["sessionId"].as_string(), mobile_session_id_for_command("dev-1:c2"));
  // A failed reply without an error text gives the phone a general message.
  mobile_reply(d.host, "main", started["id"].as_string(), parse(R"({"ok":false})"));
  EXPECT_EQ(start.get(), "err Desktop request failed");
}

TEST(PhoneForwarding, RefusalsAndTimeOuts) {
  Desktop d;
  ASSERT_TRUE(mobile_publish(d.host, "main", parse(kCatalog)).ok());
  struct Case {
    std::string request;
    std::string answer;
  };
  // The first five are refused before a window is asked: no usable item, an item in no catalog, a
  // command id of 129 characters, or none. The last two do find a window and fail only because
  // nothing answers within 300 ms. In models.list the conversationId is a number, so the projectId
  // is used instead.
  for (const Case& c : std::vector<Case>{
           {R"({"version":1,"id":"a","method":"conversation.read","params":{"conversationId":5}})", "err Missing workspace item"},
           {R"({"version":1,"id":"a","method":"usage.all","params":{}})", "err Missing workspace item"},
           {R"({"version":1,"id":"a","method":"conversation.read","params":{"conversationId":"zz"}})",
            "err This workspace item is no longer available"},
           {R"({"version":1,"id":")" + std::string(129, 'i') + R"(","method":"conversation.read","params":{"conversationId":"s1"}})",
            "err Missing command ID"},
           {R"({"version":1,"method":"conversation.read","params":{"conversationId":"s1"}})", "err Missing command ID"},
           {R"({"version":1,"id":"a","method":"models.list","params":{"conversationId":7,"projectId":"p1"}})",
            "err Desktop window did not answer"},
           {R"({"version":1,"id":"a","method":"conversation.read","params":{"conversationId":"orvo:o1"}})",
            "err Desktop window did not answer"},
       })
    EXPECT_EQ(d.ask(c.request).get(), c.answer) << c.request;

  // A closed window's catalog is gone at the next snapshot.
  {
    // The host's open_windows callback reads the list under this same lock.
    std::lock_guard g(d.windows.lock);
    d.windows.open = {"workspace-2"};
  }
  EXPECT_EQ(d.ask(R"({"version":1,"id":"a","method":"conversation.read","params":{"conversationId":"s1"}})").get(),
            "err This workspace item is no longer available");
}

TEST(PhoneForwarding, TheSeventeenthRequestIsRefusedAndAccessOffDropsThePending) {
  // Sixty seconds keeps the sixteen requests pending for the whole test, so a time-out cannot free
  // a place early.
  Desktop d(std::chrono::seconds(60));
  ASSERT_TRUE(mobile_publish(d.host, "main", parse(kCatalog)).ok());
  std::vector<std::future<std::string>> waiting;
  for (int i = 0; i < 16; ++i)
    waiting.push_back(d.ask(R"({"version":1,"id":"w)" + std::to_string(i) +
                            R"(","method":"conversation.read","params":{"conversationId":"s1"}})"));
  // The requests are registered on the runtime's threads. Without this wait the extra one could
  // take a place before all sixteen are in.
  for (int i = 0; i < 200; ++i) {
    if ((*d.host.lock())->pending_requests.size() == 16) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_EQ(d.ask(R"({"version":1,"id":"x","method":"conversation.read","params":{"conversationId":"s1"}})").get(),
            "err Desktop is busy; try again");
  ASSERT_TRUE(mobile_configure(d.host, false, false, "").ok());  // access off drops them unanswered
  // Each waiting request ends with an error straight away and does not sit out its sixty seconds.
  for (auto& w : waiting) EXPECT_EQ(w.get(), "err Desktop window closed");
  EXPECT_TRUE((*d.host.lock())->pending_requests.empty());

}

TEST(PhoneWatches, ConversationWatchStartPushAndStop) {
  Desktop d;
  ASSERT_TRUE(mobile_publish(d.host, "main", parse(kCatalog)).ok());
  // Runs the watch request to its end and returns its outcome, unlike ask, which leaves the
  // waiting to the caller.
  auto watch = [&](const std::string& params, mobile_link::PushSender sender) {
    auto run = [](MobileAccessHost h, json::Value r, mobile_link::PushSender s) -> asio::awaitable<std::string> {
      Status out = co_await mobile_handle_watch(std::move(h), kPhone, std::move(r), std::move(s));
      co_return out.ok() ? "ok" : "err " + out.error();
    };
    return asio::co_spawn(background_work::Runtime::shared().io_context(),
                          run(d.host, parse(R"({"version":1,"method":"conversation.watch","watch":true,"params":)" + params + "}"),
                              std::move(sender)),
                          asio::use_future)
        .get();
  };
  // An id of 257 characters is refused without telling a window; the first event read below
  // belongs to the next call.
  EXPECT_EQ(watch(R"({"conversationId":")" + std::string(257, 'c') + "\"}", {}), "err Missing workspace item");
  // Optional values that do not fit are no reason to refuse: the negative tail and the overlong
  // `from` reach the window as null, and the text "yes" as false.
  EXPECT_EQ(watch(R"({"conversationId":"s1","tail":-1,"from":")" + std::string(300, 'f') + R"(","incremental":"yes"})", {}),
            "ok");
  auto [window, event, start] = [&] {
    std::lock_guard g(d.windows.lock);
    return d.windows.seen.front();
  }();
  EXPECT_EQ(window, "main");
  EXPECT_EQ(event, "orvex-mobile-watch");
  const std::string id = start["id"].as_string();
  // The id differs from run to run, so it is kept aside and removed before the rest is compared as
  // text.
  start.as_object().erase("id");
  EXPECT_EQ(text(start), R"({"action":"start","conversationId":"s1","from":null,"incremental":false,"tail":null})");
  // A sender without a stream behind it counts as a closed stream: the push finds it gone and drops the watch.
  EXPECT_EQ(mobile_push(d.host, "workspace-2", id, 1).error(), "gone");
  // The watch belongs to "main", so this push gets as far as the sender, while the one from
  // workspace-2 is turned away with the same word.
  EXPECT_EQ(mobile_push(d.host, "main", id, 1).error(), "gone");
  EXPECT_FALSE((*d.host.lock())->watches.contains(id));
  // The window hears of the stop separately from the push's return, so the test polls for it, for
  // about two seconds at most.
  for (int i = 0; i < 200 && std::get<2>(*d.windows.last())["action"].as_string() != "stop"; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(text(std::get<2>(*d.windows.last())), R"({"action":"stop","id":")" + id + R"("})");
}

}  // namespace
}  // namespace orvex::mobile_access
