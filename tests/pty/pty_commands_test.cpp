// The terminal commands through the program's dispatcher, with the host's
// events caught by a recording emitter.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <string>

#include "commands/registry.h"
#include "framework/state.h"
#include "pty/pty_host.h"
#include "pty/pty_test_support.h"
#include "support/command_invoke.h"

namespace orvex::pty {
namespace {

using namespace std::chrono_literals;

using Answer = test::CommandAnswer;

// The host and the registry are new for each test, while the emitter is a shared object that the
// fixture refers to.
class PtyCommandsTest : public ::testing::Test {
 protected:
  // The commands reach the host through the registry, so it has to be registered before the first
  // invoke.
  void SetUp() override {
    host = PtyHost::create(emitter);
    states.manage(host);
  }
  // Runs even when an ASSERT ends the test early, so a shell still open at that point is killed.
  void TearDown() override { host->kill_all(); }

  Answer invoke(const std::string& name, const std::string& body) { return test::invoke_command(states, name, body); }

  testing::TempHome home;
  testing::RecordingEmitter& emitter = testing::shared_emitter();
  std::shared_ptr<PtyHost> host;
  framework::StateRegistry states;
};

TEST_F(PtyCommandsTest, ATerminalThroughItsCommands) {
  // A missing folder and a size of 0 by 0 do not stop the terminal from starting.
  auto spawned = invoke("pty_spawn", R"({"id":"t1","cwd":"/no/such","cols":0,"rows":0})");
  EXPECT_TRUE(spawned.ok) << spawned.json;
  EXPECT_EQ(spawned.json, "null");
  auto status = invoke("pty_status", R"({"id":"t1"})");
  EXPECT_TRUE(status.ok);
  EXPECT_EQ(status.json, R"({"foreground":null})");

  EXPECT_EQ(invoke("pty_resize", R"({"id":"t1","cols":100,"rows":30})").json, "null");
  // The shell turns the arithmetic into W42, so the wait below cannot be satisfied by the echo of
  // the typed line. The column count shows that the resize before it took effect.
  EXPECT_EQ(invoke("pty_write", R"({"id":"t1","data":"echo \"W$((6*7)):$(tput cols)\"\r"})").json, "null");
  EXPECT_TRUE(emitter.wait_output("t1", "W42:100")) << emitter.output("t1");

  auto replay = invoke("pty_replay", R"({"id":"t1","offset":0})");
  ASSERT_TRUE(replay.ok);
  auto reply = nlohmann::json::parse(replay.json);
  EXPECT_EQ(reply.at("start"), 0);
  // Replaying from offset 0 must return all output so far, so the decoded length equals the total.
  EXPECT_EQ(base64_decode(reply.at("data").get<std::string>()).value().size(), reply.at("total").get<size_t>());

  EXPECT_EQ(invoke("pty_kill", R"({"id":"t1"})").json, "null");
  // Killing a terminal twice is no error.
  EXPECT_EQ(invoke("pty_kill", R"({"id":"t1"})").json, "null");
  // Leaves time for a second exit event to arrive, so that the count of one below means something.
  std::this_thread::sleep_for(200ms);
  auto exits = emitter.events("pty-exit", "t1");
  ASSERT_EQ(exits.size(), 1u);
  EXPECT_EQ(exits[0].raw, R"({"id":"t1","code":null})");
  auto gone = invoke("pty_status", R"({"id":"t1"})");
  EXPECT_FALSE(gone.ok);
  EXPECT_EQ(gone.json, R"("Terminal is not running")");
  EXPECT_EQ(invoke("pty_kill_all", "{}").json, "null");
}

TEST_F(PtyCommandsTest, ArgumentErrorsComeBeforeAnyBody) {
  // No terminal "x" exists, yet the first three cases report the bad argument: 70000 is above the
  // u16 maximum of 65535. With well-formed arguments the missing terminal is the error.
  struct Case {
    const char* command;
    const char* body;
    const char* message;
  } cases[] = {
      {"pty_resize", R"({"id":"x","cols":70000,"rows":2})",
       "invalid args `cols` for command `pty_resize`: invalid value: integer `70000`, expected u16"},
      {"pty_replay", R"({"id":"x","offset":-1})",
       "invalid args `offset` for command `pty_replay`: invalid value: integer `-1`, expected u64"},
      {"pty_write", R"({"id":"x","data":5})",
       "invalid args `data` for command `pty_write`: invalid type: integer `5`, expected a string"},
      {"pty_write", R"({"id":"nobody","data":"x"})", "Terminal is not running"},
      {"pty_resize", R"({"id":"nobody","cols":1,"rows":1})", "Terminal is not running"},
  };
  for (const auto& c : cases) {
    auto answer = invoke(c.command, c.body);
    EXPECT_FALSE(answer.ok) << c.body;
    EXPECT_EQ(answer.json, nlohmann::json(c.message).dump()) << c.body;
  }
  // Unlike write and resize, replay and kill accept an unknown id: replay returns no data at the
  // offset asked for, and kill sends no exit event.
  EXPECT_EQ(invoke("pty_replay", R"({"id":"never","offset":5})").json, R"({"start":5,"total":5,"data":""})");
  EXPECT_EQ(invoke("pty_kill", R"({"id":"never"})").json, "null");
  EXPECT_TRUE(emitter.events("pty-exit", "never").empty());
}

}  // namespace
}  // namespace orvex::pty
