// The newest output of one terminal, counted in bytes since its start.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "json/record.h"

namespace orvex::pty {

inline constexpr size_t kReplayBytes = 131072;

struct ReplayBuffer {
  std::string bytes;   // at most kReplayBytes, the newest output
  uint64_t total = 0;  // bytes ever recorded; bytes[0] is byte total - size

  void record(std::string_view batch);
};

struct TerminalReplay {
  uint64_t start = 0;
  uint64_t total = 0;
  std::string data;  // base64
};
ORVEX_JSON_RECORD(TerminalReplay, json::field("start", &TerminalReplay::start), json::field("total", &TerminalReplay::total),
                  json::field("data", &TerminalReplay::data));

// What a window that has seen `offset` bytes still misses.
TerminalReplay replay_from(const ReplayBuffer* buffer, uint64_t offset);

}  // namespace orvex::pty
