/*
 * Recording slides a bounded window over the output while the total keeps counting, so a replay
 * can turn an absolute offset into a position in the kept bytes.
 */
#include "pty/replay_buffer.h"

#include <algorithm>

#include "common/base64.h"

namespace orvex::pty {

void ReplayBuffer::record(std::string_view batch) {
  total += batch.size();
  // One allocation of the final size instead of a chain of doublings.
  if (bytes.capacity() < kReplayBytes) bytes.reserve(kReplayBytes);
  if (batch.size() >= kReplayBytes) {
    bytes.assign(batch.substr(batch.size() - kReplayBytes));
    return;
  }
  // With 131,072 bytes kept and a batch of 1,000, keep is 130,072, so the oldest 1,000 go first.
  size_t keep = std::min(bytes.size(), kReplayBytes - batch.size());
  if (keep < bytes.size()) bytes.erase(0, bytes.size() - keep);
  bytes.append(batch);
}

TerminalReplay replay_from(const ReplayBuffer* buffer, uint64_t offset) {
  if (!buffer) return {offset, offset, ""};
  uint64_t first = buffer->total - buffer->bytes.size();
  // With total 200,000 and 131,072 bytes kept, first is 68,928: offset 5 moves up to it, and
  // offset 300,000 drops to 200,000 with empty data.
  uint64_t start = std::min(std::max(offset, first), buffer->total);
  TerminalReplay reply{start, buffer->total, {}};
  base64_encode_append(std::string_view(buffer->bytes).substr(start - first), reply.data);
  return reply;
}

}  // namespace orvex::pty
