// Polls of a session's event log and transcript file.
#include "claude_interactive/interactive_poll.h"

#include <gtest/gtest.h>

#include <fstream>

#include "json/reader.h"
#include "support/temp_dir.h"

namespace orvex::claude_interactive {
namespace {

namespace fs = std::filesystem;

// Polls one registered session and checks the two streams a reply carries: hook events, numbered
// from 1 and requested by the last number seen, and whole transcript lines, read onward from a
// position kept between polls. Each test changes the session's state or the transcript file, then
// polls "s1". Because the transcript position moves with a poll, the order of appends and polls
// within a test matters.
constexpr const char* kNative = "3c2b1a09-8f7e-4d6c-9b5a-493827160504";

class InteractivePollTest : public ::testing::Test {
 protected:
  // The transcript lies under projects in the session's home folder and is named after the native
  // id. It exists but is empty, so a first poll finds no lines.
  void SetUp() override {
    session = std::make_shared<InteractiveSession>(kNative, home.path(), new_interactive_session_state());
    ASSERT_TRUE(host.insert_if_unowned("s1", session).ok());
    transcript = home.path() / "projects" / "-work" / (std::string(kNative) + ".jsonl");
    test::write_file(transcript, "");
    set_transcript(transcript);
  }
  void set_transcript(const fs::path& path) {
    std::lock_guard lock(session->state_lock);
    session->state.transcript_path = path;
  }
  // Binary mode keeps the line endings as written, and the stream closes on return, so the text is
  // in the file before the next poll.
  void append(const std::string& text) {
    std::ofstream out(transcript, std::ios::binary | std::ios::app);
    out << text;
  }
  // An error is recorded as a test failure and an empty reply is returned. Tests that expect an
  // error call poll_claude_interactive directly.
  InteractivePollReply poll(std::uint64_t after = 0) {
    auto reply = poll_claude_interactive(host, "s1", after);
    EXPECT_TRUE(reply.ok()) << reply.error();
    return reply.ok() ? std::move(reply).value() : InteractivePollReply{};
  }

  test::TempDir home;
  InteractiveHost host;
  std::shared_ptr<InteractiveSession> session;
  fs::path transcript;
};

TEST_F(InteractivePollTest, ReplyKeysInOrderWithEmptyArraysKept) {
  EXPECT_EQ(write_claude_interactive_poll_reply(poll()),
            R"({"phase":"starting","terminalOwner":false,"sequence":0,"events":[],"lines":[],"more":false})");
  // The three events get bridgeId 1 to 3. The argument of poll is exclusive: after 1 the first
  // event is 2, and after 3 nothing is left.
  for (int i = 0; i < 3; ++i) record_hook_event(*session, json::Object{{"hook_event_name", "Notification"}});
  EXPECT_EQ(poll(0).events.size(), 3u);
  auto later = poll(3);
  EXPECT_TRUE(later.events.empty());
  EXPECT_EQ(later.sequence, 3u);
  EXPECT_EQ(poll(1).events.front()["bridgeId"], json::Value(2));
}

TEST_F(InteractivePollTest, CoverageIsLostOnlyBeforeTheOldestKeptEvent) {
  // With N kept events, N + 2 are recorded, so 1 and 2 are dropped. A caller that saw 1 still
  // needs 2 and gets the error, while one that saw 2 gets all N from 3 on.
  for (std::size_t i = 0; i < kMaxKeptEvents + 2; ++i)
    record_hook_event(*session, json::Object{{"hook_event_name", "Notification"}});
  EXPECT_EQ(poll_claude_interactive(host, "s1", 1).error(),
            "Interactive event coverage was lost. Review the native terminal before continuing.");
  EXPECT_EQ(poll(2).events.size(), kMaxKeptEvents);
  EXPECT_EQ(poll_claude_interactive(host, "other", 0).error(), "Claude Interactive is not running");
}

TEST_F(InteractivePollTest, WholeLinesOnlyAndEachLineOnce) {
  // The carriage return is cut off with the line feed. The unfinished tail stays unread until its
  // line feed arrives, then comes as one line.
  append("{\"a\":1}\r\n{\"b\":2}\n{\"unfinished\"");
  EXPECT_EQ(poll().lines, (std::vector<std::string>{"{\"a\":1}", "{\"b\":2}"}));
  EXPECT_TRUE(poll().lines.empty());
  append(":3}\n");
  EXPECT_EQ(poll().lines, (std::vector<std::string>{"{\"unfinished\":3}"}));
}

TEST_F(InteractivePollTest, AFullReadReturnsTheFirstMebibyteAndSaysMore) {
  const std::string line(1023, 'x');  // 1 KiB with its line feed
  std::string text;
  while (text.size() < kTranscriptReadBytes + 1) text += line + "\n";
  text.resize(kTranscriptReadBytes + 1);
  append(text);
  auto first = poll();
  EXPECT_EQ(first.lines.size(), 1024u);
  EXPECT_TRUE(first.more);
  auto rest = poll();
  EXPECT_TRUE(rest.lines.empty());
  EXPECT_FALSE(rest.more);
}

TEST_F(InteractivePollTest, AHugeLineComesWithItsLongStringsShortened) {
  // The first line has 2,097,149 bytes with its line feed, three short of 2 MiB. The second line
  // therefore crosses that mark and is left for the next poll, which is why more is set.
  const std::string big(1'572'864, 'q');
  append("{\"type\":\"tool\",\"pad\":\"" + std::string(2 * 1'048'576 - 1'572'864 - 40, 'p') + "\",\"result\":\"" + big +
         "\"}\n{\"next\":1}\n");
  auto reply = poll();
  ASSERT_EQ(reply.lines.size(), 1u);
  EXPECT_TRUE(reply.more);
  json::Value line = json::parse(reply.lines[0]).value();
  EXPECT_EQ(line["result"], json::Value("[omitted 1572864 bytes]"));
  EXPECT_EQ(line["type"], json::Value("tool"));
  EXPECT_EQ(poll().lines, std::vector<std::string>{"{\"next\":1}"});
}

TEST_F(InteractivePollTest, AShrunkTranscriptIsReportedAndForeignPathsAreIgnored) {
  append("{\"a\":1}\n{\"b\":2}\n");
  // Moves the read position to byte 16, past the 3 bytes the file is cut to below.
  poll();
  {
    std::ofstream out(transcript, std::ios::binary | std::ios::trunc);
    out << "{}\n";
  }
  // Polled twice because reporting the error must not reset the position: the second poll has to
  // fail as well.
  for (int i = 0; i < 2; ++i)
    EXPECT_EQ(poll_claude_interactive(host, "s1", 0).error(),
              "Claude transcript was replaced or truncated; review the terminal");
  // The file name is right but the folder is not under projects, so the poll reads nothing and
  // reports no error.
  const fs::path outside = home.path() / "elsewhere" / (std::string(kNative) + ".jsonl");
  test::write_file(outside, "{\"a\":1}\n");
  set_transcript(outside);
  auto reply = poll();
  EXPECT_TRUE(reply.lines.empty());
  EXPECT_FALSE(reply.more);
}

TEST_F(InteractivePollTest, AForkSkipsItsCopiedHistory) {
  {
    std::lock_guard lock(session->state_lock);
    session->state.fork_pending = true;
    session->state.fork_started_at = std::chrono::system_clock::from_time_t(1'800'000'000);
  }
  // Both src lines carry another session id and dates before the fork's start,
  // 2027-01-15T08:00:00Z. The line that isn't JSON is skipped with them. The line appended later
  // has the fork's own id and a time 120 ms after the start; it is returned and ends the pending
  // state.
  append("{\"sessionId\":\"src\",\"timestamp\":\"2026-01-01T00:00:00Z\",\"n\":1}\n"
         "not json\n"
         "{\"sessionId\":\"src\",\"timestamp\":\"2026-01-02T00:00:00Z\",\"n\":2}\n");
  EXPECT_TRUE(poll().lines.empty());
  append("{\"sessionId\":\"" + std::string(kNative) + "\",\"timestamp\":\"2027-01-15T08:00:00.120Z\",\"n\":3}\n");
  auto reply = poll();
  ASSERT_EQ(reply.lines.size(), 1u);
  EXPECT_NE(reply.lines[0].find("\"n\":3"), std::string::npos);
  std::lock_guard lock(session->state_lock);
  EXPECT_FALSE(session->state.fork_pending);
}

}  // namespace
}  // namespace orvex::claude_interactive
