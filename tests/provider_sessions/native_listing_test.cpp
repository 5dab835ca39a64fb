/*
 * Checks how conversations left on disk by Claude and Codex are found, from locating an account's
 * home folder to building the catalogue and its diagnostics. The first two tests resolve homes,
 * one through a made-up environment lookup and one through real variables. The others lay out
 * files, links and SQLite databases under a temporary root, run a listing, a file walk or a search
 * over it, and compare what is kept, what is dropped in silence and what is reported.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "common/sqlite.h"
#include "provider_sessions/account_home.h"
#include "provider_sessions/native_listing.h"
#include "support/env_guard.h"
#include "support/temp_dir.h"

namespace orvex::provider_sessions {
namespace {

namespace fs = std::filesystem;
using test::write_file;

// Builds one newline-ended user record. The arguments are spliced in without JSON escaping, so a
// quote or backslash in them would break the record.
std::string claude_line(const std::string& session, const std::string& text, const std::string& time) {
  return R"({"type":"user","sessionId":")" + session + R"(","cwd":"/home/dev/proj","timestamp":")" + time +
         R"(","message":{"content":")" + text + "\"}}\n";
}
// Builds a rollout that holds nothing but its metadata record, so no message can supply a title.
std::string rollout(const std::string& id, const std::string& time) {
  return R"({"timestamp":")" + time + R"(","type":"session_meta","payload":{"id":")" + id + R"(","cwd":"/w"}})" "\n";
}

TEST(AccountHome, EveryCase) {
  struct Case {
    const char* name;
    records::Provider provider;
    std::string account;
    std::map<std::string, std::string> env;
    std::string want;  // a path, or "error: …"
  };
  // A relative CODEX_HOME is an error even though HOME could serve, while an empty
  // CLAUDE_CONFIG_DIR counts as unset and falls back to HOME. An absolute value comes back
  // untouched, doubled slash included, and need not exist.
  const std::vector<Case> cases = {
      {"relative CODEX_HOME", records::Provider::codex, "default", {{"CODEX_HOME", "rel"}, {"HOME", "/h"}},
       "error: CODEX_HOME must be an absolute path"},
      {"absolute CODEX_HOME kept as given", records::Provider::codex, "default", {{"CODEX_HOME", "/no/such//dir"}}, "/no/such//dir"},
      {"empty CLAUDE_CONFIG_DIR", records::Provider::claude, "default", {{"CLAUDE_CONFIG_DIR", ""}, {"HOME", "/h"}}, "/h/.claude"},
      {"codex from HOME", records::Provider::codex, "default", {{"HOME", "/h"}}, "/h/.codex"},
      {"no home at all", records::Provider::claude, "default", {}, "error: Cannot locate provider home"},
  };
  for (const Case& c : cases) {
    // Takes the place of getenv: null means unset, which differs from a value that is set but
    // empty. The pointer refers into the case's own map, which outlives the call.
    auto env = [&](const char* name) -> const char* {
      auto it = c.env.find(name);
      return it == c.env.end() ? nullptr : it->second.c_str();
    };
    auto home = provider_account_home(c.provider, c.account, env);
    // Folds path and error into one string so that a single column covers both outcomes; the
    // prefix keeps an error from passing as a path.
    EXPECT_EQ(home.ok() ? home->string() : "error: " + home.error(), c.want) << c.name;
  }
}

// With no lookup passed, the resolver works from the process environment, so real variables are
// set here.
TEST(AccountHome, ProfileAccounts) {
  test::TempDir data;
  test::EnvGuard env;
  env.set("XDG_DATA_HOME", data.path().string());
  env.set("HOME", "/h");
  // An empty id, one of 81 characters and one with a space are refused with the same message.
  for (const std::string& bad : {std::string(), std::string(81, 'a'), std::string("a b")}) {
    auto home = provider_account_home(records::Provider::codex, bad);
    ASSERT_FALSE(home.ok());
    EXPECT_EQ(home.error(), "Invalid provider account id");
  }
  // The capital letter matters: "Default" is a profile of its own with a folder under the data
  // home, not the "default" account, so HOME plays no part in the result.
  auto profile = provider_account_home(records::Provider::claude, "Default");
  ASSERT_TRUE(profile.ok()) << profile.error();
  EXPECT_EQ(*profile, data.path() / "com.orvex.desktop" / "provider-accounts" / "claude" / "Default");
  // Resolving works out the path and must not create the folder.
  EXPECT_FALSE(fs::exists(*profile));
}

// The root is a subfolder that the fixture does not create, so a test can check a missing root and
// can also place files outside it.
class Listing : public ::testing::Test {
 protected:
  fs::path root() const { return dir.path() / "home"; }
  NativeListing list(records::Provider provider) { return list_native_conversations(provider, root(), "default"); }
  test::TempDir dir;
};

TEST_F(Listing, MissingFolderIsEmptyAndSilent) {
  NativeListing listing = list(records::Provider::codex);
  EXPECT_TRUE(listing.catalogue.empty());
  EXPECT_TRUE(listing.diagnostics.empty());
}

// Just s1 and s7 survive. The subagents folder, the agent- prefix, an upper-case extension, a bare
// ".jsonl", an empty file and a linked folder are passed over in silence, while bytes that are not
// UTF-8 and a file with no usable record are reported.
TEST_F(Listing, ClaudeWalkSkipsWhatIsNotATranscript) {
  const fs::path project = root() / "projects" / "-home-dev-proj";
  write_file(project / "s1.jsonl", claude_line("s1", "hello", "2024-01-01T10:00:00Z"));
  write_file(project / "subagents" / "s2.jsonl", claude_line("s2", "sub", "2024-01-01T10:00:00Z"));
  write_file(project / "agent-1.jsonl", claude_line("s3", "agent", "2024-01-01T10:00:00Z"));
  write_file(project / "notes.JSONL", claude_line("s4", "notes", "2024-01-01T10:00:00Z"));
  write_file(project / ".jsonl", claude_line("s5", "dot", "2024-01-01T10:00:00Z"));
  write_file(project / "empty.jsonl", "");
  write_file(project / "bad.jsonl", "\xff\xfe not text\n");
  write_file(project / "none.jsonl", "{\"type\":\"progress\"}\n");
  write_file(dir.path() / "elsewhere" / "x" / "s6.jsonl", claude_line("s6", "linked", "2024-01-01T10:00:00Z"));
  fs::create_directory_symlink(dir.path() / "elsewhere" / "x", root() / "projects" / "linked");
  // A second name for s1 must not lead to a second entry.
  fs::create_symlink(project / "s1.jsonl", project / "again.jsonl");
  // Nine levels below "projects" lies beyond the walk; eight are read.
  fs::path deep = root() / "projects";
  for (int i = 1; i <= 8; ++i) deep /= "d" + std::to_string(i);
  write_file(deep / "s7.jsonl", claude_line("s7", "deep", "2024-01-01T10:00:00Z"));
  // The walk stops at the ninth folder, so s8 stays out and the folder itself is named in a
  // diagnostic.
  write_file(deep / "d9" / "s8.jsonl", claude_line("s8", "deeper", "2024-01-01T10:00:00Z"));

  NativeListing listing = list(records::Provider::claude);
  std::vector<std::string> ids;
  for (auto& [key, c] : listing.catalogue) ids.push_back(c.native_id);
  std::sort(ids.begin(), ids.end());
  EXPECT_EQ(ids, (std::vector<std::string>{"s1", "s7"}));
  // The key and source root are expected with the resolved path, which differs from the temporary
  // path as given if a link lies on the way.
  const std::string real_root = canonical_or_given(root()).string();
  std::sort(listing.diagnostics.begin(), listing.diagnostics.end());  // listing order is the system's
  EXPECT_EQ(listing.diagnostics,
            (std::vector<std::string>{"Provider directory exceeds scan depth: " + (deep / "d9").string(),
                                      "Skipped unreadable or unsupported transcript: " + (project / "bad.jsonl").string(),
                                      "Skipped unreadable or unsupported transcript: " + (project / "none.jsonl").string()}));
  // Relies on the catalogue's order: the two keys differ in their last element, and "s1" comes
  // before "s7".
  const auto& s1 = listing.catalogue.begin()->second;
  // The key is a JSON array of provider, resolved root and native id, held as text.
  EXPECT_EQ(s1.key, R"(["claude",")" + real_root + R"(","s1"])");
  EXPECT_EQ(s1.source_root, real_root);
  EXPECT_EQ(s1.title, "hello");
  EXPECT_EQ(s1.cwd, "/home/dev/proj");
  // The record's 10:00 UTC in seconds: 1704067200 for midnight plus 36000.
  EXPECT_EQ(s1.updated_at, 1704103200u);
}

// The collector goes by name and depth, so even these empty files are returned, although a listing
// would drop them.
TEST_F(Listing, TranscriptFilesAndStateDatabaseNames) {
  const fs::path sessions = root() / "sessions";
  write_file(sessions / "a.jsonl", "");
  write_file(sessions / "B.JSONL", "");
  write_file(sessions / "x.jsonl.bak", "");
  fs::path deep = sessions;
  for (int i = 1; i <= 8; ++i) deep /= "d" + std::to_string(i);
  write_file(deep / "eight.jsonl", "");
  write_file(deep / "d9" / "nine.jsonl", "");
  // This link leads back to its own parent folder; a walk that followed it would return a.jsonl
  // again.
  fs::create_directory_symlink(sessions, sessions / "loop");
  std::vector<std::string> names;
  for (const auto& f : collect_transcript_files(records::Provider::codex, sessions)) names.push_back(f.file.filename().string());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"a.jsonl", "eight.jsonl"}));
  EXPECT_TRUE(collect_transcript_files(records::Provider::codex, root() / "missing").empty());

  // A name must start with "state_" and end with ".sqlite", both in lower case. What lies between
  // may be empty or not valid UTF-8.
  struct Case {
    const char* name;
    bool selected;
  } cases[] = {{"state_.sqlite", true},      {"state_5.sqlite", true},   {"state_5.sqlite-wal", false},
               {"State_5.sqlite", false},    {"state5.sqlite", false},   {"state_5.SQLITE", false},
               {"state_\xff.sqlite", true}, {"state_5.sqlite-shm", false}};
  for (const auto& c : cases) {
    // No such file is created, so the choice rests on the name alone.
    fs::path entry = root() / c.name;
    auto chosen = select_state_db_file(entry);
    EXPECT_EQ(chosen.has_value(), c.selected) << c.name;
    if (chosen) EXPECT_EQ(*chosen, entry);
  }
}

// A Codex state database with the given threads table and rows.
void make_state_db(const fs::path& path, const std::string& schema, const std::vector<std::string>& inserts) {
  auto conn = sqlite::Connection::open(path.string()).value();
  // The ASSERT macros need a void function and return from this helper alone; the calling test
  // runs on after a failure here.
  ASSERT_TRUE(conn.exec(schema).ok());
  for (const std::string& sql : inserts) ASSERT_TRUE(conn.exec(sql).ok()) << sql;
}

TEST_F(Listing, CodexSessionsArchiveAndStateDatabases) {
  fs::create_directories(root());
  // Id a sits in both the live and the archived folder and must give one entry.
  write_file(root() / "sessions" / "2024" / "01" / "01" / "rollout-a.jsonl", rollout("a", "2024-01-01T10:00:00Z"));
  write_file(root() / "archived_sessions" / "rollout-a.jsonl", rollout("a", "2024-01-01T10:00:00Z"));
  // The agent- prefix that hides a Claude file does not hide a Codex one.
  write_file(root() / "sessions" / "agent-1.jsonl", rollout("agent", "2024-01-01T10:00:00Z"));
  write_file(root() / "sessions" / "rollout-b.jsonl", rollout("b", "2024-01-01T10:00:00Z"));
  const std::string threads = "CREATE TABLE threads (id TEXT, title TEXT, cwd TEXT, updated_at INTEGER, updated_at_ms INTEGER);";
  // Row b carries the same second as rollout-b.jsonl, which sets up the tie over whose title is
  // kept.
  make_state_db(root() / "state_a.sqlite", threads,
                {"INSERT INTO threads VALUES ('t', 'from a', '/a', 50, NULL)",
                 "INSERT INTO threads VALUES ('b', 'db title', '/db', 1704103200, NULL)"});
  // Row t takes its time from the milliseconds, 50999 / 1000 = 50, which ties with the row in
  // state_a; the later database wins. The empty id is skipped and -5 is raised to 0. The NULL
  // title ends the reading of this database, so the last row is lost while the rows before it
  // stay.
  make_state_db(root() / "state_b.sqlite", threads,
                {"INSERT INTO threads VALUES ('t', 'from b', '/b', 0, 50999)",
                 "INSERT INTO threads VALUES ('', 'skipped', '/x', 1, NULL)",
                 "INSERT INTO threads VALUES ('neg', 'negative', '/n', -5, NULL)",
                 "INSERT INTO threads VALUES ('nul', NULL, '/n', 5, NULL)",
                 "INSERT INTO threads VALUES ('never', 'after the failure', '/n', 5, NULL)"});
  make_state_db(root() / "state_c.sqlite", "CREATE TABLE other (x);", {});
  // Neither this name nor the next fits the pattern for state databases, so their contents must
  // not cause a diagnostic.
  write_file(root() / "state_5.sqlite-wal", "not a database");
  write_file(root() / "state.sqlite", "not a database");
  // A folder with a fitting name is still tried, and its failure becomes the third diagnostic.
  fs::create_directory(root() / "state_d.sqlite");

  NativeListing listing = list(records::Provider::codex);
  std::map<std::string, ProviderConversation> by_id;
  for (auto& [key, c] : listing.catalogue) by_id[c.native_id] = c;
  // Checked before the lookups below, since operator[] would add an entry for a missing id.
  EXPECT_EQ(by_id.size(), 5u);  // a, agent, b, t, neg
  EXPECT_EQ(by_id["t"].title, "from b");
  EXPECT_EQ(by_id["t"].cwd, "/b");
  EXPECT_EQ(by_id["t"].updated_at, 50u);
  EXPECT_EQ(by_id["b"].title, "db title");  // the row's equal time replaces the file's entry
  EXPECT_EQ(by_id["neg"].updated_at, 0u);
  EXPECT_FALSE(by_id.count("never"));
  // Nothing is sorted here: the listing itself has to report the databases in name order, b, c, d.
  // The ASSERT keeps the indexing below within bounds.
  ASSERT_EQ(listing.diagnostics.size(), 3u);
  const std::string real = canonical_or_given(root()).string();
  EXPECT_TRUE(listing.diagnostics[0].starts_with("Could not read Codex metadata " + real + "/state_b.sqlite: ")) << listing.diagnostics[0];
  EXPECT_EQ(listing.diagnostics[1], "Could not read Codex metadata " + real + "/state_c.sqlite: no such table: threads");
  EXPECT_TRUE(listing.diagnostics[2].starts_with("Could not read Codex metadata " + real + "/state_d.sqlite: ")) << listing.diagnostics[2];
}

// The files hold just "x", so the search has to match on names and depth without needing a
// readable record.
TEST_F(Listing, NativeTranscriptSearch) {
  write_file(root() / "projects" / "p" / "subagents" / "id1.jsonl", "x");
  write_file(root() / "projects" / "q" / "id1.jsonl", "x");
  EXPECT_EQ(find_native_transcript(records::Provider::claude, root() / "projects", "id1"), root() / "projects" / "q" / "id1.jsonl");
  // A Claude id must equal the whole stem; "id" is just a part of "id1".
  EXPECT_FALSE(find_native_transcript(records::Provider::claude, root() / "projects", "id"));
  // Six folders below the root are within reach of the Codex search, seven are not. The id may
  // follow a prefix in the file name.
  write_file(root() / "sessions" / "1" / "2" / "3" / "4" / "5" / "6" / "rollout-x-id2.jsonl", "x");
  write_file(root() / "sessions" / "1" / "2" / "3" / "4" / "5" / "6" / "7" / "rollout-x-id3.jsonl", "x");
  EXPECT_TRUE(find_native_transcript(records::Provider::codex, root() / "sessions", "id2"));
  EXPECT_FALSE(find_native_transcript(records::Provider::codex, root() / "sessions", "id3"));
}

}  // namespace
}  // namespace orvex::provider_sessions
