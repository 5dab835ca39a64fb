// The activity log's time conversions, as tables of cases.
#include "activity/time.h"

#include <gtest/gtest.h>

#include "records/activitywatch_replies.h"

namespace orvex::activity {
namespace {

// The cases below use kSample - 123 for the same second without its fraction.
constexpr std::int64_t kSample = 1'741'080'615'123;  // 2025-03-04T09:30:15.123Z

// A missing zone is read as UTC, surrounding whitespace is ignored and digits past the millisecond
// are dropped. An offset is subtracted, so +01:00 gives a moment 3,600,000 ms earlier and -0130
// one 5,400,000 ms later. Second 60 runs into the next minute, 45,000 ms after second 15. Days up
// to 31 are accepted in any month and roll over: 31 February is 3 March in 2025 and 2 March in
// 2024.
TEST(ActivityTime, ParsesTimestamps) {
  struct Case {
    const char* text;
    // Empty means the text must be refused.
    std::optional<std::int64_t> ms;
  } cases[] = {
      {"2025-03-04T09:30:15.123456+00:00", kSample},
      {"2025-03-04 09:30:15.123Z", kSample},
      {"  2025-03-04T09:30:15.123z\n", kSample},
      {"2025-03-04T09:30:15.123000+00:00", kSample},
      {"2025-03-04T09:30:15+01:00", kSample - 123 - 3'600'000},
      {"2025-03-04T09:30:15-0130", kSample - 123 + 5'400'000},
      {"2025-03-04T09:30:15", kSample - 123},
      {"2025-03-04T09:30:15.5Z", kSample - 123 + 500},
      {"2025-03-04T09:30:15.123456789Z", kSample},
      {"2025-03-04T09:30:60Z", kSample - 123 + 45'000},
      {"2025-02-31T00:00:00Z", days_from_civil(2025, 3, 3) * kDayMs},
      {"2024-02-31T00:00:00Z", days_from_civil(2024, 3, 2) * kDayMs},
      {"-001-01-01T00:00:00Z", days_from_civil(-1, 1, 1) * kDayMs},
      {"2025-03-04T09:30:15.Z", std::nullopt},
      {"2025-03-04T09:30:15+01", std::nullopt},
      {"2025-13-04T09:30:15Z", std::nullopt},
      {"2025-03-04T24:00:00Z", std::nullopt},
      {"2025-03-04T09:60:00Z", std::nullopt},
      {"2025-03-00T09:30:15Z", std::nullopt},
      {"2025-03-32T09:30:15Z", std::nullopt},
      {"2025-03-04X09:30:15Z", std::nullopt},
      {"2025-03-04T09:30:1", std::nullopt},
      {"2025-03-04T09:30:15 UTC", std::nullopt},
      {"2025-0a-04T09:30:15Z", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(parse_activity_timestamp(c.text), c.ms) << c.text;
}

TEST(ActivityTime, DaysClocksDurationsAndKeys) {
  EXPECT_EQ(days_from_civil(1970, 1, 1), 0);
  EXPECT_EQ(days_from_civil(1969, 12, 31), -1);
  EXPECT_EQ(days_from_civil(2000, 3, 1), 11'017);
  EXPECT_EQ(records::utc_millis_text(0), "1970-01-01T00:00:00.000Z");
  // Times before 1970 must round down, or -1 would land on the wrong day.
  EXPECT_EQ(records::utc_millis_text(-1), "1969-12-31T23:59:59.999Z");
  EXPECT_EQ(records::utc_millis_text(kSample), "2025-03-04T09:30:15.123Z");

  // An offset of -60 minutes moves 1000 to -3,599,000, which must round down to day -1; plain
  // integer division would give 0.
  EXPECT_EQ(local_day_number(1000, -60), -1);
  EXPECT_EQ(local_day_number(kDayMs - 1, 0), 0);
  EXPECT_EQ(local_day_number(kDayMs - 1'800'000, 60), 1);  // 23:30 UTC is the next day at +01:00
  struct Label {
    std::int64_t day;
    const char* text;
  } labels[] = {{0, "Thu 1 Jan"}, {-1, "Wed 31 Dec"}, {days_from_civil(2025, 3, 4), "Tue 4 Mar"},
                {days_from_civil(2024, 2, 29), "Thu 29 Feb"}, {-7, "Thu 25 Dec"}};
  for (const Label& l : labels) EXPECT_EQ(format_day_label(l.day), l.text) << l.day;

  EXPECT_EQ(format_local_clock(0, 330), "05:30");
  // Half an hour before midnight wraps to 23:30 instead of going negative.
  EXPECT_EQ(format_local_clock(0, -30), "23:30");
  EXPECT_EQ(format_local_clock(kSample, 0), "09:30");

  // Durations are cut, not rounded: 5,430,000 ms is 90.5 minutes and shows as 1h 30m. Negative
  // values show as 0s, and hours don't turn into days.
  struct Duration {
    std::int64_t ms;
    const char* text;
  } durations[] = {{59'999, "59s"}, {60'000, "1m"}, {3'599'999, "59m"}, {3'600'000, "1h 00m"},
                   {5'430'000, "1h 30m"}, {-5, "0s"}, {0, "0s"}, {360'000'000, "100h 00m"}};
  for (const Duration& d : durations) EXPECT_EQ(format_activity_duration(d.ms), d.text) << d.ms;

  // Only the prefix, length and permitted characters count, so "month:-------" passes; a valid key
  // need not name a real date.
  struct Key {
    const char* key;
    bool valid;
  } keys[] = {{"week:2025-03-03", true}, {"month:2025-03", true}, {"month:-------", true},
              {"week:2025-3-3", false},  {"month:2025_03", false}, {"year:2025", false},
              {"week2025-03-03", false}, {"week:2025-03-03:", false}, {"Week:2025-03-03", false},
              {"month:2025-033", false}, {"", false}};
  for (const Key& k : keys) EXPECT_EQ(is_valid_period_key(k.key), k.valid) << k.key;
}

}  // namespace
}  // namespace orvex::activity
