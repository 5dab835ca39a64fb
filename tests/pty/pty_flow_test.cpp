// Output flow control with real terminals: a page that holds a terminal's
// flow keeps it from running ahead of what the page has acknowledged, and
// nothing is lost on the way.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>

#include "common/base64.h"
#include "pty/pty_host.h"
#include "pty/pty_test_support.h"
#include "pty_output/output_flow.h"

namespace orvex::pty {
namespace {

using namespace std::chrono_literals;
using pty_output::kHighWater;
using pty_output::kLowWater;

// Keeps each terminal's decoded output and exits; cheap to ask during a flood.
class OutputEmitter : public framework::EventEmitter {
 public:
  void emit(std::string_view event, std::string json_payload) override {
    auto payload = nlohmann::json::parse(json_payload);
    std::string id = payload.at("id").get<std::string>();
    std::lock_guard lock(mutex_);
    if (event == "pty-exit") {
      exits_[id]++;
    } else if (event == "pty-data") {
      auto bytes = base64_decode(payload.at("data").get<std::string>());
      if (!bytes) bad_ = true;
      outputs_[id] += bytes.value_or("");
    }
    changed_.notify_all();
  }
  bool emit_to(std::string_view, std::string_view, std::string) override { return true; }

  std::string output(const std::string& id) {
    std::lock_guard lock(mutex_);
    return outputs_[id];
  }
  uint64_t size(const std::string& id) {
    std::lock_guard lock(mutex_);
    return outputs_[id].size();
  }
  bool contains(const std::string& id, std::string_view needle) {
    std::lock_guard lock(mutex_);
    return outputs_[id].find(needle) != std::string::npos;
  }
  int exits(const std::string& id) {
    std::lock_guard lock(mutex_);
    return exits_[id];
  }
  bool decoded_ok() {
    std::lock_guard lock(mutex_);
    return !bad_;
  }
  bool wait_until(const std::function<bool()>& done, std::chrono::milliseconds timeout = 10s) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
      if (std::chrono::steady_clock::now() >= deadline) return false;
      std::unique_lock lock(mutex_);
      changed_.wait_for(lock, 20ms);
    }
    return true;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::map<std::string, std::string> outputs_;
  std::map<std::string, int> exits_;
  bool bad_ = false;
};

// The terminal threads hold the emitter until they end.
OutputEmitter& flow_emitter() {
  static auto* emitter = new OutputEmitter();
  return *emitter;
}

// What `seq 1 n` shows in a terminal (LF becomes CR LF).
std::string seq_output(int n) {
  std::string out;
  for (int i = 1; i <= n; ++i) out += std::to_string(i) + "\r\n";
  return out;
}

// "" when equal, else where the two part (huge texts make gtest's diff useless).
std::string difference(const std::string& got, const std::string& want) {
  if (got == want) return "";
  size_t at = 0;
  while (at < got.size() && at < want.size() && got[at] == want[at]) ++at;
  auto near = [&](const std::string& s) { return nlohmann::json(s.substr(at > 40 ? at - 40 : 0, 80)).dump(); };
  return "sizes " + std::to_string(got.size()) + "/" + std::to_string(want.size()) + ", first difference at " +
         std::to_string(at) + ": got " + near(got) + ", want " + near(want);
}

// About 7.9 MB, well past the high-water mark.
constexpr int kLines = 1000000;
static_assert(kHighWater < 6'000'000, "the output must pass the high-water mark by far");
// What may still arrive once the reader waits: the read under way, the
// queued chunks and the batch being filled.
constexpr uint64_t kSlack = 7 * 32768;

class PtyFlowTest : public ::testing::Test {
 protected:
  void SetUp() override { host = PtyHost::create(emitter); }
  void TearDown() override { host->kill_all(); }

  Status run(const std::string& id, const std::string& script) {
    return host->spawn(id, home.path, 80, 24, PtyProgram{"/bin/sh", {"-c", script}, {}, {}});
  }
  uint64_t sent(const std::string& id) { return emitter.size(id); }
  bool ended(const std::string& id) { return emitter.contains(id, "END\r\n"); }
  // Waits until the reader has stopped for a page, and a little longer.
  void wait_paused(const std::string& id) {
    ASSERT_TRUE(emitter.wait_until([&] { return host->output_paused(id); }, 20s)) << sent(id);
    std::this_thread::sleep_for(100ms);
  }

  testing::TempHome home;
  OutputEmitter& emitter = flow_emitter();
  std::shared_ptr<PtyHost> host;
};

TEST_F(PtyFlowTest, AHeldTerminalWaitsForItsPageAndThenDeliversEverythingInOrder) {
  // No echo: the input typed below must not show in the output.
  const std::string script = "stty -echo; seq 1 " + std::to_string(kLines) + "; echo END; exec sleep 100";
  host->attach_page("held", "main");  // before the start, as the view does
  ASSERT_TRUE(run("held", script).ok());
  ASSERT_TRUE(run("free", script).ok());
  wait_paused("held");
  EXPECT_GT(sent("held"), kHighWater);
  EXPECT_LE(sent("held"), kHighWater + kSlack);
  EXPECT_FALSE(ended("held"));

  // The rest of the program goes on: another terminal runs to its end, the
  // waiting one takes input and answers replays.
  EXPECT_TRUE(emitter.wait_until([&] { return ended("free"); }, 30s));
  EXPECT_EQ(difference(emitter.output("free"), seq_output(kLines) + "END\r\n"), "");
  EXPECT_TRUE(host->write("held", "x").ok());
  EXPECT_EQ(host->replay("held", 0).total, sent("held"));

  // Acknowledging below the low-water mark lets it read on; the page keeps up
  // by acknowledging what arrived, as its emulator parses it.
  uint64_t acknowledged = 0;
  host->acknowledge("held", "main", sent("held") - kLowWater - 1);
  acknowledged = sent("held") - kLowWater - 1;
  EXPECT_TRUE(host->output_paused("held")) << "still above the low-water mark";
  ASSERT_TRUE(emitter.wait_until([&] {
    uint64_t now = sent("held");
    host->acknowledge("held", "main", now - acknowledged);
    acknowledged = now;
    return ended("held");
  }, 30s));
  EXPECT_EQ(difference(emitter.output("held"), seq_output(kLines) + "END\r\n"), "");
  EXPECT_TRUE(emitter.decoded_ok());
}

TEST_F(PtyFlowTest, AStalledPageHoldsItsTerminalOnlyUntilItLetsGoOrGoes) {
  struct Case {
    const char* id;
    std::function<void(PtyHost&, const std::string&)> let_go;
  };
  const Case cases[] = {
      {"detached", [](PtyHost& h, const std::string& id) { h.detach_page(id, "stalled"); }},
      {"page-gone", [](PtyHost&, const std::string&) {}},  // all at once below
      {"restarted-view", [](PtyHost& h, const std::string& id) {
         // A view that attaches again counts from zero.
         h.detach_page(id, "stalled");
         h.attach_page(id, "stalled");
       }},
  };
  const std::string script = "seq 1 " + std::to_string(kLines) + "; echo END; exec sleep 100";
  for (const Case& c : cases) {
    // A second page that acknowledges everything does not free it on its own.
    host->attach_page(c.id, "stalled");
    host->attach_page(c.id, "keeping-up");
    ASSERT_TRUE(run(c.id, script).ok());
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    wait_paused(c.id);
    host->acknowledge(c.id, "keeping-up", sent(c.id));
    host->acknowledge(c.id, "unknown-page", sent(c.id));
    EXPECT_TRUE(host->output_paused(c.id));
    c.let_go(*host, c.id);
  }
  host->release_page("stalled");
  host->release_page("keeping-up");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    EXPECT_TRUE(emitter.wait_until([&] { return ended(c.id); }, 30s)) << sent(c.id);
    EXPECT_EQ(difference(emitter.output(c.id), seq_output(kLines) + "END\r\n"), "");
  }
}

TEST_F(PtyFlowTest, AKilledOrReplacedTerminalDoesNotWaitForItsPage) {
  host->attach_page("killed", "stalled");
  host->attach_page("replaced", "stalled");
  ASSERT_TRUE(run("killed", "exec yes").ok());
  ASSERT_TRUE(run("replaced", "exec yes").ok());
  wait_paused("killed");
  wait_paused("replaced");
  host->kill_session("killed");
  EXPECT_TRUE(emitter.wait_until([&] { return emitter.exits("killed") == 1; }));
  // The new session of the id is held by the same page, counting on.
  ASSERT_TRUE(run("replaced", "echo fresh-$((6*7)); exec sleep 100").ok());
  host->detach_page("replaced", "stalled");
  EXPECT_TRUE(emitter.wait_until([&] { return emitter.contains("replaced", "fresh-42"); }));
  host->kill_all();
  // Every output thread, waiting or not, has delivered its last batch.
  EXPECT_TRUE(emitter.wait_until([&] { return host.use_count() == 1; }, 30s));
}

// The marks themselves, on the flow alone.
TEST(OutputFlow, PausesAboveTheHighWaterMarkOfAnyPageAndResumesAtTheLowOne) {
  pty_output::OutputFlow flow;
  flow.sent(10 * kHighWater);
  EXPECT_FALSE(flow.paused()) << "without holds it never pauses";
  flow.hold("a");
  flow.hold("b");
  flow.sent(kHighWater);
  EXPECT_FALSE(flow.paused()) << "at the mark, not above";
  flow.sent(1);
  EXPECT_TRUE(flow.paused());
  flow.acknowledge("a", kHighWater + 1);
  EXPECT_TRUE(flow.paused()) << "b is still behind";
  flow.acknowledge("b", kHighWater - kLowWater);
  EXPECT_TRUE(flow.paused()) << "one byte above the low-water mark";
  flow.acknowledge("b", 1);
  EXPECT_FALSE(flow.paused());
  flow.acknowledge("a", 5 * kHighWater);
  EXPECT_EQ(flow.unacknowledged("a"), 0u) << "acknowledging more than was sent counts for nothing";
  flow.sent(kHighWater + 1);
  EXPECT_TRUE(flow.paused());
  flow.release("b");
  EXPECT_TRUE(flow.paused()) << "a is above the low-water mark";
  flow.acknowledge("a", kHighWater + 1 - kLowWater);
  EXPECT_FALSE(flow.paused());
  flow.sent(kHighWater);
  EXPECT_TRUE(flow.paused());
  EXPECT_TRUE(flow.held());
  flow.release("a");
  EXPECT_FALSE(flow.paused()) << "a page that lets go frees the terminal";
  EXPECT_FALSE(flow.held());
}

}  // namespace
}  // namespace orvex::pty
