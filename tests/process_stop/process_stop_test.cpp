/*
 * Stops tool processes under a real terminal and checks which ones end, which run on and what a
 * refusal says. Each fixture test gets a fresh tree: SetUp spawns a shell through PtyHost, waits
 * for its descendants and records the pids that the requests are built from. A process is named by
 * its pid together with an identity string, since a pid alone can be reused, so an identity has to
 * be read while its process still lives. The last test needs no terminal and works on a forked
 * child.
 */
#include "process_stop/process_stop.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>

#include <chrono>
#include <future>
#include <thread>

#include "commands/registry.h"
#include "framework/state.h"
#include "harness/harness_host.h"
#include "platform/process_snapshot.h"
#include "pty/pty_host.h"
#include "pty/pty_test_support.h"
#include "support/temp_dir.h"

namespace orvex::process_stop {
namespace {

using namespace std::chrono_literals;
using pty::testing::live_identity;

// A terminal whose shell runs one tool process with two levels below it:
//   root sh ─ tool sh ─┬─ inner sh ─ sleep 301
//                      └─ sleep 302
class ProcessStopTest : public ::testing::Test {
 protected:
  void SetUp() override {
    host = pty::PtyHost::create(pty::testing::shared_emitter());
    // The trailing true commands matter: a shell may replace itself with the last command it has
    // to run, and then a level of the tree would be missing. With another command still to come,
    // each shell stays as the parent of its sleep.
    pty::PtyProgram program{
        "/bin/sh",
        {"-c", "sh -c 'sh -c \"sleep 301; true\" & sleep 302 & wait; true' & sleep 1000; true"},
        {},
        {}};
    ASSERT_TRUE(host->spawn("term", home.path, 80, 24, program).ok());
    auto snapshot = host->snapshot_sessions();
    ASSERT_EQ(snapshot.size(), 1u);
    root = {snapshot[0].id, snapshot[0].pid, snapshot[0].identity};
    ASSERT_TRUE(root.identity.has_value());
    // Wait until the whole tree is there.
    auto deadline = std::chrono::steady_clock::now() + 5s;
    // The shells start their children at their own pace, so the list is read again every 20 ms for
    // up to 5 s. Each round replaces entries, and pointers from find do not outlast that.
    while (std::chrono::steady_clock::now() < deadline) {
      auto tree = platform::process_tree_list({root.pid});
      ASSERT_TRUE(tree.ok());
      entries = *tree;
      if (find("sleep", 301) && find("sleep", 302) && find("sleep", 1000)) break;
      std::this_thread::sleep_for(20ms);
    }
    ASSERT_TRUE(find("sleep", 301) && find("sleep", 302));
    // Neither shell has a command line that is easy to match, so each is found as the parent of
    // its own sleep.
    tool = parent_of(*find("sleep", 302));
    inner = parent_of(*find("sleep", 301));
  }
  void TearDown() override { host->kill_all(); }

  // The sleeper with that argument, by its command line.
  const platform::ProcessEntry* find(const std::string& name, int arg) {
    // Linux ends each argument in cmdline with a NUL byte, so the match is sleep, NUL, 301, NUL.
    // Comparing the whole text keeps out the shells, whose script text also contains sleep 301.
    for (auto& e : entries) {
      std::string cmd = test::read_file("/proc/" + std::to_string(e.pid) + "/cmdline");
      if (cmd == name + std::string(1, '\0') + std::to_string(arg) + std::string(1, '\0')) return &e;
    }
    return nullptr;
  }
  uint32_t parent_of(const platform::ProcessEntry& e) { return e.parent_pid; }
  std::string identity(uint32_t pid) { return live_identity(pid).value_or(""); }
  StopRequest request_for(uint32_t pid) { return {root.id, root.pid, *root.identity, pid, identity(pid)}; }
  // Waits up to 2 s, as a signalled process may take a moment to disappear. Comparing identities
  // and not just pids means a new process under the same pid also counts as gone.
  bool gone(uint32_t pid, const std::string& id) {
    auto deadline = std::chrono::steady_clock::now() + 2s;
    while (live_identity(pid) == id && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(10ms);
    return live_identity(pid) != id;
  }

  pty::testing::TempHome home;
  std::shared_ptr<pty::PtyHost> host;
  ProcessRoot root;
  std::vector<platform::ProcessEntry> entries;
  uint32_t tool = 0, inner = 0;
};

TEST_F(ProcessStopTest, StopsTheToolAndEverythingBelowButNotTheTerminal) {
  uint32_t leaf = find("sleep", 301)->pid, sibling = find("sleep", 302)->pid;
  std::vector<std::pair<uint32_t, std::string>> doomed;
  // Identities are collected before the stop, because there is nothing left to read them from
  // afterwards.
  for (uint32_t pid : {tool, inner, leaf, sibling}) doomed.emplace_back(pid, identity(pid));
  auto stopped = process_stop_tool({root}, request_for(tool));
  ASSERT_TRUE(stopped.ok()) << stopped.error();
  for (auto& [pid, id] : doomed) EXPECT_TRUE(gone(pid, id)) << pid;
  EXPECT_EQ(live_identity(root.pid), root.identity);
  EXPECT_TRUE(host->status("term").ok());
}

TEST_F(ProcessStopTest, RefusalsLeaveEverythingRunning) {
  uint32_t leaf = find("sleep", 301)->pid;
  auto before = identity(tool);
  // Each request has one thing wrong. An identity ending in :1 has the right pid but not the start
  // time of the live process. In the sixth case both the terminal and inner are roots, and the
  // tool sits above inner, so inner does not own it. In the last case the target is the parent of
  // this test program, which is alive but not below the terminal's shell, and the answer is the
  // same as for a tool that exited.
  struct Case {
    std::vector<ProcessRoot> roots;
    StopRequest request;
    std::string message;
  } cases[] = {
      {{root}, {root.id, root.pid, *root.identity, tool, std::to_string(tool) + ":1"},
       "This tool exited or changed; refresh the list"},
      {{root}, {root.id, root.pid, *root.identity, root.pid, *root.identity},
       "Use the session Stop control for an agent or terminal"},
      {{root}, {root.id, root.pid, *root.identity, static_cast<uint32_t>(::getpid()), identity(::getpid())},
       "Use the session Stop control for an agent or terminal"},
      {{root}, {root.id, root.pid, std::to_string(root.pid) + ":1", tool, before},
       "The owning session exited or restarted; refresh the list"},
      {{root}, {"other", root.pid, *root.identity, tool, before},
       "The owning session exited or restarted; refresh the list"},
      {{root, {"inner", inner, live_identity(inner)}}, {"inner", inner, identity(inner), tool, before},
       "This tool is not owned by this session"},
      {{root}, {root.id, root.pid, *root.identity, static_cast<uint32_t>(::getppid()), identity(::getppid())},
       "This tool exited; refresh the list"},
  };
  for (const auto& c : cases) {
    auto result = process_stop_tool(c.roots, c.request);
    ASSERT_FALSE(result.ok()) << c.message;
    EXPECT_EQ(result.error(), c.message);
  }
  EXPECT_EQ(identity(tool), before);
  EXPECT_FALSE(identity(leaf).empty());
}

TEST_F(ProcessStopTest, AProcessBelowANearerRootIsLeftRunning) {
  uint32_t leaf = find("sleep", 301)->pid, sibling = find("sleep", 302)->pid;
  auto inner_id = identity(inner), leaf_id = identity(leaf), sibling_id = identity(sibling), tool_id = identity(tool);
  // With inner listed as a root of its own, the stop ends the tool and sleep 302 but leaves out
  // inner and the sleep 301 below it, although both descend from the tool.
  std::vector<ProcessRoot> roots{root, {"nested", inner, inner_id}};
  auto stopped = process_stop_tool(roots, request_for(tool));
  ASSERT_TRUE(stopped.ok()) << stopped.error();
  EXPECT_TRUE(gone(tool, tool_id));
  EXPECT_TRUE(gone(sibling, sibling_id));
  EXPECT_EQ(live_identity(inner), inner_id);
  EXPECT_EQ(live_identity(leaf), leaf_id);

  auto refused = process_stop_tool({root}, {root.id, root.pid, *root.identity, leaf, leaf_id});
  // The leaf's parent chain now runs through init, outside the terminal.
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(), "This tool exited; refresh the list");
  ::kill(static_cast<pid_t>(leaf), SIGKILL);
  ::kill(static_cast<pid_t>(inner), SIGKILL);
}

TEST_F(ProcessStopTest, TheCommandReadsTheRootsOfBothHosts) {
  framework::StateRegistry states;
  states.manage(std::make_shared<harness::HarnessHost>());
  states.manage(host);
  auto call = [&](const std::string& body) {
    // A std::promise cannot be copied. The shared pointer lets the responder hold it and keeps it
    // alive until the answer arrives, even if that is after this function has returned.
    auto promise = std::make_shared<std::promise<std::pair<bool, std::string>>>();
    auto future = promise->get_future();
    framework::InvokeRequest request;
    request.command = "process_stop_tool";
    request.body = body;
    commands::handle_invoke(nullptr, &states, std::move(request), framework::Responder([promise](bool ok, std::string json) {
                              promise->set_value({ok, std::move(json)});
                            }));
    EXPECT_EQ(future.wait_for(10s), std::future_status::ready);
    return future.get();
  };
  auto body = [&](uint32_t pid, const std::string& id) {
    return nlohmann::json{{"rootId", root.id}, {"rootPid", root.pid}, {"rootIdentity", *root.identity},
                          {"pid", pid}, {"identity", id}}
        .dump();
  };
  auto refused = call(body(root.pid, *root.identity));
  EXPECT_FALSE(refused.first);
  // The command answers in JSON, so the error is a string with its quotes, and a success without a
  // value is null.
  EXPECT_EQ(refused.second, R"("Use the session Stop control for an agent or terminal")");
  auto tool_id = identity(tool);
  auto stopped = call(body(tool, tool_id));
  EXPECT_TRUE(stopped.first) << stopped.second;
  EXPECT_EQ(stopped.second, "null");
  EXPECT_TRUE(gone(tool, tool_id));
}

TEST(TerminateWithIdentity, OnlyTheProcessThatWasSeen) {
  pid_t child = ::fork();
  // The child only waits for a signal. It leaves through _exit, so it never runs on into the
  // parent's checks or the test program's exit handlers.
  if (child == 0) {
    ::pause();
    ::_exit(0);
  }
  auto id = live_identity(static_cast<uint32_t>(child));
  ASSERT_TRUE(id.has_value());
  auto wrong = terminate_process_with_identity(static_cast<uint32_t>(child), std::to_string(child) + ":1");
  ASSERT_FALSE(wrong.ok());
  EXPECT_EQ(wrong.error(), "This tool exited or changed; refresh the list");
  EXPECT_EQ(live_identity(static_cast<uint32_t>(child)), id);
  ASSERT_TRUE(terminate_process_with_identity(static_cast<uint32_t>(child), *id).ok());
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFSIGNALED(status));
  // The child was reaped by waitpid above, so even its correct identity no longer matches a
  // process and is refused.
  auto again = terminate_process_with_identity(static_cast<uint32_t>(child), *id);
  ASSERT_FALSE(again.ok());
  EXPECT_EQ(again.error(), "This tool exited or changed; refresh the list");
}

}  // namespace
}  // namespace orvex::process_stop
