// Terminal output pump: a reader thread drains the console into a small
// bounded queue, and the batcher merges what arrives into batches (flushed
// above 32,767 bytes, 8 ms after a batch's first chunk, and at the end).
// Bytes pass unchanged; nothing here decodes them.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string_view>

#include "conpty/pseudo_console.h"
#include "pty_output/output_flow.h"

namespace orvex::pty_output {

inline constexpr size_t kReadSize = 32768;
inline constexpr size_t kFlushAbove = 32767;
inline constexpr size_t kQueueChunks = 4;
inline constexpr std::chrono::milliseconds kBatchWindow{8};
// Idle time after which a terminal's read and batch buffers are given back.
inline constexpr std::chrono::milliseconds kIdleRelease{1000};

// Receives each batch, in output order, on the batcher's thread.
using BatchSink = std::function<void(std::string_view batch)>;

// Thread body: runs until the reader has reached its end and every chunk has
// gone to the sink. Starts the reader thread itself; when that thread cannot
// be started it reads on this thread and hands each read on as its own batch.
// With a gate, every read first waits while the gate's flow is paused.
void pty_output_batcher(std::unique_ptr<conpty::PtyReader> reader, const BatchSink& sink,
                        std::shared_ptr<FlowGate> gate = nullptr);

}  // namespace orvex::pty_output
