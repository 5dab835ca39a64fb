// The phone notification mirror: feeds from two phones, the listing, the
// dismissal that reaches the phone's real event log, and the icon rules.
#include <gtest/gtest.h>

#include <atomic>

#include "common/base64.h"
#include "json/reader.h"
#include "json/writer.h"
#include "mobile_events/mobile_events.h"
#include "mobile_phone_notifications/phone_notifications.h"
#include "support/recording_emitter.h"
#include "support/temp_dir.h"

namespace orvex::mobile_phone_notifications {
namespace {

const std::string kPhone = std::string(64, 'a');
const std::string kOther = std::string(64, 'b');

std::atomic<std::uint64_t> g_now{1'700'000'000'000};
std::uint64_t test_clock() { return g_now.load(); }

struct Mirror {
  test::TempDir dir;
  test::RecordingEmitter events;
  Mirror() {
    g_now = 1'700'000'000'000;
    set_clock_for_test(test_clock);
    reset_for_test();
    mobile_events::mobile_events_reset_for_test();
    EXPECT_TRUE(mobile_events::mobile_events_load_file(dir / "mobile-events.json").ok());
  }
  ~Mirror() {
    reset_for_test();
    set_clock_for_test(nullptr);
    mobile_events::mobile_events_reset_for_test();
  }
  void feed(const std::string& phone, const std::string& params) {
    auto reply = phone_notifications_receive(events, phone, json::parse(params).value());
    ASSERT_TRUE(reply.ok()) << reply.error();
    EXPECT_EQ(json::to_text(*reply), R"({"ok":true})");
  }
  json::Value list(std::vector<std::string> paired = {kPhone}) {
    return mobile_phone_notifications_list("main", paired).value();
  }
  std::size_t changes() const {
    std::size_t n = 0;
    for (const auto& e : events.events()) n += e.name == kChangedEvent && e.payload == "null";
    return n;
  }
};

std::string item(const std::string& key, std::uint64_t posted, const std::string& package = "com.chat") {
  return R"({"key":")" + key + R"(","package":")" + package + R"(","postedAt":)" + std::to_string(posted) + "}";
}

std::string keys_of(const json::Value& list) {
  std::string out;
  for (const auto& n : list.as_array()) out += (out.empty() ? "" : ",") + n["key"].as_string();
  return out;
}

std::string png_icon(char tail = 'x') { return base64_encode(std::string("\x89PNG\r\n\x1a\n", 8) + tail); }

TEST(PhoneMirror, ReadsItemsByTheRulesAndKeepsTheValidOnesOfTheFirst150) {
  struct Case {
    const char* item;
    bool kept;
  };
  const Case cases[] = {
      {R"({"key":"k","package":"p","postedAt":1})", true},
      {R"({"key":"k","package":"p","postedAt":1.5})", false},
      {R"({"key":"k","package":"p","postedAt":-1})", false},
      {R"({"key":"k","package":"p","postedAt":"x"})", false},
      {R"({"key":"","package":"p","postedAt":1})", false},
      {R"({"package":"p","postedAt":1})", false},
      {R"({"key":"k","postedAt":1})", false},
      {R"([1])", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(parse_phone_notification(json::parse(c.item).value()).has_value(), c.kept) << c.item;
  std::string long_key(513, 'k');
  EXPECT_FALSE(parse_phone_notification(json::parse(item(long_key, 1)).value()));
  EXPECT_TRUE(parse_phone_notification(json::parse(item(long_key.substr(1), 1)).value()));

  auto n = parse_phone_notification(
      json::parse(R"({"key":"k","package":"com.p","postedAt":5,"title":"  Hi  ","text":7})").value());
  ASSERT_TRUE(n);
  EXPECT_EQ(n->app, "com.p");
  EXPECT_EQ(n->title, "Hi");
  EXPECT_EQ(n->text, "");

  Mirror m;
  std::string items;
  for (int i = 0; i < 200; ++i) {
    std::string one = i == 3 ? R"({"key":"bad"})" : item("k" + std::to_string(i), 100 + i);
    items += (i ? "," : "") + one;
  }
  m.feed(kPhone, R"({"items":[)" + items + "]}");
  json::Value listing = m.list();
  EXPECT_EQ(listing["onPhone"].as_array().size(), 149u);
  EXPECT_EQ(listing["onPhone"].as_array().back()["key"].as_string(), "k149");
  EXPECT_TRUE(listing["receiving"].as_bool());
  EXPECT_TRUE(listing["paired"].as_bool());
  EXPECT_EQ(m.changes(), 1u);
}

TEST(PhoneMirror, FollowsOnePhoneAndMovesVanishedItemsToEarlier) {
  Mirror m;
  const std::uint64_t t = g_now - 100;
  m.feed(kPhone, R"({"items":[)" + item("a", t + 10) + "," + item("b", t + 30) + "," + item("c", t + 20) + "]}");
  m.feed(kPhone, R"({"items":[)" + item("b", t + 30) + "]}");
  json::Value listing = m.list();
  EXPECT_EQ(keys_of(listing["onPhone"]), "b");
  EXPECT_EQ(keys_of(listing["earlier"]), "c,a");  // newest first

  // Back on the phone, it leaves earlier.
  m.feed(kPhone, R"({"items":[)" + item("b", t + 30) + "," + item("a", t + 10) + "]}");
  EXPECT_EQ(keys_of(m.list()["earlier"]), "c");

  // Switched off by another phone: nothing changes; by this one: all gone.
  m.feed(kOther, R"({"enabled":false})");
  EXPECT_EQ(keys_of(m.list()["onPhone"]), "b,a");
  m.feed(kPhone, R"({"enabled":"no","listening":false})");
  listing = m.list();
  EXPECT_TRUE(listing["stalled"].as_bool());
  EXPECT_TRUE(listing["receiving"].as_bool());
  m.feed(kPhone, R"({"enabled":false})");
  listing = m.list();
  EXPECT_TRUE(listing["onPhone"].as_array().empty());
  EXPECT_TRUE(listing["earlier"].as_array().empty());
  EXPECT_FALSE(listing["receiving"].as_bool());

  // Another phone's active feed restarts the mirror for that phone; once it is
  // no longer paired the listing drops everything.
  m.feed(kPhone, R"({"items":[)" + item("a", 10) + "]}");
  m.feed(kOther, R"({"listening":false})");
  listing = m.list({kOther});
  EXPECT_TRUE(listing["onPhone"].as_array().empty());
  EXPECT_FALSE(listing["receiving"].as_bool());
  EXPECT_TRUE(listing["stalled"].as_bool());
  listing = m.list({});
  EXPECT_FALSE(listing["stalled"].as_bool());
  EXPECT_FALSE(listing["paired"].as_bool());
}

TEST(PhoneMirror, EarlierIsPrunedByAgeAndLength) {
  Mirror m;
  const std::uint64_t now = g_now;
  // 300 items in two feeds of at most 150, then two more, then all gone.
  std::string first, second;
  for (int i = 0; i < 150; ++i) first += (i ? "," : "") + item("e" + std::to_string(i), now - 1000 - i);
  for (int i = 150; i < 300; ++i) second += (i > 150 ? "," : "") + item("e" + std::to_string(i), now - 1000 - i);
  m.feed(kPhone, R"({"items":[)" + first + "]}");
  m.feed(kPhone, R"({"items":[)" + second + "]}");
  m.feed(kPhone, R"({"items":[)" + item("old", now - 86'400'001) + "," + item("z", now - 10) + "]}");
  m.feed(kPhone, R"({"items":[]})");
  json::Value earlier = m.list()["earlier"];
  EXPECT_EQ(earlier.as_array().size(), 300u);
  EXPECT_EQ(earlier.as_array().front()["key"].as_string(), "z");
  g_now += 86'399'500;
  earlier = m.list()["earlier"];
  ASSERT_EQ(earlier.as_array().size(), 1u);  // only "z" is under a day old
  EXPECT_EQ(earlier.as_array().front()["key"].as_string(), "z");
}

TEST(PhoneMirror, DismissingTellsThePhoneAndHidesTheKeyForTwoMinutes) {
  Mirror m;
  m.feed(kPhone, R"({"items":[)" + item("a", 10) + "," + item("b", 20) + "]}");
  m.feed(kPhone, R"({"items":[)" + item("a", 10) + "]}");  // b is now earlier

  ASSERT_TRUE(mobile_phone_notification_dismiss(m.events, "main", "a").ok());
  ASSERT_TRUE(mobile_phone_notification_dismiss(m.events, "main", "b").ok());
  ASSERT_TRUE(mobile_phone_notification_dismiss(m.events, "main", "nothing").ok());
  auto outbox = mobile_events::mobile_events_outbox(kPhone);
  ASSERT_TRUE(outbox);
  ASSERT_EQ(outbox->items.size(), 1u);  // only the key that was on the phone
  EXPECT_EQ(outbox->items[0].kind, "notifications.dismiss");
  EXPECT_EQ(json::to_text(outbox->items[0].payload), R"({"key":"a"})");
  EXPECT_EQ(m.changes(), 5u);

  m.feed(kPhone, R"({"items":[)" + item("a", 10) + "]}");
  EXPECT_TRUE(m.list()["onPhone"].as_array().empty());
  g_now += 120'001;
  m.feed(kPhone, R"({"items":[)" + item("a", 10) + "]}");
  EXPECT_EQ(keys_of(m.list()["onPhone"]), "a");

  m.feed(kPhone, R"({"items":[]})");
  ASSERT_TRUE(mobile_phone_notifications_clear(m.events, "main").ok());
  EXPECT_TRUE(m.list()["earlier"].as_array().empty());
}

TEST(PhoneMirror, OnlyWorkspaceWindowsReachTheMirror) {
  Mirror m;
  const std::string wrong(kWrongWindow);
  EXPECT_EQ(mobile_phone_notifications_list("share-bar", {kPhone}).error(), wrong);
  EXPECT_EQ(mobile_phone_notification_dismiss(m.events, "quick-composer", "k").error(), wrong);
  EXPECT_EQ(mobile_phone_notifications_clear(m.events, "orvo-chat-2").error(), wrong);
  EXPECT_TRUE(mobile_phone_notifications_list("window-2", {kPhone}).ok());
}

TEST(PhoneMirror, KeepsPngIconsOfUpTo400Packages) {
  Mirror m;
  std::string icons;
  for (int i = 0; i < 400; ++i) icons += (i ? "," : "") + std::string(R"(")") + "p" + std::to_string(1000 + i) + R"(":")" + png_icon() + R"(")";
  const std::string jpeg = base64_encode(std::string("\xff\xd8\xff\xe0\x00\x10JFIF", 10));
  m.feed(kPhone, R"({"items":[)" + item("a", 1, "p1000") + "," + item("b", 2, "new") + "," + item("c", 3, "jpg") +
                     R"(],"icons":{)" + icons + R"(}})");
  m.feed(kPhone, R"({"items":[)" + item("a", 1, "p1000") + "," + item("b", 2, "new") + "," + item("c", 3, "jpg") +
                     R"(],"icons":{"p1000":")" + png_icon('y') + R"(","new":")" + png_icon() + R"(","jpg":")" + jpeg +
                     R"("}})");
  json::Value listing = m.list();
  const json::Object& kept = listing["icons"].as_object();
  ASSERT_EQ(kept.size(), 1u);  // only packages of the lists, of which "new" came too late and "jpg" is no PNG
  EXPECT_EQ(kept.find("p1000")->as_string(), png_icon('y'));

  // A fresh mirror takes the new package's icon, but never one with a bad padding.
  reset_for_test();
  std::string unpadded = base64_encode(std::string("\x89PNG\r\n\x1a\nxy", 10));
  while (!unpadded.empty() && unpadded.back() == '=') unpadded.pop_back();
  m.feed(kPhone, R"({"items":[)" + item("b", 2, "new") + "," + item("d", 2, "pad") + R"(],"icons":{"new":")" +
                     png_icon() + R"(","pad":")" + unpadded + R"("}})");
  listing = m.list();
  EXPECT_EQ(listing["icons"].as_object().size(), 1u);
  EXPECT_TRUE(listing["icons"].as_object().contains("new"));
}

}  // namespace
}  // namespace orvex::mobile_phone_notifications
