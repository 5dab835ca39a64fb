/*
 * Drives the harness commands by name with JSON text, the way the front end reaches them, and
 * compares the JSON that comes back. Each test registers one host in a state registry, and every
 * invoke goes through that registry, so calls within a test share the host's state and their order
 * matters. Successful answers are JSON values, and failures are JSON strings carrying the message.
 * Commands that need a program get a fake script from the fixture's bin folder.
 */
#include <future>

#include <gtest/gtest.h>

#include "commands/registry.h"
#include "harness/harness_fixture.h"
#include "harness/harness_host.h"
#include "support/command_invoke.h"

namespace orvex::harness {
namespace {

using namespace std::chrono_literals;

using Answer = test::CommandAnswer;

class HarnessCommands : public test::HarnessFixture {
 protected:
  // The base set-up comes first so that the environment already points at the temporary folders
  // when commands run.
  void SetUp() override {
    HarnessFixture::SetUp();
    states.manage(host);
  }
  // Ends whatever a test left running before the temporary folders are removed along with the
  // fixture's members.
  void TearDown() override { host->kill_all(); }

  Answer invoke(const std::string& name, const std::string& body = "{}") { return test::invoke_command(states, name, body); }

  std::shared_ptr<HarnessHost> host = std::make_shared<HarnessHost>();
  framework::StateRegistry states;
};

TEST_F(HarnessCommands, AnswersThroughTheBridge) {
  auto first = invoke("harness_runtime_binary_paths", R"({"paths":{"codex":"A"}})");
  // The first set of paths wins: the second call offers B and is answered with A.
  auto second = invoke("harness_runtime_binary_paths", R"({"paths":{"codex":"B"}})");
  EXPECT_TRUE(first.ok && second.ok);
  EXPECT_EQ(first.json, R"({"codex":"A"})");
  EXPECT_EQ(second.json, R"({"codex":"A"})");

  std::string codex = tool("codex", "echo 'codex-cli 1.2.3'\n");
  auto resolved = invoke("harness_resolve_codex", "{}");
  EXPECT_TRUE(resolved.ok);
  EXPECT_EQ(resolved.json, "\"" + codex + "\"");
  auto configured = invoke("harness_resolve_configured", R"({"provider":"codex","binaryPath":")" + codex + "\"}");
  EXPECT_EQ(configured.json, R"({"path":")" + codex + R"(","args":null})");
  // The script prints the same line whatever its arguments, so this answer shows that `--version`
  // was let through, and the next call shows that other arguments are refused.
  auto version = invoke("harness_exec", R"({"command":")" + codex +
                                            R"(","args":["--version"],"binaryProvider":"codex"})");
  EXPECT_TRUE(version.ok);
  EXPECT_EQ(version.json, "\"codex-cli 1.2.3\\n\"");
  auto unsupported = invoke("harness_exec", R"({"command":")" + codex + R"(","args":["rm","-rf"],"binaryProvider":"codex"})");
  EXPECT_FALSE(unsupported.ok);
  EXPECT_EQ(unsupported.json, "\"harness_exec: unsupported arguments\"");

  // Writing to an unknown session is an error, while killing, stopping or closing one answers
  // null, so clean-up can be repeated without harm.
  EXPECT_EQ(invoke("harness_write", R"({"sessionId":"none","line":"x"})").json, "\"Harness process is not running\"");
  EXPECT_EQ(invoke("harness_kill", R"({"sessionId":"none"})").json, "null");
  EXPECT_EQ(invoke("harness_kill_all").json, "null");
  EXPECT_EQ(invoke("harness_stop_confirmed", R"({"sessionId":"none"})").json, "null");
  EXPECT_EQ(invoke("harness_sse_close", R"({"sessionId":"none"})").json, "null");
  auto port = invoke("harness_free_port");
  EXPECT_TRUE(port.ok);
  EXPECT_GT(std::stoi(port.json), 0);
  auto probe = invoke("harness_probe_provider", R"({"provider":"devin"})");
  EXPECT_EQ(probe.json, "\"Unknown harness provider: devin\"");
  EXPECT_EQ(invoke("harness_http", R"({"url":"http://[::1]:1/","method":"GET"})").json,
            "\"OpenCode HTTP is limited to localhost\"");

  // A braced list evaluates its items left to right, so claims[1] is certain to be the later call.
  auto claims = std::vector<std::string>{invoke("harness_update_check_claim").json, invoke("harness_update_check_claim").json};
  EXPECT_EQ(claims[1], "false");  // whatever the first call of the run answered, later ones say false
  EXPECT_EQ(invoke("harness_update", R"({"command":")" + codex + R"(","binaryProvider":"cursor"})").json,
            "\"No updater for harness: cursor\"");
  EXPECT_EQ(invoke("harness_latest_version", R"({"provider":"cursor"})").json, "\"No update feed for harness: cursor\"");
  // An existing program is not enough: the command has to be one that resolved as a harness tool.
  EXPECT_EQ(invoke("harness_update", R"({"command":"/bin/true","binaryProvider":"codex"})").json,
            "\"harness_update: not a resolved harness CLI\"");
}

TEST_F(HarnessCommands, ArgumentErrorsRunNothing) {
  // The list argument is given as a string, so conversion fails before the command body starts.
  // Only the start of the message is compared, because the rest is the converter's detail.
  auto bad = invoke("harness_spawn", R"({"sessionId":"s1","command":"x","args":"not a list","cwd":"~"})");
  EXPECT_FALSE(bad.ok);
  EXPECT_EQ(bad.json.rfind("\"invalid args `args` for command `harness_spawn`: ", 0), 0u) << bad.json;
  auto headers = invoke("harness_sse_open", R"({"sessionId":"s1","url":"http://localhost:1/e","headers":{"a":1}})");
  EXPECT_FALSE(headers.ok);
  EXPECT_EQ(headers.json.rfind("\"invalid args `headers` for command `harness_sse_open`: ", 0), 0u) << headers.json;
  // No process record means that the rejected spawn never reached the host.
  EXPECT_TRUE(host->process_records().empty());
}

}  // namespace
}  // namespace orvex::harness
