// Phone usage sync into a real activity.db, read back with sqlite3.
#include <gtest/gtest.h>

#include "activity/store.h"
#include "json/reader.h"
#include "json/writer.h"
#include "mobile_access/usage_sync.h"
#include "session_store/store_fixture.h"
#include "support/recording_emitter.h"
#include "support/temp_dir.h"

namespace orvex::mobile_access {
namespace {

constexpr std::int64_t kNow = 1750000000000;
constexpr std::int64_t kEarly = kNow - 7200000;  // well inside the 400 days kept
const std::string kDevice = "pixel-0001";

class UsageSyncTest : public ::testing::Test {
 protected:
  std::string sync(const std::string& method, const std::string& params) {
    auto out = phone_usage_sync(*db_, &windows_, method, json::parse(params).value(), kNow);
    return out ? "ok " + json::to_text(*out) : "err " + out.error();
  }
  static std::string interval(std::int64_t start, std::int64_t end, const std::string& label = "Maps") {
    return R"({"package":"com.maps","label":")" + label + R"(","start":)" + std::to_string(start) +
           R"(,"end":)" + std::to_string(end) + "}";
  }
  std::string usage(const std::string& intervals, const std::string& device = kDevice) {
    return sync("phone.usage", R"({"device":")" + device + R"(","name":"  My phone  ","intervals":[)" + intervals + "]}");
  }
  std::string sql(const std::string& query) {
    std::string out = session_store::testing::sqlite_cli(dir_ / "activity.db", query);
    while (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
  }
  test::TempDir dir_;
  std::shared_ptr<activity::ActivityDb> db_ = activity::activity_db_connect((dir_ / "activity.db").string());
  test::RecordingEmitter windows_;
};

TEST_F(UsageSyncTest, DeviceKeys) {
  const std::pair<std::string, const char*> cases[] = {
      {R"("abc-123")", "err Invalid device"},
      {R"("abc_1234")", "err Invalid device"},
      {R"(12345678)", "err Invalid device"},
      {"\"" + std::string(65, 'a') + "\"", "err Invalid device"},
      {"\"" + std::string(64, 'a') + "\"", R"(ok {"since":null})"},
  };
  for (const auto& [device, outcome] : cases) EXPECT_EQ(sync("phone.usageCursor", R"({"device":)" + device + "}"), outcome) << device;
  EXPECT_EQ(sync("phone.usage", R"({"intervals":[]})"), "err Invalid device");
}

TEST_F(UsageSyncTest, IntervalRulesUpsertsAndTheCursor) {
  const std::int64_t start = kNow - 3600000;
  struct Case {
    std::string item;
    bool stored;
  };
  const Case cases[] = {
      {interval(start, kNow + 4 * 60000), true},
      {interval(start + 1, kNow + 6 * 60000), false},
      {interval(kNow - 90000000, kNow - 90000000 + 86400000), true},
      {interval(kNow - 90000001, kNow - 90000001 + 86400001), false},
      {interval(0, 10), false},
      {interval(start + 4, start + 4), false},
      {R"({"package":"com.maps","start":1.5,"end":3})", false},
      {R"({"package":"bad package","start":10,"end":30})", false},
      {R"({"package":"com.blank","label":"   ","start":)" + std::to_string(kEarly) + R"(,"end":)" + std::to_string(kEarly + 9) + "}", true},
      {"7", false},
  };
  for (const Case& c : cases) EXPECT_EQ(usage(c.item), std::string("ok {\"skipped\":") + (c.stored ? "0" : "1") +
                                                           ",\"stored\":" + (c.stored ? "1" : "0") + "}")
                                  << c.item;
  EXPECT_EQ(sql("SELECT label FROM phone_usage WHERE package = 'com.blank';"), "com.blank");
  EXPECT_EQ(sql("SELECT name, last_sync FROM phone_devices;"), "My phone|" + std::to_string(kNow));

  EXPECT_EQ(usage(interval(kEarly, kEarly + 1000) + "," + interval(kEarly, kEarly + 1000)), R"(ok {"skipped":0,"stored":2})");
  EXPECT_EQ(usage(interval(kEarly, kEarly + 4000, "Maps 2")), R"(ok {"skipped":0,"stored":1})");
  EXPECT_EQ(sql("SELECT COUNT(*), MAX(end) - MIN(start), MAX(label) FROM phone_usage WHERE package = 'com.maps' AND start = " + std::to_string(kEarly) + ";"),
            "1|4000|Maps 2");
  EXPECT_EQ(sync("phone.usageCursor", R"({"device":")" + kDevice + R"("})"),
            "ok {\"since\":" + std::to_string(kNow + 4 * 60000 - 600000) + "}");
  EXPECT_EQ(sync("phone.usageCursor", R"({"device":"other-device"})"), R"(ok {"since":null})");
  std::size_t changed = 0;
  for (const auto& e : windows_.events()) changed += e.name == "activity-changed";
  EXPECT_EQ(changed, std::size(cases) + 2);
}

TEST_F(UsageSyncTest, OnlyTheFirstFiveHundredAreExamined) {
  std::string items;
  for (int i = 0; i < 600; ++i) items += (i ? "," : "") + interval(kEarly + i, kEarly + 1000 + i);
  EXPECT_EQ(usage(items), R"(ok {"skipped":100,"stored":500})");
  EXPECT_EQ(sql("SELECT COUNT(*) FROM phone_usage;"), "500");
}

}  // namespace
}  // namespace orvex::mobile_access
