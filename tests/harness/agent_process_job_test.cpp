// The job of an agent process: releasing the record ends the agent and all
// it started, strays in sessions of their own too; an agent already gone
// gets no job.
#include "harness/agent_process_job.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "harness/agent_launch.h"
#include "harness/harness_fixture.h"
#include "platform/managed_child.h"
#include "platform/process_snapshot.h"
#include "support/recording_emitter.h"

namespace orvex::harness {
namespace {

using namespace std::chrono_literals;

using test::gone_within;

// The pids written one per line to the file, once it holds `count` of them.
std::vector<std::uint32_t> wait_for_pids(const std::filesystem::path& file, std::size_t count) {
  for (int i = 0; i < 2000; ++i) {
    std::ifstream in(file);
    std::vector<std::uint32_t> pids;
    for (std::uint32_t pid; in >> pid;) pids.push_back(pid);
    if (pids.size() >= count) return pids;
    std::this_thread::sleep_for(10ms);
  }
  return {};
}

class AgentJob : public test::HarnessFixture {
 protected:
  void TearDown() override { host->kill_all(); }
  test::RecordingEmitter events;
  std::shared_ptr<HarnessHost> host = std::make_shared<HarnessHost>();
};

TEST_F(AgentJob, ReleasingTheRecordEndsTheAgentAndEverythingItStarted) {
  // A shell running two sleeps in the agent's group, and one sleep that left
  // it for a session of its own; the agent itself keeps running.
  std::string pids = (home / "pids").string();
  std::string codex = tool("codex", "sh -c 'sleep 1000 & echo $! >> " + pids + "; sleep 1000' &\necho $! >> " + pids +
                                        "\nsetsid sleep 1000 &\necho $! >> " + pids + "\nexec sleep 1000\n");
  HarnessSpawnArgs args;
  args.session_id = "s1";
  args.command = codex;
  args.cwd = home.path().string();
  args.binary_provider = "codex";
  auto agent = harness_spawn(events, host, args);
  ASSERT_TRUE(agent) << agent.error();
  std::vector<std::uint32_t> started = wait_for_pids(pids, 3);
  ASSERT_EQ(started.size(), 3u);
  started.push_back(*agent);
  for (std::uint32_t pid : started) ASSERT_TRUE(platform::process_is_active(pid)) << pid;

  // Taking the record out stops nothing; letting it go does.
  std::shared_ptr<HarnessProcess> record = host->take_process("s1");
  ASSERT_TRUE(record && record->job);
  std::this_thread::sleep_for(50ms);
  EXPECT_TRUE(platform::process_is_active(*agent));
  record.reset();
  for (std::uint32_t pid : started) EXPECT_TRUE(gone_within(pid, 5s)) << pid;
}

TEST_F(AgentJob, AnAgentAlreadyGoneGetsNoJob) {
  platform::ChildCommand command;
  command.program = "/bin/true";
  auto child = platform::spawn_managed_child(command);
  ASSERT_TRUE(child);
  std::uint32_t pid = static_cast<std::uint32_t>((*child)->pid());
  (*child)->wait();
  EXPECT_FALSE(create_agent_process_job(pid));
  EXPECT_FALSE(create_agent_process_job(0));
  EXPECT_FALSE(create_agent_process_job(1));
}

TEST_F(AgentJob, ClosingAJobNeverEndsTheProgramItself) {
  auto job = create_agent_process_job(static_cast<std::uint32_t>(::getpid()));
  ASSERT_TRUE(job);
  job.reset();
  EXPECT_TRUE(platform::process_is_active(static_cast<std::uint32_t>(::getpid())));
}

}  // namespace
}  // namespace orvex::harness
