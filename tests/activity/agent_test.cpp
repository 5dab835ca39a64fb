// The notes agent against a stand-in agy on PATH (a shell script speaking
// agy's stream-JSON), a real activity.db, a loopback ActivityWatch and a
// clock of the test's own for the schedule.
#include "activity/agent.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <sstream>
#include <thread>

#include "activity/agent_run.h"
#include "activity/store.h"
#include "activity/time.h"
#include "common/clock.h"
#include "common/text.h"
#include "records/activitywatch_replies.h"
#include "support/env_guard.h"
#include "support/http_loopback.h"
#include "support/recording_emitter.h"
#include "support/temp_dir.h"
#include "support/tool_search_path.h"

namespace orvex::activity {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr std::int64_t kHour = 3'600'000;
// 2025-03-04 10:02:30 UTC.
constexpr std::int64_t kMorning = 1'741'082'550'000;

// Time moves only when the test says so; waits look again every few ms.
class ManualClock final : public NotesClock {
 public:
  explicit ManualClock(std::int64_t wall) : wall_(wall) {}
  // Both readings add the same moved_ to a fixed start, so steady and wall time stay in step:
  // after advance(4s) each is 4,000 ms further on. moved_ is atomic because the test thread
  // advances it while other threads read it.
  Instant instant() const override { return base_ + std::chrono::milliseconds(moved_.load()); }
  std::int64_t wall_ms() const override { return wall_ + moved_.load(); }
  // The instant asked for is ignored and each wait gets 5 ms of real time. advance() notifies
  // nobody, so a waiter has to come back by itself and read instant() again to see that the time
  // has moved.
  Instant wait_limit(Instant) const override { return std::chrono::steady_clock::now() + 5ms; }
  void advance(std::chrono::milliseconds by) { moved_ += by.count(); }

 private:
  Instant base_ = std::chrono::steady_clock::now();
  std::int64_t wall_;
  std::atomic<std::int64_t> moved_{0};
};

// Lines written to the standard output (`out`) and error (`err`) files are
// what the stand-in answers; with `hang` it starts a child and stays silent.
constexpr const char* kStandIn = R"(#!/bin/sh
d=${0%/*}
printf '%s\n' "$@" > "$d/args"
pwd > "$d/cwd"
IFS= read -r request
printf '%s\n' "$request" >> "$d/requests"
if [ -f "$d/hang" ]; then
  /bin/sleep 600 &
  echo $! > "$d/child"
  echo $$ > "$d/self"
  : > "$d/asked"
  wait
fi
[ -f "$d/err" ] && while IFS= read -r l || [ -n "$l" ]; do printf '%s\n' "$l" >&2; done < "$d/err"
[ -f "$d/out" ] && while IFS= read -r l || [ -n "$l" ]; do printf '%s\n' "$l"; done < "$d/out"
exit 0
)";

// A file that is not there reads as an empty string, so the caller gets a failed comparison and no
// exception.
std::string read_text(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Takes the state letter from the Linux /proc entry of the process. The program name in that line
// stands in parentheses and may itself hold spaces or ')', so the search runs from the end, and
// the letter lies two places after the last ')'. A zombie ('Z') counts as dead: it has ended and
// only waits for its parent to collect it. For a process that is gone the file reads empty and the
// answer is false.
bool process_alive(const std::string& pid_text) {
  std::string stat = read_text("/proc/" + std::string(pid_text.substr(0, pid_text.find('\n'))) + "/stat");
  auto close = stat.rfind(')');
  return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] != 'Z';
}

// Polls every 2 ms by the real steady clock, since the manual one stands still while a test waits.
// The condition is tried before the limit is, so one that already holds costs no sleep. It may be
// called many times and should only read.
template <class P>
bool eventually(P done, std::chrono::milliseconds limit = 10s) {
  auto end = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(2ms);
  }
  return true;
}

std::string result_line(const std::string& body) { return R"({"event":"result","result":)" + body + "}"; }

class NotesAgentTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The environment is set before the agent exists: the working directory and the ActivityWatch
    // address both lie under XDG_DATA_HOME, and without it a test would touch the real data
    // directory. The computer name equals the hostname in the buckets that the loopback servers
    // report.
    env_.set("XDG_DATA_HOME", (dir_ / "data").string());
    env_.set("COMPUTERNAME", "devbox");
    point_activitywatch_at_nothing();
    db_ = activity_db_connect((dir_ / "activity.db").string());
    clock_ = std::make_shared<ManualClock>(kMorning);
    agent_ = std::make_shared<NotesAgent>(clock_);
    workdir_ = notes_agent_workdir().value();
  }
  void TearDown() override {
    // start_thread() was given the shared agent_, so a use count of 1 after stop() shows that the
    // worker has let go of its copy.
    agent_->stop();
    // The worker holds the emitter of this fixture until it ends.
    EXPECT_TRUE(eventually([&] { return agent_.use_count() == 1; }));
  }

  void point_activitywatch_at_nothing() {
    std::string base;
    {
      // The server lives only in this inner block. Its address was valid a moment ago, but nobody
      // listens there by the time it is written to the settings file, so a connection is refused
      // and does not reach some real ActivityWatch.
      test::HttpLoopback gone;
      base = gone.url("/api/0");
    }
    point_activitywatch_at(base);
  }
  void point_activitywatch_at(const std::string& base) {
    test::write_file(dir_ / "data" / "com.orvex.desktop" / "activitywatch.json", R"({"baseUrl":")" + base + R"("})");
  }
  void install_agy() {
    test::write_file(bin() / "agy", kStandIn);
    // The script must carry the execute bit, which writing a file does not give it. Tests that
    // leave out install_agy() have no agy in bin() at all.
    fs::permissions(bin() / "agy", fs::perms::owner_all);
  }
  void answer(const std::string& out, const std::string& err = "") {
    test::write_file(bin() / "out", out);
    test::write_file(bin() / "err", err);
  }
  // The note is pasted into the JSON as it stands, so quotes, backslashes and line breaks in it
  // must already be escaped.
  void answer_note(const std::string& note) {
    answer(result_line(R"({"status":"success","response":")" + note + R"("})"));
  }
  fs::path bin() const { return path_.bin(); }
  int requests() const {
    std::ifstream in(bin() / "requests");
    int n = 0;
    for (std::string line; std::getline(in, line);) ++n;
    return n;
  }
  void start_worker() { NotesAgent::start_thread(agent_, &events_, db_); }
  // Stores an event as activity_record does and tells the agent.
  std::int64_t add_event(const std::string& block, std::int64_t ts) {
    NewEvent e;
    e.ts = ts;
    e.kind = "prompt";
    e.block_id = block;
    e.session_id = "s";
    e.harness = "claude";
    e.cwd = "/home/me/proj";
    e.text = "prompt " + block;
    auto stored = activity_store_event(*db_, e).value();
    // The agent is told only after the event is stored, so a pass that starts at once already
    // finds it.
    agent_->note_activity(std::nullopt);
    return stored.event.id;
  }
  std::vector<records::ActivityNote> notes() {
    // Notes carry the real time of their writing.
    return activity_list_range(*db_, 0, std::numeric_limits<std::int64_t>::max()).value().notes;
  }
  bool wait_status(const std::function<bool(const NotesAgentStatus&)>& done) {
    return eventually([&] { return done(agent_->status()); });
  }
  // Enables the agent and waits for its first events pass and hour scan
  // (ActivityWatch down: nothing to do) to end.
  void enable_and_settle() {
    agent_->configure(true, 0);
    // One change is announced by the events pass and one by the hour scan, even when the scan had
    // nothing to do. Waiting for a single one could let a test go on while the scan is still
    // running.
    ASSERT_TRUE(events_.wait_until([](const std::vector<test::RecordedEvent>& all) {
      int changed = 0;
      for (auto& e : all) changed += e.name == kActivityChangedEvent;
      return changed >= 2;
    }));
    // Idle alone is not enough, the next hour scan must be set as well. From 10:02:30 it is due at
    // 11:02:00, 59.5 minutes ahead; a pass for new events is due within 20 s, so the 30 minutes
    // tell the two apart.
    ASSERT_TRUE(eventually([&] {
      auto due = agent_->due_instant();
      return agent_->status().phase == NotesAgentPhase::idle && due && *due - clock_->instant() > 30min;
    }));
  }
  void advance_to(Instant at) {
    // Moves by the difference, so the clock lands exactly on `at` and not beyond it. Tests can
    // thus show that work starts at its due instant and needs no extra time.
    clock_->advance(std::chrono::duration_cast<std::chrono::milliseconds>(at - clock_->instant()));
  }

  test::TempDir dir_;
  test::EnvGuard env_;
  // Built from env_ and dir_, so it has to stay below them: members are constructed in the order
  // of their declaration.
  test::ToolSearchPath path_{env_, dir_};
  std::shared_ptr<ActivityDb> db_;
  std::shared_ptr<ManualClock> clock_;
  std::shared_ptr<NotesAgent> agent_;
  std::string workdir_;
  // Declared last and therefore destroyed first. The worker holds only a plain pointer to it, so
  // it must have ended before the fixture's members go.
  test::RecordingEmitter events_;
};

// Calls the run itself, without a worker, and feeds it one answer after another. Each case checks
// the reply and also what status() keeps of it as the last run.
TEST_F(NotesAgentTest, ARunSendsOneRequestAndReadsTheAnswerStream) {
  install_agy();
  // Only the agent_response pieces make up the note: "- Fixed " and "the build." are joined. The
  // line that is not JSON, the thinking step and the result event without a body leave no trace in
  // it.
  const std::string deltas =
      "not json\n"
      R"({"event":"step_update","step_update":{"step_type":"agent_response","text_delta":"- Fixed "}})" "\n"
      R"({"event":"step_update","step_update":{"step_type":"agent_response","text_delta":"the build."}})" "\n"
      R"({"event":"step_update","step_update":{"step_type":"thinking","text_delta":"hmm"}})" "\n"
      R"({"event":"result"})" "\n";
  // The doubled backslashes leave \r\n as JSON escapes, which the parser turns into a real CR LF
  // and the run into a single line feed. Of the 5,000 x's 3,997 remain: with "a", the line feed
  // and "b" that makes 4,000 characters, and an ellipsis is put after them.
  const std::string long_reply = "a\\r\\nb" + std::string(5000, 'x');
  // An error text is cut to 240 characters, and unlike a long note it gets no ellipsis.
  const std::string long_message(300, 'm');
  struct Case {
    const char* name;
    std::string out;
    std::string err;
    bool ok;
    std::string text;  // the note, or the user text of the failure
  } cases[] = {
      {"deltas then success without response", deltas + result_line(R"({"status":"SUCCESS"})"), "", true,
       "- Fixed the build."},
      {"blank response falls back to deltas", deltas + result_line(R"({"status":"success","response":"  "})"), "",
       true, "- Fixed the build."},
      {"nothing to fall back to", result_line(R"({"status":"success","response":" \n"})"), "", false,
       "agy returned an empty note."},
      {"long reply with CR LF", result_line(R"({"status":"success","response":")" + long_reply + R"("})"), "",
       true, "a\nb" + std::string(3997, 'x') + "\u2026"},
      {"a tool step", R"({"event":"step_update","step_update":{"step_type":"tool"}})", "", false,
       "agy tried to use a tool; notes never need tools."},
      {"rate limit", result_line(R"({"status":"error","error":{"message":"Too Many Requests"}})"), "", false,
       "Antigravity quota or rate limit hit; retrying automatically. (Too Many Requests)"},
      {"error object without message", result_line(R"({"status":"error","error":{"code":5}})"), "", false,
       R"({"code":5})"},
      {"status only", result_line(R"({"status":"quota_exceeded"})"), "", false,
       "Antigravity quota or rate limit hit; retrying automatically. (agy finished with status quota_exceeded)"},
      {"no status either", result_line("{}"), "", false, "agy finished with status"},
      {"sign in on stderr", "", "Error: please sign in\n", false,
       "Antigravity CLI needs you to sign in. Run `agy` once in a terminal, then retry. (Error: please sign in)"},
      {"nothing at all", "", "", false, "agy exited without a reply."},
      {"long message", result_line(R"({"status":"failed","error":")" + long_message + R"("})"), "", false,
       std::string(240, 'm')},
  };
  for (const Case& c : cases) {
    answer(c.out, c.err);
    AgyReply reply = notes_agent_run_agy((bin() / "agy").string(), "Write \"it\"\n", workdir_, *agent_);
    EXPECT_EQ(reply.ok, c.ok) << c.name;
    // antigravity_error_text() puts a sentence of its own before quota and sign-in errors and adds
    // the tool's message in parentheses; other errors show the message alone. A bare status is
    // made into a message first, so "quota_exceeded" is recognised as a quota error through "agy
    // finished with status quota_exceeded".
    EXPECT_EQ(reply.ok ? reply.note : antigravity_error_text(reply.error), c.text) << c.name;
    auto run = agent_->status().last_run;
    ASSERT_TRUE(run) << c.name;
    EXPECT_EQ(run->ok, c.ok) << c.name;
    if (c.ok) EXPECT_EQ(run->summary, "Wrote a note (" + std::to_string(char_count(c.text)) + " characters)");
    else EXPECT_EQ(run->summary, c.text) << c.name;
    // The run stops the tool's tree as soon as it has its outcome, so the
    // stand-in has either exited by itself (0) or been stopped (none).
    const std::string& out = run->output;
    EXPECT_TRUE(out.starts_with("exit code: 0\n--- stdout ---\n") || out.starts_with("exit code: none\n--- stdout ---\n"))
        << c.name << ": " << out;
  }
  EXPECT_EQ(read_text(bin() / "args"),
            "--input-format\nstream-json\n--output-format\nstream-json\n--print-timeout\n170s\n");
  EXPECT_EQ(read_text(bin() / "cwd"), workdir_ + "\n");
  EXPECT_EQ(workdir_, (dir_ / "data" / "com.orvex.desktop" / "activity-agent").string());
  std::string last_request = read_text(bin() / "requests");
  // Searching backwards for the opening brace and key finds the start of the last request. Quotes
  // inside a prompt are escaped in the JSON, so prompt text cannot match.
  last_request = last_request.substr(last_request.rfind("{\"event\""));
  EXPECT_EQ(last_request, R"({"event":"user","message":{"content":"Write \"it\"\n"}})" "\n");
  auto status = agent_->status();
  // All twelve cases count as calls, including the nine that failed, because the tool did start
  // each time.
  EXPECT_EQ(status.today.calls, std::size(cases));
  EXPECT_EQ(status.today.failures, 0u);  // a run alone counts no failure

  // A tool that is not there: not found, nothing counted.
  AgyReply missing = notes_agent_run_agy((bin() / "gone").string(), "p", workdir_, *agent_);
  EXPECT_EQ(missing.error.kind, AgyError::Kind::NotFound);
  EXPECT_EQ(antigravity_error_text(missing.error), kAgyNotFoundText);
  EXPECT_EQ(agent_->status().today.calls, std::size(cases));
}

TEST_F(NotesAgentTest, ASilentToolIsStoppedWhenTheDeadlinePasses) {
  install_agy();
  test::write_file(bin() / "hang", "");
  std::optional<AgyReply> reply;
  // The run blocks until the clock reaches its deadline, and only this test moves the clock, so it
  // needs a thread of its own. `reply` is read after join() and therefore without a lock.
  std::thread run([&] { reply = notes_agent_run_agy((bin() / "agy").string(), "p", workdir_, *agent_); });
  ASSERT_TRUE(eventually([&] { return fs::exists(bin() / "asked"); }));
  EXPECT_TRUE(agent_->usage_today().running_pid);
  // The two steps add up to exactly kAgyReplyTimeout. The run has to give up when the limit is
  // reached, not only once it is exceeded, or join() would not return.
  clock_->advance(kAgyReplyTimeout - 1ms);
  clock_->advance(1ms);
  run.join();
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->error.message, "agy took too long and was stopped.");
  auto last = agent_->status().last_run;
  ASSERT_TRUE(last);
  EXPECT_EQ(last->output.substr(0, 11), "exit code: ");
  EXPECT_FALSE(agent_->usage_today().running_pid);
  // No polling here: by the time the run returns, the shell and the sleep it started must both be
  // dead. Killing the shell alone would leave the child running for 600 s.
  EXPECT_FALSE(process_alive(read_text(bin() / "self")));
  EXPECT_FALSE(process_alive(read_text(bin() / "child")));
}

TEST_F(NotesAgentTest, StopKillsTheRunningTreeAndLeavesTheEventsPending) {
  install_agy();
  test::write_file(bin() / "hang", "");
  start_worker();
  enable_and_settle();
  add_event("b1", clock_->wall_ms());
  // A pass starts 4 s after the latest event, so this step makes the one for b1 due.
  clock_->advance(4s);
  ASSERT_TRUE(eventually([&] { return fs::exists(bin() / "asked"); }));
  // Counted while the tool hangs, so that any change the worker announced after the stop would
  // show up as a difference.
  std::size_t changed = events_.named(kActivityChangedEvent).size();
  agent_->stop();
  // stop() may return before the processes are gone, hence the polling. The 3 s limit stays far
  // below the child's 600 s sleep, so a child that merely ran out could not pass.
  EXPECT_TRUE(eventually([&] { return !process_alive(read_text(bin() / "self")); }, 3s));
  EXPECT_TRUE(eventually([&] { return !process_alive(read_text(bin() / "child")); }, 3s));
  // The run ends by itself; the worker records nothing of it.
  EXPECT_TRUE(eventually([&] { return agent_->status().last_run.has_value(); }));
  EXPECT_EQ(events_.named(kActivityChangedEvent).size(), changed);
  EXPECT_TRUE(notes().empty());
  // The event is still pending, so a stopped run loses nothing and b1 can be written up later.
  EXPECT_EQ(activity_pending_events(*db_, clock_->wall_ms()).value().events.size(), 1u);
}

TEST_F(NotesAgentTest, PassesStartWhenActivitySettlesOrAfterTwentySeconds) {
  install_agy();
  answer_note("- Worked on proj.");
  start_worker();
  // Off: an event changes nothing but the offset.
  add_event("off", clock_->wall_ms());
  agent_->note_activity(90);
  EXPECT_EQ(agent_->tz_offset_min(), 90);
  EXPECT_EQ(agent_->status().phase, NotesAgentPhase::off);
  EXPECT_FALSE(agent_->due_instant());
  // Switching on writes up the waiting event at once.
  enable_and_settle();
  ASSERT_EQ(notes().size(), 1u);
  EXPECT_EQ(requests(), 1);

  // Each event moves the start to 4 s after itself, but not past 20 s after the first one. Events
  // at 0, 1 and 2 s give 2 + 4 = 6. Events every 3 s up to 18 s never leave a gap of 4 s, and 18 +
  // 4 = 22 is cut to 20.
  struct Case {
    const char* name;
    std::vector<int> gaps_s;  // before each event
    int due_after_first_s;
  } cases[] = {
      {"three events a second apart", {0, 1, 1}, 6},
      {"an event every 3 s", {0, 3, 3, 3, 3, 3, 3}, 20},
  };
  int n = 0;
  for (const Case& c : cases) {
    Instant first{};
    for (std::size_t i = 0; i < c.gaps_s.size(); ++i) {
      clock_->advance(std::chrono::seconds(c.gaps_s[i]));
      add_event("e" + std::to_string(n++), clock_->wall_ms());
      if (i == 0) first = clock_->instant();
      EXPECT_EQ(agent_->status().phase, NotesAgentPhase::queued) << c.name;
    }
    ASSERT_EQ(agent_->due_instant(), first + std::chrono::seconds(c.due_after_first_s)) << c.name;
    std::size_t before = notes().size();
    advance_to(first + std::chrono::seconds(c.due_after_first_s));
    ASSERT_TRUE(eventually([&] { return notes().size() == before + 1; })) << c.name;
    // The note is stored before the pass has ended. Without this wait the next case could add its
    // first event while the agent is still writing, and its due instant would be off.
    ASSERT_TRUE(wait_status([](const NotesAgentStatus& s) { return s.phase == NotesAgentPhase::idle; }));
    auto note = notes().back();
    // Ids are handed out in order and nothing else stores events here, so the span of ids equals
    // the number of events: 3, then 7.
    EXPECT_EQ(note.last_event_id - note.first_event_id + 1, static_cast<std::int64_t>(c.gaps_s.size())) << c.name;
  }
  std::string all = read_text(bin() / "requests");
  std::string last = all.substr(all.rfind("{\"event\""));
  EXPECT_EQ(last.find(R"({"event":"user","message":{"content":"You are Orvex's activity scribe. Orvex is a desktop )"
                      R"(app where a developer drives AI coding agents.\n)"),
            0u);
  // The two cases add ten events, e0 to e9, so the last request must contain e9.
  EXPECT_NE(last.find(R"(Prompt to claude in proj: \"prompt e9\")"), std::string::npos) << last;
  EXPECT_NE(last.find("Previous entry (for continuity; do not repeat it):\\n- Worked on proj.\\n"), std::string::npos);
  auto status = agent_->status();
  // One note for the event that waited while the agent was off and one for each case.
  EXPECT_EQ(status.today.notes, 3u);
  EXPECT_EQ(status.last_note_at, clock_->wall_ms());
}

TEST_F(NotesAgentTest, ABacklogIsWrittenInNotesOfTwentyFive) {
  install_agy();
  answer_note("- Busy.");
  // The events are stored before the worker starts and lie a minute back, 1 ms apart, so their
  // order is fixed and the first pass finds all 60.
  for (int i = 0; i < 60; ++i) add_event("b" + std::to_string(i), clock_->wall_ms() - 60'000 + i);
  start_worker();
  enable_and_settle();
  ASSERT_TRUE(eventually([&] { return notes().size() == 3; }));
  std::vector<std::int64_t> sizes;
  for (const auto& note : notes()) sizes.push_back(note.last_event_id - note.first_event_id + 1);
  EXPECT_EQ(sizes, (std::vector<std::int64_t>{25, 25, 10}));
  // The passes follow one another without the clock moving.
  std::vector<std::string> phases;
  for (const auto& e : events_.named(kAgentStatusEvent)) {
    // The search text is 9 characters long, so the value starts at `at` + 9 and ends before the
    // next quote.
    auto at = e.payload.find("\"phase\":\"");
    phases.push_back(e.payload.substr(at + 9, e.payload.find('"', at + 9) - at - 9));
  }
  std::vector<std::string> expected{"writing", "queued", "writing", "queued", "writing", "idle"};
  // Later work such as the hour scan may send more statuses, so only the first six are compared.
  // The size check keeps begin() + 6 inside the vector.
  ASSERT_GE(phases.size(), expected.size());
  EXPECT_EQ(std::vector<std::string>(phases.begin(), phases.begin() + 6), expected);
}

TEST_F(NotesAgentTest, FailuresBackOffAndASuccessResetsTheDelay) {
  install_agy();
  answer(result_line(R"({"status":"error","error":{"message":"Too Many Requests"}})"));
  add_event("b1", clock_->wall_ms());
  start_worker();
  agent_->configure(true, 0);
  const std::string quota = "Antigravity quota or rate limit hit; retrying automatically. (Too Many Requests)";
  // The delay doubles from 30 s and stops at 900, since twice 480 would be 960.
  for (int delay : {30, 60, 120, 240, 480, 900, 900}) {
    // The clock stands still while the attempt fails, so the expected time can be worked out
    // beforehand and compared exactly.
    std::int64_t retry_at = clock_->wall_ms() + delay * 1000LL;
    ASSERT_TRUE(wait_status([&](const NotesAgentStatus& s) { return s.retry_at == retry_at; })) << delay;
    auto s = agent_->status();
    EXPECT_EQ(s.phase, NotesAgentPhase::backoff);
    EXPECT_EQ(s.last_error, quota);
    clock_->advance(std::chrono::seconds(delay));
  }
  // The eighth attempt succeeds.
  answer_note("- Done.");
  ASSERT_TRUE(wait_status([](const NotesAgentStatus& s) { return !s.retry_at && !s.last_error; }));
  EXPECT_EQ(notes().size(), 1u);
  auto s = agent_->status();
  EXPECT_EQ(s.today.failures, 7u);
  EXPECT_EQ(s.today.calls, 8u);
  // The next failure waits 30 s again.
  answer(result_line(R"({"status":"error","error":"quota"})"));
  // Waiting for idle makes b2 start a batch of its own, due 4 s later.
  ASSERT_TRUE(wait_status([](const NotesAgentStatus& s) { return s.phase == NotesAgentPhase::idle; }));
  add_event("b2", clock_->wall_ms());
  clock_->advance(4s);
  std::int64_t retry_at = clock_->wall_ms() + 30'000;
  EXPECT_TRUE(wait_status([&](const NotesAgentStatus& s) { return s.retry_at == retry_at; }));
}

TEST_F(NotesAgentTest, AMissingToolPausesUntilRetry) {
  start_worker();
  add_event("b1", clock_->wall_ms());
  agent_->configure(true, 0);
  ASSERT_TRUE(wait_status([](const NotesAgentStatus& s) { return s.phase == NotesAgentPhase::paused; }));
  auto s = agent_->status();
  EXPECT_EQ(s.last_error, kAgyNotFoundText);
  EXPECT_FALSE(s.binary);
  // The worker counts a missing tool as a failure, although the run itself counts nothing. There
  // is no retry time, as only retry() ends the pause.
  EXPECT_EQ(s.today.failures, 1u);
  EXPECT_FALSE(s.retry_at);

  // New activity is remembered but starts nothing while paused.
  install_agy();
  answer_note("- Both.");
  add_event("b2", clock_->wall_ms());
  // 30 s is more than the 4 s and 20 s limits of a pass and as long as the first backoff delay, so
  // none of these timers may end the pause.
  clock_->advance(30s);
  EXPECT_EQ(agent_->status().phase, NotesAgentPhase::paused);

  auto retried = agent_->retry();
  EXPECT_FALSE(retried.last_error);
  EXPECT_EQ(retried.phase, NotesAgentPhase::queued);
  EXPECT_EQ(retried.binary, (bin() / "agy").string());
  ASSERT_TRUE(eventually([&] { return notes().size() == 1; }));
  EXPECT_EQ(requests(), 1);
  // A difference of 1 between the ids means that one note covers both b1 and b2.
  EXPECT_EQ(notes()[0].last_event_id - notes()[0].first_event_id, 1);
}

TEST_F(NotesAgentTest, IdleHoursGetOneNoteEachFromTheDesktopContext) {
  // 14:02 local at UTC+1.
  std::int64_t local14 = 1'741'093'200'000;  // 2025-03-04 13:00Z
  // The agent keeps the clock it was built with, so both are replaced. No worker has started yet,
  // so the old agent can simply be dropped.
  clock_ = std::make_shared<ManualClock>(local14 + 120'000);
  agent_ = std::make_shared<NotesAgent>(clock_);
  // Turns a local hour of that day into UTC milliseconds: hour(11) is local14 less three hours,
  // 10:00 UTC.
  auto hour = [&](int local) { return local14 - (14 - local) * kHour; };
  auto iso = [](std::int64_t ms) { return records::utc_millis_text(ms); };
  auto window = [&](std::int64_t start, int seconds) {
    return R"({"id":1,"timestamp":")" + iso(start) + R"(","duration":)" + std::to_string(seconds) +
           R"(,"data":{"app":"Code","title":"x"}})";
  };
  test::HttpLoopback aw;
  // An hour needs 300 s of activity for a note. 9:00 with 299 s misses it by one second and 11:00
  // just reaches it; 12:00 has 600 s. 10:00 has plenty, but an event of its own rules it out.
  std::string events = "[" + window(hour(9) + 60'000, 299) + "," + window(hour(11) + 60'000, 300) + "," +
                       window(hour(12), 600) + "," + window(hour(10), 900) + "]";
  aw.server.Get("/api/0/buckets/", [](const httplib::Request&, httplib::Response& res) {
    res.set_content(R"({"aw-watcher-window_devbox":{"type":"currentwindow","hostname":"devbox"}})", "application/json");
  });
  // Each query gets the full list, whatever hour it asks for. The agent must pick out the hour's
  // part itself: "10m active" for 12:00 holds only if the other windows are left out.
  aw.server.Get(R"(/api/0/buckets/([^/]+)/events)", [&](const httplib::Request&, httplib::Response& res) {
    res.set_content(events, "application/json");
  });
  point_activitywatch_at(aw.url("/api/0"));

  // The hour of 10:00 has an event, already written up.
  NewEvent e;
  e.ts = hour(10) + 5 * 60'000;
  e.kind = "turn";
  e.block_id = "t";
  e.session_id = "s";
  e.harness = "codex";
  e.cwd = "/p";
  std::int64_t id = activity_store_event(*db_, e).value().event.id;
  // The note covers the event, so the events pass has nothing to write and both requests come from
  // the hour scan.
  ASSERT_TRUE(activity_store_prompts_note(*db_, id, id, "- Earlier.").ok());

  install_agy();
  answer_note("- Coded.");
  start_worker();
  agent_->configure(true, 60);
  ASSERT_TRUE(eventually([&] { return notes().size() == 3; }));
  ASSERT_TRUE(wait_status([](const NotesAgentStatus& s) { return s.phase == NotesAgentPhase::idle; }));
  auto all = notes();
  EXPECT_EQ(all[1].kind, "hourly");
  EXPECT_EQ(all[1].span_start, hour(11));
  EXPECT_EQ(all[1].span_end, hour(12));
  EXPECT_EQ(all[2].span_start, hour(12));
  EXPECT_EQ(requests(), 2);
  std::string asked = read_text(bin() / "requests");
  EXPECT_NE(asked.find("The developer used their computer between 11:00 and 12:00 without sending any prompt"),
            std::string::npos);
  EXPECT_NE(asked.find("between 12:00 and 13:00"), std::string::npos);
  EXPECT_NE(asked.find("Desktop activity (app names and website domains only), 10m active:\\n- Apps: Code 10m\\n"),
            std::string::npos);
  // The next scan is due two minutes past the next hour.
  EXPECT_EQ(agent_->due_instant(), clock_->instant() + 60min);
}

TEST_F(NotesAgentTest, ActivityWatchDownMarksEveryHourHandled) {
  install_agy();
  answer_note("- Coded.");
  start_worker();
  enable_and_settle();
  EXPECT_EQ(requests(), 0);
  EXPECT_TRUE(notes().empty());
  // With ActivityWatch back, the next scan looks only at the hour that
  // passed since: 10:00, which had 5 minutes.
  test::HttpLoopback aw;
  // kMorning is 10:02:30, so 150 s less is exactly 10:00.
  std::int64_t ten = kMorning - 150'000;
  // The window runs for ten hours, from 04:00 to 14:00. If the hours before 10:00 were still open,
  // they would get notes too and the count of 1 below would fail.
  std::string events = R"([{"id":1,"timestamp":")" + records::utc_millis_text(ten - 6 * kHour) +
                       R"(","duration":36000,"data":{"app":"Code","title":"x"}}])";
  aw.server.Get("/api/0/buckets/", [](const httplib::Request&, httplib::Response& res) {
    res.set_content(R"({"w":{"type":"currentwindow","hostname":"devbox"}})", "application/json");
  });
  aw.server.Get(R"(/api/0/buckets/([^/]+)/events)",
                [&](const httplib::Request&, httplib::Response& res) { res.set_content(events, "application/json"); });
  point_activitywatch_at(aw.url("/api/0"));
  // Goes to 11:02, when the hour from 10:00 to 11:00 is looked at.
  advance_to(*agent_->due_instant());
  ASSERT_TRUE(eventually([&] { return notes().size() == 1; }));
  EXPECT_EQ(notes()[0].span_start, ten);
}

TEST_F(NotesAgentTest, TodayReadsZeroAfterLocalMidnight) {
  // 23:58:30 local at UTC+2.
  clock_ = std::make_shared<ManualClock>(1'741'125'510'000);
  agent_ = std::make_shared<NotesAgent>(clock_);
  agent_->configure(false, 120);
  agent_->count_failure();
  agent_->count_failure();
  EXPECT_EQ(agent_->status().today.failures, 2u);
  std::int64_t day = agent_->usage_today().day;
  // Two minutes lead to 00:00:30 of the next local day, while in UTC it is still 22:00:30 of the
  // same one. The counters must follow the local offset.
  clock_->advance(2min);
  auto s = agent_->status();
  EXPECT_EQ(s.today.calls + s.today.notes + s.today.failures, 0u);
  EXPECT_EQ(agent_->usage_today().day, day + 1);
  // Counting on the new day starts from zero, so the result is 1 and not 3.
  agent_->count_failure();
  EXPECT_EQ(agent_->status().today.failures, 1u);
}

TEST(NotesAgentRules, DelaysScanTimesAndClassification) {
  std::vector<long> delays;
  for (std::uint32_t streak = 1; streak <= 8; ++streak) delays.push_back(static_cast<long>(backoff_delay(streak).count()));
  EXPECT_EQ(delays, (std::vector<long>{30, 60, 120, 240, 480, 900, 900, 900}));

  // 13:01 local (UTC+1) scans at 13:02; 13:02 itself at 14:02.
  std::int64_t local13 = 1'741'089'600'000 - kHour;
  EXPECT_EQ(next_hour_scan_at(local13 + 60'000, 60), local13 + 120'000);
  EXPECT_EQ(next_hour_scan_at(local13 + 120'000, 60), local13 + kHour + 120'000);
  // At an offset of -30 minutes local hours begin at half past in UTC. Two minutes past the UTC
  // hour is then 32 past locally, and the next scan comes at 32 past in UTC.
  EXPECT_EQ(next_hour_scan_at(local13 + 120'000, -30), local13 + 30 * 60'000 + 120'000);

  // Matching ignores case, and the kept message is trimmed. A text that names both 401 and quota
  // counts as quota, and a blank one becomes "agy failed".
  struct Case {
    const char* message;
    AgyError::Kind kind;
    const char* kept;
  } cases[] = {
      {"  HTTP 429 from upstream ", AgyError::Kind::Quota, "HTTP 429 from upstream"},
      {"RESOURCE_EXHAUSTED", AgyError::Kind::Quota, "RESOURCE_EXHAUSTED"},
      {"Not logged in", AgyError::Kind::SignIn, "Not logged in"},
      {"got status 401; quota fine", AgyError::Kind::Quota, "got status 401; quota fine"},
      {"disk full", AgyError::Kind::Other, "disk full"},
      {"   ", AgyError::Kind::Other, "agy failed"},
  };
  for (const Case& c : cases) {
    AgyError e = classify_agy_failure(c.message);
    EXPECT_EQ(e.kind, c.kind) << c.message;
    EXPECT_EQ(e.message, c.kept) << c.message;
  }
}

}  // namespace
}  // namespace orvex::activity
