#include "pty_output/output_batcher.h"

#include <sys/mman.h>

#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>

namespace orvex::pty_output {

namespace {

// Memory mapped on its own, so that its pages can go back to the system
// while a terminal is idle (and are touched only as output fills them).
class PageBuffer {
 public:
  explicit PageBuffer(size_t size) : size_(size) {
    void* p = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) {
      fallback_.reset(new char[size]);
      data_ = fallback_.get();
    } else {
      data_ = static_cast<char*>(p);
    }
  }
  ~PageBuffer() {
    if (!fallback_) ::munmap(data_, size_);
  }
  PageBuffer(const PageBuffer&) = delete;
  PageBuffer& operator=(const PageBuffer&) = delete;

  char* data() const { return data_; }
  // Gives the pages of [offset, offset + length) back; they read as zero after.
  void release(size_t offset, size_t length) {
    if (!fallback_) ::madvise(data_ + offset, length, MADV_DONTNEED);
  }

 private:
  size_t size_;
  char* data_;
  std::unique_ptr<char[]> fallback_;
};

// Bounded queue of chunks from the reader thread to the batcher: four read
// buffers go round between them. The reader reads straight into a free
// buffer and hands it over; the batcher copies it into its batch and gives it
// back. When all four are queued the reader waits, so no output is dropped,
// and the reader thread never allocates.
class ChunkQueue {
 public:
  enum class Take { Chunk, TimedOut, Ended };
  struct Chunk {
    char* bytes = nullptr;
    size_t size = 0;
  };

  ChunkQueue() : buffers_(kQueueChunks * kReadSize) {
    for (size_t i = 0; i < kQueueChunks; ++i) free_.push_back(buffers_.data() + i * kReadSize);
  }

  // A free buffer for the next read; nothing when the batcher has gone.
  char* acquire() {
    std::unique_lock lock(mutex_);
    has_free_.wait(lock, [&] { return !free_.empty() || receiver_gone_; });
    if (receiver_gone_) return nullptr;
    char* buffer = free_.back();
    free_.pop_back();
    return buffer;
  }

  void send(Chunk chunk) {
    std::lock_guard lock(mutex_);
    full_.push_back(chunk);
    has_full_.notify_one();
  }

  void give_back(char* buffer) {
    std::lock_guard lock(mutex_);
    free_.push_back(buffer);
    has_free_.notify_one();
  }

  // Returns the pages of the buffers nobody is using to the system.
  void release_free_pages() {
    std::lock_guard lock(mutex_);
    for (char* buffer : free_) buffers_.release(static_cast<size_t>(buffer - buffers_.data()), kReadSize);
  }

  void close_sender() {
    std::lock_guard lock(mutex_);
    sender_gone_ = true;
    has_full_.notify_one();
  }

  void close_receiver() {
    std::lock_guard lock(mutex_);
    receiver_gone_ = true;
    has_free_.notify_one();
  }

  // Waits until `deadline`. A queued chunk is taken even when the deadline
  // has passed.
  Take take(Chunk& out, std::chrono::steady_clock::time_point deadline) {
    std::unique_lock lock(mutex_);
    if (!has_full_.wait_until(lock, deadline, [&] { return !full_.empty() || sender_gone_; }))
      return Take::TimedOut;
    if (full_.empty()) return Take::Ended;
    out = full_.front();
    full_.pop_front();
    return Take::Chunk;
  }

 private:
  PageBuffer buffers_;
  std::mutex mutex_;
  std::condition_variable has_full_, has_free_;
  std::vector<char*> free_;
  std::deque<Chunk> full_;
  bool sender_gone_ = false;
  bool receiver_gone_ = false;
};

void pty_output_reader(std::unique_ptr<conpty::PtyReader> reader, const std::shared_ptr<ChunkQueue>& queue,
                       const std::shared_ptr<FlowGate>& gate) {
  while (char* buffer = queue->acquire()) {
    if (gate) gate->wait();
    auto got = reader->read(buffer, kReadSize);
    if (!got.ok() || *got == 0) break;
    queue->send({buffer, *got});
  }
  reader.reset();
  queue->close_sender();
}

// Without a reader thread: every read is a batch of its own.
void read_unbatched(conpty::PtyReader& reader, const BatchSink& sink, FlowGate* gate) {
  std::unique_ptr<char[]> buffer(new char[kReadSize]);
  while (true) {
    if (gate) gate->wait();
    auto got = reader.read(buffer.get(), kReadSize);
    if (!got.ok() || *got == 0) return;
    sink(std::string_view(buffer.get(), *got));
  }
}

}  // namespace

void pty_output_batcher(std::unique_ptr<conpty::PtyReader> reader, const BatchSink& sink,
                        std::shared_ptr<FlowGate> gate) {
  auto queue = std::make_shared<ChunkQueue>();
  try {
    // The thread takes the reader only once it runs; until then it is ours.
    conpty::PtyReader* handed = reader.get();
    std::thread([handed, queue, gate] {
      pty_output_reader(std::unique_ptr<conpty::PtyReader>(handed), queue, gate);
    }).detach();
    reader.release();
  } catch (const std::system_error&) {
    read_unbatched(*reader, sink, gate.get());
    return;
  }

  using clock = std::chrono::steady_clock;
  // A batch holds at most kFlushAbove + kReadSize bytes.
  PageBuffer batch(kFlushAbove + kReadSize);
  size_t size = 0;
  bool touched = false;
  ChunkQueue::Chunk chunk;
  clock::time_point started;
  auto flush = [&] {
    sink(std::string_view(batch.data(), size));
    size = 0;
  };
  while (true) {
    // An empty batch waits for output; after a while without any, the
    // buffers' pages go back to the system.
    auto deadline = size > 0 ? started + kBatchWindow : clock::now() + (touched ? kIdleRelease : std::chrono::hours(24));
    auto took = queue->take(chunk, deadline);
    if (took == ChunkQueue::Take::Ended) {
      if (size > 0) flush();
      break;
    }
    if (took == ChunkQueue::Take::TimedOut) {
      if (size > 0) {
        flush();
      } else if (touched) {
        batch.release(0, kFlushAbove + kReadSize);
        queue->release_free_pages();
        touched = false;
      }
      continue;
    }
    if (size == 0) started = clock::now();
    std::memcpy(batch.data() + size, chunk.bytes, chunk.size);
    size += chunk.size;
    touched = true;
    queue->give_back(chunk.bytes);
    if (size > kFlushAbove || clock::now() - started >= kBatchWindow) flush();
  }
  queue->close_receiver();
}

}  // namespace orvex::pty_output
