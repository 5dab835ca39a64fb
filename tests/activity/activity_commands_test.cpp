// The activity commands through the dispatcher and their bodies, on a real
// activity.db, real git repositories and a stand-in agy on PATH.
#include "activity/activity_commands.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>

#include "activity/agent.h"
#include "activity/store.h"
#include "activity/agent_run.h"
#include "activity/time.h"
#include "common/clock.h"
#include "git/git_info.h"
#include "json/codec.h"
#include "json/reader.h"
#include "support/command_invoke.h"
#include "support/env_guard.h"
#include "support/git_repo.h"
#include "support/http_loopback.h"
#include "support/recording_emitter.h"
#include "support/temp_dir.h"
#include "support/tool_search_path.h"

namespace orvex::activity {
namespace {

namespace fs = std::filesystem;
using git::git_head_branch;

std::int64_t now_ms() { return static_cast<std::int64_t>(unix_now_ms()); }

// A valid prompt event stamped with the current time. Tests change single fields of it, so a
// refusal can be traced to that field.
records::ActivityEventInput input(std::string block, std::string cwd) {
  records::ActivityEventInput e;
  e.kind = "prompt";
  e.block_id = std::move(block);
  e.session_id = "s-1";
  e.harness = "claude";
  e.cwd = std::move(cwd);
  e.text = "Fix the build";
  e.at = now_ms();
  return e;
}

// A program data folder, a closed ActivityWatch port and an agy stand-in
// that answers `reply` and notes each run in "runs".
class ActivityCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    env_.set("XDG_DATA_HOME", (dir_ / "data").string());
    {
      // Lives only for this block: the address is taken from a real server that is then shut down,
      // so requests to it find nobody listening.
      test::HttpLoopback gone;
      aw_base_ = gone.url("/api/0");
    }
    test::write_file(dir_ / "data" / "com.orvex.desktop" / "activitywatch.json",
                     R"({"baseUrl":")" + aw_base_ + R"("})");
    db_ = activity_db_connect((dir_ / "activity.db").string());
    agent_ = std::make_shared<NotesAgent>();
    // The registry gets the same database and agent the tests hold, so commands sent through
    // call() and direct calls act on one state.
    states_.manage(db_);
    states_.manage(agent_);
  }
  void install_agy(const std::string& reply) {
    // The script reads one request line, appends it to "runs" in its own folder and prints the
    // reply. The reply sits in single quotes, so it must not contain one; printf with %s leaves
    // its backslashes alone, which lets JSON escapes through unchanged.
    test::write_file(path_.bin() / "agy",
                     "#!/bin/sh\nIFS= read -r request\nprintf '%s\\n' \"$request\" >> \"${0%/*}/runs\"\n"
                     "printf '%s\\n' '" + reply + "'\n");
    fs::permissions(path_.bin() / "agy", fs::perms::owner_all);
  }
  // One line stands for one run, as the script stores a single line each time. Before the first
  // run the file does not exist and the count is 0.
  int runs() {
    std::ifstream in(path_.bin() / "runs");
    int n = 0;
    for (std::string line; std::getline(in, line);) ++n;
    return n;
  }
  test::CommandAnswer call(const std::string& name, const std::string& body) {
    return test::invoke_command(states_, name, body);
  }

  test::TempDir dir_;
  test::EnvGuard env_;
  // Built from env_ and dir_, so it must be declared after them.
  test::ToolSearchPath path_{env_, dir_};
  std::string aw_base_;
  std::shared_ptr<ActivityDb> db_;
  std::shared_ptr<NotesAgent> agent_;
  framework::StateRegistry states_;
};

// Each case breaks one field, except "kind before ids", which breaks two and expects the kind's
// text, proving that the kind is checked first. All the cases share block "b1", and none may leave
// a row behind.
TEST_F(ActivityCommands, RecordChecksItsEventInOrder) {
  std::string folder = (dir_ / "proj").string();
  fs::create_directories(folder);
  struct Case {
    const char* name;
    void (*edit)(records::ActivityEventInput&);
    const char* error;
  } cases[] = {
      {"capital kind", [](auto& e) { e.kind = "Prompt"; }, "Unknown activity kind"},
      {"kind before ids", [](auto& e) { e.kind = "x", e.block_id = "a.b"; }, "Unknown activity kind"},
      {"dot in block id", [](auto& e) { e.block_id = "a.b"; }, "Invalid block id"},
      {"empty block id", [](auto& e) { e.block_id = ""; }, "Invalid block id"},
      {"empty session id", [](auto& e) { e.session_id = ""; }, "Invalid session id"},
      {"spaces for cwd", [](auto& e) { e.cwd = "   "; }, "Invalid activity cwd"},
      {"cwd of 4,097", [](auto& e) { e.cwd = "/" + std::string(4096, 'a'); }, "Invalid activity cwd"},
  };
  for (const Case& c : cases) {
    auto e = input("b1", folder);
    c.edit(e);
    auto r = activity_record_event(nullptr, *db_, *agent_, e);
    ASSERT_FALSE(r.ok()) << c.name;
    EXPECT_EQ(r.error(), c.error) << c.name;
  }
  // A slash and 4,095 letters make 4,096, the longest cwd accepted; the refused case above has one
  // more. The folder does not exist, so existence is no condition.
  auto longest = input("b2", "/" + std::string(4095, 'a'));
  EXPECT_TRUE(activity_record_event(nullptr, *db_, *agent_, longest).ok());
  // The range ends ten minutes ahead so that an event stamped just now lies inside it. The one row
  // expected is the longest cwd's.
  auto listed = activity_list_range(*db_, 0, now_ms() + 600'000).value();
  EXPECT_EQ(listed.events.size(), 1u);  // nothing of the refused ones

  // The reader's own text for a missing field.
  EXPECT_EQ(test::invoke_error(states_, "activity_record", R"({"event":{"blockId":"b"}})"),
            "invalid args `event` for command `activity_record`: missing field `kind`");
}

// A time too far from now is replaced by the current time, not refused. The cases place the limits
// between 4 and 10 minutes ahead and between 23 and 48 hours back.
TEST_F(ActivityCommands, RecordKeepsTimeDurationAndShortensTexts) {
  std::string folder = (dir_ / "proj").string();
  fs::create_directories(folder);
  std::int64_t now = now_ms();
  struct Case {
    const char* name;
    std::int64_t at;
    bool kept;
  } times[] = {
      {"two days old", now - 2 * 86'400'000, false},
      {"ten minutes ahead", now + 600'000, false},
      {"four minutes ahead", now + 240'000, true},
      {"23 hours old", now - 23 * 3'600'000, true},
  };
  int n = 0;
  for (const Case& c : times) {
    // Each case needs its own block id, since a repeated kind and block would return the first row
    // and its time.
    auto e = input("t" + std::to_string(n++), folder);
    e.at = c.at;
    // The replaced time cannot be known exactly, so it is bracketed by a clock reading before the
    // call and one after it.
    std::int64_t before = now_ms();
    auto stored = activity_record_event(nullptr, *db_, *agent_, e).value();
    if (c.kept) EXPECT_EQ(stored.ts, c.at) << c.name;
    else EXPECT_TRUE(stored.ts >= before && stored.ts <= now_ms()) << c.name;
  }

  auto e = input("texts", folder);
  e.kind = "turn";
  e.duration_ms = -5;
  // White space goes before the cut: the 2,001 letters left after trimming become 2,000 and an
  // ellipsis.
  e.text = "  " + std::string(2001, 'x') + "\n";
  // A title of 200 comes back whole, whereas the harness of 121 below is cut to 120 and an
  // ellipsis.
  e.title = std::string(200, 't');
  e.harness = std::string(121, 'h');
  e.model = " gpt ";
  auto stored = activity_record_event(nullptr, *db_, *agent_, e).value();
  EXPECT_FALSE(stored.duration_ms);
  // A negative duration is dropped, and the key is then left out of the JSON rather than written
  // as null.
  EXPECT_EQ(json::to_json(stored).value().find("durationMs"), std::string::npos);
  EXPECT_EQ(stored.text, std::string(2000, 'x') + "\u2026");
  EXPECT_EQ(stored.title, std::string(200, 't'));
  EXPECT_EQ(stored.harness, std::string(120, 'h') + "\u2026");
  EXPECT_EQ(stored.model, "gpt");
  auto whole = input("whole", folder);
  // Exactly 2,000 letters stay whole, without an ellipsis. The duration of 0 is also kept, so zero
  // is not treated as missing.
  whole.text = std::string(2000, 'y');
  whole.duration_ms = 0;
  auto kept = activity_record_event(nullptr, *db_, *agent_, whole).value();
  EXPECT_EQ(kept.text, whole.text);
  EXPECT_EQ(kept.duration_ms, 0);
}

TEST_F(ActivityCommands, SameKindAndBlockReturnsTheFirstRowQuietly) {
  std::string folder = (dir_ / "proj").string();
  fs::create_directories(folder);
  // The agent is switched on so that its due instant would show whether it had been told of the
  // repeated event.
  agent_->configure(true, 0);
  test::RecordingEmitter events;
  auto first = activity_record_event(&events, *db_, *agent_, input("same", folder)).value();
  ASSERT_EQ(events.named(kActivityChangedEvent).size(), 1u);
  auto due = agent_->due_instant();

  auto again = input("same", folder);
  again.text = "another text";
  auto second = activity_record_event(&events, *db_, *agent_, again).value();
  // Comparing the whole JSON shows that the first row comes back in full, with its id and its
  // text, and that "another text" is ignored.
  EXPECT_EQ(json::to_json(second).value(), json::to_json(first).value());
  EXPECT_EQ(events.named(kActivityChangedEvent).size(), 1u);
  EXPECT_EQ(agent_->due_instant(), due);  // the agent was not told

  // The same block as a turn is another event.
  again.kind = "turn";
  // Kind and block together identify an event, so changing only the kind gives a new row and a
  // second announcement.
  EXPECT_NE(activity_record_event(&events, *db_, *agent_, again).value().id, first.id);
  EXPECT_EQ(events.named(kActivityChangedEvent).size(), 2u);
}

TEST_F(ActivityCommands, RangesAndPeriodKeys) {
  // Both ends of the rule are tried: an empty, reversed or negative range is refused, the longest
  // length is accepted and one millisecond more is not.
  struct Range {
    std::int64_t start, end;
    bool ok;
  } ranges[] = {
      {5, 5, false}, {-1, 10, false}, {0, kLongestRangeMs + 1, false}, {0, kLongestRangeMs, true}, {10, 9, false},
  };
  for (const Range& r : ranges) {
    std::string body = R"({"start":)" + std::to_string(r.start) + R"(,"end":)" + std::to_string(r.end) + "}";
    // All three commands must apply the same range check with the same text. The watch summary
    // also has to answer without an error although its port is closed.
    for (const char* name : {"activity_list", "activity_phone_summary", "activity_watch_summary"}) {
      auto answer = call(name, body);
      EXPECT_EQ(answer.ok, r.ok) << name << body << answer.json;
      if (!r.ok) EXPECT_EQ(answer.json, R"("Invalid activity range")") << name;
    }
  }
  // A valid key with nothing stored answers null. "month:2025-13" passes, so the month number is
  // not range-checked, but upper case, missing zeros, slashes and other prefixes are refused.
  struct Key {
    const char* key;
    bool valid;
  } keys[] = {{"week:2025-01-06", true},  {"month:2025-01", true},   {"month:2025-13", true},
              {"week:2025-1-6", false},   {"Week:2025-01-06", false}, {"day:2025-01-06", false},
              {"week:2025/01/06", false}};
  for (const Key& k : keys) {
    auto answer = call("activity_period_summary", R"({"key":")" + std::string(k.key) + R"("})");
    if (k.valid) EXPECT_EQ(answer.json, "null") << k.key;
    else EXPECT_EQ(answer.json, R"("Invalid period")") << k.key;
  }
}

TEST_F(ActivityCommands, WatchSummaryReadsUpToNow) {
  test::HttpLoopback aw;
  std::string asked;
  // The handlers run on the server's thread, so the time they note is read and written under this
  // mutex.
  std::mutex mutex;
  aw.server.Get("/api/0/buckets/", [](const httplib::Request&, httplib::Response& res) {
    res.set_content(R"({"w":{"type":"currentwindow","hostname":"h"}})", "application/json");
  });
  aw.server.Get(R"(/api/0/buckets/w/events)", [&](const httplib::Request& req, httplib::Response& res) {
    std::lock_guard lock(mutex);
    // Notes the end that ActivityWatch is asked for, which may differ from the end given to the
    // command.
    asked = req.get_param_value("end");
    res.set_content("[]", "application/json");
  });
  // Replaces the closed address from SetUp. It works after the fixture is built because the
  // command finds the new address when it is called.
  test::write_file(dir_ / "data" / "com.orvex.desktop" / "activitywatch.json",
                   R"({"baseUrl":")" + aw.url("/api/0") + R"("})");
  // The range starts an hour ago and lasts a day, so its end lies 23 hours ahead and has to be cut
  // back to now.
  std::int64_t start = now_ms() - 3'600'000;
  auto answer = call("activity_watch_summary",
                     R"({"start":)" + std::to_string(start) + R"(,"end":)" + std::to_string(start + 86'400'000) + "}");
  ASSERT_TRUE(answer.ok) << answer.json;
  EXPECT_EQ(answer.json.substr(0, 18), R"({"available":true,)");
  std::lock_guard lock(mutex);
  auto end = parse_activity_timestamp(asked);
  ASSERT_TRUE(end) << asked;
  EXPECT_LE(*end, now_ms());
  // 3,000,000 ms is 50 minutes, so the end must fall in the last ten minutes before now. An end
  // cut back to the start would fail here.
  EXPECT_GT(*end, start + 3'000'000);
}

TEST_F(ActivityCommands, PeriodSummaryNeedsNotesOnAndStoresTheReply) {
  // Inside the raw string \r\n stays as JSON escapes, which become a real CRLF only when the reply
  // is parsed. The stored body must have a plain line feed.
  install_agy(R"({"event":"result","result":{"status":"success","response":"**Highlights**\r\n- Shipped."}})");
  std::string folder = (dir_ / "proj").string();
  fs::create_directories(folder);
  ASSERT_TRUE(activity_record_event(nullptr, *db_, *agent_, input("p1", folder)).ok());
  std::int64_t start = now_ms() - 86'400'000;
  std::int64_t end = now_ms() + 6 * 86'400'000;  // reaches into the future
  // The label of 100 letters is longer than what the request to the tool may carry, which is
  // checked further down.
  std::string body = R"({"key":"week:2025-01-06","label":")" + std::string(100, 'L') + R"(","start":)" +
                     std::to_string(start) + R"(,"end":)" + std::to_string(end) + R"(,"tzOffsetMin":60})";

  // Off: refused, nothing run or stored.
  EXPECT_EQ(test::invoke_error(states_, "activity_period_summarize", body), kSummariesNeedNotes);
  EXPECT_EQ(runs(), 0);

  agent_->configure(true, 60);  // no worker runs in this test
  test::RecordingEmitter events;
  // Called directly, as the emitter can be passed in here and its events counted.
  auto stored = activity_period_summarize(&events, *db_, *agent_, "week:2025-01-06", std::string(100, 'L'), start,
                                          end, 60);
  ASSERT_TRUE(stored.ok()) << stored.error();
  EXPECT_EQ(stored->body, "**Highlights**\n- Shipped.");
  // The stored end is the one asked for, even though it lies six days in the future.
  EXPECT_EQ(stored->end, end);
  EXPECT_EQ(events.named(kActivityChangedEvent).size(), 1u);
  ASSERT_EQ(runs(), 1) << agent_->status().last_run->output;
  {
    std::ifstream in(path_.bin() / "runs");
    std::string request;
    std::getline(in, request);
    // The label is cut to 80 letters and an ellipsis. The next check, for 81 letters in a row,
    // makes sure that no uncut copy is in the request.
    EXPECT_NE(request.find(std::string(80, 'L') + "\u2026"), std::string::npos);
    EXPECT_EQ(request.find(std::string(81, 'L')), std::string::npos);
  }
  auto status = agent_->status();
  EXPECT_EQ(status.today.calls, 1u);
  EXPECT_EQ(status.phase, NotesAgentPhase::queued);  // the summary moved no phase
  ASSERT_TRUE(status.last_run);
  EXPECT_TRUE(status.last_run->ok);

  // A second run of the key leaves one row, the second.
  auto again = call("activity_period_summarize", body);
  ASSERT_TRUE(again.ok) << again.json;
  auto read = call("activity_period_summary", R"({"key":"week:2025-01-06"})");
  // The stored row equals the answer of the second run, so the first summary has been replaced.
  EXPECT_EQ(read.json, again.json);

  // No tool: its text, nothing stored or announced; a failed result counts.
  fs::remove(path_.bin() / "agy");
  test::RecordingEmitter quiet;
  auto missing = activity_period_summarize(&quiet, *db_, *agent_, "month:2025-01", "Jan", start, end, 0);
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error(), kAgyNotFoundText);
  EXPECT_TRUE(quiet.events().empty());
  EXPECT_EQ(call("activity_period_summary", R"({"key":"month:2025-01"})").json, "null");
  install_agy(R"({"event":"result","result":{"status":"failed","error":"quota exceeded"}})");
  // The same emitter as for the missing tool is used, and the key still has nothing stored.
  auto refused = activity_period_summarize(&quiet, *db_, *agent_, "month:2025-01", "Jan", start, end, 0);
  ASSERT_FALSE(refused.ok());
  // The tool's own error is kept in brackets behind the program's text for a reached quota.
  EXPECT_EQ(refused.error(), "Antigravity quota or rate limit hit; retrying automatically. (quota exceeded)");
  status = agent_->status();
  // The two good runs and the failed one make 3 calls. The attempt without the tool is not
  // counted, neither here nor among the failures, where only the quota error shows.
  EXPECT_EQ(status.today.calls, 3u);
  EXPECT_EQ(status.today.failures, 1u);
  EXPECT_EQ(status.phase, NotesAgentPhase::queued);
  // A failed summary counts as a failure of the day but leaves the agent's own phase and last
  // error untouched.
  EXPECT_FALSE(status.last_error);
}

TEST_F(ActivityCommands, AgentCommandsConfigureAndClamp) {
  auto answer = call("activity_agent_status", "{}");
  // The first 46 characters are just these three fields, so the check also fixes their order and
  // leaves the rest of the status open.
  EXPECT_EQ(answer.json.substr(0, 46), R"({"phase":"off","enabled":false,"engine":"agy",)");
  // Offsets are clamped to 840 minutes, or 14 hours, on either side: 900 becomes 840 and -900
  // becomes -840. The command succeeds and does not refuse them.
  answer = call("activity_agent_configure", R"({"enabled":false,"tzOffsetMin":900})");
  ASSERT_TRUE(answer.ok) << answer.json;
  EXPECT_EQ(agent_->tz_offset_min(), 840);
  call("activity_agent_configure", R"({"enabled":false,"tzOffsetMin":-900})");
  EXPECT_EQ(agent_->tz_offset_min(), -840);
  // Retry while off changes nothing.
  EXPECT_EQ(call("activity_agent_retry", "{}").json.substr(0, 15), R"({"phase":"off",)");
}

// The branch of a working folder, read from git's files.
TEST(GitHeadBranch, ReadsHeadFilesOfRealRepositories) {
  test::GitSandbox git;
  fs::path repo = git.make_repo("app");
  fs::create_directories(repo / "src" / "deep");
  // The folder has no .git of its own, so the search has to climb two levels to the repository.
  EXPECT_EQ(git_head_branch((repo / "src" / "deep").string()), "main");

  // A linked worktree whose .git file names a relative git directory.
  fs::path linked = git.dir / "linked";
  test::git_ok(repo, {"worktree", "add", "-b", "feature/x", linked.string()});
  fs::path gitdir = repo / ".git" / "worktrees" / "linked";
  // Overwrites the link file git made with a relative path, which must be resolved from the
  // worktree's folder, not from the current directory of the test.
  test::write_file(linked / ".git", "gitdir: " + fs::relative(gitdir, linked).string() + "\n");
  EXPECT_EQ(git_head_branch(linked.string()), "feature/x");

  // Detached at a 40-hex commit.
  std::string head = test::git_ok(repo, {"rev-parse", "HEAD"});
  // Drops the line feed at the end of git's output. After the checkout HEAD holds the bare commit,
  // and its first 7 characters stand in for a branch.
  head = head.substr(0, 40);
  test::git_ok(repo, {"checkout", "--detach"});
  EXPECT_EQ(git_head_branch(repo.string()), head.substr(0, 7));

  // Branches lose "refs/heads/", other refs keep their full name, and an empty name gives nothing.
  // A bare hash needs hex digits throughout and more than six of them: "abcdef" fails, "ABCDEF0"
  // passes with its case kept, and "abcdefg1" fails on the g.
  struct Case {
    const char* head;
    std::optional<std::string> branch;
  } cases[] = {
      {"ref: refs/heads/main\n", "main"},
      {"ref: refs/heads/", std::nullopt},
      {"ref: refs/remotes/origin/main", "refs/remotes/origin/main"},
      {"ref:", std::nullopt},
      {"abc", std::nullopt},
      {"abcdef", std::nullopt},
      {"ABCDEF0", "ABCDEF0"},
      {"abcdefg1", std::nullopt},
  };
  for (const Case& c : cases) {
    test::write_file(repo / ".git" / "HEAD", c.head);
    EXPECT_EQ(git_head_branch(repo.string()), c.branch) << c.head;
  }

  // A .git file that names no git directory ends the search.
  fs::path sub = repo / "vendor";
  fs::create_directories(sub);
  // The last case left HEAD unreadable. With "main" back in place, an empty answer for the
  // subfolder can only come from its own .git file and not from the parent.
  test::write_file(repo / ".git" / "HEAD", "ref: refs/heads/main\n");
  test::write_file(sub / ".git", "not a link\n");
  EXPECT_EQ(git_head_branch(sub.string()), std::nullopt);

  // Outside any repository: no branch, and the stored event has no key.
  fs::path outside = git.dir / "plain";
  fs::create_directories(outside);
  EXPECT_EQ(git_head_branch(outside.string()), std::nullopt);
  auto db = activity_db_connect((git.dir / "activity.db").string());
  // Never switched on, and stored events still get their branch, so the lookup does not depend on
  // the agent.
  NotesAgent agent;
  auto stored = activity_record_event(nullptr, *db, agent, input("out", outside.string())).value();
  EXPECT_EQ(json::to_json(stored).value().find("\"branch\""), std::string::npos);
  // The counterpart to the folder outside: from a subfolder of the repository the branch is found
  // and stored with the event.
  auto inside = activity_record_event(nullptr, *db, agent, input("in", (repo / "src").string())).value();
  EXPECT_EQ(inside.branch, "main");
}

}  // namespace
}  // namespace orvex::activity
