// Shared set-up of the task, note and note-image tests: a store opened in a
// private data folder and registered as managed state (so commands run
// through the dispatcher), and a sink that records every phone signal.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "framework/state.h"
#include "json/writer.h"
#include "mobile_tools/mobile_tools_notify.h"
#include "session_store/store_fixture.h"
#include "support/command_invoke.h"

namespace orvex::test {

class PlanningStoreTest : public session_store::testing::StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    previous_sink_ = mobile_tools::set_change_signal_sink([this](std::string_view topic, const json::Value& payload) {
      std::lock_guard lock(mutex_);
      signals_.push_back(std::string(topic) + " " + json::to_text(payload));
    });
  }
  void TearDown() override {
    mobile_tools::set_change_signal_sink(previous_sink_);
    StoreTest::TearDown();
  }

  // Opens orvex.db in the data folder (bringing its schema up to date).
  session_store::SessionStore& open() {
    auto opened = session_store::SessionStore::open(states_);
    EXPECT_TRUE(opened.ok()) << (opened.ok() ? "" : opened.error());
    store_ = states_.get<session_store::SessionStore>();
    return *store_;
  }

  CommandAnswer call(const std::string& name, const std::string& body = "{}") {
    return invoke_command(states_, name, body);
  }

  std::filesystem::path data_dir() const { return root_ / "data" / "com.orvex.desktop"; }

  // The topics signalled since the last call ("tasks.changed", ...).
  std::vector<std::string> take_signals() {
    std::lock_guard lock(mutex_);
    std::vector<std::string> topics;
    for (const std::string& s : signals_) topics.push_back(s.substr(0, s.find(' ')));
    signals_.clear();
    return topics;
  }
  std::vector<std::string> signals_with_payloads() {
    std::lock_guard lock(mutex_);
    return signals_;
  }

  framework::StateRegistry states_;

 private:
  mobile_tools::ChangeSignalSink previous_sink_;
  std::mutex mutex_;
  std::vector<std::string> signals_;
};

}  // namespace orvex::test
