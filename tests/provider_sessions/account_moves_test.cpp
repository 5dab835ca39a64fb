// Codex threads and Claude chats carried between account folders: real files
// in real folders under a temporary HOME, real state databases, zstd twins.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "common/sqlite.h"
#include "framework/state.h"
#include "json/reader.h"
#include "provider_sessions/claude_chat_copy.h"
#include "provider_sessions/codex_thread_files.h"
#include "provider_sessions/session_transfer.h"
#include "support/command_invoke.h"
#include "support/env_guard.h"
#include "support/temp_dir.h"

namespace orvex::provider_sessions {
namespace {

namespace fs = std::filesystem;
using test::read_file;
using test::write_file;

// The child id is the primary key, so a thread has at most one parent. An upsert therefore meets a
// conflict whenever the child is already known, even under another parent.
constexpr const char* kEdgeTable =
    "CREATE TABLE thread_spawn_edges (parent_thread_id TEXT NOT NULL, child_thread_id TEXT NOT NULL PRIMARY KEY, "
    "status TEXT NOT NULL)";

// For "t1" this gives rollout-2025-01-07T10-00-00-t1.jsonl. The default date must agree with the
// 2025/01/07 folders that write_rollout builds, because the transfer test expects its copies under
// that day.
std::string rollout_name(const std::string& id, const std::string& date = "2025-01-07") {
  return "rollout-" + date + "T10-00-00-" + id + ".jsonl";
}

// A rollout whose first line names its history base, when given.
fs::path write_rollout(const fs::path& home, const std::string& id, const std::optional<std::string>& base = {},
                       const std::string& root = "sessions") {
  fs::path file = home / root / "2025" / "01" / "07" / rollout_name(id);
  // The payload object stays open here so that the history base can be added; the "}}" written
  // below closes payload and line. With id t2 and base t1 the payload reads
  // {"id":"t2","history_base":{"thread_id":"t1"}}.
  std::string meta = R"({"type":"session_meta","payload":{"id":")" + id + R"(")";
  if (base) meta += R"(,"history_base":{"thread_id":")" + *base + R"("})";
  write_file(file, meta + "}}\n{\"type\":\"response_item\"}\n");
  return file;
}

// Writes the .zst twin beside the file and keeps the plain one, so both forms exist afterwards. It
// needs the zstd program on the PATH, and the single quotes mean the path must not contain one. A
// failed ASSERT leaves just this helper; the calling test goes on.
void compress(const fs::path& file) {
  std::string command = "zstd -q -f -o '" + file.string() + ".zst' '" + file.string() + "'";
  ASSERT_EQ(std::system(command.c_str()), 0);
}

// Returns the open connection. Callers that insert rows keep it in a block of its own, so it is
// closed before the code under test opens the same file. A second call for one folder would fail,
// since the CREATE TABLE has no IF NOT EXISTS.
sqlite::Connection state_db(const fs::path& home) {
  fs::create_directories(home);
  auto db = sqlite::Connection::open((home / "state_5.sqlite").string()).value();
  EXPECT_TRUE(db.exec(kEdgeTable).ok());
  return db;
}

// Sorting by the primary key gives one fixed order, so tests can compare whole lists. The order is
// by child, not parent: t1 to c1 comes before c1 to c3.
std::vector<AgentEdge> edges_in(const fs::path& database) {
  auto db = sqlite::Connection::open(database.string()).value();
  auto rows = db.prepare("SELECT parent_thread_id, child_thread_id, status FROM thread_spawn_edges ORDER BY child_thread_id").value();
  std::vector<AgentEdge> out;
  while (rows.step().value()) out.push_back({rows.text(0).value(), rows.text(1).value(), rows.text(2).value()});
  return out;
}

std::vector<std::string> files_below(const fs::path& folder) {
  std::vector<std::string> out;
  std::error_code ec;
  // A missing folder sets the error code and yields an empty list. Links to folders are neither
  // entered nor listed, because is_directory() follows the link, so a copied link has to be looked
  // for separately.
  for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
    if (!it->is_directory()) out.push_back(fs::relative(it->path(), folder).string());
  std::sort(out.begin(), out.end());
  return out;
}

TEST(CodexThreadFiles, IdsNamesDatesAndStateDatabases) {
  // 128 characters is the longest id allowed; 129 is refused below.
  EXPECT_TRUE(is_valid_thread_id(std::string(128, 'a')));
  for (std::string bad : {std::string(129, 'a'), std::string(), std::string("a.b"), std::string("a/b"), std::string("a b")})
    EXPECT_FALSE(is_valid_thread_id(bad)) << bad;

  // The thread id is matched at the end of the name, and a dash inside the stem does not confuse
  // it: the file ending in a1-b2 matches b2.
  EXPECT_TRUE(rollout_file_matches_thread("/x/rollout-2025-01-07-a1-b2.jsonl", "b2"));
  EXPECT_TRUE(rollout_file_matches_thread("/x/rollout-2025-01-07-t1.jsonl.zst", "t1"));
  EXPECT_FALSE(rollout_file_matches_thread("/x/rollout-2025-01-07-t1.json", "t1"));

  test::TempDir dir;
  // The two searches treat a missing folder differently: the rollout search fails, while the
  // database search succeeds with an empty result.
  EXPECT_FALSE(find_codex_rollout_file(dir / "missing", "t1").ok());
  EXPECT_FALSE(find_codex_state_database(dir / "missing").value().has_value());
  // The source folder carries no date, so the year, month and day folders of the destination can
  // come just from the file name.
  fs::path zst = dir / "src" / "rollout-2025-01-07T1-t1.jsonl.zst";
  write_file(zst, "x");
  EXPECT_EQ(codex_rollout_destination(dir / "target", zst).value(),
            dir / "target" / "sessions" / "2025" / "01" / "07" / zst.filename());
  // A month of one digit does not count as a date, so no folder is guessed from it.
  write_file(dir / "src" / "rollout-2025-1-07-t1.jsonl", "x");
  EXPECT_EQ(codex_rollout_destination(dir / "target", dir / "src" / "rollout-2025-1-07-t1.jsonl").error(),
            "Missing Codex rollout date");
  // The date here is well formed; it is the missing "rollout-" prefix that is refused.
  write_file(dir / "src" / "other-2025-01-07-t1.jsonl", "x");
  EXPECT_EQ(codex_rollout_destination(dir / "target", dir / "src" / "other-2025-01-07-t1.jsonl").error(),
            "Not a saved Codex rollout file");

  // The number is compared as a number, so 12 beats 7 although "7" sorts after "12" as text. Names
  // with no digits, a minus sign or trailing letters are passed over, and so is 4294967296, one
  // more than an unsigned 32-bit value can hold.
  fs::path states = dir / "states";
  for (const char* name : {"state_7.sqlite", "state_12.sqlite", "state_.sqlite", "state_+.sqlite", "state_-1.sqlite",
                           "state_4294967296.sqlite", "state_99x.sqlite"})
    write_file(states / name, "");
  // The highest number of all, but a folder is not a database file.
  fs::create_directories(states / "state_90.sqlite");
  EXPECT_EQ(find_codex_state_database(states).value()->filename(), "state_12.sqlite");
  // A leading plus is accepted as part of the number, so this one counts as 50 and beats 12.
  write_file(states / "state_+50.sqlite", "");
  EXPECT_EQ(find_codex_state_database(states).value()->filename(), "state_+50.sqlite");
}

TEST(CodexThreadFiles, HistoryBaseReadsPlainAndCompressedFirstLines) {
  test::TempDir dir;
  fs::path file = write_rollout(dir.path(), "t2", std::string("t1"));
  EXPECT_EQ(read_codex_history_base(file).value(), "t1");
  compress(file);
  EXPECT_EQ(read_codex_history_base(fs::path(file.string() + ".zst")).value(), "t1");
  // The first line is empty and the second names a base. No base is found, since the search does
  // not go past the first line.
  write_file(file, "\n{\"payload\":{\"history_base\":{\"thread_id\":\"x\"}}}\n");
  EXPECT_FALSE(read_codex_history_base(file).value().has_value());
  // Valid JSON without a payload means no base, which is a normal answer and not an error.
  write_file(file, "{\"type\":\"session_meta\"}\n");
  EXPECT_FALSE(read_codex_history_base(file).value().has_value());
  // A first line that is not JSON is an error, even though the next line would parse.
  write_file(file, "not json\n{\"ok\":1}\n");
  EXPECT_EQ(read_codex_history_base(file).error(), "Could not read native Codex context metadata");
}

TEST(CodexThreadFiles, AtomicCopyLeavesNoTemporaryFile) {
  test::TempDir dir;
  write_file(dir / "a.jsonl", "new");
  write_file(dir / "out" / "x.jsonl", "old");
  // The function returns an optional error, so no value means success. An existing destination is
  // replaced.
  EXPECT_FALSE(copy_file_atomically(dir / "a.jsonl", dir / "out" / "x.jsonl").has_value());
  EXPECT_EQ(read_file(dir / "out" / "x.jsonl"), "new");
  // A failed copy must leave the earlier content in place, which the next line reads back.
  EXPECT_TRUE(copy_file_atomically(dir / "missing", dir / "out" / "x.jsonl").has_value());
  EXPECT_EQ(read_file(dir / "out" / "x.jsonl"), "new");
  // Looks after one success and one failure, so a temporary file left by either would show up
  // here.
  EXPECT_EQ(files_below(dir / "out"), std::vector<std::string>{"x.jsonl"});
}

TEST(CodexThreadFiles, EdgeUpsertIsOneTransaction) {
  test::TempDir dir;
  {
    // The block closes this connection before the upsert opens the database itself.
    auto db = state_db(dir.path());
    ASSERT_TRUE(db.exec("INSERT INTO thread_spawn_edges VALUES ('p', 'c1', 'open'), ('other', 'c2', 'open')").ok());
  }
  fs::path database = dir / "state_5.sqlite";
  // A bad child id rolls back the valid edge before it.
  EXPECT_EQ(codex_thread_edge_upsert(database, {{"p", "c3", "closed"}, {"p", "bad id", "closed"}}).error(),
            kInvalidCodexThreadId);
  EXPECT_EQ(edges_in(database).size(), 2u);
  // Three outcomes in one call: c1 keeps its parent and gets the new status, c2 belongs to "other"
  // and stays untouched instead of moving to p, and c3 is new and is inserted.
  ASSERT_TRUE(codex_thread_edge_upsert(database, {{"p", "c1", "closed"}, {"p", "c2", "closed"}, {"p", "c3", "done"}}).ok());
  EXPECT_EQ(edges_in(database), (std::vector<AgentEdge>{{"p", "c1", "closed"}, {"other", "c2", "open"}, {"p", "c3", "done"}}));
  // SQLite by default creates a database that is not there. The upsert must fail instead, even
  // with an empty edge list, and leave no file behind.
  EXPECT_FALSE(codex_thread_edge_upsert(dir / "state_9.sqlite", {}).ok());
  EXPECT_FALSE(fs::exists(dir / "state_9.sqlite"));
}

// Gives each test its own home and data folder and drives the commands through the registry, so
// source and target accounts are plain folders the test can fill and inspect.
class AccountMoves : public ::testing::Test {
 protected:
  void SetUp() override {
    // These variables can redirect the home or provider folders. Left set, they could point a test
    // at the real account folders of whoever runs it.
    for (const char* name : {"USERPROFILE", "HOMEDRIVE", "HOMEPATH", "CODEX_HOME", "CLAUDE_CONFIG_DIR", "CODEX_SQLITE_HOME"})
      env.unset(name);
    env.set("HOME", home().string());
    env.set("XDG_DATA_HOME", (dir / "data").string());
  }
  fs::path home() const { return dir / "home"; }
  // Mirrors where the commands keep account profiles below XDG_DATA_HOME. If that layout changes,
  // this path must change with it, or tests will look in the wrong folder.
  fs::path profile(const std::string& provider, const std::string& id) const {
    return dir / "data" / "com.orvex.desktop" / "provider-accounts" / provider / id;
  }
  std::string call_error(const std::string& name, const std::string& body) { return test::invoke_error(states, name, body); }
  // Success of these commands is the JSON value null, so an answer carrying data fails the check
  // as well.
  void call_ok(const std::string& name, const std::string& body) {
    auto answer = test::invoke_command(states, name, body);
    EXPECT_TRUE(answer.ok) << answer.json;
    EXPECT_EQ(answer.json, "null");
  }

  test::TempDir dir;
  test::EnvGuard env;
  framework::StateRegistry states;
};

TEST_F(AccountMoves, CodexTransferCarriesChainTwinsSpawnedThreadsAndClosedEdges) {
  fs::path source = home() / ".codex";
  // t1 inherits from base1, which inherits from base0 (archived); t1 spawned
  // c1 (closed) and c2 (open, no file); c1 spawned c3.
  fs::path own = write_rollout(source, "t1", std::string("base1"));
  // t1 now exists both plain and compressed, and both twins must arrive.
  compress(own);
  write_rollout(source, "base1", std::string("base0"));
  write_rollout(source, "base0", std::nullopt, "archived_sessions");
  write_rollout(source, "c1");
  write_rollout(source, "c3");
  write_rollout(source, "unrelated");
  {
    // The edge from zz points at t1 as a child. It must not be carried, because the walk goes from
    // a thread to those it spawned and not up to its parent.
    auto db = state_db(source);
    ASSERT_TRUE(db.exec("INSERT INTO thread_spawn_edges VALUES ('t1','c1','closed'),('t1','c2','open'),"
                        "('c1','c3','closed'),('zz','t1','closed')").ok());
  }
  fs::path target = profile("codex", "work");
  // Edges are written just to a database that already exists in the target, so one is made here
  // and closed at once.
  state_db(target);

  call_ok("provider_session_transfer", R"({"provider":"codex","toAccountId":"work","providerSessionId":"t1"})");
  std::vector<std::string> day;
  // base0 is expected under sessions although its source lies in archived_sessions. c2 and
  // "unrelated" are absent from the list, and c2 having no file does not fail the transfer.
  for (const char* id : {"base0", "base1", "c1", "c3", "t1"}) day.push_back("2025/01/07/" + rollout_name(id));
  day.insert(day.end() - 1, "2025/01/07/" + rollout_name("t1") + ".zst");
  // files_below sorts its result, so the expected names are sorted too; where the .zst name was
  // inserted does not matter.
  std::sort(day.begin(), day.end());
  EXPECT_EQ(files_below(target / "sessions"), day);
  EXPECT_EQ(read_file(target / "sessions/2025/01/07" / rollout_name("t1")), read_file(own));
  // c1 to c3 shows that the walk goes on below the first level. The open edge to c2 is left
  // behind.
  EXPECT_EQ(edges_in(target / "state_5.sqlite"), (std::vector<AgentEdge>{{"t1", "c1", "closed"}, {"c1", "c3", "closed"}}));
  EXPECT_FALSE(fs::exists(target / "history.jsonl"));
  // The transfer is a copy: the source keeps its file.
  EXPECT_TRUE(fs::exists(source / "sessions/2025/01/07" / rollout_name("t1")));

  // The same folder (through a link too) answers null and reads nothing:
  // "work" has no "sessions" folder a transfer could read.
  fs::create_directories(dir / "links");
  fs::path work = profile("codex", "work");
  fs::remove_all(work / "sessions");
  fs::create_directory_symlink(work, dir / "links" / "codex");
  // The request below names no target account, so the target is the default folder, which
  // CODEX_HOME now makes the link. Its path differs from that of "work" but resolves to the same
  // folder; comparing path texts would miss this.
  env.set("CODEX_HOME", (dir / "links" / "codex").string());
  call_ok("provider_session_transfer", R"({"provider":"codex","fromAccountId":"work","providerSessionId":"t1"})");
  EXPECT_FALSE(fs::exists(work / "sessions"));
  env.unset("CODEX_HOME");
}

TEST_F(AccountMoves, TransferRefusalsComeBeforeAnyFile) {
  std::string id128(128, 'a');
  // 128 letters and one more make 129, just over the limit.
  EXPECT_EQ(call_error("provider_session_transfer",
                       R"({"provider":"codex","toAccountId":"w","providerSessionId":")" + id128 + "a\"}"),
            "Invalid provider session id");
  EXPECT_EQ(call_error("provider_session_transfer", R"({"provider":"codex","toAccountId":"w","providerSessionId":"a.b"})"),
            "Invalid provider session id");
  EXPECT_FALSE(fs::exists(profile("codex", "w")));
  // The two messages differ by the account asked for: "default" is refused as an account, a named
  // one as an account profile.
  EXPECT_EQ(call_error("provider_session_transfer", R"({"provider":"gemini","toAccountId":"default","providerSessionId":"a"})"),
            "Provider accounts are not supported for this provider");
  EXPECT_EQ(call_error("provider_session_transfer", R"({"provider":"gemini","fromAccountId":"x","providerSessionId":"a"})"),
            "Provider account profiles are not supported for this provider");
  // Without "sessions" the system's text for the missing folder.
  fs::create_directories(home() / ".codex");
  EXPECT_EQ(call_error("provider_session_transfer", R"({"provider":"codex","toAccountId":"w","providerSessionId":"t1"})"),
            "No such file or directory (os error 2)");
  // Both searched folders now exist but hold no t1, so the answer changes from the system's text
  // to the command's own message.
  write_rollout(home() / ".codex", "other");
  fs::create_directories(home() / ".codex" / "archived_sessions");
  EXPECT_EQ(call_error("provider_session_transfer", R"({"provider":"codex","toAccountId":"w","providerSessionId":"t1"})"),
            "Could not find the Codex conversation to carry over");
}

TEST_F(AccountMoves, CodexEdgesReadFromSqliteHomeAndSkippedWithoutTargetDatabase) {
  fs::path source = home() / ".codex";
  write_rollout(source, "t1");
  write_rollout(source, "c1");
  fs::path elsewhere = dir / "sqlite-home";
  {
    auto db = state_db(elsewhere);
    ASSERT_TRUE(db.exec("INSERT INTO thread_spawn_edges VALUES ('t1','c1','closed')").ok());
  }
  // The .codex folder holds no database in this test, so the edge can be found just through this
  // variable.
  env.set("CODEX_SQLITE_HOME", elsewhere.string());
  call_ok("provider_session_transfer", R"({"provider":"codex","toAccountId":"a","providerSessionId":"t1"})");
  // t1 and c1. The second file proves that the edge was read, as nothing else links c1 to t1.
  EXPECT_EQ(files_below(profile("codex", "a") / "sessions").size(), 2u);
  EXPECT_FALSE(find_codex_state_database(profile("codex", "a")).value().has_value());
  state_db(profile("codex", "a"));
  // Repeating the transfer over files already copied succeeds, and the edge missed the first time
  // is now written.
  call_ok("provider_session_transfer", R"({"provider":"codex","toAccountId":"a","providerSessionId":"t1"})");
  EXPECT_EQ(edges_in(profile("codex", "a") / "state_5.sqlite"), (std::vector<AgentEdge>{{"t1", "c1", "closed"}}));
}

TEST_F(AccountMoves, ClaudeTransferCopiesFoldersThenTranscriptWithoutLinks) {
  fs::path source = home() / ".claude";
  const std::string id = "s1";
  // A plain file among the project folders must be stepped over when the chat is searched for.
  write_file(source / "projects" / "a-file", "x");
  write_file(source / "projects" / "-work-app" / (id + ".jsonl"), "{\"a\":1}\n");
  write_file(source / "projects" / "-work-app" / id / "subagents" / "x.jsonl", "sub");
  // The link points at the whole temporary folder, which also contains the target. Following it
  // would copy the tree into itself.
  fs::create_directory_symlink(dir.path(), source / "projects" / "-work-app" / id / "link");
  write_file(source / "file-history" / id / "f1", "v1");
  write_file(profile("claude", "b") / "projects" / "-work-app" / "keep.jsonl", "keep");

  call_ok("provider_session_transfer", R"({"provider":"claude","toAccountId":"b","providerSessionId":"s1"})");
  fs::path target = profile("claude", "b");
  EXPECT_EQ(files_below(target / "projects"),
            (std::vector<std::string>{"-work-app/keep.jsonl", "-work-app/s1.jsonl", "-work-app/s1/subagents/x.jsonl"}));
  EXPECT_EQ(read_file(target / "file-history" / id / "f1"), "v1");
  // symlink_status looks at the link itself, so even a dangling one would be noticed; the listing
  // above would not show a link to a folder.
  EXPECT_FALSE(fs::exists(fs::symlink_status(target / "projects" / "-work-app" / id / "link")));

  // Transcript alone: no empty folders.
  write_file(source / "projects" / "-work-app" / "s2.jsonl", "{}\n");
  call_ok("provider_session_transfer", R"({"provider":"claude","toAccountId":"b","providerSessionId":"s2"})");
  // s2 has neither a companion folder nor file history, so neither may appear in the target.
  EXPECT_FALSE(fs::exists(target / "projects" / "-work-app" / "s2"));
  EXPECT_FALSE(fs::exists(target / "file-history" / "s2"));
  EXPECT_EQ(call_error("provider_session_transfer", R"({"provider":"claude","toAccountId":"b","providerSessionId":"s3"})"),
            "Could not find the Claude conversation to carry over");
}

// Adds one fixed chat to the account folders. The tests change its source and target files and
// call the copy command with the same body.
class ClaudeChatCopy : public AccountMoves {
 protected:
  // Has the form of a UUID because the command refuses other ids. The letters are capitals and the
  // file names use them unchanged.
  static constexpr const char* kId = "0A1B2C3D-0000-4000-8000-00000000000F";
  fs::path source_chat() const { return home() / ".claude" / "projects" / "-old-place" / (std::string(kId) + ".jsonl"); }
  fs::path target_chat() const { return profile("claude", "b") / "projects" / "-old-place" / (std::string(kId) + ".jsonl"); }
  // The cwd differs on purpose from the chat's folder. Named after /new/place the folder would be
  // -new-place, but target_chat() expects the copy under the source's -old-place.
  std::string copy_body(const std::string& to = "b") const {
    return R"({"fromAccount":"default","toAccount":")" + to + R"(","sessionId":")" + kId + R"(","cwd":"/new/place"})";
  }
};

TEST_F(ClaudeChatCopy, CopiesOnceGrowsAndRefusesAnotherVersion) {
  write_file(source_chat(), "line1\n");
  fs::path companion = source_chat().parent_path() / kId;
  write_file(companion / "tool-results" / "a.txt", "a");
  // Unlike provider_session_transfer, which fills a Codex profile folder that did not exist, this
  // command wants the target folder to be there first.
  EXPECT_EQ(call_error("claude_copy_session", copy_body()),
            "The target account has no Claude profile folder yet; sign in to it first");
  fs::create_directories(profile("claude", "b"));
  call_ok("claude_copy_session", copy_body());
  EXPECT_EQ(read_file(target_chat()), "line1\n");
  EXPECT_EQ(read_file(target_chat().parent_path() / kId / "tool-results" / "a.txt"), "a");

  // Identical: not rewritten; the companion folder is still merged.
  // An old time stamp shows any rewrite.
  fs::last_write_time(target_chat(), fs::last_write_time(target_chat()) - std::chrono::hours(48));
  struct stat before {};
  ::stat(target_chat().c_str(), &before);
  // The target now has its own a.txt, while b.txt is new in the source. The merge must add the
  // second and leave the first alone.
  write_file(target_chat().parent_path() / kId / "tool-results" / "a.txt", "theirs");
  write_file(companion / "tool-results" / "b.txt", "b");
  call_ok("claude_copy_session", copy_body());
  struct stat after {};
  ::stat(target_chat().c_str(), &after);
  EXPECT_EQ(before.st_mtim.tv_sec, after.st_mtim.tv_sec);
  // Nanoseconds are compared as well, so a rewrite that restored the time to whole seconds would
  // still be caught.
  EXPECT_EQ(before.st_mtim.tv_nsec, after.st_mtim.tv_nsec);
  EXPECT_EQ(read_file(target_chat().parent_path() / kId / "tool-results" / "a.txt"), "theirs");
  EXPECT_EQ(read_file(target_chat().parent_path() / kId / "tool-results" / "b.txt"), "b");

  // The target's "line1" is the beginning of the longer source, so the chat has merely grown and
  // the target is brought up to date.
  write_file(source_chat(), "line1\nline2\n");
  call_ok("claude_copy_session", copy_body());
  EXPECT_EQ(read_file(target_chat()), "line1\nline2\n");

  // The first text is ahead of the source by one line, the second departs from it at line two. In
  // both the target holds lines the source lacks, so it is refused and kept as it is.
  for (const char* theirs : {"line1\nline2\nline3\n", "line1\nlineX\n"}) {
    write_file(target_chat(), theirs);
    EXPECT_EQ(call_error("claude_copy_session", copy_body()),
              "The target account already has a different version of this chat");
    EXPECT_EQ(read_file(target_chat()), theirs);
  }
  auto listing = files_below(target_chat().parent_path());
  // Runs after copies and refusals alike, so a temporary file left by either would be found.
  for (const std::string& name : listing) EXPECT_EQ(name.find(".tmp-"), std::string::npos) << name;
}

TEST_F(ClaudeChatCopy, RefusalsWriteNothing) {
  EXPECT_EQ(call_error("claude_copy_session", copy_body()), "The source account has no saved Claude chats");
  write_file(source_chat(), "x\n");
  EXPECT_EQ(call_error("claude_copy_session", copy_body("default")), "The source and target accounts are the same");
  EXPECT_EQ(call_error("claude_copy_session",
                       R"({"fromAccount":"default","toAccount":"b","sessionId":"not-a-uuid","cwd":"/x"})"),
            "Invalid Claude session id");
  fs::create_directories(profile("claude", "b"));
  // The id is well formed but no file has it, so the refusal comes from the search and not from
  // the id check.
  EXPECT_EQ(call_error("claude_copy_session", R"({"fromAccount":"default","toAccount":"b","sessionId":")" +
                                                  std::string("00000000-0000-4000-8000-000000000000") + R"(","cwd":"/x"})"),
            "This chat was not found in the source account");
  // The profile folder exists by now, so a missing "projects" shows that the refused copy created
  // nothing inside it.
  EXPECT_FALSE(fs::exists(profile("claude", "b") / "projects"));
  // The colon and the backslash after it each become a dash, hence the two after C; the underscore
  // is replaced as well.
  EXPECT_EQ(claude_project_folder_name("C:\\Users\\dev\\my_app"), "C--Users-dev-my-app");
  // The accented letter takes two bytes but gives one dash, so replacement goes by character. With
  // the slashes around it that makes three.
  EXPECT_EQ(claude_project_folder_name("/home/é/x"), "-home---x");
}

}  // namespace
}  // namespace orvex::provider_sessions
