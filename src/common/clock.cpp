/*
 * Turns a system-clock time into whole milliseconds, adding up whole seconds and the remainder
 * separately: 1.9996 s gives 1000 + 999 = 1999.
 */
#include "common/clock.h"

namespace orvex {

uint64_t unix_ms(std::chrono::system_clock::time_point t) {
  auto since = t.time_since_epoch();
  if (since.count() < 0) return 0;
  auto secs = std::chrono::duration_cast<std::chrono::seconds>(since);
  auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(since - secs);
  return static_cast<uint64_t>(secs.count()) * 1000 + static_cast<uint64_t>(nanos.count()) / 1000000;
}

uint64_t unix_now_ms() { return unix_ms(std::chrono::system_clock::now()); }

}  // namespace orvex
