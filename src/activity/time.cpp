/*
 * Converts between Unix milliseconds, day numbers counted from 1970-01-01 and short text. Parsing
 * checks the fixed columns of a timestamp, turns the date into a day number, adds the time of day
 * and takes off the zone. The local day and clock functions go the other way: they add the offset
 * first, then split the sum at day boundaries. Those splits use floor_div and floor_mod, so that
 * -1 ms falls in day -1 and not in day 0.
 */
#include "activity/time.h"

#include <array>
#include <cstdio>

#include "common/utf8.h"

namespace orvex::activity {

namespace {

// C++ division truncates toward zero, so a remainder with operands of opposite sign needs one
// less: -1 / 7 gives 0 and becomes -1. `b` must not be zero.
std::int64_t floor_div(std::int64_t a, std::int64_t b) {
  std::int64_t q = a / b;
  return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

// With a positive `b` the result is 0 to b - 1, which makes it usable as an index: floor_mod(-1,
// 7) is -1 + 7 = 6.
std::int64_t floor_mod(std::int64_t a, std::int64_t b) { return a - floor_div(a, b) * b; }

struct CivilDate {
  std::int64_t year;
  unsigned month;
  unsigned day;
};

// The inverse of days_from_civil. Years start on 1 March here, so the leap day comes last and
// month lengths follow one formula. Day 0 gives z 719,468, era 4, doe 135,080, yoe 369, doy 306
// and mp 10, which is 1 January; the year is 369 + 1,600 + 1 = 1970.
CivilDate civil_from_days(std::int64_t days) {
  std::int64_t z = days + 719'468;
  std::int64_t era = floor_div(z, 146'097);
  std::int64_t doe = z - era * 146'097;
  std::int64_t yoe = (doe - doe / 1'460 + doe / 36'524 - doe / 146'096) / 365;
  std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  std::int64_t mp = (5 * doy + 2) / 153;
  auto day = static_cast<unsigned>(doy - (153 * mp + 2) / 5 + 1);
  auto month = static_cast<unsigned>(mp < 10 ? mp + 3 : mp - 9);
  return {yoe + era * 400 + (month <= 2 ? 1 : 0), month, day};
}

// The decimal value of `text` when it is all ASCII digits.
std::optional<std::int64_t> digits_value(std::string_view text) {
  // Without this test an empty text would read as 0.
  if (text.empty()) return std::nullopt;
  std::int64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  return value;
}

// A four-character year: four digits, or a sign and three digits.
std::optional<std::int64_t> year_value(std::string_view text) {
  // Reads the first character unchecked, so `text` must not be empty. "-001" gives -1.
  if (text[0] == '+' || text[0] == '-') {
    auto rest = digits_value(text.substr(1));
    if (!rest) return std::nullopt;
    return text[0] == '-' ? -*rest : *rest;
  }
  return digits_value(text);
}

// The zone after the seconds (and fraction) as minutes east of UTC.
std::optional<std::int64_t> zone_offset_min(std::string_view zone) {
  if (zone.empty() || zone == "Z" || zone == "z") return 0;
  if (zone[0] != '+' && zone[0] != '-') return std::nullopt;
  std::string hhmm;
  // Colons go before the length test, so "+05:30" and "+0530" both become "0530" and give 330.
  for (char c : zone.substr(1))
    if (c != ':') hhmm += c;
  if (hhmm.size() != 4) return std::nullopt;
  auto hours = digits_value(std::string_view(hhmm).substr(0, 2));
  auto minutes = digits_value(std::string_view(hhmm).substr(2, 2));
  if (!hours || !minutes) return std::nullopt;
  std::int64_t offset = *hours * 60 + *minutes;
  return zone[0] == '-' ? -offset : offset;
}

}  // namespace

// January and February count as months 10 and 11 of the year before. `month` must be 1 to 12, but
// `day` may run past the month's end: 31 April gets the number of 1 May.
std::int64_t days_from_civil(std::int64_t year, std::int64_t month, std::int64_t day) {
  std::int64_t y = month <= 2 ? year - 1 : year;
  std::int64_t era = floor_div(y, 400);
  std::int64_t yoe = y - era * 400;
  std::int64_t mp = month > 2 ? month - 3 : month + 9;
  std::int64_t doy = (153 * mp + 2) / 5 + day - 1;
  std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146'097 + doe - 719'468;
}

std::optional<std::int64_t> parse_activity_timestamp(std::string_view raw) {
  std::string_view text = trim_whitespace(raw);
  // The length comes first because the index tests and the substr calls below rely on 19
  // characters being there.
  if (text.size() < 19 || text[4] != '-' || text[7] != '-' || (text[10] != 'T' && text[10] != ' ') ||
      text[13] != ':' || text[16] != ':') {
    return std::nullopt;
  }
  auto year = year_value(text.substr(0, 4));
  auto month = digits_value(text.substr(5, 2));
  auto day = digits_value(text.substr(8, 2));
  auto hour = digits_value(text.substr(11, 2));
  auto minute = digits_value(text.substr(14, 2));
  auto second = digits_value(text.substr(17, 2));
  if (!year || !month || !day || !hour || !minute || !second) return std::nullopt;
  if (*month < 1 || *month > 12 || *day < 1 || *day > 31 || *hour > 23 || *minute > 59) return std::nullopt;

  std::size_t pos = 19;
  std::int64_t millis = 0;
  if (pos < text.size() && text[pos] == '.') {
    ++pos;
    std::size_t first = pos;
    while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') ++pos;
    if (pos == first) return std::nullopt;
    // Keeps three digits, padding with zeros and cutting without rounding: ".5" is 500 and
    // ".123456" is 123.
    for (std::size_t i = 0; i < 3; ++i) millis = millis * 10 + (first + i < pos ? text[first + i] - '0' : 0);
  }
  auto offset = zone_offset_min(text.substr(pos));
  if (!offset) return std::nullopt;
  // Zones east of UTC are ahead of it, so the offset is subtracted: 09:30 at +05:30 is 04:00 UTC.
  return days_from_civil(*year, *month, *day) * kDayMs + (*hour * 3'600 + *minute * 60 + *second) * 1'000 + millis -
         *offset * 60'000;
}

std::int64_t local_day_number(std::int64_t unix_ms, std::int64_t offset_min) {
  return floor_div(unix_ms + offset_min * 60'000, kDayMs);
}

std::string format_day_label(std::int64_t day) {
  // Starts at Thursday because day 0, 1970-01-01, was one. Day -1 has floor_mod 6, giving "Wed".
  static constexpr std::array<const char*, 7> kWeekdays = {"Thu", "Fri", "Sat", "Sun", "Mon", "Tue", "Wed"};
  static constexpr std::array<const char*, 12> kMonths = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  CivilDate date = civil_from_days(day);
  return std::string(kWeekdays[static_cast<std::size_t>(floor_mod(day, 7))]) + " " + std::to_string(date.day) + " " +
         kMonths[date.month - 1];
}

std::string format_local_clock(std::int64_t unix_ms, std::int64_t offset_min) {
  // The remainder stays within one day, so hours are 0 to 23 and the text fits the buffer. Time 0
  // at offset 330 is 19,800,000 ms, or "05:30".
  std::int64_t t = floor_mod(unix_ms + offset_min * 60'000, kDayMs);
  char buf[8];
  std::snprintf(buf, sizeof buf, "%02d:%02d", static_cast<int>(t / 3'600'000), static_cast<int>(t / 60'000 % 60));
  return buf;
}

// Units are cut, not rounded: 59,999 ms is "59s" and 3,900,000 ms is "1h 05m".
std::string format_activity_duration(std::int64_t ms) {
  std::int64_t m = ms < 0 ? 0 : ms;
  if (m < 60'000) return std::to_string(m / 1'000) + "s";
  if (m < 3'600'000) return std::to_string(m / 60'000) + "m";
  char minutes[4];
  std::snprintf(minutes, sizeof minutes, "%02d", static_cast<int>(m / 60'000 % 60));
  return std::to_string(m / 3'600'000) + "h " + minutes + "m";
}

// Tests the shape only, not whether the date exists. A second colon lands in `rest` and is
// refused.
bool is_valid_period_key(std::string_view key) {
  std::size_t colon = key.find(':');
  if (colon == std::string_view::npos) return false;
  std::string_view prefix = key.substr(0, colon);
  std::string_view rest = key.substr(colon + 1);
  for (char c : rest)
    if ((c < '0' || c > '9') && c != '-') return false;
  if (prefix == "week") return rest.size() == 10;
  if (prefix == "month") return rest.size() == 7;
  return false;
}

}  // namespace orvex::activity
