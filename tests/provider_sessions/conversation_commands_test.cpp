// The provider-session commands through the program's dispatcher, on a real
// store and real account folders under a temporary HOME.
#include <gtest/gtest.h>

#include "common/sqlite.h"
#include "framework/state.h"
#include "json/reader.h"
#include "json/writer.h"
#include "provider_sessions/native_listing.h"
#include "provider_sessions/provider_sessions_schema.h"
#include "session_store/session_store.h"
#include "support/command_invoke.h"
#include "support/env_guard.h"
#include "support/temp_dir.h"

namespace orvex::provider_sessions {
namespace {

namespace fs = std::filesystem;
using test::write_file;

// Source keys are JSON arrays in text form, so placing one inside a request body needs its quotes
// escaped. The same helper builds the expected error answers.
std::string json_text(std::string_view text) {
  std::string out;
  json::append_quoted(out, text);
  return out;
}

class ConversationCommands : public ::testing::Test {
 protected:
  // Clears the variables that could lead to real account folders, then opens a store file in the
  // temporary folder and registers it, since the commands take their store from the registry. A
  // failed open ends SetUp and the test body does not run.
  void SetUp() override {
    for (const char* name : {"USERPROFILE", "HOMEDRIVE", "HOMEPATH", "CODEX_HOME", "CLAUDE_CONFIG_DIR"}) env.unset(name);
    env.set("HOME", home().string());
    auto opened = session_store::SessionStore::open_at(dir.path() / "orvex.db");
    ASSERT_TRUE(opened.ok()) << opened.error();
    store = *opened;
    states.manage<session_store::SessionStore>(store);
  }
  fs::path home() const { return dir.path() / "home"; }
  fs::path codex() const { return home() / ".codex"; }
  fs::path claude() const { return home() / ".claude"; }
  // Keys carry the resolved folder path. A temporary folder may itself be reached through a link,
  // so the plain path could differ from the one the commands put into their keys.
  std::string root_text(const fs::path& folder) const { return canonical_or_given(folder).string(); }
  std::string codex_key(const std::string& id) const {
    return records::conversation_source_key(records::Provider::codex, root_text(codex()), id);
  }
  test::CommandAnswer call(const std::string& name, const std::string& body) {
    return test::invoke_command(states, name, body);
  }
  // The answer's value; fails the test on an error.
  json::Value value(const std::string& name, const std::string& body) {
    // The failure message names the command and its body, because many tests send several similar
    // requests through this helper.
    auto answer = call(name, body);
    EXPECT_TRUE(answer.ok) << name << " " << body << ": " << answer.json;
    auto parsed = json::parse(answer.json);
    return parsed.ok() ? *parsed : json::Value();
  }
  // Errors normally arrive as a JSON string and are returned unquoted. Any other shape is returned
  // as raw text, so a comparison fails with the real answer on show.
  std::string error(const std::string& name, const std::string& body) {
    auto answer = call(name, body);
    EXPECT_FALSE(answer.ok) << name << " " << body << ": " << answer.json;
    auto parsed = json::parse(answer.json);
    return parsed.ok() && parsed->is_string() ? parsed->as_string() : answer.json;
  }
  // The writer lock is held until this helper returns, so the commands called afterwards can take
  // it. ASSERT leaves the helper alone, not the calling test, though the failure is recorded.
  void sql(const std::string& text) {
    auto writer = store->lock_writer();
    ASSERT_TRUE(writer.ok());
    auto done = (*writer)->exec(text);
    ASSERT_TRUE(done.ok()) << done.error() << ": " << text;
  }
  // Writes the state row directly, without the bind command and its rules. `source_cwd` is left
  // null, and a missing session is stored as null.
  void state_row(const std::string& key, int archived, const std::optional<std::string>& session) {
    auto writer = store->lock_writer();
    ASSERT_TRUE(writer.ok());
    auto done = (*writer)->execute(
        "INSERT INTO provider_conversation_state (source_key, archived, orvex_session_id, updated_at) VALUES (?1, ?2, ?3, 1)",
        key, static_cast<std::int64_t>(archived), session);
    ASSERT_TRUE(done.ok()) << done.error();
  }
  // Codex threads in a state database: (id, title, cwd, seconds).
  void codex_threads(const std::vector<std::tuple<std::string, std::string, std::string, int>>& rows) {
    // The table has just the four columns the tests need. IF NOT EXISTS lets a test call this
    // again to add more threads to the same database.
    fs::create_directories(codex());
    auto conn = sqlite::Connection::open((codex() / "state_5.sqlite").string()).value();
    ASSERT_TRUE(conn.exec("CREATE TABLE IF NOT EXISTS threads (id TEXT, title TEXT, cwd TEXT, updated_at INTEGER)").ok());
    for (auto& [id, title, cwd, at] : rows)
      ASSERT_TRUE(conn.execute("INSERT INTO threads VALUES (?1, ?2, ?3, ?4)", id, title, cwd, static_cast<std::int64_t>(at)).ok());
  }
  // `account_sql` is pasted in as SQL, so callers write NULL or a quoted text such as 'work'. That
  // keeps "no account" distinct from an account whose name is a text.
  void session_row(const std::string& id, const std::string& native, const std::string& cwd,
                   const std::string& account_sql, int updated, int archived = 0) {
    sql("INSERT INTO sessions (id, cwd, harness, model, runtime_mode, title, provider_session_id, created_at, updated_at, "
        "provider_account_id, archived) VALUES ('" + id + "', '" + cwd + "', 'codex', 'm', 'default', 't', '" + native +
        "', 0, " + std::to_string(updated) + ", " + account_sql + ", " + std::to_string(archived) + ")");
  }
  // Keeps the order of the page, so the comparisons in the tests check sorting as well as content.
  std::vector<std::string> listed_ids(const json::Value& page) {
    std::vector<std::string> ids;
    for (const json::Value& c : page["conversations"].as_array()) ids.push_back(c["nativeId"].as_string());
    return ids;
  }
  // The default arguments ask for the first fifty conversations without archived ones; a test that
  // needs other limits replaces the whole tail of the request.
  json::Value list(const std::string& extra = R"("includeArchived":false,"limit":50,"offset":0)") {
    return value("provider_sessions_list", R"({"provider":"codex",)" + extra + "}");
  }
  json::Value find(const std::string& request) {
    return value("provider_sessions_find", R"({"provider":"codex","request":)" + request + "}");
  }

  test::TempDir dir;
  test::EnvGuard env;
  framework::StateRegistry states;
  std::shared_ptr<session_store::SessionStore> store;
};

TEST_F(ConversationCommands, SchemaHasItsExactTextAndMigratesOnce) {
  auto conn = sqlite::Connection::open((dir.path() / "orvex.db").string()).value();
  // SQLite keeps a table's CREATE text as it was given, line breaks and blanks included, so this
  // comparison notices even a change of layout. Sorting by name puts the cloud table first.
  auto stmt = conn.prepare("SELECT sql FROM sqlite_master WHERE name IN ('provider_conversation_state', "
                           "'provider_cloud_sessions') ORDER BY name").value();
  std::vector<std::string> texts;
  while (stmt.step().value()) texts.push_back(stmt.text(0).value());
  EXPECT_EQ(texts, (std::vector<std::string>{
                       "CREATE TABLE provider_cloud_sessions (\n        provider TEXT NOT NULL, account_id TEXT NOT NULL, "
                       "native_id TEXT NOT NULL,\n        payload TEXT NOT NULL, PRIMARY KEY(provider, account_id, native_id)\n    )",
                       "CREATE TABLE provider_conversation_state (\n        source_key TEXT PRIMARY KEY, archived INTEGER NOT "
                       "NULL DEFAULT 0,\n        orvex_session_id TEXT, source_cwd TEXT, updated_at INTEGER NOT NULL\n    )"}));

  test::TempDir old;
  auto legacy = sqlite::Connection::open((old.path() / "x.db").string()).value();
  // An older form of the table, without `source_cwd`, holding one row that must survive the
  // change.
  ASSERT_TRUE(legacy.exec("CREATE TABLE provider_conversation_state (source_key TEXT PRIMARY KEY, archived INTEGER NOT NULL "
                          "DEFAULT 0, orvex_session_id TEXT, updated_at INTEGER NOT NULL);"
                          "INSERT INTO provider_conversation_state VALUES ('k', 1, 's', 7);").ok());
  ASSERT_TRUE(provider_sessions_create_schema(legacy).ok());
  // The second run must find the column already there. Adding it twice would be an error in
  // SQLite.
  ASSERT_TRUE(provider_sessions_create_schema(legacy).ok());
  // Columns are selected by name, since an added column need not stand where a fresh table has it.
  // The subquery counts columns: the four old ones and `source_cwd` make five.
  auto row = legacy.prepare("SELECT source_key, archived, orvex_session_id, source_cwd, updated_at, "
                            "(SELECT COUNT(*) FROM pragma_table_info('provider_conversation_state')) "
                            "FROM provider_conversation_state").value();
  ASSERT_TRUE(row.step().value());
  EXPECT_EQ(row.text(0).value(), "k");
  EXPECT_EQ(row.integer(1).value(), 1);
  EXPECT_EQ(row.text(2).value(), "s");
  EXPECT_TRUE(row.is_null(3));
  EXPECT_EQ(row.integer(4).value(), 7);
  EXPECT_EQ(row.integer(5).value(), 5);
}

TEST_F(ConversationCommands, SourceKeyCheck) {
  // The text holds the six characters of a JSON escape, not a raw zero byte. The key is well
  // formed as JSON, and the zero appears only once it is decoded.
  const std::string nul = std::string(R"(["codex","/r","a)") + "\\u0000" + "\"]";
  // The frame without a root is 16 characters long, so this root has 8177 and the whole key 8193,
  // one above the limit. The root on the next line has 8176 and brings its key to exactly 8192,
  // which is accepted.
  const std::string long_root(8193 - std::string(R"(["codex","","x"])").size(), 'r');
  const std::string at_limit_root(8192 - std::string(R"(["codex","","x"])").size(), 'r');
  struct Case {
    std::string key;
    bool valid;
  };
  // Blanks around the array are allowed, but it must hold exactly three non-empty strings, the
  // first being a provider name in lower case. Text after the array, a number as the id, or an
  // object instead of an array is refused.
  const std::vector<Case> cases = {
      {R"(["codex","/home/a/.codex","id1"])", true},
      {"  [\"claude\",\"/r\",\"x\"]\n", true},
      {R"(["codex","/r"])", false},
      {R"(["codex","/r","a","b"])", false},
      {R"(["Codex","/r","a"])", false},
      {R"(["codex","","a"])", false},
      {R"(["codex","/r",""])", false},
      {R"(["codex","/r",5])", false},
      {R"(["codex","/r","a"] x)", false},
      {R"({"0":"codex"})", false},
      {nul, false},
      {R"(["codex",")" + long_root + R"(","x"])", false},
      {R"(["codex",")" + at_limit_root + R"(","x"])", true},
  };
  // The key is cut to 40 characters in the message, as two of the cases are thousands of
  // characters long.
  for (const Case& c : cases) EXPECT_EQ(validate_source_key(c.key).ok(), c.valid) << c.key.substr(0, 40);
  EXPECT_EQ(validate_source_key("[1]").error(), "Invalid native source key");
}

TEST_F(ConversationCommands, ListAnEmptyAccountAndBadArguments) {
  auto answer = call("provider_sessions_list", R"({"provider":"claude","includeArchived":false,"limit":50,"offset":0})");
  EXPECT_TRUE(answer.ok);
  // No provider folder exists yet, and that counts as an empty account, not an error. The exact
  // text also fixes the order of the fields and that a missing next page is null.
  EXPECT_EQ(answer.json, R"({"conversations":[],"diagnostics":[],"nextOffset":null})");
  // Negative and fractional limits fail while the arguments are decoded, before any listing. The
  // part after the colon is left open.
  EXPECT_TRUE(error("provider_sessions_list", R"({"provider":"codex","includeArchived":false,"limit":-1,"offset":0})")
                  .starts_with("invalid args `limit` for command `provider_sessions_list`: "));
  EXPECT_TRUE(error("provider_sessions_list", R"({"provider":"codex","includeArchived":false,"limit":1.5,"offset":0})")
                  .starts_with("invalid args `limit`"));
  EXPECT_TRUE(error("provider_sessions_list", R"({"provider":"gemini","includeArchived":false,"limit":1,"offset":0})")
                  .starts_with("invalid args `provider` for command `provider_sessions_list`: "));
  // A fault inside the nested object is reported against the argument `request`, with the missing
  // field named in the rest of the message.
  EXPECT_TRUE(error("provider_sessions_find", R"({"provider":"codex","request":{"limit":1,"offset":0}})")
                  .starts_with("invalid args `request` for command `provider_sessions_find`: missing field `includeArchived`"));
  env.set("CODEX_HOME", "rel");
  EXPECT_EQ(error("provider_sessions_list", R"({"provider":"codex","includeArchived":false,"limit":1,"offset":0})"),
            "CODEX_HOME must be an absolute path");
}

TEST_F(ConversationCommands, PagesSortAndLimits) {
  std::vector<std::tuple<std::string, std::string, std::string, int>> rows;
  for (int i = 0; i < 25; ++i) {
    char id[8];
    std::snprintf(id, sizeof id, "c%02d", i);
    // Integer division pairs the times: c00 and c01 get 1000, c02 and c03 get 1002, and c24 stands
    // alone at 1024. The pairs show how equal times are ordered.
    rows.push_back({id, "title", "/w", 1000 + i / 2 * 2});  // pairs share a time
  }
  codex_threads(rows);
  auto page = list(R"("includeArchived":false,"limit":10,"offset":20)");
  // Newest first, equal times by id. Position 0 is c24, then come c22, c23, c20, c21 and so on.
  // Position 20 is therefore c05, the second of its pair, with c02, c03, c00 and c01 after it.
  EXPECT_EQ(listed_ids(page), (std::vector<std::string>{"c05", "c02", "c03", "c00", "c01"}));
  EXPECT_TRUE(page["nextOffset"].is_null());
  page = list(R"("includeArchived":false,"limit":10,"offset":10)");
  EXPECT_EQ(page["conversations"].as_array().size(), 10u);
  // Offset 10 plus ten rows gives 20, and five more rows remain. The page at offset 20 reaches the
  // end and answers null.
  EXPECT_EQ(page["nextOffset"].as_uint(), 20u);
  // A limit of 0 behaves as 1 and returns the newest conversation, so a page is not empty while
  // rows remain.
  EXPECT_EQ(listed_ids(list(R"("includeArchived":false,"limit":0,"offset":0)")), (std::vector<std::string>{"c24"}));
  EXPECT_TRUE(list(R"("includeArchived":false,"limit":10,"offset":100)")["conversations"].as_array().empty());
  EXPECT_EQ(list(R"("includeArchived":false,"limit":1000,"offset":0)")["conversations"].as_array().size(), 25u);
  // This offset is the largest unsigned 64-bit number. Adding the limit must not wrap round to a
  // small offset, which would send a caller back to the start.
  EXPECT_EQ(list(R"("includeArchived":false,"limit":3,"offset":18446744073709551615)")["nextOffset"], json::Value());
  // The list is the find without a query or folder.
  EXPECT_EQ(json::to_text(list(R"("includeArchived":true,"limit":7,"offset":3)")),
            json::to_text(find(R"({"includeArchived":true,"limit":7,"offset":3})")));
  // An account given as null means the same as no account at all.
  EXPECT_EQ(json::to_text(list()), json::to_text(value("provider_sessions_list",
      R"({"provider":"codex","accountId":null,"includeArchived":false,"limit":50,"offset":0})")));
}

TEST_F(ConversationCommands, SessionsAndStateJoinTheCatalogue) {
  codex_threads({{"win", "windows", "c:/repo", 30}, {"two", "two sessions", "/p", 20}, {"st", "state", "/p", 10},
                 {"arch", "archived", "/p", 5}});
  // The session was saved with a Windows path in another spelling. "C:\Repo\" has to match the
  // thread's "c:/repo" in spite of the case, the slashes and the trailing separator.
  session_row("s-win", "win", "C:\\Repo\\", "NULL", 1);
  // Two sessions fit thread "two": the account "default" and a null account are the same one. The
  // later `updated_at`, 2 against 1, makes s-new the answer.
  session_row("s-old", "two", "/p/", "'default'", 1);
  session_row("s-new", "two", "/p", "NULL", 2);
  session_row("s-match", "st", "/p", "NULL", 1);
  session_row("s-arch", "arch", "/p", "NULL", 1);
  // Has by far the latest time, but belongs to the account "work", so it must not be bound to a
  // conversation of the default account.
  session_row("s-other-account", "arch", "/p", "'work'", 9);
  // An explicit binding in the state table beats the session that merely matches by id and folder,
  // so "st" answers s-state and not s-match.
  state_row(codex_key("st"), 0, "s-state");
  // This row carries the archived flag without a session. The flag applies, and the session is
  // still found by matching.
  state_row(codex_key("arch"), 1, std::nullopt);
  auto page = list(R"("includeArchived":true,"limit":50,"offset":0)");
  std::map<std::string, std::pair<json::Value, bool>> seen;
  for (const json::Value& c : page["conversations"].as_array())
    seen[c["nativeId"].as_string()] = {c["orvexSessionId"], c["archived"].as_bool()};
  EXPECT_EQ(seen["win"].first, json::Value("s-win"));
  EXPECT_EQ(seen["two"].first, json::Value("s-new"));
  EXPECT_EQ(seen["st"].first, json::Value("s-state"));
  EXPECT_EQ(seen["arch"].first, json::Value("s-arch"));
  EXPECT_TRUE(seen["arch"].second);
  // Without the archived ones "arch" drops out, and the rest follow their times 30, 20 and 10.
  EXPECT_EQ(listed_ids(list()), (std::vector<std::string>{"win", "two", "st"}));

  // Without a sessions table only the state rows bind.
  sql("DROP TABLE sessions");
  page = list(R"("includeArchived":true,"limit":50,"offset":0)");
  for (const json::Value& c : page["conversations"].as_array())
    if (c["nativeId"].as_string() == "win") EXPECT_TRUE(c["orvexSessionId"].is_null());
}

TEST_F(ConversationCommands, FindFilters) {
  codex_threads({{"a", "fix login page", "c:/repo/", 3}, {"b", "other", "d:/repo", 2}, {"c", "third", "/home/Repo", 1}});
  // The query is trimmed and compared without regard to case, here against the title.
  EXPECT_EQ(listed_ids(find(R"({"query":"  Fix Login ","includeArchived":false,"limit":50,"offset":0})")),
            (std::vector<std::string>{"a"}));
  EXPECT_EQ(listed_ids(find(R"({"query":"REPO","includeArchived":false,"limit":50,"offset":0})")),
            (std::vector<std::string>{"a", "b", "c"}));
  // A single letter shows which fields are searched: "a" matches through its folder "c:/repo/" and
  // "c" through its id. "b" stays out, so the provider name "codex" is not part of the searched
  // text.
  EXPECT_EQ(listed_ids(find(R"({"query":"C","includeArchived":false,"limit":50,"offset":0})")), (std::vector<std::string>{"a", "c"}));
  // A folder of blanks means no folder filter, so all three threads come back.
  EXPECT_EQ(listed_ids(find(R"({"projectCwd":"   ","includeArchived":false,"limit":50,"offset":0})")).size(), 3u);
  // Drive paths match in any case and with either slash, but the drive letter still counts, so
  // "d:/repo" is left out.
  EXPECT_EQ(listed_ids(find(R"({"projectCwd":"C:\\Repo","includeArchived":false,"limit":50,"offset":0})")),
            (std::vector<std::string>{"a"}));
  // Paths without a drive are case-sensitive: "/home/repo" is not "/home/Repo". A trailing slash,
  // as in the next check, makes no difference.
  EXPECT_TRUE(listed_ids(find(R"({"projectCwd":"/home/repo","includeArchived":false,"limit":50,"offset":0})")).empty());
  EXPECT_EQ(listed_ids(find(R"({"projectCwd":"/home/Repo/","includeArchived":false,"limit":50,"offset":0})")),
            (std::vector<std::string>{"c"}));
}

TEST_F(ConversationCommands, DiagnosticsAreCappedAtAHundred) {
  // Each file holds an empty object, which is no usable transcript, so 105 files would give 105
  // notes. The page keeps 100 of them.
  for (int i = 0; i < 105; ++i) write_file(codex() / "sessions" / ("bad" + std::to_string(i) + ".jsonl"), "{}\n");
  auto page = list();
  EXPECT_EQ(page["diagnostics"].as_array().size(), 100u);
}

TEST_F(ConversationCommands, Resolve) {
  // In turn: one character too many, a leading dash that could pass for an option, a dot, a blank,
  // and the empty id.
  for (const std::string& bad : {std::string(201, 'a'), std::string("-abc"), std::string("a.b"), std::string("a b"), std::string()}) {
    env.set("CODEX_HOME", "rel");  // nothing may be read before the id check
    EXPECT_EQ(error("provider_sessions_resolve", R"({"provider":"codex","nativeId":)" + json_text(bad) + "}"),
              "Paste a local session ID or a supported resume command");
  }
  env.unset("CODEX_HOME");
  codex_threads({{"Known", "k", "/p", 1}, {"arch", "a", "/p", 1}});
  state_row(codex_key("arch"), 1, "s9");
  // Resolving also finds archived conversations, and the answer carries the flag, the bound
  // session and the key, so a caller needs no second request.
  auto found = value("provider_sessions_resolve", R"({"provider":"codex","nativeId":"arch"})");
  EXPECT_TRUE(found["archived"].as_bool());
  EXPECT_EQ(found["orvexSessionId"], json::Value("s9"));
  EXPECT_EQ(found["key"], json::Value(codex_key("arch")));
  // The thread is called "Known", and ids are case-sensitive, so "known" is not found.
  EXPECT_EQ(error("provider_sessions_resolve", R"({"provider":"codex","nativeId":"known"})"),
            "Session known was not found in this local provider account. Check the provider and account; cloud and "
            "public share links cannot be resumed here.");
  write_file(codex() / "sessions" / "x.jsonl", "{}\n");
  write_file(codex() / "sessions" / "y.jsonl", "{}\n");
  const std::string missing = error("provider_sessions_resolve", R"({"provider":"codex","nativeId":"gone"})");
  // Files that could not be read are listed after the message, joined by semicolons, since one of
  // them might have been the wanted session. The checks avoid naming which of the two comes first.
  EXPECT_TRUE(missing.find(" cannot be resumed here. Discovery: Skipped unreadable or unsupported transcript: ") != std::string::npos) << missing;
  EXPECT_TRUE(missing.find(".jsonl; Skipped unreadable or unsupported transcript: ") != std::string::npos) << missing;

  // Two files of one id in one account are one conversation.
  write_file(claude() / "projects" / "p" / "dup.jsonl",
             R"({"type":"user","sessionId":"dup","cwd":"/p","message":{"content":"one"}})" "\n"
             R"({"type":"user","sessionId":"dup2","cwd":"/p","message":{"content":"two"}})" "\n");
  write_file(claude() / "projects" / "q" / "other.jsonl",
             R"({"type":"user","sessionId":"dup","cwd":"/q","message":{"content":"three"}})" "\n");
  // The id "dup" turns up in two files under different project folders, and the first file also
  // mentions a second id. Resolving must answer with one conversation and not call the id
  // ambiguous.
  auto one = value("provider_sessions_resolve", R"({"provider":"claude","nativeId":"dup"})");
  EXPECT_EQ(one["nativeId"], json::Value("dup"));
}

TEST_F(ConversationCommands, BindUnbindForSessionArchive) {
  const std::string k = codex_key("n1");
  // The answer to a bind is the session the conversation ends up with, which need not be the one
  // passed in. Callers have to go on with the returned id.
  auto bind = [&](const std::string& key, const std::string& session, const std::string& cwd) {
    return call("provider_sessions_bind", R"({"key":)" + json_text(key) + R"(,"sessionId":)" + json_text(session) +
                                              R"(,"cwd":)" + json_text(cwd) + "}");
  };
  auto for_session = [&](const std::string& session) {
    return call("provider_sessions_for_session", R"({"sessionId":)" + json_text(session) + "}").json;
  };
  EXPECT_EQ(bind(k, "A", "/fa").json, "\"A\"");
  // The key already belongs to A, so B's request is answered with A and changes neither the
  // session nor the folder.
  EXPECT_EQ(bind(k, "B", "/fb").json, "\"A\"");
  EXPECT_EQ(for_session("A"), R"({"key":)" + json_text(k) + R"(,"cwd":"/fa"})");
  EXPECT_EQ(call("provider_sessions_unbind", R"({"sessionId":"A"})").json, "null");
  EXPECT_EQ(for_session("A"), "null");
  EXPECT_EQ(bind(k, "B", "/fb").json, "\"B\"");
  // B is bound now, but the folder is still "/fa": unbinding clears the session and leaves the
  // folder first recorded, and a later bind does not replace it.
  EXPECT_EQ(for_session("B"), R"({"key":)" + json_text(k) + R"(,"cwd":"/fa"})");
  EXPECT_EQ(call("provider_sessions_unbind", R"({"sessionId":"nobody"})").json, "null");

  // An unknown key archived makes a row; a later bind keeps the flag.
  const std::string k2 = codex_key("n2");
  EXPECT_EQ(call("provider_sessions_set_archived", R"({"key":)" + json_text(k2) + R"(,"archived":true})").json, "null");
  {
    // The block releases the writer lock before the next command, which needs it. Reading the row
    // directly shows what the archive command stored: the flag, with session and folder both null.
    auto writer = store->lock_writer();
    auto row = (*writer)->prepare("SELECT archived, orvex_session_id, source_cwd FROM provider_conversation_state WHERE source_key=?1").value();
    ASSERT_TRUE(row.bind_all(k2).ok());
    ASSERT_TRUE(row.step().value());
    EXPECT_EQ(row.integer(0).value(), 1);
    EXPECT_TRUE(row.is_null(1));
    EXPECT_TRUE(row.is_null(2));
  }
  EXPECT_EQ(bind(k2, "C", "/fc").json, "\"C\"");
  codex_threads({{"n2", "t", "/fc", 1}});
  auto page = list(R"("includeArchived":true,"limit":50,"offset":0)");
  // The bind filled in the existing row without resetting its flag, so the listing shows both the
  // session and the archived state.
  EXPECT_TRUE(page["conversations"][0]["archived"].as_bool());
  EXPECT_EQ(page["conversations"][0]["orvexSessionId"], json::Value("C"));

  // A saved session of the same conversation and folder form is bound instead.
  const std::string k3 = records::conversation_source_key(records::Provider::codex, root_text(codex()), "n3");
  // Both fitting sessions are archived, which does not rule them out. "saved-new" wins over
  // "saved-old" by time, 5 against 1, and "saved-elsewhere" is later still at 9 but lies in
  // another folder.
  session_row("saved-old", "n3", "D:\\Work\\", "NULL", 1, 1);
  session_row("saved-new", "n3", "d:/work", "'default'", 5, 1);
  session_row("saved-elsewhere", "n3", "d:/other", "NULL", 9);
  EXPECT_EQ(bind(k3, "fresh", "D:/WORK").json, "\"saved-new\"");
  EXPECT_EQ(call("provider_sessions_set_archived", R"({"key":)" + json_text(k3) + R"(,"archived":false})").json, "null");

  struct Bad {
    std::string key, session, cwd, message;
  };
  // The texts with a zero byte are built with an explicit length, as a plain C string would end at
  // that byte. U+3000 is a wide blank, so a folder made of it, a space and a tab counts as empty.
  const std::vector<Bad> bad = {
      {"[]", "s", "/f", "Invalid native source key"},
      {k, "", "/f", "Invalid Orvex session id"},
      {k, std::string(201, 's'), "/f", "Invalid Orvex session id"},
      {k, std::string("a\0b", 3), "/f", "Invalid Orvex session id"},
      {k, "s", " \t\u3000", "Invalid native conversation folder"},
      {k, "s", std::string("/a\0b", 4), "Invalid native conversation folder"},
  };
  for (const Bad& b : bad) {
    auto answer = bind(b.key, b.session, b.cwd);
    EXPECT_FALSE(answer.ok);
    EXPECT_EQ(answer.json, json_text(b.message));
  }
  // 200 characters is the longest session id accepted, one below the refused case above. A fresh
  // key is used, because an existing binding would answer with its own session.
  EXPECT_EQ(bind(codex_key("n4"), std::string(200, 's'), "/f").json, json_text(std::string(200, 's')));
  EXPECT_EQ(call("provider_sessions_set_archived", R"({"key":"x","archived":true})").json, json_text("Invalid native source key"));
}

TEST_F(ConversationCommands, ValidateSource) {
  // The folder has to exist before the keys are made, so that its path can be resolved the same
  // way on both sides.
  fs::create_directories(codex());
  auto validate = [&](const std::string& key, const std::string& provider, const std::string& account = "null") {
    return call("provider_sessions_validate_source",
                R"({"key":)" + json_text(key) + R"(,"provider":")" + provider + R"(","accountId":)" + account + "}");
  };
  // The answer is the conversation's own id, taken out of the key once provider and root fit the
  // account.
  EXPECT_EQ(validate(codex_key("n1"), "codex").json, "\"n1\"");
  // The root is compared after normalising, so doubled slashes and "." parts do not turn the same
  // folder into another profile.
  const std::string slashed = records::conversation_source_key(records::Provider::codex, root_text(codex()) + "//./", "n1");
  EXPECT_EQ(validate(slashed, "codex").json, "\"n1\"");
  EXPECT_EQ(validate(codex_key("n1"), "claude").json, json_text("The native conversation belongs to a different provider profile"));
  EXPECT_EQ(validate("nope", "codex").json, json_text("Invalid native source key"));
  // A folder that no longer exists still matches the key made from it.
  env.set("CODEX_HOME", (dir.path() / "gone").string());
  EXPECT_EQ(validate(records::conversation_source_key(records::Provider::codex, (dir.path() / "gone").string(), "n2"), "codex").json,
            "\"n2\"");
  // With a relative CODEX_HOME the account's root cannot be worked out, and that error is reported
  // ahead of any mismatch.
  env.set("CODEX_HOME", "rel");
  EXPECT_EQ(validate(codex_key("n1"), "codex").json, json_text("CODEX_HOME must be an absolute path"));
}

TEST_F(ConversationCommands, HistoryWindows) {
  const fs::path file = claude() / "projects" / "-p" / "h1.jsonl";
  fs::create_directories(file.parent_path());
  // 10 MiB of 100-byte lines.
  std::string text;
  // Each line is 100 bytes with its newline, so line starts are multiples of 100. The loop stops
  // at the first size of at least 10485760 bytes, which is 10485800.
  const std::string line = std::string(99, 'x') + "\n";
  while (text.size() < 10u * 1024 * 1024) text += line;
  write_file(file, text);
  const std::string key = records::conversation_source_key(records::Provider::claude, root_text(claude()), "h1");
  auto window = [&](const std::string& end) {
    return value("provider_sessions_history", R"({"key":)" + json_text(key) + R"(,"provider":"claude","end":)" + end + "}");
  };
  auto newest = window("null");
  const std::uint64_t four_mib = 4u * 1024 * 1024;
  // A window covers the last 6291456 bytes. From 10485800 that leads to 4194344, in the middle of
  // a line, so the text starts after the next newline, at 4194400. Half a line at the front would
  // not parse as JSON.
  const std::uint64_t start = text.find('\n', text.size() - 6291456) + 1;
  EXPECT_EQ(newest["start"].as_uint(), start);
  EXPECT_GE(start, four_mib);
  EXPECT_TRUE(newest["hasEarlier"].as_bool());
  EXPECT_EQ(newest["text"].as_string(), text.substr(start));
  // Passing the last `start` as the new `end` walks backwards without gap or overlap. The
  // remaining 4194400 bytes fit into one window, so this one reaches 0 and nothing earlier is
  // left.
  auto earlier = window(std::to_string(start));
  EXPECT_EQ(earlier["start"].as_uint(), 0u);
  EXPECT_FALSE(earlier["hasEarlier"].as_bool());
  EXPECT_EQ(earlier["text"].as_string().size(), start);
  // An end of 0 is a valid request for nothing and says that no earlier text exists, so a caller's
  // loop can stop there.
  auto none = call("provider_sessions_history", R"({"key":)" + json_text(key) + R"(,"provider":"claude","end":0})");
  EXPECT_EQ(none.json, R"({"text":"","start":0,"hasEarlier":false})");

  // One line longer than a window: empty text and the same end again.
  write_file(file, std::string(6291456 + 10, 'y'));
  auto stalled = window("null");
  EXPECT_EQ(stalled["text"].as_string(), "");
  // The file is 6291466 bytes without a newline. The window begins at byte 10 and finds no line
  // start, so it returns its own end as `start`. A caller can tell by the unchanged position that
  // no progress was made.
  EXPECT_EQ(stalled["start"].as_uint(), 6291466u);
  EXPECT_TRUE(stalled["hasEarlier"].as_bool());

  // The slash would turn the id into a path with a folder in it, so it is refused before any file
  // is looked for. "zz" below is a valid id that simply has no file.
  const std::string dotted = records::conversation_source_key(records::Provider::claude, root_text(claude()), "a/b");
  EXPECT_EQ(error("provider_sessions_history", R"({"key":)" + json_text(dotted) + R"(,"provider":"claude"})"),
            "Invalid native conversation ID.");
  const std::string absent = records::conversation_source_key(records::Provider::claude, root_text(claude()), "zz");
  EXPECT_EQ(error("provider_sessions_history", R"({"key":)" + json_text(absent) + R"(,"provider":"claude"})"),
            "No transcript file was found for this conversation. Its provider store may use a layout Orvex cannot read yet.");

  // A Codex rollout the tool archived is found under "archived_sessions".
  write_file(codex() / "archived_sessions" / "rollout-2024-c1.jsonl", "{\"a\":1}\n");
  // The request leaves out `end`, which reads from the end of the file as null does. The whole
  // file fits into one window and comes back with its newline.
  auto archived = value("provider_sessions_history", R"({"key":)" + json_text(codex_key("c1")) + R"(,"provider":"codex"})");
  EXPECT_EQ(archived["text"].as_string(), "{\"a\":1}\n");
}

}  // namespace
}  // namespace orvex::provider_sessions
