// The notification feed for the phone: cleaning the window's items, the
// publish with its change signal (read back as a real watching phone gets
// it), and the phone's edits passed on to the windows.
#include <gtest/gtest.h>

#include "background_work/wake_signal.h"
#include "json/reader.h"
#include "json/writer.h"
#include "mobile_events/mobile_events.h"
#include "mobile_notifications/notification_feed.h"
#include "support/recording_emitter.h"
#include "support/temp_dir.h"

namespace orvex::mobile_notifications {
namespace {

// Feeds lists of notifications in as a desktop window would, then looks at what is stored, what a
// registered phone is signalled and what the windows are told. The tests with state build a Feed,
// publish through mobile_notifications_publish, send phone requests through handle and read the
// phone's queue with new_signal. The feed and the event store belong to the process and not to an
// object, so Feed resets both before and after each test. Because new_signal remembers the last
// change it saw, a test has to call it after a publish whose signal must not be counted later.
const std::string kPhone = std::string(64, 'c');

struct Feed {
  test::TempDir dir;
  test::RecordingEmitter events;
  std::uint64_t registration = 0;
  std::string epoch;
  // Starts at 0 so that the first signal counts as unseen, then holds the change number of the
  // last one returned.
  std::uint64_t last_change = 0;
  // The stores are emptied before the events file is loaded, and the phone is registered before
  // its outbox is asked for the epoch. new_signal needs both the registration and the epoch to
  // collect anything for this phone.
  Feed() {
    reset_for_test();
    mobile_events::mobile_events_reset_for_test();
    EXPECT_TRUE(mobile_events::mobile_events_load_file(dir / "mobile-events.json").ok());
    registration = mobile_events::mobile_events_register(kPhone, background_work::WakeSignal::make()).value();
    epoch = mobile_events::mobile_events_outbox(kPhone)->epoch;
  }
  ~Feed() {
    reset_for_test();
    mobile_events::mobile_events_reset_for_test();
  }
  // The "notifications" signals the phone has not seen yet: the latest payload, if any.
  std::optional<std::string> new_signal() {
    // Passing last_change as the phone's position makes the collect leave out a notifications
    // signal that was already returned.
    auto batch = mobile_events::mobile_events_collect(kPhone, registration, epoch, 0,
                                                      {{"notifications", last_change}});
    if (!batch) return std::nullopt;
    for (const auto& s : batch->signals)
      if (s.kind == "notifications") {
        // Moving the position on is what lets a second call return nullopt when nothing was
        // published in between.
        last_change = s.change;
        return json::to_text(s.payload);
      }
    return std::nullopt;
  }
  // Takes the parameters as JSON text, which has to parse because value() is taken at once. The
  // default is an empty object, not null.
  Result<json::Value> handle(std::string_view method, const std::string& params = "{}") {
    return mobile_notifications_handle(events, method, json::parse(params).value());
  }
};

// item(3) gives id "n3", at 1003 and read false. Text in extra goes in before the closing brace,
// so it has to begin with a comma.
std::string item(int i, const std::string& extra = "") {
  return R"({"id":"n)" + std::to_string(i) + R"(","kind":"finished","title":"T","body":"B","at":)" +
         std::to_string(1000 + i) + R"(,"read":false)" + extra + "}";
}

// The range is half open: items(0, 3) holds n0, n1 and n2, and equal bounds give "[]".
std::string items(int from, int to) {
  std::string out = "[";
  for (int i = from; i < to; ++i) out += (i > from ? "," : "") + item(i);
  return out + "]";
}

TEST(NotificationFeed, CleansEachItemByItsRules) {
  struct Case {
    const char* item;
    const char* stored;  // nullptr: dropped
  };
  // A bad required field drops the whole item, while a bad optional one is only left out. So
  // "at":"5" loses the item, but "seenOnDesktop":"yes" and an empty projectId lose just
  // themselves. The requestId 7 stays on an approval and goes from a finished item. The expected
  // texts list their keys alphabetically, as to_text writes them.
  const Case cases[] = {
      {R"({"id":"a","kind":"finished","title":"t","body":"b","at":12.7,"read":true})",
       R"({"at":12,"body":"b","id":"a","kind":"finished","read":true,"title":"t"})"},
      {R"({"id":"a","kind":"finished","title":"t","body":"b","at":-1,"read":true})", nullptr},
      {R"({"id":"a","kind":"finished","title":"t","body":"b","at":1e400,"read":true})", nullptr},
      {R"({"id":"a","kind":"finished","title":"t","body":"b","at":"5","read":true})", nullptr},
      {R"({"id":"a","kind":"other","title":"t","body":"b","at":1,"read":true})", nullptr},
      {R"({"id":"","kind":"finished","title":"t","body":"b","at":1,"read":true})", nullptr},
      {R"({"id":"a","kind":"finished","title":"t","body":"b","at":1,"read":"no"})", nullptr},
      {R"({"id":"a","kind":"finished","title":"t","body":"b","at":1,"read":false,"requestId":7,"sessionId":"s",
          "projectId":"","modelName":"m","seenOnDesktop":"yes"})",
       R"({"at":1,"body":"b","id":"a","kind":"finished","read":false,"sessionId":"s","title":"t"})"},
      {R"({"id":"a","kind":"approval","title":"t","body":"b","at":1,"read":false,"requestId":7,"seenOnDesktop":true})",
       R"({"at":1,"body":"b","id":"a","kind":"approval","read":false,"requestId":7,"seenOnDesktop":true,"title":"t"})"},
      {R"({"id":"a","kind":"question","title":"t","body":"b","at":1,"read":false,"requestId":-2})",
       R"({"at":1,"body":"b","id":"a","kind":"question","read":false,"title":"t"})"},
  };
  for (const Case& c : cases) {
    auto parsed = json::parse(c.item);
    if (!parsed.ok() && !c.stored) continue;  // a number too large for a double may not read at all
    ASSERT_TRUE(parsed.ok()) << c.item;
    auto clean = sanitize_feed_item(*parsed);
    if (!c.stored) {
      EXPECT_FALSE(clean) << c.item;
    } else {
      ASSERT_TRUE(clean) << c.item;
      EXPECT_EQ(json::to_text(*clean), c.stored);
    }
  }
  // A title that is too long is cut instead of refused, here from 250 characters to 200, and an
  // empty body is accepted.
  auto long_title = sanitize_feed_item(
      json::parse(R"({"id":"a","kind":"finished","title":")" + std::string(250, 'x') + R"(","body":"","at":1,"read":false})")
          .value());
  ASSERT_TRUE(long_title);
  EXPECT_EQ((*long_title)["title"].as_string().size(), 200u);
}

TEST(NotificationFeed, PublishKeepsOneHundredAndSignalsOnlyChanges) {
  Feed f;
  EXPECT_EQ(json::to_text(f.handle("notifications.list").value()), R"({"available":false,"items":[]})");
  EXPECT_EQ(mobile_notifications_publish("share-bar", json::parse("[]").value()).error(), std::string(kWrongWindow));
  EXPECT_EQ(mobile_notifications_publish("main", json::Value()).error(), "Invalid notifications");

  // Of n0 to n149 the first hundred stay, so the last one listed is n99.
  ASSERT_TRUE(mobile_notifications_publish("main", json::parse(items(0, 150)).value()).ok());
  auto listed = f.handle("notifications.list").value();
  EXPECT_EQ(listed["items"].as_array().size(), 100u);
  EXPECT_EQ(listed["items"].as_array().back()["id"].as_string(), "n99");
  ASSERT_TRUE(f.new_signal());

  // Builds one array from a hundred items without the required fields and five good ones.
  // substr(1) takes the opening bracket off the second list so that the two join.
  std::string mixed = "[";
  for (int i = 0; i < 100; ++i) mixed += R"({"id":"bad"},)";
  mixed += items(0, 5).substr(1);
  ASSERT_TRUE(mobile_notifications_publish("main", json::parse(mixed).value()).ok());
  auto signal = f.new_signal();
  ASSERT_TRUE(signal);
  // All five good items survive behind a hundred bad ones, so the limit counts cleaned items.
  // Cutting the raw list at 100 first would leave none.
  EXPECT_EQ(json::parse(*signal).value()["items"].as_array().size(), 5u);
  // A different window sends the same content, which shows that the signal depends on the list and
  // not on the sender.
  ASSERT_TRUE(mobile_notifications_publish("window-3", json::parse(mixed).value()).ok());
  EXPECT_FALSE(f.new_signal());  // the same list again
}

TEST(NotificationFeed, PhoneEditsApplyHereAndGoToTheWindows) {
  Feed f;
  // Before any publish the edit still reaches the windows.
  EXPECT_EQ(json::to_text(f.handle("notifications.clear").value()), R"({"ok":true})");
  // Clearing a feed that was never published changes nothing for the phone, so no signal is due.
  EXPECT_FALSE(f.new_signal());
  ASSERT_TRUE(mobile_notifications_publish("main", json::parse(items(0, 3)).value()).ok());
  // Takes the publish's signal out of the way, so that the one read further down comes from the
  // edits.
  f.new_signal();

  std::string many = "[";
  // Makes 101 ids, which are refused with the same message as an empty list.
  for (int i = 0; i < 101; ++i) many += std::string(i ? "," : "") + R"("x")";
  many += "]";
  struct Bad {
    const char* method;
    std::string params;
    const char* error;
  };
  const Bad bad[] = {
      {"notifications.read", R"({"ids":[]})", "Missing notifications"},
      {"notifications.read", R"({"ids":)" + many + "}", "Missing notifications"},
      {"notifications.read", R"({"ids":["n1",""]})", "Invalid notification"},
      {"notifications.dismiss", "{}", "Missing notifications"},
      {"notifications.dismiss", R"({"ids":[3]})", "Invalid notification"},
      {"notifications.other", "{}", "Unsupported mobile operation"},
  };
  for (const Bad& b : bad) EXPECT_EQ(f.handle(b.method, b.params).error(), b.error) << b.method << b.params;

  ASSERT_TRUE(f.handle("notifications.read", R"({"ids":["n1"]})").ok());
  ASSERT_TRUE(f.handle("notifications.dismiss", R"({"ids":["n0"]})").ok());
  // n0 was dismissed and n1 marked read, so the payload shows both edits: n1 read, then n2 still
  // unread.
  auto signal = json::parse(f.new_signal().value()).value();
  ASSERT_EQ(signal["items"].as_array().size(), 2u);
  EXPECT_TRUE(signal["items"][0]["read"].as_bool());
  EXPECT_FALSE(signal["items"][1]["read"].as_bool());
  // Null ids mean every item, so n2 at index 1 becomes read too. An empty array is refused
  // instead, as the table above shows.
  ASSERT_TRUE(f.handle("notifications.read", R"({"ids":null})").ok());
  EXPECT_TRUE(f.handle("notifications.list").value()["items"][1]["read"].as_bool());

  std::vector<std::string> actions;
  for (const auto& e : f.events.events())
    if (e.name == kWindowEvent) actions.push_back(e.payload);
  // Four actions in the order of the calls. The clear sent before any publish is among them, the
  // refused requests left none, and the read with null ids goes out without an ids key.
  const std::vector<std::string> expected = {R"({"action":"clear"})", R"({"action":"read","ids":["n1"]})",
                                             R"({"action":"dismiss","ids":["n0"]})", R"({"action":"read"})"};
  EXPECT_EQ(actions, expected);
}

}  // namespace
}  // namespace orvex::mobile_notifications
