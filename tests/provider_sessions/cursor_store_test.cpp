/*
 * Tests the code that reads Cursor chat stores, which are SQLite files under a home folder's
 * .cursor directory, and turns them into lists of tool calls and subagent runs. A test builds real
 * stores in a temporary home, points HOME at it, then calls the readers directly or through the
 * command registry and compares the answers. Stores hold one metadata row plus blobs, and the
 * order in which blobs are inserted decides which ones count as newest. Further tests pin the id
 * rules, a store locked by a second process, and that reading leaves the files unchanged.
 */
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <map>

#include <gtest/gtest.h>

#include "common/sqlite.h"
#include "support/command_invoke.h"
#include "support/env_guard.h"
#include "json/reader.h"
#include "json/writer.h"
#include "platform/managed_child.h"
#include "provider_sessions/cursor_store.h"
#include "provider_sessions/cursor_subagent_runs.h"
#include "provider_sessions/cursor_tool_calls.h"
#include "support/temp_dir.h"

namespace orvex::provider_sessions {
namespace {

namespace fs = std::filesystem;

// A Cursor chat store on disk, shaped as Cursor writes it.
class StoreFile {
 public:
  // With `wal` the store keeps a write-ahead log while this writer is open,
  // as a running Cursor does.
  StoreFile(const fs::path& path, const std::string& metadata, bool wal = false) : path_(path) {
    // SQLite creates a missing database file but not its folder, so the chat folder has to exist
    // before the open.
    fs::create_directories(path.parent_path());
    conn_ = sqlite::Connection::open(path.string()).value();
    EXPECT_TRUE(conn_.exec(wal ? "PRAGMA journal_mode=WAL;" : "PRAGMA synchronous=OFF;").ok());
    // Plain CREATE TABLE fails if the tables are already there, so each StoreFile needs a path
    // that no earlier one has used.
    EXPECT_TRUE(conn_.exec("CREATE TABLE meta (key TEXT PRIMARY KEY, value TEXT);"
                           "CREATE TABLE blobs (id TEXT PRIMARY KEY, data BLOB);")
                    .ok());
    // The metadata is bound as given and not checked, which lets tests store hex text, broken text
    // or an empty string under key '0'.
    EXPECT_TRUE(conn_.execute("INSERT INTO meta (key, value) VALUES ('0', ?1)", metadata).ok());
  }
  // Appends one record as a BLOB.
  void blob(const std::string& id, const std::string& data) {
    // The id is the primary key, so a repeated id makes run() fail. The ASSERT macros leave only
    // this method, and the calling test goes on with the failure recorded.
    auto stmt = conn_.prepare("INSERT INTO blobs (id, data) VALUES (?1, ?2)").value();
    ASSERT_TRUE(stmt.bind(1, id).ok());
    // The length is passed explicitly and SQLITE_TRANSIENT makes SQLite take its own copy, so the
    // data need not outlive the bind.
    ASSERT_EQ(sqlite3_bind_blob(stmt.handle(), 2, data.data(), static_cast<int>(data.size()), SQLITE_TRANSIENT),
              SQLITE_OK);
    ASSERT_TRUE(stmt.run().ok());
  }
  // Ends the writer's connection but keeps path_, so path() can still be used to reopen or inspect
  // the store.
  void close() { conn_.close(); }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
  sqlite::Connection conn_;
};

std::string text_of(const json::Value& v) { return json::to_text(v); }

// A second process, the sqlite3 CLI, holding an exclusive lock on a store in
// the middle of a write, until it is stopped by its pid.
class LockHolder {
 public:
  // Returns only once the child has reported the lock, so a test may read the store straight
  // afterwards without racing the child's start.
  explicit LockHolder(const fs::path& store) {
    platform::ChildCommand cmd;
    cmd.program = "sqlite3";
    cmd.args = {"-batch", store.string()};
    cmd.stdin_stream = platform::Stdio::pipe();
    cmd.stdout_stream = platform::Stdio::pipe();
    child_ = platform::spawn_managed_child(std::move(cmd)).value();
    in_ = child_->take_stdin();
    // The script has no COMMIT, so the transaction stays open and keeps its lock. The .print comes
    // last, so its text can appear only after the statements before it have been processed.
    const std::string script =
        "PRAGMA locking_mode=EXCLUSIVE;\nBEGIN EXCLUSIVE;\n"
        "INSERT INTO blobs (id, data) VALUES ('held', x'7b7d');\n.print locked\n";
    EXPECT_EQ(::write(in_.get(), script.data(), script.size()), static_cast<ssize_t>(script.size()));
    platform::UniqueFd out = child_->take_stdout();
    // Output may arrive in several reads, so it is gathered until the marker is whole. If the
    // child exits early, read returns 0, the loop ends, and the expectation below shows what was
    // printed.
    std::string said;
    char buf[256];
    ssize_t n;
    while (said.find("locked\n") == std::string::npos && (n = ::read(out.get(), buf, sizeof buf)) > 0) said.append(buf, n);
    EXPECT_NE(said.find("locked\n"), std::string::npos) << said;
  }
  // Waiting after the signal makes sure the process is gone, and its lock with it, before the
  // destructor returns. The uncommitted row is never stored.
  ~LockHolder() {
    ::kill(child_->pid(), SIGTERM);
    child_->wait();
  }

 private:
  std::unique_ptr<platform::ChildProcess> child_;
  // Kept open for the holder's whole life: closing the pipe would give the CLI end of input, and
  // it would exit and release the lock.
  platform::UniqueFd in_;
};

// What a store file is on disk: its bytes and modification time.
struct FileState {
  std::string bytes;
  fs::file_time_type modified;
  // Compares both fields, so a rewrite with identical bytes still counts as a change if it moves
  // the modification time.
  bool operator==(const FileState&) const = default;
};
// The file must exist, since last_write_time throws for a missing one.
FileState state_of(const fs::path& file) { return {test::read_file(file), fs::last_write_time(file)}; }
// Directory iteration has no fixed order, so the names are sorted to make two listings comparable.
std::vector<std::string> names_in(const fs::path& folder) {
  std::vector<std::string> out;
  for (const auto& entry : fs::directory_iterator(folder)) out.push_back(entry.path().filename().string());
  std::sort(out.begin(), out.end());
  return out;
}

// Gives each test its own home folder. HOME points at it and the Windows home variables are
// cleared, so unsetting HOME later in a test leaves no home to be found.
class CursorStores : public ::testing::Test {
 protected:
  void SetUp() override {
    env.unset("USERPROFILE");
    env.unset("HOMEDRIVE");
    env.unset("HOMEPATH");
    env.set("HOME", home.path().string());
  }
  fs::path acp(const std::string& chat) const { return home.path() / ".cursor" / "acp-sessions" / chat / "store.db"; }
  // Chats sit one level deeper than acp sessions, under a group folder, so a lookup by chat id has
  // to search the groups.
  fs::path chats(const std::string& group, const std::string& chat) const {
    return home.path() / ".cursor" / "chats" / group / chat / "store.db";
  }
  // Builds the metadata that ties a subagent to its parent session and to the tool call that
  // started it. The parts are joined without JSON escaping, so they must not contain quotes or
  // backslashes.
  static std::string subagent_meta(const std::string& agent, const std::string& parent, const std::string& call,
                                   const std::string& type = "code_explorer") {
    return R"({"agentId":")" + agent + R"(","subagentInfo":{"parentAgentId":")" + parent + R"(","toolCallId":")" +
           call + R"(","typeName":")" + type + R"("}})";
  }

  // Runs a command by name with a JSON body, which covers argument parsing and the JSON form of
  // the answer as well as the reader itself.
  test::CommandAnswer invoke(const std::string& name, const std::string& body) {
    return test::invoke_command(states, name, body);
  }

  test::EnvGuard env;
  test::TempDir home;
  framework::StateRegistry states;
};

// An id may have 240 characters but not 241. Blanks around an id are accepted, yet the blank and
// dot checks look past them, so " .. " fails like "..", while "..." and ".hidden" are ordinary
// names. The id with a zero byte is built with an explicit length, as it would otherwise end at
// "a".
TEST(CursorIds, ChecksWithoutChangingTheId) {
  struct Case {
    std::string id;
    bool ok;
  } cases[] = {
      {std::string(240, 'a'), true},
      {std::string(241, 'a'), false},
      {"  chat-1 \t", true},
      {"   ", false},
      {"", false},
      {"a/b", false},
      {"a\\b", false},
      {std::string("a\0b", 3), false},
      {".", false},
      {"..", false},
      {" .. ", false},
      {"\t.\n", false},
      {"...", true},
      {".hidden", true},
  };
  // The failure message prints the length instead of the id, because some ids are blank, very long
  // or hold a zero byte.
  for (const Case& c : cases) {
    EXPECT_EQ(validate_cursor_id(c.id, "session").ok(), c.ok) << c.id.size();
  }
  // The second argument is the label that appears in the error text.
  EXPECT_EQ(validate_cursor_id("", "session").error(), "Invalid session id");
  EXPECT_EQ(validate_cursor_id("x/y", "tool call").error(), "Invalid tool call id");
  // Both commands refuse a session id or tool call id that names a folder's
  // own entry or its parent before anything is read.
  EXPECT_EQ(cursor_tool_calls("..", {"call-1"}).error(), "Invalid session id");
  EXPECT_EQ(cursor_tool_calls("chat", {" . "}).error(), "Invalid tool call id");
  EXPECT_EQ(cursor_subagent_runs(" .. ", {"call-1"}, std::nullopt).error(), "Invalid session id");
  EXPECT_EQ(cursor_subagent_runs("chat", {"call-1", ".."}, std::nullopt).error(), "Invalid tool call id");
  // The count is checked before the ids themselves.
  std::vector<std::string> many(257, "bad/id");
  EXPECT_EQ(validate_cursor_request("chat", many).error(), "Too many tool call ids");
  // 256 is the largest accepted count, and repeated ids are allowed within it.
  std::vector<std::string> fine(256, "call-1");
  EXPECT_TRUE(validate_cursor_request("chat", fine).ok());
}

// Ids match when they are equal or share a long enough piece between whitespace, newlines
// included. The 13 characters of "call_12345678" suffice, while the shared "aaaa" is too short.
TEST(CursorIds, MatchWholeOrByLongPieces) {
  struct Case {
    std::string a, b;
    bool match;
  } cases[] = {
      {"abc", "abc", true},
      {"toolu_0123456789ab xyzw", "toolu_0123456789ab", true},
      {"toolu_0123456789ab", "toolu_0123456789ab xyzw", true},
      {"call_12345678\nfc_99999999", "call_12345678", true},
      {"aaaa bbbb", "aaaa cccc", false},
      {"shared-piece-1 left", "right shared-piece-1", true},
      {"short", "shorter", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(texts_match_or_share_piece(c.a, c.b), c.match) << c.a << " / " << c.b;
    // The index must agree with the pairwise check for the same two texts, even when an unrelated
    // id comes first in the request.
    const std::vector<std::string> requested{"unrelated-id-1", c.b};
    EXPECT_EQ(CursorIdIndex(requested).first_match(c.a) != nullptr, c.match) << c.a << " / " << c.b;
  }
  // Of several requested ids that match, the first in their order.
  const std::vector<std::string> both{"toolu_0123456789ab extra", "toolu_0123456789ab"};
  // Request order beats exactness: both[0] matches only by a piece, both[1] as a whole, and
  // both[0] wins. The result points into the caller's vector, so that vector must outlive any use
  // of it.
  EXPECT_EQ(CursorIdIndex(both).first_match("toolu_0123456789ab"), &both[0]);
}

// Texts in an array are joined by newlines and entries without text are skipped, so no blank line
// stands for the image. A number or a null pointer gives an empty string, not an error.
TEST(CursorContent, TextOfEachShape) {
  auto text = [](const std::string& json) {
    json::Value v = json::parse(json).value();
    return cursor_content_text(&v);
  };
  EXPECT_EQ(text(R"([{"text":"a"},{"type":"image"},{"text":"b"}])"), "a\nb");
  EXPECT_EQ(text(R"({"text":""})"), "");
  EXPECT_EQ(text(R"({"text":"x"})"), "x");
  EXPECT_EQ(text(R"("plain")"), "plain");
  EXPECT_EQ(text("12"), "");
  EXPECT_EQ(cursor_content_text(nullptr), "");
  // Hex digits are accepted in either case, and a character that is not a hex digit fails the
  // whole decode.
  EXPECT_EQ(decode_hex_text("7b7D").value(), "{}");
  EXPECT_FALSE(decode_hex_text("7g").ok());
}

TEST_F(CursorStores, MetadataLimitsAndForms) {
  // Writes a store, closes it and reads the metadata back through the reader's own open. Each call
  // needs a new file name, because the tables are created afresh.
  auto metadata_of = [&](const std::string& name, const std::string& value) {
    StoreFile store(home / name, value);
    store.close();
    auto conn = cursor_store_open(store.path().string());
    EXPECT_TRUE(conn.ok());
    return read_cursor_metadata(*conn);
  };
  // The fixed JSON around the x's takes 14 characters, 12 before and 2 after, so the text is
  // exactly 65536 bytes. That size is accepted, and one trailing space makes it too large.
  std::string padded = R"({"agentId":")" + std::string(65536 - 14, 'x') + R"("})";
  ASSERT_EQ(padded.size(), 65536u);
  EXPECT_TRUE(metadata_of("exact.db", padded).ok());
  EXPECT_EQ(metadata_of("over.db", padded + " ").error(), "Cursor metadata is too large");
  // Metadata may be JSON or the hex form of JSON. Three digits are neither, while "7b7d" decodes
  // to an empty object.
  EXPECT_EQ(metadata_of("odd.db", "7b7").error(), "Invalid Cursor metadata");
  EXPECT_EQ(text_of(metadata_of("hex.db", "7b7d").value()), "{}");
  EXPECT_FALSE(metadata_of("empty.db", "").ok());
}

TEST_F(CursorStores, OpensOddPathsAsEscapedUrisAndWalStoresPlainly) {
  // In a URI, "?" starts the query, "#" the fragment and "%" an escape, so an unescaped path would
  // name a different file.
  fs::path odd = home / "100% #1?" / "store.db";
  StoreFile store(odd, R"({"agentId":"odd"})");
  store.close();
  auto conn = cursor_store_open(odd.string());
  ASSERT_TRUE(conn.ok()) << conn.error();
  EXPECT_EQ(text_of(read_cursor_metadata(*conn).value()), R"({"agentId":"odd"})");
  // Beside a write-ahead log the plain path is opened.
  fs::path wal = home / "walled" / "store.db";
  {
    StoreFile live(wal, R"({"agentId":"wal"})");
    // This store is not in WAL mode. An empty file with the right name is put beside it to stand
    // for the log.
    test::write_file(wal.string() + "-wal", "");
    auto plain = cursor_store_open(wal.string());
    ASSERT_TRUE(plain.ok()) << plain.error();
    EXPECT_EQ(text_of(read_cursor_metadata(*plain).value()), R"({"agentId":"wal"})");
  }
}

TEST_F(CursorStores, FindsTheAcpStoreFirstAndDropsDeletedCacheEntries) {
  StoreFile in_chats(chats("ws-1", "chat-a"), "{}");
  StoreFile in_acp(acp("chat-a"), "{}");
  EXPECT_EQ(cursor_find_store_db("chat-a").value(), acp("chat-a").string());
  in_acp.close();
  // The first lookup found this store, so the next one must notice that it is gone and move on to
  // the copy under chats.
  fs::remove_all(acp("chat-a").parent_path());
  EXPECT_EQ(cursor_find_store_db("chat-a").value(), chats("ws-1", "chat-a").string());
  in_chats.close();
  fs::remove_all(home.path() / ".cursor");
  EXPECT_EQ(cursor_find_store_db("chat-a").error(), "Cursor session chat-a was not found");
}

// Covers which calls are returned and under which id. A request matched by a piece, such as
// "call_12345678", comes back in the form that was asked for, not the longer stored one.
TEST_F(CursorStores, ToolCallsNewestFirstUnderTheRequestedIds) {
  StoreFile store(acp("chat-t"), R"({"agentId":"chat-t"})");
  // A type spelled with an escape is still a tool call.
  store.blob("b0", R"({"role":"assistant","content":[{"type":"tool\u002dcall","toolCallId":"call_escaped","toolName":"Read","args":{}}]})");
  // The same call id is in b1 and b2. The later blob wins, so the expected args hold "new" and the
  // call is listed once, although it is also requested twice.
  store.blob("b1", R"({"role":"assistant","content":[{"type":"tool-call","toolCallId":"call_old","toolName":"Read","args":{"path":"old"}}]})");
  // In a raw string the \n stays an escape for the JSON parser, so the stored id holds a real
  // newline between its two pieces. A null args value is returned as null, but a call without args
  // is left out.
  store.blob("b2", R"({"role":"assistant","content":[)"
                   R"({"type":"tool-call","toolCallId":"call_old","toolName":"Read","args":{"path":"new"}},)"
                   R"({"type":"tool-call","toolCallId":"call_nullargs","toolName":"Glob","args":null},)"
                   R"({"type":"tool-call","toolCallId":"call_noargs","toolName":"Glob"},)"
                   R"({"type":"tool-call","toolCallId":"call_12345678\nfc_abcdefgh","toolName":"Shell","args":{"command":"ls"}},)"
                   R"({"type":"tool-call","toolCallId":"call_spaced_id","toolName":"Grep","args":{"pattern":"x"}}]})");
  // A blob that is not JSON is passed over and does not fail the request.
  store.blob("b3", "not json");
  std::string big = R"({"role":"assistant","content":[{"type":"tool-call","toolCallId":"call_big","toolName":"Write","args":{}}]})";
  // JSON allows trailing spaces, so this record of 262145 bytes is still valid. It is left out for
  // its size alone, and call_big is missing from the result.
  store.blob("b4", big + std::string(262145 - big.size(), ' '));
  auto calls = cursor_tool_calls("chat-t", {"call_old", "call_old", "call_nullargs", "call_noargs", "call_12345678",
                                            "call_big", "call_missing", "  call_spaced_id\t", "call_escaped"});
  ASSERT_TRUE(calls.ok()) << calls.error();
  std::vector<std::string> got;
  for (const auto& c : *calls) got.push_back(c.tool_call_id + " " + c.tool_name + " " + text_of(c.args));
  EXPECT_EQ(got, (std::vector<std::string>{R"(call_old Read {"path":"new"})", "call_nullargs Glob null",
                                           R"(call_12345678 Shell {"command":"ls"})",
                                           // an id sent with blanks around it comes back exactly as sent
                                           "  call_spaced_id\t Grep {\"pattern\":\"x\"}", "call_escaped Read {}"}));

  EXPECT_EQ(cursor_tool_calls("chat-t", {}).value().size(), 0u);
  // The store is looked up even when no ids are requested, so an unknown chat is an error and not
  // an empty list.
  EXPECT_EQ(cursor_tool_calls("chat-none", {}).error(), "Cursor session chat-none was not found");
  EXPECT_EQ(cursor_tool_calls("a/b", {"x"}).error(), "Invalid session id");

  auto answer = invoke("cursor_tool_calls", R"({"sessionId":"chat-t","toolCallIds":["call_old"]})");
  EXPECT_TRUE(answer.ok);
  EXPECT_EQ(answer.json, R"([{"toolCallId":"call_old","toolName":"Read","args":{"path":"new"}}])");
}

// Follows one subagent store from its blobs to a run. The metadata gives the parent, agent and
// type, a user message the prompt, assistant messages the model and steps, and tool results the
// status and output of earlier tool steps.
TEST_F(CursorStores, SubagentRunsOfOneParent) {
  StoreFile run(acp("sub-1"), subagent_meta("agent-1", "parent", "toolu_first-call-id"));
  // The prompt is only the trimmed text inside the user_query tags, without the context around it.
  run.blob("u1", R"({"role":"user","content":[{"type":"text","text":"context <user_query>  Find the bug  </user_query> tail"}]})");
  // The blank text makes no step. Unlike cursor_tool_calls, a run keeps a call without args, so t3
  // appears with its args unset.
  run.blob("a1", R"({"role":"assistant","providerOptions":{"cursor":{"systemPromptFingerprint":{"model":" composer-2 "}}},)"
                 R"("content":[{"type":"reasoning","text":"thinking"},{"type":"text","text":"   "},)"
                 R"({"type":"tool-call","toolCallId":"t1","toolName":"Read","args":{"path":"a.ts"}},)"
                 R"({"type":"tool-call","toolCallId":"t2","toolName":"Shell","args":[1]},)"
                 R"({"type":"tool-call","toolCallId":"t3","toolName":"Grep"}]})");
  // A repeat of t1 adds no second step and does not rename the first, which stays "Read".
  run.blob("a2", R"({"role":"assistant","content":[{"type":"tool-call","toolCallId":"t1","toolName":"Again"}]})");
  // isError true turns t2 to failed, and t3 without the flag counts as completed. A blank result
  // leaves the output unset, and a result for an unknown call is ignored.
  run.blob("r1", R"({"role":"tool","content":[{"type":"tool-result","toolCallId":"t1","result":"file text","isError":false},)"
                 R"({"type":"tool-result","toolCallId":"t2","result":[{"text":"boom"}],"isError":true},)"
                 R"({"type":"tool-result","toolCallId":"t3","result":"  "},)"
                 R"({"type":"tool-result","toolCallId":"elsewhere","result":"x"}]})");
  // Another parent's subagent, the same agent again under chats, and an empty store.
  StoreFile other(acp("sub-2"), subagent_meta("agent-2", "someone-else", "toolu_first-call-id"));
  StoreFile twin(chats("ws", "sub-3"), subagent_meta("agent-1", "parent", "toolu_first-call-id"));
  StoreFile empty(chats("ws", "sub-4"), subagent_meta("agent-4", "parent", "toolu_second-call", "explore"));

  // Takes the .cursor folder directly, so no home lookup is involved. Three ids are requested but
  // two runs return: sub-2 has another parent, and sub-3 repeats agent-1.
  auto runs = cursor_read_subagent_runs((home.path() / ".cursor").string(), "parent",
                                        {"toolu_second-call", "toolu_first-call-id extra", "toolu_first-call-id"}, {});
  ASSERT_EQ(runs.size(), 2u);
  const auto& first = runs[0];
  EXPECT_EQ(first.tool_call_id, "toolu_first-call-id extra");  // the first requested id that matches
  EXPECT_EQ(first.agent_id, "agent-1");
  // The revision equals the number of blobs in the store: u1, a1, a2 and r1 give 4, and the empty
  // store gives 0.
  EXPECT_EQ(first.revision, "4");
  EXPECT_EQ(first.agent_type, "code_explorer");
  EXPECT_EQ(first.model, "composer-2");
  EXPECT_EQ(first.prompt, "Find the bug");
  std::string steps;
  // Each step becomes one line with "-" for unset fields, so a single comparison covers ids, order
  // and values. Text steps are numbered by their place in the message, tool steps by their call
  // id.
  for (const auto& s : first.steps) {
    steps += s.id + "|" + s.kind + "|" + s.text + "|" + s.tool_name.value_or("-") + "|" +
             (s.args ? text_of(*s.args) : "-") + "|" + s.status.value_or("-") + "|" + s.output.value_or("-") + "\n";
  }
  EXPECT_EQ(steps,
            "agent-1:a1:0|reasoning|thinking|-|-|-|-\n"
            "agent-1:tool:t1|tool||Read|{\"path\":\"a.ts\"}|completed|file text\n"
            "agent-1:tool:t2|tool||Shell|[1]|failed|boom\n"
            "agent-1:tool:t3|tool||Grep|-|completed|-\n");
  EXPECT_EQ(runs[1].agent_id, "agent-4");
  EXPECT_EQ(runs[1].revision, "0");
  EXPECT_TRUE(runs[1].steps.empty());
  EXPECT_FALSE(runs[1].prompt || runs[1].model);

  // A current known revision leaves the run out (and its twin too); a stale one returns it.
  auto known = cursor_read_subagent_runs((home.path() / ".cursor").string(), "parent", {"toolu_first-call-id"},
                                         {{"agent-1", "4"}});
  EXPECT_TRUE(known.empty());
  auto stale = cursor_read_subagent_runs((home.path() / ".cursor").string(), "parent", {"toolu_first-call-id"},
                                         {{"agent-1", "3"}});
  ASSERT_EQ(stale.size(), 1u);
  EXPECT_EQ(stale[0].revision, "4");

  auto answer = invoke("cursor_subagent_runs", R"({"sessionId":"parent","toolCallIds":["toolu_second-call"]})");
  EXPECT_TRUE(answer.ok);
  EXPECT_EQ(answer.json,
            R"([{"toolCallId":"toolu_second-call","agentId":"agent-4","revision":"0","agentType":"explore",)"
            R"("model":null,"prompt":null,"steps":[]}])");
  // An id with blanks around it passes and is echoed exactly as sent.
  answer = invoke("cursor_subagent_runs", R"({"sessionId":"parent","toolCallIds":[" toolu_second-call\t"]})");
  EXPECT_TRUE(answer.ok);
  EXPECT_NE(answer.json.find(R"("toolCallId":" toolu_second-call\t","agentId":"agent-4")"), std::string::npos) << answer.json;
}

TEST_F(CursorStores, SubagentRunsKeepTheLastStepsAndNeedNoHomeWithoutIds) {
  StoreFile run(acp("sub-long"), subagent_meta("agent-l", "p", "call-long-id"));
  // With 301 steps and a limit of 300 the oldest is dropped, so the list runs from step 2 to step
  // 301.
  for (int i = 1; i <= 301; ++i)
    run.blob("m" + std::to_string(i), R"({"role":"assistant","content":[{"type":"text","text":"step )" + std::to_string(i) + R"("}]})");
  auto runs = cursor_read_subagent_runs((home.path() / ".cursor").string(), "p", {"call-long-id"}, {});
  ASSERT_EQ(runs.size(), 1u);
  ASSERT_EQ(runs[0].steps.size(), 300u);
  EXPECT_EQ(runs[0].steps.front().text, "step 2");
  EXPECT_EQ(runs[0].steps.back().text, "step 301");

  // A tool result whose call lies outside the newest 600 blobs changes nothing.
  StoreFile old_call(acp("sub-old"), subagent_meta("agent-o", "p", "call-old-window"));
  old_call.blob("call", R"({"role":"assistant","content":[{"type":"tool-call","toolCallId":"early","toolName":"Read","args":{}}]})");
  // One call, 599 fillers and the late result make 601 blobs, which puts the call just outside the
  // window. Its result then has no step to mark as failed, yet the revision still counts 601.
  for (int i = 1; i <= 599; ++i) old_call.blob("u" + std::to_string(i), R"({"role":"user","content":"filler"})");
  old_call.blob("late", R"({"role":"tool","content":[{"type":"tool-result","toolCallId":"early","result":"text","isError":true}]})");
  runs = cursor_read_subagent_runs((home.path() / ".cursor").string(), "p", {"call-old-window"}, {});
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0].revision, "601");
  EXPECT_TRUE(runs[0].steps.empty());

  env.unset("HOME");
  // With no ids the answer is empty before a home folder is needed. With one id the missing home
  // becomes an error.
  EXPECT_TRUE(cursor_subagent_runs("p", {}, std::nullopt).value().empty());
  EXPECT_EQ(cursor_subagent_runs("p", {"x"}, std::nullopt).error(), "Home directory is unavailable");
}

TEST_F(CursorStores, ALockedStoreAnswersAfterTheBusyWaitAndIsPassedOverByTheScan) {
  StoreFile locked(acp("sub-locked"), subagent_meta("agent-locked", "parent", "call-locked-1"), true);
  locked.blob("a1", R"({"role":"assistant","content":[{"type":"tool-call","toolCallId":"inner-1","toolName":"Read","args":{}}]})");
  // The writer must let go first, since a connection still open in WAL mode would keep the CLI
  // from taking its exclusive lock.
  locked.close();
  StoreFile open_store(acp("sub-free"), subagent_meta("agent-free", "parent", "call-free-1"));
  open_store.close();
  LockHolder holder(locked.path());
  // Confirms that the holder has a log beside the store, so the reads below meet a locked store in
  // WAL mode.
  ASSERT_TRUE(fs::exists(locked.path().string() + "-wal"));

  // Asking for the locked chat itself reports the SQLite error, because there is no other store to
  // answer from.
  auto calls = cursor_tool_calls("sub-locked", {"inner-1"});
  ASSERT_FALSE(calls.ok());
  EXPECT_EQ(calls.error(), "database is locked");

  // The scan reads many stores, so one that is locked is left out without an error and the free
  // one is still returned.
  auto runs = cursor_subagent_runs("parent", {"call-locked-1", "call-free-1"}, std::nullopt);
  ASSERT_TRUE(runs.ok()) << runs.error();
  ASSERT_EQ(runs->size(), 1u);
  EXPECT_EQ((*runs)[0].agent_id, "agent-free");
}

TEST_F(CursorStores, NothingIsWrittenBesideOrIntoTheStores) {
  const std::string tool_call = R"({"role":"assistant","content":[{"type":"tool-call","toolCallId":"call-1","toolName":"Read","args":{}}]})";
  StoreFile parent(chats("ws", "parent"), R"({"agentId":"parent"})");
  parent.blob("a1", tool_call);
  parent.close();
  StoreFile quiet(acp("sub-quiet"), subagent_meta("agent-q", "parent", "call-1"));
  quiet.blob("a1", tool_call);
  quiet.close();
  // A store that a running Cursor has open, its log beside it.
  StoreFile live(acp("sub-live"), subagent_meta("agent-l", "parent", "call-2"), true);
  live.blob("a1", tool_call);
  const fs::path live_wal = live.path().string() + "-wal";
  ASSERT_TRUE(fs::exists(live_wal));

  const std::vector<fs::path> closed = {parent.path(), quiet.path()};
  std::map<fs::path, FileState> before;
  // The states are taken after the last write, so a later difference can only come from the reads.
  // The log is included because the live store's rows may still be in it.
  for (const fs::path& file : {parent.path(), quiet.path(), live.path(), live_wal}) before[file] = state_of(file);
  std::map<fs::path, std::vector<std::string>> listed;
  for (const fs::path& store : closed) listed[store] = names_in(store.parent_path());

  // "call-1" is in each of the three stores and "missing-call" in none, so one result shows that
  // the store was really read.
  for (const char* chat : {"parent", "sub-quiet", "sub-live"}) {
    auto calls = cursor_tool_calls(chat, {"call-1", "missing-call"});
    ASSERT_TRUE(calls.ok()) << chat << ": " << calls.error();
    EXPECT_EQ(calls->size(), 1u) << chat;
  }
  auto runs = cursor_subagent_runs("parent", {"call-1", "call-2"}, std::nullopt);
  ASSERT_TRUE(runs.ok()) << runs.error();
  EXPECT_EQ(runs->size(), 2u);

  for (const auto& [file, state] : before) EXPECT_TRUE(state_of(file) == state) << file;
  // Comparing the folder listings catches extra files, such as a journal, log or shared-memory
  // file left beside a closed store.
  for (const fs::path& store : closed) EXPECT_EQ(names_in(store.parent_path()), listed[store]) << store;
}

}  // namespace
}  // namespace orvex::provider_sessions
