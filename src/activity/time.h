// The activity log's conversions between Unix milliseconds and text: the
// timestamps ActivityWatch sends, local days and clock times for a UTC
// offset in minutes (east positive), short durations, day labels and the
// test of a period key. The UTC text of a time ("YYYY-MM-DDTHH:MM:SS.mmmZ")
// is records::utc_millis_text. All are pure.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace orvex::activity {

inline constexpr std::int64_t kDayMs = 86'400'000;

// An ISO 8601 time ("2025-03-04T09:30:15.123456+00:00", a space for the
// "T", the fraction and the zone optional, "Z" or "±hh[:]mm") as Unix
// milliseconds; none when the text does not read. Seconds are not limited
// and a day past its month's end rolls into the next month.
std::optional<std::int64_t> parse_activity_timestamp(std::string_view text);

// Days since 1970-01-01 of a proleptic Gregorian date.
std::int64_t days_from_civil(std::int64_t year, std::int64_t month, std::int64_t day);

// The local day number of a time at `offset_min` minutes from UTC.
std::int64_t local_day_number(std::int64_t unix_ms, std::int64_t offset_min);

// "Wed 31 Dec": weekday, day of the month and month of a day number.
std::string format_day_label(std::int64_t day);

// "05:30": local hours and minutes.
std::string format_local_clock(std::int64_t unix_ms, std::int64_t offset_min);

// "59s", "59m", "1h 05m"; negative durations read as "0s".
std::string format_activity_duration(std::int64_t ms);

// "week:" and ten, or "month:" and seven, digits or "-".
bool is_valid_period_key(std::string_view key);

}  // namespace orvex::activity
