// Timing a benchmark beside a shell script doing the same work: the mean of
// each side's runs, and the script run through the system shell.
#pragma once

#include <chrono>
#include <cstdlib>
#include <string>

namespace orvex::bench {

struct Totals {
  double seconds = 0;
  long long runs = 0;
  double mean() const { return runs ? seconds / static_cast<double>(runs) : 0; }
};

// Runs `run` once and adds its wall-clock time to the totals.
template <class F>
void add_timed(Totals& totals, F&& run) {
  auto start = std::chrono::steady_clock::now();
  run();
  totals.seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  ++totals.runs;
}

// Runs the script through /bin/sh; true when it exits 0.
inline bool sh(const std::string& script) { return std::system(script.c_str()) == 0; }

}  // namespace orvex::bench
