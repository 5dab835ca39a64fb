#include "harness/output_relay.h"

#include <sys/wait.h>
#include <unistd.h>

#include <thread>

#include <gtest/gtest.h>

#include "harness/agent_launch.h"
#include "harness/harness_fixture.h"
#include "json/reader.h"
#include "platform/process_snapshot.h"
#include "support/pid_reuse.h"
#include "support/recording_emitter.h"

namespace orvex::harness {
namespace {

using namespace std::chrono_literals;

class OutputRelay : public test::HarnessFixture {
 protected:
  void TearDown() override { host->kill_all(); }

  // Starts a fake codex whose app-server mode runs `body`.
  Result<std::uint32_t> spawn(const std::string& body, const std::string& session = "s1") {
    tool("codex", "if [ \"$1\" = --version ]; then echo codex 1.0.0; exit 0; fi\n" + body);
    HarnessSpawnArgs args;
    args.session_id = session;
    args.command = (bin() / "codex").string();
    args.args = {"app-server"};
    args.cwd = home.path().string();
    args.binary_provider = "codex";
    return harness_spawn(events, host, args);
  }
  std::vector<std::string> stdout_lines() {
    std::vector<std::string> lines;
    for (auto& e : events.named("harness-stdout")) {
      json::Value parsed = json::parse(e.payload).value();
      for (auto& line : parsed["lines"].as_array()) lines.push_back(line.as_string());
    }
    return lines;
  }
  bool wait_exit() { return events.wait_for_event("harness-exit"); }

  test::RecordingEmitter events;
  std::shared_ptr<HarnessHost> host = std::make_shared<HarnessHost>();
};

TEST_F(OutputRelay, LinesArriveWholeAndCleanBeforeTheExit) {
  auto pid = spawn(
      "printf 'one\\r\\ntwo\\nthree\\n'\n"
      "printf 'bad \\377 byte\\n'\n"
      "head -c 2097152 /dev/zero | tr '\\0' x; echo\n"
      "printf 'e1\\ne2\\n' >&2\n"
      "printf 'last without break'\n");
  ASSERT_TRUE(pid.ok()) << pid.error();
  ASSERT_TRUE(wait_exit());
  auto lines = stdout_lines();
  ASSERT_EQ(lines.size(), 6u);
  EXPECT_EQ(lines[0], "one");
  EXPECT_EQ(lines[1], "two");
  EXPECT_EQ(lines[2], "three");
  EXPECT_EQ(lines[3], "bad \xEF\xBF\xBD byte");  // reading goes on after invalid UTF-8
  EXPECT_EQ(lines[4], std::string(2097152, 'x'));
  EXPECT_EQ(lines[5], "last without break");
  auto errs = events.named("harness-stderr");
  ASSERT_EQ(errs.size(), 2u);
  EXPECT_EQ(json::parse(errs[0].payload).value()["line"].as_string(), "e1");
  EXPECT_EQ(json::parse(errs[1].payload).value()["line"].as_string(), "e2");
  // Every stdout event comes before the exit, which reports the code.
  auto all = events.events();
  std::size_t exit_index = 0, last_stdout = 0;
  for (std::size_t i = 0; i < all.size(); ++i) {
    if (all[i].name == "harness-exit") exit_index = i;
    if (all[i].name == "harness-stdout") last_stdout = i;
  }
  EXPECT_LT(last_stdout, exit_index);
  auto exit = json::parse(all[exit_index].payload).value();
  EXPECT_EQ(exit["code"].as_uint(), 0u);
  EXPECT_EQ(exit["pid"].as_uint(), *pid);
  // The exited process left the table.
  EXPECT_TRUE(host->process_records().empty());
}

TEST_F(OutputRelay, AnEndedAgentsRecordGoesBeforeItsPidCanBeTakenAgain) {
  // A grandchild in a session of its own keeps the output open, so the relay
  // is still draining once the agent itself has ended and been reaped.
  auto pid = spawn("setsid sleep 2 & exit 0");
  ASSERT_TRUE(pid.ok()) << pid.error();
  auto identity = host->process_records().empty() ? std::nullopt : host->process_records().front().identity;
  auto deadline = std::chrono::steady_clock::now() + 10s;
  while (platform::process_identity(*pid) && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(1ms);
  ASSERT_FALSE(platform::process_identity(*pid)) << "the agent was not reaped";
  EXPECT_TRUE(host->process_records().empty()) << "the record still names a pid that is free";

  // Another process takes the pid: stopping the session or the host spares it.
  if (identity) test::wait_past_start_of(*identity);
  pid_t sleeper = test::start_sleeper_with_pid(static_cast<pid_t>(*pid));
  if (test::cannot_choose_pids(sleeper)) GTEST_SKIP() << "this process cannot choose the pid of a child";
  ASSERT_EQ(sleeper, static_cast<pid_t>(*pid));
  host->kill_session("s1");
  host->kill_all();
  int status = 0;
  EXPECT_EQ(::waitpid(sleeper, &status, WNOHANG), 0) << "the unrelated process was killed";
  ::kill(sleeper, SIGKILL);
  EXPECT_EQ(::waitpid(sleeper, &status, 0), sleeper);
  EXPECT_TRUE(wait_exit());
}

TEST_F(OutputRelay, LinesPrintedTogetherShareAnEventAndALateLineWaitsItsTurn) {
  // Three lines in one write, a fourth once the first event is out: the first
  // event holds the three, the fourth comes in the next one, no sooner than
  // 16 ms after it. (The fourth waits for the test's word rather than a fixed
  // pause, which a loaded machine can outlast before the relay first reads.)
  auto pid = spawn("printf 'one\\ntwo\\nthree\\n'; read go; echo four; exec sleep 1\n");
  ASSERT_TRUE(pid.ok()) << pid.error();
  ASSERT_TRUE(events.wait_for_event("harness-stdout"));
  ASSERT_TRUE(harness_write(*host, "s1", "go", false).ok());
  ASSERT_TRUE(events.wait_until([](const std::vector<test::RecordedEvent>& all) {
    return all.size() >= 2 && all[1].name == "harness-stdout";
  }));
  auto batches = events.named("harness-stdout");
  auto lines_of = [](const test::RecordedEvent& e) {
    std::vector<std::string> lines;
    json::Value parsed = json::parse(e.payload).value();
    for (auto& line : parsed["lines"].as_array()) lines.push_back(line.as_string());
    return lines;
  };
  EXPECT_EQ(lines_of(batches[0]), (std::vector<std::string>{"one", "two", "three"}));
  EXPECT_EQ(lines_of(batches[1]), (std::vector<std::string>{"four"}));
  EXPECT_GE(batches[1].at - batches[0].at, kBatchInterval - 1ms);
}

TEST_F(OutputRelay, WritesAndTheirErrors) {
  EXPECT_EQ(harness_write(*host, "nobody", "x", false).error(), "Harness process is not running");
  // After its input ends the tool waits for a file in its folder, so the
  // late write meets a running process whose input is closed.
  auto pid = spawn("while IFS= read -r l; do echo \"got:$l\"; done; echo eof\n"
                   "while [ ! -e go ]; do sleep 0.01; done\n");
  ASSERT_TRUE(pid.ok());
  std::string tricky = "a \"quoted\" $(x); `y`";
  ASSERT_TRUE(harness_write(*host, "s1", tricky, false).ok());
  ASSERT_TRUE(harness_write(*host, "s1", "bye", true).ok());
  EXPECT_EQ(harness_write(*host, "s1", "late", false).error(), "Harness input is already closed");
  test::write_file(home.path() / "go", "");
  ASSERT_TRUE(wait_exit());
  EXPECT_EQ(stdout_lines(), (std::vector<std::string>{"got:" + tricky, "got:bye", "eof"}));
}

TEST_F(OutputRelay, WriteToAToolThatClosedItsInput) {
  auto pid = spawn("exec 0<&-; echo ready; exec sleep 30\n");
  ASSERT_TRUE(pid.ok());
  ASSERT_TRUE(events.wait_for_event("harness-stdout"));
  auto status = harness_write(*host, "s1", "x", false);
  ASSERT_FALSE(status.ok());
  EXPECT_EQ(status.error(), "Failed to write to harness: Broken pipe (os error 32)");
  // The input stays open: the same error again, not "already closed".
  EXPECT_EQ(harness_write(*host, "s1", "x", false).error(), status.error());
}

LineFragment fragment_of(std::initializer_list<std::string> lines) {
  LineFragment fragment;
  for (const auto& line : lines) fragment.add(line);
  return fragment;
}

std::vector<std::string> batch_lines(const LineBatch& batch) {
  json::Value parsed = json::parse("[" + batch.json + "]").value();
  std::vector<std::string> out;
  for (auto& line : parsed.as_array()) out.push_back(line.as_string());
  EXPECT_EQ(out.size(), batch.count);
  return out;
}

TEST(LineBatcher, FirstBatchAtOnceThenOnePer16ms) {
  LineChannel lines;
  lines.send(fragment_of({"a", "b"}));
  lines.send(fragment_of({"c \"quoted\""}));
  std::vector<std::pair<std::chrono::steady_clock::time_point, std::vector<std::string>>> batches;
  std::mutex mutex;
  std::thread batcher([&] {
    run_line_batcher(lines, [&](LineBatch& batch) {
      std::lock_guard lock(mutex);
      batches.push_back({std::chrono::steady_clock::now(), batch_lines(batch)});
    });
  });
  auto wait_batches = [&](std::size_t n) {
    for (int i = 0; i < 500; ++i) {
      {
        std::lock_guard lock(mutex);
        if (batches.size() >= n) return true;
      }
      std::this_thread::sleep_for(1ms);
    }
    return false;
  };
  ASSERT_TRUE(wait_batches(1));
  std::this_thread::sleep_for(5ms);
  lines.send(fragment_of({"d"}));
  ASSERT_TRUE(wait_batches(2));
  // A line past the limit closes its batch, also inside one fragment.
  lines.send(fragment_of({std::string(kBatchByteLimit + 10, 'y'), "z"}));
  lines.close_sender();
  batcher.join();
  ASSERT_GE(batches.size(), 3u);
  EXPECT_EQ(batches[0].second, (std::vector<std::string>{"a", "b", "c \"quoted\""}));
  EXPECT_EQ(batches[1].second, (std::vector<std::string>{"d"}));
  EXPECT_GE(batches[1].first - batches[0].first, kBatchInterval);
  EXPECT_EQ(batches[2].second.size(), 1u);  // the big line alone; "z" follows in the next batch
  EXPECT_EQ(batches.back().second.back(), "z");
}

TEST(LineBatcher, ALineFillingABatchIsItsLast) {
  LineChannel lines;
  std::string half(kBatchByteLimit / 2 + 1, 'h');
  lines.send(fragment_of({half, half, "x", "tail"}));  // the second half passes the limit
  lines.close_sender();
  std::vector<std::vector<std::string>> batches;
  run_line_batcher(lines, [&](LineBatch& batch) { batches.push_back(batch_lines(batch)); });
  ASSERT_EQ(batches.size(), 2u);
  EXPECT_EQ(batches[0].size(), 2u);
  EXPECT_EQ(batches[1], (std::vector<std::string>{"x", "tail"}));
}

TEST(PipeLines, ALineThatNeverEndsComesInPiecesCutBetweenCharacters) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  // An odd first byte puts every cut inside a two-byte character unless it
  // is moved; the ASCII run after it takes the other path through the reader.
  std::string line = "x";
  for (std::size_t i = 0; i < kMaxLineBytes; ++i) line += "\xC3\xA9";
  line += std::string(kMaxLineBytes / 2, 'y');
  std::thread writer([&] {
    std::string text = line + "\r\nend\n";
    for (std::size_t at = 0; at < text.size();) {
      ssize_t n = ::write(fds[1], text.data() + at, std::min<std::size_t>(text.size() - at, 65536));
      if (n <= 0) break;
      at += static_cast<std::size_t>(n);
    }
    ::close(fds[1]);
  });
  std::vector<std::string> lines;
  read_pipe_lines(
      fds[0],
      [&](std::string_view got) {
        lines.emplace_back(got);
        return true;
      },
      [] { return true; });
  writer.join();
  ::close(fds[0]);
  ASSERT_GE(lines.size(), 4u);
  EXPECT_EQ(lines.back(), "end");
  std::string joined;
  for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
    EXPECT_LE(lines[i].size(), kMaxLineBytes) << i;
    EXPECT_EQ(lines[i].find("\xEF\xBF\xBD"), std::string::npos) << i;  // no character was split
    joined += lines[i];
  }
  EXPECT_TRUE(joined == line);
}

TEST(StdoutReader, TheCredentialSyncRunsBeforeAMarkedLineIsHandedOver) {
  // One read holds every line; only a quoted marker counts.
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  std::string text =
      "a\n{\"method\":\"turn/completed\"}\nturn/completed unquoted\n{\"m\":\"account/updated\"}\r\ntail";
  ASSERT_EQ(::write(fds[1], text.data(), text.size()), static_cast<ssize_t>(text.size()));
  ::close(fds[1]);
  LineChannel lines;
  std::vector<std::string> sent;
  auto drain = [&] {
    while (auto fragment = lines.try_recv())
      for (std::size_t i = 0; i < fragment->size(); ++i)
        sent.push_back(json::parse(fragment->json_of(i)).value().as_string());
  };
  std::vector<std::vector<std::string>> sent_at_sync;
  harness_stdout_lines(platform::UniqueFd(fds[0]), lines, [&] {
    drain();
    sent_at_sync.push_back(sent);
  });
  drain();
  const std::vector<std::string> all = {"a", "{\"method\":\"turn/completed\"}", "turn/completed unquoted",
                                        "{\"m\":\"account/updated\"}", "tail"};
  EXPECT_EQ(sent, all);
  ASSERT_EQ(sent_at_sync.size(), 2u);
  EXPECT_EQ(sent_at_sync[0], std::vector<std::string>(all.begin(), all.begin() + 1));
  EXPECT_EQ(sent_at_sync[1], std::vector<std::string>(all.begin(), all.begin() + 3));
}

TEST(BracketedPaste, FramesEachPiece) {
  std::string two = "ab";
  std::string out = bracketed_paste_concat({two, std::string_view()});
  EXPECT_EQ(out, "\x1b[200~ab\x1b[201~\x1b[200~\x1b[201~");
  EXPECT_EQ(out.size(), 26u);
  EXPECT_EQ(bracketed_paste_concat({}), "");
}

}  // namespace
}  // namespace orvex::harness
