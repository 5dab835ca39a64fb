// Phone-access settings and event logs, the aside link's settings, the share
// bar's frame and the zen window's geometry, read from planted files in a
// temporary application-data folder.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "records/aside_link_config.h"
#include "records/composer_records.h"
#include "records/phone_link_records.h"
#include "records/phone_share_records.h"
#include "records/window_geometry.h"
#include "record_rows.h"
#include "support/temp_dir.h"

namespace orvex::records {
namespace {

using testing::expect_rows;
using testing::written;

TEST(PhoneAccess, SettingsFileOutcomes) {
  test::TempDir dir;
  auto file = dir / "mobile-access.json";

  // A file that does not exist is a normal first start: it gives the defaults, with access
  // switched off, and no error.
  auto none = load_mobile_access(file);
  ASSERT_TRUE(none.ok()) << none.error();
  EXPECT_EQ(written(*none), R"({"enabled":false,"openRouter":false,"remoteAddress":"","devices":[]})");

  struct Case {
    std::string text;
    std::string outcome;
  };
  // Enabled is the one setting that must be present. The others may be left out but not null. The
  // array form takes up to four values, so the fifth in [true,true,"",[],5] is reported at column
  // 18. Each device must be complete, fingerprint included.
  std::vector<Case> cases = {
      {R"({"enabled":true})", R"(ok {"enabled":true,"openRouter":false,"remoteAddress":"","devices":[]})"},
      {"[true]", R"(ok {"enabled":true,"openRouter":false,"remoteAddress":"","devices":[]})"},
      {"{}", "err missing field `enabled` at line 1 column 2"},
      {R"({"enabled":true,"remoteAddress":null})", "err invalid type: null, expected a string at line 1 column 36"},
      {R"({"enabled":true,"devices":null})", "err invalid type: null, expected a sequence at line 1 column 30"},
      {R"({"enabled":true,"devices":[{"id":"d","name":"Phone"}]})",
       "err missing field `fingerprint` at line 1 column 52"},
      {R"([true,true,"vpn:9",[["d","Phone","ab"]]])",
       R"(ok {"enabled":true,"openRouter":true,"remoteAddress":"vpn:9","devices":[{"id":"d","name":"Phone","fingerprint":"ab"}]})"},
      {R"([true,true,"",[],5])", "err trailing characters at line 1 column 18"},
      {"{\"enabled\":tr", "err EOF while parsing a value at line 1 column 13"},
  };
  // The same file is overwritten for each case. A file that exists but does not read is reported
  // as an error, not replaced by the defaults as the aside link's settings are.
  for (const Case& c : cases) {
    test::write_file(file, c.text);
    auto config = load_mobile_access(file);
    EXPECT_EQ(config.ok() ? "ok " + written(*config) : "err " + config.error(), c.outcome) << c.text;
  }
}

// The id follows from the sequence number, the time is in milliseconds, and the payload is a null
// value.
Item item(std::uint64_t seq, std::uint64_t at) { return Item{seq, "i" + std::to_string(seq), "ring", at, json::Value()}; }

std::string log_text(const std::vector<Item>& items) {
  EventLogs logs;
  // The next sequence number is one past the number of items, which fits items numbered from 1
  // without gaps.
  logs["fp"] = Outbox{"e1", items.size() + 1, items, {"s1"}};
  return *json::to_json(logs);
}

TEST(PhoneEventLogs, LoadDropsUnreadFilesAndTrimsEachLog) {
  test::TempDir dir;
  auto file = dir / "mobile-events.json";
  const std::uint64_t now = 1'000'000'000'000;
  const std::uint64_t week = Outbox::kMaxAgeMs;

  // A missing file gives no logs, with nothing to report.
  EXPECT_TRUE(load_event_logs(file, now).empty());

  std::vector<Item> recent;
  // All 250 items are about a second old at most, from now - 999 to now - 750, so age cannot
  // remove them and the limit on their number is what is tested.
  for (std::uint64_t i = 1; i <= 250; ++i) recent.push_back(item(i, now - 1000 + i));
  test::write_file(file, log_text(recent));
  EventLogs logs = load_event_logs(file, now);
  ASSERT_EQ(logs["fp"].items.size(), 200u);
  // The newest 200 stay: 250 - 200 = 50 are dropped from the front, and the first one left has
  // number 51.
  EXPECT_EQ(logs["fp"].items.front().seq, 51u);
  EXPECT_EQ(logs["fp"].epoch, "e1");

  // The age limit is inclusive: an item exactly as old as the limit stays, and one a millisecond
  // older goes. The item stamped 5000 ms ahead of now must stay too, where an unsigned now - at
  // would wrap round to a huge age.
  std::vector<Item> mixed = {item(1, now - week - 1), item(2, now - week - 1), item(3, now - week), item(4, now + 5000)};
  test::write_file(file, log_text(mixed));
  logs = load_event_logs(file, now);
  ASSERT_EQ(logs["fp"].items.size(), 2u);
  EXPECT_EQ(logs["fp"].items[0].seq, 3u);
  EXPECT_EQ(logs["fp"].items[1].seq, 4u);
  // Trimming is ordinary upkeep, so it leaves no ".bad" copy. That copy is for files that do not
  // read.
  EXPECT_FALSE(std::filesystem::exists(dir / "mobile-events.json.bad"));

  // An array-form log reads; one log missing `seen` drops every log.
  const std::string unread = R"({"a":["e1",1,[],[]],"b":{"epoch":"e2","nextSeq":1,"items":[]}})";
  test::write_file(file, R"({"a":["e1",1,[[1,"i","ring",5,null]],[]]})");
  // A now of 10 is smaller than the age limit, so computing now minus the limit without a guard
  // would wrap below zero and drop the item stamped 5.
  EXPECT_EQ(load_event_logs(file, 10).at("a").items.size(), 1u);
  // The other bad texts are an array in place of an object, bytes that are not UTF-8, and an item
  // without its payload. A payload may be null, as in the line above, but it may not be missing.
  for (std::string bad : {unread, std::string("[]"), std::string("\xff\xfe"), std::string(R"({"a":["e1",1,[[1,"i","ring",5]],[]]})")}) {
    test::write_file(file, bad);
    EXPECT_TRUE(load_event_logs(file, now).empty()) << bad;
    // The unread file stays in place byte for byte and a copy goes beside it. Each round must also
    // replace the copy left by the round before.
    EXPECT_EQ(test::read_file(file), bad);
    EXPECT_EQ(test::read_file(dir / "mobile-events.json.bad"), bad);
  }
}

TEST(PhoneEventLogs, APhoneWithoutALogGetsAFreshOne) {
  test::TempDir dir;
  auto file = dir / "mobile-events.json";
  // One log without `seen`: the whole file is dropped at load.
  test::write_file(file, R"({"fp":{"epoch":"old","nextSeq":9,"items":[]},"fp2":["e2",1,[],[]]})");
  EventLogs logs = load_event_logs(file, 10);
  ASSERT_TRUE(logs.empty());
  // Asking for a log that does not exist creates it and returns a reference into the map, so what
  // is appended below lands in logs itself.
  Outbox& fresh = event_log_for(logs, "fp");
  // The new epoch must differ from the lost one, because numbering starts again at 1 and the old
  // and new sequence numbers would otherwise look alike.
  EXPECT_NE(fresh.epoch, "old");
  // The epoch has the text form of a version 4 UUID: 36 characters in groups of 8-4-4-4-12, which
  // puts the version digit at index 14.
  EXPECT_EQ(fresh.epoch.size(), 36u);
  EXPECT_EQ(fresh.epoch[14], '4');
  EXPECT_EQ(fresh.next_seq, 1u);
  EXPECT_TRUE(fresh.items.empty() && fresh.seen.empty());
  EXPECT_EQ(fresh.append("i", "ring", 20, json::Value()).value(), 1u);
  // The same phone keeps its log; another phone gets another epoch.
  EXPECT_EQ(&event_log_for(logs, "fp"), &fresh);
  EXPECT_EQ(event_log_for(logs, "fp").next_seq, 2u);
  // The reference fresh is still read after "fp3" has been added, so the map type behind EventLogs
  // must keep references valid when it grows.
  EXPECT_NE(event_log_for(logs, "fp3").epoch, fresh.epoch);
}

TEST(PhoneEventLogs, SavedLogsReadBackAsTheyWere) {
  test::TempDir dir;
  auto file = dir / "mobile-events.json";
  EventLogs logs;
  logs["fp1"] = Outbox{"e1", 3, {item(1, 10), item(2, 20)}, {"s1"}};
  // The payload mixes escaped accented letters, a fraction and a null, values that a careless
  // round trip would change.
  logs["fp1"].items[1].payload = *json::parse(R"({"text":"d\u00e9j\u00e0","n":[1,2.5,null]})");
  logs["fp2"] = Outbox{"e2", 1, {}, {}};
  ASSERT_TRUE(save_event_logs(file, logs));
  const std::string text = test::read_file(file);
  EXPECT_EQ(text, *json::to_json(logs));
  // The file is compact JSON on one line, the same text the serializer gives.
  EXPECT_EQ(text.find('\n'), std::string::npos);
  // At a time of 30 the items from 10 and 20 are recent and few, so loading trims nothing and the
  // texts can be compared whole.
  EventLogs back = load_event_logs(file, 30);
  EXPECT_EQ(*json::to_json(back), text);
}

TEST(PhoneEventLogs, AppendTrimsByAgeThenCount) {
  Outbox box{"e", 1, {}, {}};
  const std::uint64_t start = 5'000'000'000;
  // The three old items share one time, so none of them ages out while they are being added.
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(box.append("old" + std::to_string(i), "ring", start, json::Value()).ok());
  // One millisecond past the limit the old items leave as the new one is added. Its number is 4
  // all the same: trimming does not reset the count, so numbers are not reused within an epoch.
  auto seq = box.append("new", "share", start + Outbox::kMaxAgeMs + 1, json::Value());
  ASSERT_TRUE(seq.ok());
  EXPECT_EQ(*seq, 4u);
  ASSERT_EQ(box.items.size(), 1u);
  EXPECT_EQ(box.items[0].id, "new");
  EXPECT_EQ(box.next_seq, 5u);
}

TEST(AsideLink, StartsFromTheFileOrTheDefaults) {
  test::TempDir dir;
  auto file = dir / "aside-link.json";
  struct Case {
    std::optional<std::string> text;
    std::string config;
  };
  const std::string fallback = R"({"enabled":false,"port":4518,"key":"fresh"})";
  // The case without a file has to come first, since later rows leave one behind. Settings are
  // taken whole or not at all: when the key is missing, the enabled flag and port 5000 are dropped
  // too. The port must be an integer from 0 to 65535, which rules out 70000, -1 and 8080.5.
  std::vector<Case> cases = {
      {std::nullopt, fallback},
      {R"({"enabled":true,"port":5000})", fallback},
      {R"({"enabled":true,"port":80,"key":"k"})", R"({"enabled":true,"port":80,"key":"k"})"},
      {R"([true,8080,"k"])", R"({"enabled":true,"port":8080,"key":"k"})"},
      {R"({"enabled":true,"port":8080.5,"key":"k"})", fallback},
      {R"({"enabled":true,"port":70000,"key":"k"})", fallback},
      {R"({"enabled":true,"port":-1,"key":"k"})", fallback},
      {"\x80", fallback},
  };
  for (const Case& c : cases) {
    if (c.text) test::write_file(file, *c.text);
    EXPECT_EQ(written(load_aside_link(file, "fresh")), c.config) << c.text.value_or("(no file)");
  }
  expect_rows<AsideLinkConfig>({
      {"text", R"({"enabled":true,"port":8080.5,"key":"k"})",
       "err invalid type: floating point `8080.5`, expected u16 at line 1 column 29"},
      {"text", R"({"enabled":true,"port":80})", "err missing field `key` at line 1 column 26"},
      {"text", R"([true,80])", "err invalid length 2, expected struct Config with 3 elements at line 1 column 9"},
  });

  // The lower limit of 1024 applies where a port is chosen. Loading does not check it, which is
  // why port 80 in the table above is kept.
  EXPECT_EQ(check_aside_link_port(1023).error(), "Choose a port from 1024 to 65535");
  EXPECT_TRUE(check_aside_link_port(1024).ok());
  ASSERT_TRUE(save_aside_link(file, AsideLinkConfig{true, 6000, "k2"}).ok());
  EXPECT_EQ(test::read_file(file), R"({"enabled":true,"port":6000,"key":"k2"})");
  // The word struct is needed here because stat also names the function called on the next line.
  struct stat st {};
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  // The file holds the link's key, so its owner alone may read and write it. The mask removes the
  // file type bits from the mode.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST(WindowSettings, ShareBarFramesAndMinimalMode) {
  // An empty object and an empty array both mean that no frame is saved. The position is signed,
  // since a screen may lie to the left of the main one (x is -1200), but the sizes are not: -320
  // is refused as a width.
  expect_rows<ShareBarSettings>({
      {"text", "{}", R"(ok {"frame":null})"},
      {"text", "[]", R"(ok {"frame":null})"},
      {"text", R"({"frame":null})", R"(ok {"frame":null})"},
      {"text", R"({"frame":[-1200,30,320,400]})", R"(ok {"frame":{"x":-1200,"y":30,"width":320,"height":400}})"},
      {"text", R"({"frame":[0,0,-320,400]})", "err invalid value: integer `-320`, expected u32 at line 1 column 18"},
      {"text", "7", "err invalid type: integer `7`, expected struct Saved at line 1 column 1"},
  });
  // Both parts may be left out, but an active session must state since, while previousMode may be
  // missing and is then written as null.
  expect_rows<MinimalSaved>({
      {"text", "{}", R"(ok {"apps":[],"active":null})"},
      {"text", R"({"apps":[["Game","game.exe"]],"active":{"closed":[],"since":3}})",
       R"(ok {"apps":[{"name":"Game","exe":"game.exe"}],"active":{"previousMode":null,"closed":[],"since":3}})"},
      {"text", R"({"apps":[["Game"]]})", "err invalid length 1, expected struct PickedApp with 2 elements at line 1 column 17"},
      {"text", R"({"active":{"closed":[]}})", "err missing field `since` at line 1 column 23"},
      {"text", R"({"active":{"closed":[],"since":-5}})", "err invalid value: integer `-5`, expected u64 at line 1 column 33"},
  });
}

TEST(WindowGeometry, ZenBoundsAndRestore) {
  // "tree" rows read from a JSON value that is already parsed, so the messages end without a line
  // and column. The range and type rules remain: -1920 is a valid x, while -5 and 1280.0 are
  // refused as widths.
  expect_rows<ZenBounds>({
      {"tree", "[-1920,0,1280,800]", R"(ok {"x":-1920,"y":0,"width":1280,"height":800})"},
      {"tree", R"({"x":0,"y":0,"width":-5,"height":800})", "err invalid value: integer `-5`, expected u32"},
      {"tree", R"({"x":0,"y":0,"width":1280.0,"height":800})", "err invalid type: floating point `1280.0`, expected u32"},
      {"tree", "[0,0,1]", "err invalid length 3, expected struct ZenBounds with 4 elements"},
  });
  expect_rows<ZenRestore>({
      {"tree", R"({"bounds":[10,20,800,600],"maximized":false})",
       R"(ok {"bounds":{"x":10,"y":20,"width":800,"height":600},"maximized":false})"},
      {"tree", R"({"bounds":"x","maximized":false})", R"(err invalid type: string "x", expected struct ZenBounds)"},
      {"tree", "[[10,20,800,600]]", "err invalid length 1, expected struct ZenRestore with 2 elements"},
  });
  // The values are matched by key, not by place: the input names after first, yet 900 is still
  // read as before, and the output has its own fixed order.
  expect_rows<ZenWiden>({{"tree", R"({"after":1200,"before":900})", R"(ok {"before":900,"after":1200})"}});
  expect_rows<std::optional<BrowserClip>>({
      {"tree", "null", "ok null"},
      {"tree", "[1,2,3]", "err invalid length 3, expected struct BrowserClip with 4 elements"},
  });
  // Each colour part must fit in eight bits, so 255 passes and 256 is refused instead of wrapping
  // to 0.
  expect_rows<Rgb>({
      {"tree", "[255,128,0]", R"(ok {"r":255,"g":128,"b":0})"},
      {"tree", "[256,0,0]", "err invalid value: integer `256`, expected u8"},
      {"tree", "[255,128]", "err invalid length 2, expected struct Rgb with 3 elements"},
  });
}

}  // namespace
}  // namespace orvex::records
