// The five-field cron text of a custom schedule: minute, hour, day of month,
// month and weekday. The core only checks a text; the next runs are the
// front end's to compute.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "common/result.h"

namespace orvex::automations {

struct CronField {
  std::string_view label;
  int min;
  int max;
};

// The five fields in order, with the labels the messages name.
inline constexpr std::array<CronField, 5> kCronFieldTable = {{
    {"Minute", 0, 59},
    {"Hour", 0, 23},
    {"Day of month", 1, 31},
    {"Month", 1, 12},
    {"Weekday", 0, 7},
}};

inline constexpr std::size_t kCronMaxBytes = 256;

// Success, or the first fault of the text: too long (more than 256 bytes),
// not five fields (split at runs of Unicode white space), an item of a field
// that is not "*", N or N-M with an optional "/STEP" inside the field's range,
// or, when the day of month or the weekday begins with "*", no month that has
// one of the days.
Status cron_schedule_validate(std::string_view text);

}  // namespace orvex::automations
