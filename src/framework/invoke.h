// One call from a page to the core, and the way its answer goes back.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "common/base64.h"

namespace orvex::framework {

class App;

enum class BodyKind {
  Json,   // body holds the JSON text of the arguments object
  Bytes,  // body holds raw bytes sent by the page
};

struct InvokeRequest {
  std::string command;       // the command name as the page sent it
  std::string window_label;  // label of the calling window
  bool from_webview_window = true;  // false when the caller is a bare webview
  BodyKind body_kind = BodyKind::Json;
  std::string body;
};

// Answers one call exactly once; later answers are ignored. Safe to use from
// any thread: the framework carries the answer to the page on the main thread.
class Responder {
 public:
  using Sink = std::function<void(bool ok, std::string json)>;
  using BytesSink = std::function<void(std::string bytes)>;

  Responder() = default;
  explicit Responder(Sink sink) : state_(std::make_shared<State>(std::move(sink))) {}
  // With a channel that carries raw bytes as well (the page's ArrayBuffer).
  Responder(Sink sink, BytesSink bytes) : state_(std::make_shared<State>(std::move(sink), std::move(bytes))) {}

  // Resolves the page's promise with this JSON value (text).
  void resolve(std::string json) const { answer(true, std::move(json)); }
  // Rejects the page's promise with this JSON value (text); a plain error
  // message is a JSON string.
  void reject(std::string json) const { answer(false, std::move(json)); }
  // Resolves the page's promise with raw bytes: an ArrayBuffer where the
  // channel carries bytes, else the bytes' base64 text as a JSON string.
  void resolve_bytes(std::string bytes) const {
    if (!state_ || state_->done.exchange(true)) return;
    if (state_->bytes_sink) state_->bytes_sink(std::move(bytes));
    else state_->sink(true, "\"" + base64_encode(bytes) + "\"");
  }
  bool answered() const { return state_ && state_->done.load(); }

 private:
  struct State {
    explicit State(Sink s) : sink(std::move(s)) {}
    State(Sink s, BytesSink b) : sink(std::move(s)), bytes_sink(std::move(b)) {}
    Sink sink;
    BytesSink bytes_sink;
    std::atomic<bool> done{false};
  };
  void answer(bool ok, std::string json) const {
    if (!state_ || state_->done.exchange(true)) return;
    state_->sink(ok, std::move(json));
  }
  std::shared_ptr<State> state_;
};

// The handler the framework gives every page call whose name does not begin
// with "plugin:" (those are the framework's own commands).
using InvokeHandler = std::function<void(App&, InvokeRequest, Responder)>;

}  // namespace orvex::framework
