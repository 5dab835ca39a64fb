// Wall-clock time in the unit every store and record uses.
#pragma once

#include <chrono>
#include <cstdint>

namespace orvex {

// Milliseconds since 1970-01-01 00:00:00 UTC, the fraction dropped; 0 for a
// clock set before 1970.
uint64_t unix_now_ms();
uint64_t unix_ms(std::chrono::system_clock::time_point t);

}  // namespace orvex
