// A recording event sink and helpers for tests that run real terminals.
#pragma once

#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "common/base64.h"
#include "framework/events.h"
#include "platform/process_snapshot.h"
#include "support/temp_dir.h"

namespace orvex::pty::testing {

using namespace std::chrono_literals;

struct RecordedEvent {
  std::string name;
  nlohmann::json payload;
  std::string raw;   // the payload text as emitted
  std::string data;  // decoded "data" of a pty-data event
};

// Keeps every event; pty-data is decoded as it arrives. With keep_data false
// only the sizes of pty-data batches are kept (for floods).
class RecordingEmitter : public framework::EventEmitter {
 public:
  void emit(std::string_view event, std::string json_payload) override {
    RecordedEvent item{std::string(event), nlohmann::json::parse(json_payload), json_payload, {}};
    if (item.name == "pty-data") {
      auto decoded = base64_decode(item.payload.at("data").get<std::string>());
      if (!decoded) bad_payloads_.fetch_add(1);
      item.data = decoded.value_or("");
      if (!keep_data) {
        item.payload["data"] = "";
        item.payload["size"] = item.data.size();
        item.raw.clear();
        item.data.clear();
      }
    }
    std::lock_guard lock(mutex_);
    events_.push_back(std::move(item));
    changed_.notify_all();
  }
  bool emit_to(std::string_view, std::string_view, std::string) override { return true; }

  std::vector<RecordedEvent> events() {
    std::lock_guard lock(mutex_);
    return events_;
  }
  std::vector<RecordedEvent> events(const std::string& name, const std::string& id) {
    std::vector<RecordedEvent> out;
    for (auto& e : events())
      if (e.name == name && e.payload.at("id") == id) out.push_back(e);
    return out;
  }
  // Decoded output of one terminal so far, in order.
  std::string output(const std::string& id) {
    std::string out;
    for (auto& e : events("pty-data", id)) out += e.data;
    return out;
  }
  bool wait_until(const std::function<bool()>& done, std::chrono::milliseconds timeout = 10s) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    std::unique_lock lock(mutex_);
    while (true) {
      lock.unlock();
      bool ok = done();
      lock.lock();
      if (ok) return true;
      if (changed_.wait_until(lock, std::min(deadline, std::chrono::steady_clock::now() + 50ms)) ==
              std::cv_status::timeout &&
          std::chrono::steady_clock::now() >= deadline)
        return done();
    }
  }
  bool wait_output(const std::string& id, const std::string& needle, std::chrono::milliseconds timeout = 10s) {
    return wait_until([&] { return output(id).find(needle) != std::string::npos; }, timeout);
  }
  bool decoded_ok() const { return bad_payloads_.load() == 0; }

  bool keep_data = true;

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<RecordedEvent> events_;
  std::atomic<int> bad_payloads_{0};
};

// The terminal threads hold the emitter until they end, so it lives as long
// as the test process.
inline RecordingEmitter& shared_emitter() {
  static auto* emitter = new RecordingEmitter();
  return *emitter;
}

// A private HOME and a known shell for the whole test process.
class TempHome {
  test::TempDir dir_;

 public:
  TempHome() : path(dir_.path().string()) {
    ::setenv("HOME", path.c_str(), 1);
    ::unsetenv("USERPROFILE");
    ::setenv("XDG_DATA_HOME", (path + "/data").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (path + "/config").c_str(), 1);
    ::setenv("SHELL", "/bin/bash", 1);
  }
  std::string path;
};

// "pid:start time" of the process, or nothing once it is gone or has ended.
inline std::optional<std::string> live_identity(uint32_t pid) {
  if (!platform::process_is_active(pid)) return std::nullopt;
  return platform::process_identity(pid);
}

}  // namespace orvex::pty::testing
