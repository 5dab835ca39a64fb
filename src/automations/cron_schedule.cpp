/*
 * Checks a cron text by expanding it: the text is cut into fields, each comma-separated item sets
 * its values in the field's bitset, and the day and month sets are then compared with the
 * calendar. The sets serve only this check and are dropped at the end, so the caller gets a status
 * and no parsed schedule.
 */
#include "automations/cron_schedule.h"

#include <bitset>
#include <optional>
#include <string>
#include <vector>

#include "common/unicode.h"

namespace orvex::automations {

namespace {

// The largest value below 2^53. Checking it after each digit also keeps the 64-bit arithmetic in
// read_number from overflowing.
constexpr std::uint64_t kMaxStep = (std::uint64_t{1} << 53) - 1;
// February counts 29 days: a schedule needs some year with the date.
constexpr int kMonthDays[12] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

// The fields are views into the caller's text and are never empty, which cron_schedule_validate
// relies on when it reads their first character.
std::vector<std::string_view> split_fields(std::string_view text) {
  std::vector<std::string_view> fields;
  std::size_t i = 0;
  std::optional<std::size_t> start;
  while (i < text.size()) {
    const std::size_t space = white_space_at(text, i);
    if (space > 0) {
      if (start) fields.push_back(text.substr(*start, i - *start));
      start.reset();
      i += space;
    } else {
      if (!start) start = i;
      ++i;
    }
  }
  if (start) fields.push_back(text.substr(*start));
  return fields;
}

// One or more ASCII digits, below 2^53.
std::optional<std::uint64_t> read_number(std::string_view digits) {
  if (digits.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
    if (value > kMaxStep) return std::nullopt;
  }
  return value;
}

// Adds the item's values to `values`; false when it breaks the grammar.
bool add_item(std::string_view item, const CronField& field, bool weekday, std::bitset<64>& values) {
  std::string_view range = item;
  std::uint64_t step = 1;
  bool stepped = false;
  if (const auto slash = item.find('/'); slash != std::string_view::npos) {
    const auto parsed = read_number(item.substr(slash + 1));
    // A zero step would keep the loop below on the same value forever.
    if (!parsed || *parsed == 0) return false;
    step = *parsed;
    stepped = true;
    range = item.substr(0, slash);
  }
  std::uint64_t start = 0;
  std::uint64_t end = 0;
  if (range == "*") {
    start = static_cast<std::uint64_t>(field.min);
    end = static_cast<std::uint64_t>(field.max);
  } else if (const auto dash = range.find('-'); dash != std::string_view::npos) {
    const auto from = read_number(range.substr(0, dash));
    const auto to = read_number(range.substr(dash + 1));
    if (!from || !to) return false;
    start = *from;
    end = *to;
  } else {
    const auto n = read_number(range);
    if (!n) return false;
    start = *n;
    // With a step, a single number runs to the field's end: minute "5/15" gives 5, 20, 35 and 50,
    // while "5" gives only 5.
    end = stepped ? static_cast<std::uint64_t>(field.max) : *n;
  }
  const auto min = static_cast<std::uint64_t>(field.min);
  const auto max = static_cast<std::uint64_t>(field.max);
  // Runs before any bit is set, so indexes stay inside the bitset. It also refuses descending
  // ranges such as "5-1".
  if (start < min || start > max || end < start || end > max) return false;
  for (std::uint64_t v = start; v <= end; v += step) {
    // Weekday 7 is stored as 0, so both name the same day and "5-7" sets 5, 6 and 0.
    values.set(weekday && v == 7 ? 0 : v);
    if (step > end) break;
  }
  return true;
}

std::string item_message(const CronField& field) {
  return std::string(field.label) + ": use values " + std::to_string(field.min) + "\u2013" +
         std::to_string(field.max) + ", *, lists, ascending ranges and positive / steps.";
}

}  // namespace

Status cron_schedule_validate(std::string_view text) {
  if (text.size() > kCronMaxBytes) return make_error("Custom schedule is too long (maximum 256 characters).");
  const std::vector<std::string_view> fields = split_fields(text);
  if (fields.size() != kCronFieldTable.size()) {
    return make_error("Use five fields: minute, hour, day of month, month, weekday.");
  }
  std::array<std::bitset<64>, 5> values;
  for (std::size_t f = 0; f < fields.size(); ++f) {
    const CronField& field = kCronFieldTable[f];
    std::string_view rest = fields[f];
    while (true) {
      const auto comma = rest.find(',');
      // An empty item fails in read_number, so "1,,2" and a trailing comma are refused.
      if (!add_item(rest.substr(0, comma), field, f == 4, values[f])) return make_error(item_message(field));
      if (comma == std::string_view::npos) break;
      rest = rest.substr(comma + 1);
    }
  }
  const bool day_or_weekday_wildcard = fields[2].front() == '*' || fields[4].front() == '*';
  if (day_or_weekday_wildcard) {
    bool some_date = false;
    for (int month = 1; month <= 12 && !some_date; ++month) {
      if (!values[3].test(month)) continue;
      // For "0 0 30 2 *" only February is set and its days stop at 29, so no date is found. Adding
      // month 3 would make it pass.
      for (int day = 1; day <= kMonthDays[month - 1]; ++day) {
        if (values[2].test(day)) {
          some_date = true;
          break;
        }
      }
    }
    if (!some_date) return make_error("This schedule has no calendar date. Check the day of month and month.");
  }
  return ok_status();
}

}  // namespace orvex::automations
