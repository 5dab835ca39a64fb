#include "pty_output/output_batcher.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace orvex::pty_output {
namespace {

using namespace std::chrono_literals;
using clock = std::chrono::steady_clock;

struct Batch {
  std::string bytes;
  clock::time_point at;
};

// A message socket stands in for the console: every read returns exactly one
// write, so chunk boundaries are known.
struct Feed {
  Feed() {
    int fds[2];
    EXPECT_EQ(::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, fds), 0);
    write_fd = fds[0];
    int size = 1 << 20;
    ::setsockopt(write_fd, SOL_SOCKET, SO_SNDBUF, &size, sizeof size);
    reader = std::make_unique<conpty::PtyReader>(fds[1]);
  }
  ~Feed() { close_writer(); }
  void send(const std::string& bytes) { ASSERT_EQ(::write(write_fd, bytes.data(), bytes.size()), ssize_t(bytes.size())); }
  void close_writer() {
    if (write_fd >= 0) ::close(write_fd);
    write_fd = -1;
  }
  int write_fd = -1;
  std::unique_ptr<conpty::PtyReader> reader;
};

std::vector<Batch> run_batcher(Feed& feed, const std::function<void()>& produce) {
  std::mutex mutex;
  std::vector<Batch> batches;
  std::thread batcher([&, reader = std::move(feed.reader)]() mutable {
    pty_output_batcher(std::move(reader), [&](std::string_view batch) {
      std::lock_guard lock(mutex);
      batches.push_back({std::string(batch), clock::now()});
    });
  });
  produce();
  feed.close_writer();
  batcher.join();
  return batches;
}

std::string chunk_of(int index, size_t size) { return std::string(size, static_cast<char>('a' + index % 26)); }

TEST(OutputBatcher, ChunksArrivingCloseTogetherGoTwoToABatchInOrder) {
  Feed feed;
  std::string sent;
  // All sent before the batcher reads, so the second chunk of a pair is
  // always there before the batch window closes, however busy the machine is
  // (a sender descheduled between two chunks would split a pair).
  for (int i = 0; i < 10; ++i) {
    auto chunk = chunk_of(i, 20000);
    feed.send(chunk);
    sent += chunk;
  }
  auto batches = run_batcher(feed, [] {});
  std::string received;
  for (auto& b : batches) {
    EXPECT_EQ(b.bytes.size(), 40000u);
    received += b.bytes;
  }
  EXPECT_EQ(received, sent);
}

TEST(OutputBatcher, ASmallChunkWaitsForTheBatchWindowThenGoesAlone) {
  Feed feed;
  clock::time_point sent_at;
  auto batches = run_batcher(feed, [&] {
    sent_at = clock::now();
    feed.send("one line\r\n");
    std::this_thread::sleep_for(100ms);
  });
  ASSERT_EQ(batches.size(), 1u);
  EXPECT_EQ(batches[0].bytes, "one line\r\n");
  auto delay = batches[0].at - sent_at;
  EXPECT_GE(delay, 8ms);
  EXPECT_LT(delay, 80ms);
}

TEST(OutputBatcher, SmallChunksMergeAndTheEndFlushesWhatIsLeft) {
  Feed feed;
  std::string sent;
  auto batches = run_batcher(feed, [&] {
    for (int i = 0; i < 5; ++i) {
      feed.send(chunk_of(i, 10));
      sent += chunk_of(i, 10);
    }
  });
  std::string received;
  for (auto& b : batches) received += b.bytes;
  EXPECT_EQ(received, sent);
  EXPECT_LE(batches.size(), 2u);
}

TEST(OutputBatcher, BytesPassUnchanged) {
  Feed feed;
  // A UTF-8 character split across reads, a NUL, invalid bytes and a partial
  // escape sequence.
  std::vector<std::string> pieces = {"\xe2\x82", "\xac", std::string("\0\xff\xfe", 3), "\x1b["};
  std::string sent;
  auto batches = run_batcher(feed, [&] {
    for (auto& p : pieces) {
      feed.send(p);
      sent += p;
      std::this_thread::sleep_for(15ms);
    }
  });
  std::string received;
  for (auto& b : batches) received += b.bytes;
  EXPECT_EQ(received, sent);
}

TEST(OutputBatcher, OutputAfterAnIdlePauseArrivesIntact) {
  Feed feed;
  std::string first(30000, 'x'), second = chunk_of(3, 30000);
  auto batches = run_batcher(feed, [&] {
    feed.send(first);
    // Long enough for the idle batcher to give its buffers back.
    std::this_thread::sleep_for(kIdleRelease + 300ms);
    feed.send(second);
  });
  ASSERT_EQ(batches.size(), 2u);
  EXPECT_EQ(batches[0].bytes, first);
  EXPECT_EQ(batches[1].bytes, second);
}

TEST(OutputBatcher, HeavyOutputGoesInBatchesOfAtMostTwoReads) {
  Feed feed;
  size_t sent = 0;
  auto batches = run_batcher(feed, [&] {
    for (int i = 0; i < 200; ++i) {
      auto chunk = chunk_of(i, i % 2 ? 32768 : 1 + i * 97);
      feed.send(chunk);
      sent += chunk.size();
    }
  });
  size_t received = 0;
  for (auto& b : batches) {
    EXPECT_LE(b.bytes.size(), 65535u);
    received += b.bytes.size();
  }
  EXPECT_EQ(received, sent);
}

}  // namespace
}  // namespace orvex::pty_output
