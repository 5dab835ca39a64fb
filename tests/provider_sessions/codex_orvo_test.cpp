// The orvo Codex home, its store commands and its keyring login, on real
// folders under a temporary HOME and a private Secret Service.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "common/sqlite.h"
#include "framework/state.h"
#include "harness/agent_launch.h"
#include "harness/output_relay.h"
#include "json/reader.h"
#include "platform/secret_service.h"
#include "provider_sessions/codex_orvo_credentials.h"
#include "provider_sessions/codex_orvo_home.h"
#include "provider_sessions/codex_thread_files.h"
#include "support/child_process.h"
#include "support/command_invoke.h"
#include "support/env_guard.h"
#include "support/recording_emitter.h"
#include "support/secret_service_session.h"
#include "support/temp_dir.h"

namespace orvex::provider_sessions {
namespace {

namespace fs = std::filesystem;
using test::read_file;
using test::write_file;

// stat follows symbolic links, so a link and its target give the same number here. Two equal
// numbers on one filesystem mean one file under two names, which is how the tests recognise a hard
// link. A failing stat gives 0.
ino_t inode(const fs::path& file) {
  struct stat st {};
  return ::stat(file.c_str(), &st) == 0 ? st.st_ino : 0;
}

// Directory order is unspecified, so the names are sorted before a test compares them with a fixed
// list. A missing folder yields an empty list, since the error code stops the loop instead of
// throwing.
std::vector<std::string> names_in(const fs::path& folder) {
  std::vector<std::string> out;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
    out.push_back(it->path().filename().string());
  std::sort(out.begin(), out.end());
  return out;
}

// Writes a rollout of one metadata line. With `base` set, the payload also names the thread whose
// history this one continues, which is the link a copy has to follow. The day folder is fixed, so
// every rollout of a test lands in the same 2025/02/03 under its root.
fs::path write_rollout(const fs::path& home, const std::string& id, const std::optional<std::string>& base = {},
                       const std::string& root = "sessions") {
  fs::path file = home / root / "2025" / "02" / "03" / ("rollout-2025-02-03T10-00-00-" + id + ".jsonl");
  std::string meta = R"({"type":"session_meta","payload":{"id":")" + id + R"(")";
  if (base) meta += R"(,"history_base":{"thread_id":")" + *base + R"("})";
  write_file(file, meta + "}}\n");
  return file;
}

// The refresh text goes into both the access token and `last_refresh`, so two logins of one
// account differ as whole strings, and comparing an entry's text shows which login it holds.
std::string login(const std::string& account, const std::string& refresh) {
  return R"({"tokens":{"account_id":")" + account + R"(","access_token":"secret-)" + refresh + R"("},"last_refresh":")" +
         refresh + R"("})";
}

class CodexOrvo : public ::testing::Test {
 protected:
  // The variables cleared here could steer home lookup to the developer's real folders. Once HOME
  // and XDG_DATA_HOME point into the temporary folder, both the normal home and the orvo storage
  // lie inside it.
  void SetUp() override {
    for (const char* name : {"USERPROFILE", "HOMEDRIVE", "HOMEPATH", "CODEX_HOME", "CODEX_SQLITE_HOME"}) env.unset(name);
    env.set("HOME", (dir / "home").string());
    env.set("XDG_DATA_HOME", (dir / "data").string());
  }
  fs::path normal() const { return dir / "home" / ".codex"; }
  // The account id is the last folder of the path, so each account has its own orvo home. Requests
  // that name no account use "default".
  fs::path orvo(const std::string& account = "default") const {
    return dir / "data" / "com.orvex.desktop" / "codex-orvos" / account;
  }
  test::CommandAnswer call(const std::string& name, const std::string& body) {
    return test::invoke_command(states, name, body);
  }
  std::string error(const std::string& name, const std::string& body) { return test::invoke_error(states, name, body); }
  // A failed answer is recorded as a test failure but does not stop the test; text that does not
  // parse then becomes a default JSON value, so the checks after it still run.
  json::Value value(const std::string& name, const std::string& body) {
    auto answer = call(name, body);
    EXPECT_TRUE(answer.ok) << answer.json;
    return json::parse(answer.json).value_or(json::Value());
  }

  // Members are destroyed in reverse order, so the temporary folder goes last, after the state
  // registry and the environment guard.
  test::TempDir dir;
  test::EnvGuard env;
  framework::StateRegistry states;
};

TEST_F(CodexOrvo, HomeSharesConfigurationAndKeepsStateApart) {
  write_file(normal() / "config.toml", "model = \"x\"\n");
  write_file(normal() / "skills" / "a.md", "skill");
  // These names hold one home's own databases, logs and history. None of them may show up in the
  // orvo listing below, although they sit beside the shared configuration.
  for (const char* own : {"state_5.sqlite", "logs_1.sqlite-wal", "history.jsonl", "x.db", ".orvex-agent-state/t.json"})
    write_file(normal() / own, "");
  EXPECT_EQ(call("codex_orvo_store_prepare", "{}").json, R"({"home":")" + orvo().string() + R"(","hasThread":false})");
  // "secrets" and "sessions" appear although the normal home had neither. Preparation makes
  // "sessions" as a private folder, and creates "secrets" in the normal home so that the orvo link
  // has a target.
  EXPECT_EQ(names_in(orvo()), (std::vector<std::string>{"config.toml", "secrets", "sessions", "skills"}));
  // A plain file is shared by hard link, hence the equal inodes, while folders are shared by
  // symbolic link.
  EXPECT_EQ(inode(orvo() / "config.toml"), inode(normal() / "config.toml"));
  EXPECT_TRUE(fs::is_symlink(orvo() / "skills"));
  EXPECT_TRUE(fs::is_symlink(orvo() / "secrets"));
  EXPECT_TRUE(fs::is_directory(normal() / "secrets"));
  EXPECT_TRUE(fs::is_empty(orvo() / "sessions"));

  // A rerun renews the hard link and changes nothing else; a removed login
  // leaves the orvo home too.
  write_file(orvo() / "auth.json", "{}");
  value("codex_orvo_store_prepare", "{}");
  // The auth.json written just before is gone again: the normal home has no login, so the orvo
  // home may not keep one of its own.
  EXPECT_EQ(names_in(orvo()), (std::vector<std::string>{"config.toml", "secrets", "sessions", "skills"}));
  EXPECT_EQ(inode(orvo() / "config.toml"), inode(normal() / "config.toml"));
}

TEST_F(CodexOrvo, HomeRefusals) {
  EXPECT_EQ(error("codex_orvo_store_prepare", R"({"providerAccountId":"a b"})"), "Invalid Codex account id");
  EXPECT_EQ(error("codex_orvo_store_prepare", R"({"providerAccountId":""})"), "Invalid Codex account id");
  // 81 characters is too long for an account id. Like the blank inside an id and the empty id
  // above, it is refused by the same message.
  EXPECT_EQ(error("codex_orvo_store_prepare", R"({"providerAccountId":")" + std::string(81, 'a') + "\"}"),
            "Invalid Codex account id");
  // The refused ids left no data folder behind, so the id is checked before anything is created on
  // disk.
  EXPECT_FALSE(fs::exists(dir / "data"));

  // Here the normal home would lie inside the orvo home. Linking one into the other would then
  // make the storage refer to itself, so the overlap is refused in this direction too.
  env.set("CODEX_HOME", (orvo() / "inner").string());
  EXPECT_EQ(error("codex_orvo_store_prepare", "{}"), "Orvo Codex storage must be separate from the normal Codex home");
  env.unset("CODEX_HOME");

  fs::create_directories(dir / "elsewhere");
  // Starts from an empty orvo home, so that the link planted as "sessions" is what the next call
  // trips over. Following it would put private thread files into another folder.
  fs::remove_all(orvo());
  fs::create_directories(orvo());
  fs::create_directory_symlink(dir / "elsewhere", orvo() / "sessions");
  EXPECT_EQ(error("codex_orvo_store_prepare", "{}"), "Orvo Codex state must remain in its private storage directory");
  fs::remove(orvo() / "sessions");

  // A real folder where the normal home has a file of that name (or the other way round) is refused.
  fs::create_directories(normal() / "skills");
  // The kinds differ: the normal home has a folder named "skills", the orvo home a file. It can
  // neither be replaced by a link without losing its text nor be merged as a folder.
  write_file(orvo() / "skills", "not a folder");
  EXPECT_EQ(error("codex_orvo_store_prepare", "{}"), "Unexpected entry in Orvo Codex storage: " + (orvo() / "skills").string());
  fs::remove(orvo() / "skills");
  write_file(normal() / "rules", "a file");
  fs::create_directories(orvo() / "rules");
  EXPECT_EQ(error("codex_orvo_store_prepare", "{}"), "Unexpected entry in Orvo Codex storage: " + (orvo() / "rules").string());
  fs::remove(orvo() / "rules");
  // With "rules" gone from both homes, "skills" is the one entry left to object to in the last
  // check.
  fs::remove(normal() / "rules");
  fs::remove(orvo() / "skills");  // linked on the way to "rules"
  // A link is accepted when it leads to the normal home's entry. This one leads to another folder,
  // so it is reported as an unexpected link and not silently redirected.
  fs::create_directory_symlink(dir / "elsewhere", orvo() / "skills");
  EXPECT_EQ(error("codex_orvo_store_prepare", "{}"), "Unexpected link in Orvo Codex storage: " + (orvo() / "skills").string());
}

// The orvo home made "skills" itself before the normal home had one; once the
// normal home has it too, the orvo's entries join it and the folder becomes the link.
TEST_F(CodexOrvo, AFolderMadeInTheOrvoHomeJoinsTheNormalOneOfThatName) {
  // Sets up each way of joining: "mine" has no counterpart, "both.md" clashes, and its first
  // fallback name "both.md.orvo" is taken in the normal home as well, while the orvo home holds a
  // file of that very name.
  fs::create_directories(orvo() / "skills" / "mine");
  write_file(orvo() / "skills" / "mine" / "SKILL.md", "orvo skill");
  write_file(orvo() / "skills" / "both.md", "orvo copy");
  write_file(orvo() / "skills" / "both.md.orvo", "an earlier orvo copy");
  fs::create_directories(normal() / "skills");
  write_file(normal() / "skills" / "both.md", "normal copy");
  write_file(normal() / "skills" / "both.md.orvo", "taken too");
  fs::create_directories(orvo() / ".tmp");
  write_file(orvo() / ".tmp" / "left", "x");
  fs::create_directories(normal() / ".tmp");
  // The renaming is reported on stderr, so the stream is captured around this one call and
  // searched below for the path that was finally chosen.
  testing::internal::CaptureStderr();
  value("codex_orvo_store_prepare", "{}");
  const std::string noted = testing::internal::GetCapturedStderr();
  EXPECT_TRUE(fs::is_symlink(orvo() / "skills"));
  EXPECT_TRUE(fs::is_symlink(orvo() / ".tmp"));
  // The orvo "both.md" finds "both.md" and "both.md.orvo" taken and becomes "both.md.orvo-2". The
  // orvo "both.md.orvo" finds its own name taken and becomes "both.md.orvo.orvo". "mine" moves
  // under its own name. Two normal files and three moved entries make five.
  EXPECT_EQ(names_in(normal() / "skills"), (std::vector<std::string>{"both.md", "both.md.orvo", "both.md.orvo-2", "both.md.orvo.orvo", "mine"}));
  // Normal files keep their text through every clash; it is the orvo copy that gets a new name.
  EXPECT_EQ(read_file(normal() / "skills" / "both.md"), "normal copy");
  EXPECT_EQ(read_file(normal() / "skills" / "both.md.orvo"), "taken too");
  EXPECT_EQ(read_file(normal() / "skills" / "both.md.orvo-2"), "orvo copy");
  EXPECT_EQ(read_file(normal() / "skills" / "both.md.orvo.orvo"), "an earlier orvo copy");
  EXPECT_EQ(read_file(normal() / "skills" / "mine" / "SKILL.md"), "orvo skill");
  EXPECT_EQ(read_file(normal() / ".tmp" / "left"), "x");
  EXPECT_NE(noted.find((normal() / "skills" / "both.md.orvo-2").string()), std::string::npos) << noted;
  // A second preparation finds the links in place.
  value("codex_orvo_store_prepare", "{}");
  // Still five: the orvo "skills" is now the link, so running again must not take the normal
  // entries for orvo ones and rename them once more.
  EXPECT_EQ(names_in(normal() / "skills").size(), 5u);
}

TEST_F(CodexOrvo, NewerOrvoLoginGoesBackBeforeRelinking) {
  write_file(normal() / "auth.json", login("acct", "2025-01-01"));
  value("codex_orvo_store_prepare", "{}");
  // The login file starts out as one inode under two names, so a write in place through either
  // name is seen by both homes. The sync is needed when one side is replaced by a new file.
  EXPECT_EQ(inode(orvo() / "auth.json"), inode(normal() / "auth.json"));
  // Codex replaced the orvo file (a new inode) with a newer login.
  fs::remove(orvo() / "auth.json");
  write_file(orvo() / "auth.json", login("acct", "2025-02-01"));
  value("codex_orvo_store_prepare", "{}");
  // Both logins belong to "acct" and 2025-02-01 is later than 2025-01-01, so the orvo text is
  // written back first. Relinking before that would have thrown the newer login away.
  EXPECT_EQ(read_file(normal() / "auth.json"), login("acct", "2025-02-01"));
  EXPECT_EQ(inode(orvo() / "auth.json"), inode(normal() / "auth.json"));
  // Another account's login does not.
  fs::remove(orvo() / "auth.json");
  write_file(orvo() / "auth.json", login("other", "2026-01-01"));
  value("codex_orvo_store_prepare", "{}");
  // The other account's login is dated 2026, later than the normal one, and still does not replace
  // it. The account has to match before the dates count.
  EXPECT_EQ(read_file(normal() / "auth.json"), login("acct", "2025-02-01"));
}

TEST_F(CodexOrvo, PrepareCopyAndRestoreAThreadChain) {
  // A inherits B (archived), B inherits C; A spawned D (closed) and E (open).
  fs::path a = write_rollout(normal(), "A", std::string("B"), "archived_sessions");
  write_rollout(normal(), "B", std::string("C"), "archived_sessions");
  write_rollout(normal(), "C");
  fs::path d = write_rollout(normal(), "D");
  {
    // The inner scope closes the database before any command reads it. Thread E has an edge here
    // but no rollout file, so what the copy does with D can be told apart from what it does with
    // E.
    fs::create_directories(normal());
    auto db = sqlite::Connection::open((normal() / "state_5.sqlite").string()).value();
    ASSERT_TRUE(db.exec("CREATE TABLE thread_spawn_edges (parent_thread_id TEXT NOT NULL, child_thread_id TEXT NOT NULL "
                        "PRIMARY KEY, status TEXT NOT NULL);"
                        "INSERT INTO thread_spawn_edges VALUES ('A','D','closed'),('A','E','open')")
                    .ok());
  }
  EXPECT_EQ(error("codex_orvo_store_prepare", R"({"threadId":")" + std::string(129, 'a') + "\"}"), "Invalid Codex thread id");
  EXPECT_TRUE(fs::is_directory(orvo() / "sessions"));  // prepared first
  // Thread A exists in the normal home at this point, yet the answer is false, because `hasThread`
  // speaks of the orvo home alone.
  EXPECT_FALSE(value("codex_orvo_store_prepare", R"({"threadId":"A"})")["hasThread"].as_bool());

  // The root thread id stays "A" in every request while the path list varies, which lets the
  // checks below pass lists that do not fit that id. Paths are joined with commas, so an empty
  // list would give an empty JSON array.
  auto copy = [&](const std::vector<fs::path>& paths) {
    std::string list;
    for (const fs::path& p : paths) list += (list.empty() ? "\"" : ",\"") + p.string() + "\"";
    return call("codex_orvo_store_copy", R"({"threadId":"A","paths":[)" + list + "]}");
  };
  // A list starting with a descendant: refused before any marker.
  EXPECT_EQ(json::parse(copy({d, a}).json)->as_string(), "The saved Orvo root does not match its thread id");
  // A leftover marker would make the thread count as absent later, so a request refused for its
  // arguments may not leave one.
  EXPECT_FALSE(fs::exists(orvo() / ".orvex-migrations" / "A"));
  // Files outside the account.
  write_file(dir / "stray" / "rollout-2025-02-03T1-A.jsonl", "{}\n");
  // The file name does end in the right thread id, so it is the location that gets it refused.
  EXPECT_EQ(json::parse(copy({dir / "stray" / "rollout-2025-02-03T1-A.jsonl"}).json)->as_string(),
            "The saved thread is outside the selected Codex account");

  // A and D are the paths handed over. B and C have to be found by following `history_base` from A
  // to B and from B to C.
  auto copied = copy({a, d});
  ASSERT_TRUE(copied.ok) << copied.json;
  std::vector<std::string> day = names_in(orvo() / "sessions" / "2025" / "02" / "03");
  // Four files, A to D, in one day folder: A and B came from "archived_sessions", yet the copies
  // are all placed under "sessions".
  EXPECT_EQ(day.size(), 4u);
  EXPECT_FALSE(fs::exists(orvo() / ".orvex-migrations" / "A"));
  // The edge to D is saved with its status for a later restore, and the open edge to E is not part
  // of the file.
  EXPECT_EQ(read_file(orvo() / ".orvex-agent-state" / "A.json"), R"([{"parent":"A","child":"D","status":"closed"}])");
  EXPECT_TRUE(value("codex_orvo_store_prepare", R"({"threadId":"A"})")["hasThread"].as_bool());

  // A pending marker counts as absent.
  write_file(orvo() / ".orvex-migrations" / "A", "pending");
  EXPECT_FALSE(value("codex_orvo_store_prepare", R"({"threadId":"A"})")["hasThread"].as_bool());
  fs::remove(orvo() / ".orvex-migrations" / "A");

  // Restore: no state database yet keeps the file; then the edges land.
  EXPECT_EQ(error("codex_orvo_store_restore_agent_state", R"({"threadId":"A"})"),
            "Codex has not initialized the private Orvo index");
  EXPECT_TRUE(fs::exists(orvo() / ".orvex-agent-state" / "A.json"));
  {
    // The private index already lists D as an open child of Z. Since the child id is the primary
    // key, a restored A to D row collides with it.
    auto db = sqlite::Connection::open((orvo() / "state_5.sqlite").string()).value();
    ASSERT_TRUE(db.exec("CREATE TABLE thread_spawn_edges (parent_thread_id TEXT NOT NULL, child_thread_id TEXT NOT NULL "
                        "PRIMARY KEY, status TEXT NOT NULL); INSERT INTO thread_spawn_edges VALUES ('Z','D','open')")
                    .ok());
  }
  // A child of another parent keeps its row.
  EXPECT_EQ(call("codex_orvo_store_restore_agent_state", R"({"threadId":"A"})").json, "null");
  // The saved state counts as used up once the restore succeeds, even though D's row was left as
  // it was.
  EXPECT_FALSE(fs::exists(orvo() / ".orvex-agent-state" / "A.json"));
  {
    auto db = sqlite::Connection::open((orvo() / "state_5.sqlite").string()).value();
    // Joining parent and status into one text checks both at once: "Zopen" means neither became
    // A's "Aclosed" values.
    auto row = db.prepare("SELECT parent_thread_id || status FROM thread_spawn_edges WHERE child_thread_id = 'D'").value();
    ASSERT_TRUE(row.step().value());
    EXPECT_EQ(row.text(0).value(), "Zopen");
  }
  // With the saved file gone, a second restore has nothing to do and succeeds, so the command may
  // be repeated.
  EXPECT_EQ(call("codex_orvo_store_restore_agent_state", R"({"threadId":"A"})").json, "null");
  // The child id holds a dot and is refused. The file stays, because state that was not restored
  // must not be dropped.
  write_file(orvo() / ".orvex-agent-state" / "A.json", R"([{"parent":"A","child":"x.y","status":"closed"}])");
  EXPECT_EQ(error("codex_orvo_store_restore_agent_state", R"({"threadId":"A"})"), "Invalid Codex thread id");
  EXPECT_TRUE(fs::exists(orvo() / ".orvex-agent-state" / "A.json"));

  // A failing copy keeps the pending marker: a folder where A's file goes.
  fs::path own = orvo() / "sessions" / "2025" / "02" / "03" / a.filename();
  // A's copy is swapped for a folder with something inside, so a file can neither be written over
  // it nor renamed onto it. The next copy therefore fails after its marker was written.
  fs::remove(own);
  fs::create_directories(own / "blocker");
  auto failed = copy({a});
  EXPECT_FALSE(failed.ok);
  // `rfind` with position 0 tests for a prefix. What follows the prefix comes from the failed file
  // operation and is left unchecked.
  EXPECT_EQ(json::parse(failed.json)->as_string().rfind("Could not retain the full Codex thread: ", 0), 0u) << failed.json;
  EXPECT_EQ(read_file(orvo() / ".orvex-migrations" / "A"), "pending");
  EXPECT_FALSE(value("codex_orvo_store_prepare", R"({"threadId":"A"})")["hasThread"].as_bool());
}

class CodexOrvoKeyring : public CodexOrvo {
 protected:
  // The base runs first, so the secret service session starts with HOME already inside the
  // temporary folder. GTEST_SKIP in SetUp keeps the test body from running on machines where the
  // service cannot start.
  void SetUp() override {
    CodexOrvo::SetUp();
    keyring = std::make_unique<test::SecretServiceSession>();
    if (!keyring->failure().empty()) GTEST_SKIP() << keyring->failure();
  }
  std::string key(const fs::path& home) { return codex_credential_store_key(home).value(); }
  // An absent entry is an empty optional, which lets tests tell "removed" from "present with other
  // text".
  std::optional<std::string> entry(const std::string& service, const std::string& user) {
    return platform::shared_secret_lookup(service, user).value();
  }
  std::unique_ptr<test::SecretServiceSession> keyring;
};

TEST_F(CodexOrvoKeyring, ForwardAndReturnSyncOfTheLogin) {
  write_file(normal() / "config.toml", "cli_auth_credentials_store = \"file\"\n");
  // With logins kept in files there is nothing to carry through the keyring: the sync succeeds and
  // returns a run without links.
  auto none = codex_orvo_home_sync_auth(std::nullopt);
  ASSERT_TRUE(none.ok()) << none.error();
  EXPECT_TRUE((*none)->links.empty());

  write_file(normal() / "config.toml", "cli_auth_credentials_store = \"keyring\"\n");
  const std::string normal_user = "cli|" + key(normal());
  ASSERT_TRUE(platform::shared_secret_store("Codex Auth", normal_user, login("acct", "2025-01-01")).ok());
  // An orvo secret left from earlier, with no normal one any more.
  fs::create_directories(orvo());
  // The orvo home has a key of its own, derived from its path, so its entries sit beside the
  // normal ones under the same service.
  const std::string orvo_secret = "secrets|" + key(orvo());
  ASSERT_TRUE(platform::shared_secret_store("codex", orvo_secret, "stale").ok());

  auto run = codex_orvo_home_sync_auth(std::nullopt);
  ASSERT_TRUE(run.ok()) << run.error();
  ASSERT_EQ((*run)->links.size(), 3u);
  EXPECT_EQ(entry("Codex Auth", "cli|" + key(orvo())), login("acct", "2025-01-01"));
  // With no normal secret to mirror, the stale orvo entry is deleted, so the orvo home does not go
  // on using a secret the normal home no longer has.
  EXPECT_FALSE(entry("codex", orvo_secret).has_value());

  // The run refreshes its login: the next sync carries it back.
  ASSERT_TRUE(platform::shared_secret_store("Codex Auth", "cli|" + key(orvo()), login("acct", "2025-03-01")).ok());
  // Uses the links made by the earlier sync, so the run object has to be kept for as long as
  // refreshed logins should flow back.
  codex_orvo_sync_credentials(**run);
  EXPECT_EQ(entry("Codex Auth", normal_user), login("acct", "2025-03-01"));
  // The user logs in elsewhere to another account: left alone.
  ASSERT_TRUE(platform::shared_secret_store("Codex Auth", normal_user, login("other", "2025-01-01")).ok());
  ASSERT_TRUE(platform::shared_secret_store("Codex Auth", "cli|" + key(orvo()), login("acct", "2025-04-01")).ok());
  codex_orvo_sync_credentials(**run);
  EXPECT_EQ(entry("Codex Auth", normal_user), login("other", "2025-01-01"));

  // Forward sync: a newer orvo login of the same account wins.
  ASSERT_TRUE(platform::shared_secret_store("Codex Auth", normal_user, login("acct", "2025-01-01")).ok());
  // The orvo entry still holds the April login stored above. The normal side is back on "acct"
  // with a January date, so the newer login travels back before the normal one could overwrite it.
  ASSERT_TRUE(codex_orvo_home_sync_auth(std::nullopt).ok());
  EXPECT_EQ(entry("Codex Auth", normal_user), login("acct", "2025-04-01"));
}

// The real Codex CLI keeps an API-key login in the keyring; the orvo home
// gets the same entry under its own key.
TEST_F(CodexOrvoKeyring, RealCodexLoginReachesTheOrvoHome) {
  const char* prefix = std::getenv("ORVEX_AGENT_CLI_PREFIX");
  fs::path codex = fs::path(prefix ? prefix : "") / "node_modules" / ".bin" / "codex";
  // A null prefix makes the path above relative, but the null check comes first here, so such a
  // path is never looked up.
  if (!prefix || !fs::exists(codex)) GTEST_SKIP() << "the Codex CLI is not installed (scripts/install-agent-clis)";
  write_file(normal() / "config.toml", "cli_auth_credentials_store = \"keyring\"\n");
  // The shell receives the CLI's path as `$0`, so the path needs no quoting inside the script, and
  // the key reaches the login command through standard input.
  auto logged = test::run_child({"/bin/sh", "-c", "echo sk-orvex-test | \"$0\" login --with-api-key", codex.string()},
                                {{}, 60000});
  ASSERT_EQ(logged.exit_code, 0) << logged.err;
  // No auth.json proves that the login went to the keyring; otherwise the entries below would not
  // be what the CLI itself uses.
  EXPECT_FALSE(fs::exists(normal() / "auth.json"));
  auto normal_login = entry("Codex Auth", "cli|" + key(normal()));
  ASSERT_TRUE(normal_login.has_value());
  EXPECT_NE(normal_login->find("sk-orvex-test"), std::string::npos);
  auto run = codex_orvo_home_sync_auth(std::nullopt);
  ASSERT_TRUE(run.ok()) << run.error();
  EXPECT_EQ(entry("Codex Auth", "cli|" + key(orvo())), normal_login);
  // Running the CLI with CODEX_HOME set to the orvo home shows that it accepts the copied entry
  // under the key it works out for that home itself.
  auto status = test::run_child({codex.string(), "login", "status"}, {{{"CODEX_HOME", orvo().string()}}, 60000});
  EXPECT_EQ(status.exit_code, 0) << status.out << status.err;
}

// The check holds when the first login may replace the second: same account, strictly later
// refresh. Dates are compared as text, so "2025-01-011" beats its own prefix "2025-01-01", and
// equal dates do not count. A missing date, an absent login or unreadable JSON refuses the
// replacement.
TEST(CodexCredentials, AccountIdAndRefreshRule) {
  EXPECT_TRUE(codex_auth_account_id(login("a", "2025-01-02"), login("a", "2025-01-01")));
  EXPECT_TRUE(codex_auth_account_id(login("a", "2025-01-011"), login("a", "2025-01-01")));
  EXPECT_FALSE(codex_auth_account_id(login("a", "2025-01-01"), login("a", "2025-01-01")));
  EXPECT_FALSE(codex_auth_account_id(login("b", "2026-01-01"), login("a", "2025-01-01")));
  EXPECT_FALSE(codex_auth_account_id(R"({"tokens":{"account_id":"a"}})", login("a", "2025-01-01")));
  EXPECT_FALSE(codex_auth_account_id(std::nullopt, login("a", "2025-01-01")));
  EXPECT_FALSE(codex_auth_account_id("not json", login("a", "2025-01-01")));
}

// The launcher reaches this code through a replaceable function. The test installs it and checks
// that a run gets both the orvo path and a way to send refreshed logins back.
TEST_F(CodexOrvo, LaunchSeamGivesTheRunsHomeAndItsSync) {
  install_codex_orvo_home();
  auto run = harness::launch_seams().codex_orvo_home("default");
  ASSERT_TRUE(run.ok()) << run.error();
  EXPECT_EQ(run->home, orvo().string());
  EXPECT_TRUE(run->sync_credentials);
}

}  // namespace
}  // namespace orvex::provider_sessions

namespace orvex::provider_sessions {
namespace {

// A stand-in Codex app-server that prints its CODEX_HOME and echoes every
// line, so that a line holding a credential marker comes back on its output.
constexpr const char* kEchoCodex = R"(printf '{"home":"%s"}\n' "$CODEX_HOME"
while IFS= read -r line; do printf 'echo %s\n' "$line"; done
)";

class OrvoRunLogin : public CodexOrvoKeyring {
 protected:
  // Ends the child processes and puts the process-wide launch functions back to their defaults, so
  // later tests do not start with the orvo home installed. The host is built with the fixture, so
  // this also works after a skipped SetUp.
  void TearDown() override {
    host->kill_all();
    harness::launch_seams() = harness::LaunchSeams{};
  }
  // The predicate scans all events recorded so far, older ones too. Each awaited text must
  // therefore be new, which is why the lines sent below carry different numbers.
  bool echoed(const std::string& text) {
    return events.wait_until([&](const std::vector<test::RecordedEvent>& all) {
      for (auto& e : all)
        if (e.name == "harness-stdout" && e.payload.find(text) != std::string::npos) return true;
      return false;
    }, std::chrono::seconds(10));
  }
  test::RecordingEmitter events;
  std::shared_ptr<harness::HarnessHost> host = std::make_shared<harness::HarnessHost>();
};

TEST_F(OrvoRunLogin, RefreshedLoginFlowsBackOnAMarkedLineOnlyForTheSameAccount) {
  write_file(normal() / "config.toml", "cli_auth_credentials_store = \"keyring\"\n");
  const std::string normal_user = "cli|" + key(normal());
  ASSERT_TRUE(platform::shared_secret_store("Codex Auth", normal_user, login("acct", "2025-01-01")).ok());
  install_codex_orvo_home();
  fs::path codex = test::write_script(dir / "bin" / "codex", kEchoCodex);
  env.set("PATH", (dir / "bin").string() + ":" + std::string(std::getenv("PATH")));
  harness::HarnessSpawnArgs args;
  args.session_id = "orvo-run";
  args.command = codex.string();
  args.args = {"app-server"};
  args.cwd = dir.path().string();
  args.account = harness::HarnessAccount{"codex", "default"};
  args.binary_provider = "codex";
  args.codex_store = "orvo";
  auto pid = harness::harness_spawn(events, host, args);
  ASSERT_TRUE(pid.ok()) << pid.error();
  // The script prints its CODEX_HOME first, so this both proves that the child got the orvo home
  // and waits until it has started.
  ASSERT_TRUE(echoed(orvo().string()));
  const std::string orvo_user = "cli|" + key(orvo());
  EXPECT_EQ(entry("Codex Auth", orvo_user), login("acct", "2025-01-01"));

  ASSERT_TRUE(platform::shared_secret_store("Codex Auth", orvo_user, login("acct", "2025-03-01")).ok());
  ASSERT_TRUE(harness::harness_write(*host, "orvo-run", R"({"method":"turn/completed","n":1})", false).ok());
  // The event payload carries the line as escaped JSON, so the search text includes the
  // backslashes. The keyring is read straight after this wait, so the login has to be carried back
  // before the event is emitted.
  ASSERT_TRUE(echoed("\\\"n\\\":1"));
  EXPECT_EQ(entry("Codex Auth", normal_user), login("acct", "2025-03-01"));

  // The user signs in to another account outside the program: left alone.
  ASSERT_TRUE(platform::shared_secret_store("Codex Auth", normal_user, login("other", "2025-01-01")).ok());
  ASSERT_TRUE(platform::shared_secret_store("Codex Auth", orvo_user, login("acct", "2025-04-01")).ok());
  ASSERT_TRUE(harness::harness_write(*host, "orvo-run", R"({"method":"turn/completed","n":2})", false).ok());
  // Waiting for the second echo matters most here: the entry is expected not to change, and
  // reading it before the marked line came back would prove nothing.
  ASSERT_TRUE(echoed("\\\"n\\\":2"));
  EXPECT_EQ(entry("Codex Auth", normal_user), login("other", "2025-01-01"));
}

}  // namespace
}  // namespace orvex::provider_sessions
