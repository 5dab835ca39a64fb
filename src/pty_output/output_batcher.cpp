#include "pty_output/output_batcher.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <thread>

namespace orvex::pty_output {

namespace {

// Bounded queue of chunks from the reader thread to the batcher. A full queue
// blocks the reader, so no output is dropped.
class ChunkQueue {
 public:
  enum class Take { Chunk, TimedOut, Ended };

  // False when the batcher has gone (the chunk is dropped).
  bool send(std::string chunk) {
    std::unique_lock lock(mutex_);
    not_full_.wait(lock, [&] { return chunks_.size() < kQueueChunks || receiver_gone_; });
    if (receiver_gone_) return false;
    chunks_.push_back(std::move(chunk));
    not_empty_.notify_one();
    return true;
  }

  void close_sender() {
    std::lock_guard lock(mutex_);
    sender_gone_ = true;
    not_empty_.notify_one();
  }

  void close_receiver() {
    std::lock_guard lock(mutex_);
    receiver_gone_ = true;
    not_full_.notify_one();
  }

  // Waits until `deadline` (forever when absent). A queued chunk is taken even
  // when the deadline has passed.
  Take take(std::string& out, std::optional<std::chrono::steady_clock::time_point> deadline) {
    std::unique_lock lock(mutex_);
    auto ready = [&] { return !chunks_.empty() || sender_gone_; };
    if (deadline) {
      if (!not_empty_.wait_until(lock, *deadline, ready)) return Take::TimedOut;
    } else {
      not_empty_.wait(lock, ready);
    }
    if (chunks_.empty()) return Take::Ended;
    out = std::move(chunks_.front());
    chunks_.pop_front();
    not_full_.notify_one();
    return Take::Chunk;
  }

 private:
  std::mutex mutex_;
  std::condition_variable not_empty_, not_full_;
  std::deque<std::string> chunks_;
  bool sender_gone_ = false;
  bool receiver_gone_ = false;
};

void pty_output_reader(std::unique_ptr<conpty::PtyReader> reader, const std::shared_ptr<ChunkQueue>& queue) {
  std::string buffer(kReadSize, '\0');
  while (true) {
    auto got = reader->read(buffer.data(), buffer.size());
    if (!got.ok() || *got == 0) break;
    if (!queue->send(std::string(buffer.data(), *got))) break;
  }
  reader.reset();
  queue->close_sender();
}

// Without a reader thread: every read is a batch of its own.
void read_unbatched(conpty::PtyReader& reader, const BatchSink& sink) {
  std::string buffer(kReadSize, '\0');
  while (true) {
    auto got = reader.read(buffer.data(), buffer.size());
    if (!got.ok() || *got == 0) return;
    sink(std::string_view(buffer.data(), *got));
  }
}

}  // namespace

void pty_output_batcher(std::unique_ptr<conpty::PtyReader> reader, const BatchSink& sink) {
  auto queue = std::make_shared<ChunkQueue>();
  try {
    // The thread takes the reader only once it runs; until then it is ours.
    conpty::PtyReader* handed = reader.get();
    std::thread([handed, queue] {
      pty_output_reader(std::unique_ptr<conpty::PtyReader>(handed), queue);
    }).detach();
    reader.release();
  } catch (const std::system_error&) {
    read_unbatched(*reader, sink);
    return;
  }

  using clock = std::chrono::steady_clock;
  std::string batch;
  batch.reserve(kReadSize);
  std::string chunk;
  clock::time_point started;
  auto flush = [&] {
    sink(batch);
    batch.clear();
  };
  while (true) {
    auto deadline = batch.empty() ? std::nullopt : std::optional<clock::time_point>(started + kBatchWindow);
    auto took = queue->take(chunk, deadline);
    if (took == ChunkQueue::Take::Ended) {
      if (!batch.empty()) flush();
      break;
    }
    if (took == ChunkQueue::Take::TimedOut) {
      flush();
      continue;
    }
    if (batch.empty()) started = clock::now();
    batch.append(chunk);
    if (batch.size() > kFlushAbove || clock::now() - started >= kBatchWindow) flush();
  }
  queue->close_receiver();
}

}  // namespace orvex::pty_output
