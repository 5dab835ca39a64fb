/*
 * Builds small provider account folders on disk and checks what the transcript scan finds, counts
 * and refuses in them. The scan cases write files through a shared helper and compare either the
 * evidence or the exact error text. Further cases look up a chat's native identity from rows in a
 * real session store, and the last one sends the request through the command dispatcher from
 * several threads. Limits are tested at their edge, so many sizes and counts here are chosen to
 * land exactly on or one past a bound.
 */
#include "debug_inspector/local_evidence.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <future>
#include <functional>

#include "json/codec.h"

#include "session_store/session_store.h"
#include "support/temp_dir.h"

namespace orvex::debug_inspector {
namespace {

namespace fs = std::filesystem;
using records::Provider;

// One transcript line that carries both the identity and a usage record. Two lines meant to count
// as separate measurements need different message ids, hence m1 and m2 in the first test.
std::string claude_line(const std::string& session, const std::string& id = "m1") {
  return R"({"type":"assistant","sessionId":")" + session + R"(","message":{"id":")" + id +
         R"(","usage":{"input_tokens":3,"output_tokens":4}}})" + "\n";
}

// Kept apart from the fixture so that a table test can create a fresh account folder for each
// case.
struct AccountDir {
  fs::path file(const std::string& relative, const std::string& text) {
    fs::path path = dir.path() / relative;
    fs::create_directories(path.parent_path());
    test::write_file(path, text);
    return path;
  }
  // The folder itself is the account root; the provider decides which subfolders are searched,
  // projects for Claude and the two sessions folders for Codex.
  Result<records::LocalEvidence> scan(Provider provider, const std::string& id = "S1") {
    return debug_inspector_scan_transcript(provider, dir.path(), "default", id);
  }
  test::TempDir dir;
};

class Account : public ::testing::Test, public AccountDir {};

TEST_F(Account, ClaudeTranscriptIsFoundAndRead) {
  // Only this file may match. Files under subagents are skipped and xS1 is another name; if either
  // counted, the scan would fail with more than one match instead of giving two measurements.
  file("projects/-work-a/S1.jsonl", claude_line("S1") + claude_line("S1", "m2"));
  file("projects/-work-a/subagents/S1.jsonl", claude_line("S1"));
  file("projects/-work-b/xS1.jsonl", claude_line("S1"));
  auto evidence = scan(Provider::claude);
  ASSERT_TRUE(evidence.ok()) << evidence.error();
  EXPECT_EQ(evidence->measurements.size(), 2u);
  EXPECT_FALSE(evidence->truncated);
  EXPECT_TRUE(evidence->limitations.empty());
  EXPECT_EQ(evidence->source, "local-native-transcript");
  EXPECT_GT(evidence->observed_at, 0u);
}

TEST_F(Account, FailuresOfTheWalkAndTheHeader) {
  struct Case {
    const char* what;
    std::function<void(AccountDir&)> setup;
    Provider provider;
    const char* expected;
  };
  // An incomplete walk outranks a match: with a link beside the one valid transcript the scan
  // still fails, since a second match could lie in the part not walked.
  std::vector<Case> cases = {
      {"only under subagents",
       [](AccountDir& a) { a.file("projects/p/subagents/S1.jsonl", claude_line("S1")); }, Provider::claude,
       "No matching native transcript was found in this provider account"},
      {"two projects", [](AccountDir& a) {
         a.file("projects/p/S1.jsonl", claude_line("S1"));
         a.file("projects/q/S1.jsonl", claude_line("S1"));
       }, Provider::claude, "More than one native transcript matched this identity"},
      {"a link below the provider folder", [](AccountDir& a) {
         a.file("projects/p/S1.jsonl", claude_line("S1"));
         fs::create_directory_symlink(a.dir.path() / "projects/p", a.dir.path() / "projects/link");
       }, Provider::claude, "The bounded provider transcript scan was incomplete"},
      {"a linked provider folder", [](AccountDir& a) {
         a.file("elsewhere/p/S1.jsonl", claude_line("S1"));
         fs::create_directory_symlink(a.dir.path() / "elsewhere", a.dir.path() / "projects");
       }, Provider::claude, "The bounded provider transcript scan was incomplete"},
      {"depth nine", [](AccountDir& a) { a.file("projects/1/2/3/4/5/6/7/8/9/x.txt", ""); }, Provider::claude,
       "The bounded provider transcript scan was incomplete"},
      {"an empty transcript", [](AccountDir& a) { a.file("projects/p/S1.jsonl", ""); }, Provider::claude,
       "The transcript does not contain a supported native identity header"},
      {"another identity on line 10", [](AccountDir& a) {
         std::string text = claude_line("S1");
         for (int i = 0; i < 8; ++i) text += "{}\n";
         a.file("projects/p/S1.jsonl", text + claude_line("S2"));
       }, Provider::claude, "The transcript identity does not match the requested native session"},
      {"identity first on line 257", [](AccountDir& a) {
         std::string text;
         for (int i = 0; i < 256; ++i) text += "{}\n";
         a.file("projects/p/S1.jsonl", text + claude_line("S1"));
       }, Provider::claude, "The transcript does not contain a supported native identity header"},
      {"codex in archived sessions twice", [](AccountDir& a) {
         // Both files are empty, yet the error is about the duplicate, so matches are counted
         // before a header is required.
         a.file("sessions/2026/01/02/rollout-a-S1.jsonl", "");
         a.file("archived_sessions/rollout-b-S1.jsonl", "");
       }, Provider::codex, "More than one native transcript matched this identity"},
  };
  for (const auto& c : cases) {
    // A new folder per case, because files left from an earlier one would add matches or links to
    // the next.
    AccountDir account;
    c.setup(account);
    auto result = account.scan(c.provider);
    ASSERT_FALSE(result.ok()) << c.what;
    EXPECT_EQ(result.error(), c.expected) << c.what;
  }
  EXPECT_EQ(scan(Provider::claude, "a/b").error(), "Invalid native session ID");
  EXPECT_EQ(debug_inspector_scan_transcript(Provider::claude, dir.path() / "missing", "default", "S1").error(),
            "The selected provider account directory is unavailable");
}

TEST_F(Account, TwentyThousandEntriesEndTheWalk) {
  fs::create_directories(dir.path() / "projects/p");
  // None of these files is a transcript of S1. A completed walk would report no match, so the
  // error shown can only come from the entry limit.
  for (int i = 0; i < 20'001; ++i) test::write_file(dir.path() / "projects/p" / std::to_string(i), "");
  EXPECT_EQ(scan(Provider::claude).error(), "The bounded provider transcript scan was incomplete");
}

TEST_F(Account, CodexRolloutAndTheReadBounds) {
  std::string meta = R"({"type":"session_meta","payload":{"id":"S1"}})" "\n";
  std::string count =
      R"({"type":"event_msg","payload":{"type":"token_count","info":{"total_token_usage":{"input_tokens":5}}}})" "\n";
  // Returns text of exactly size bytes. Each filler line has 1025 bytes and is added while more
  // than 1100 remain, so at least 76 are left for the final line of spaces and its newline. The
  // size must be larger than the two leading lines, or the unsigned subtraction wraps.
  auto sized = [&](std::size_t size) {
    std::string text = meta + count;
    std::string filler = R"({"type":"filler","x":")" + std::string(1000, 'x') + "\"}\n";
    while (size - text.size() > 1100) text += filler;
    text += std::string(size - text.size() - 1, ' ') + "\n";
    return text;
  };
  // A file of exactly the limit is still read whole. The later steps overwrite this same path, so
  // there is always one match.
  auto path = file("sessions/2026/01/rollout-2026-S1.jsonl", sized(kWholeReadLimit));
  auto whole = scan(Provider::codex);
  ASSERT_TRUE(whole.ok()) << whole.error();
  EXPECT_EQ(whole->file_bytes, kWholeReadLimit);
  EXPECT_EQ(whole->read_bytes, kWholeReadLimit);
  EXPECT_FALSE(whole->truncated);
  EXPECT_EQ(whole->measurements.size(), 1u);

  // One byte more switches to reading the head and the tail. read_bytes stays at the limit, so a
  // single byte is skipped, and that already counts as truncated.
  test::write_file(path, sized(kWholeReadLimit + 1));
  auto split = scan(Provider::codex);
  ASSERT_TRUE(split.ok()) << split.error();
  EXPECT_EQ(split->read_bytes, kWholeReadLimit);
  EXPECT_TRUE(split->truncated);
  EXPECT_NE(std::find(split->limitations.begin(), split->limitations.end(), "headAndTailReadOnly"),
            split->limitations.end());
  // The exact list comparisons below depend on this order.
  EXPECT_TRUE(std::is_sorted(split->limitations.begin(), split->limitations.end()));

  // The last line has no newline and breaks off inside its object. It counts as partial, not
  // malformed, and marks the evidence as truncated.
  test::write_file(path, meta + count + "{\"type\":\"event_msg\"");
  auto partial = scan(Provider::codex);
  ASSERT_TRUE(partial.ok());
  EXPECT_EQ(partial->partial_lines, 1u);
  EXPECT_TRUE(partial->truncated);
  EXPECT_EQ(partial->limitations, std::vector<std::string>{"incompleteLinesSkipped"});

  // A complete line of 131'073 bytes, one more than 128 KiB. It is counted as malformed and
  // reported under two limitations, but the evidence is not marked truncated.
  test::write_file(path, meta + std::string(131'073, 'x') + "\n");
  auto oversized = scan(Provider::codex);
  ASSERT_TRUE(oversized.ok());
  EXPECT_EQ(oversized->malformed_lines, 1u);
  EXPECT_FALSE(oversized->truncated);
  EXPECT_EQ(oversized->limitations, (std::vector<std::string>{"malformedLinesSkipped", "oversizedLineSkipped"}));
}

TEST(SessionIdentity, RowsOfTheSessionStore) {
  test::TempDir dir;
  auto store = session_store::SessionStore::open_at(dir / "orvex.db");
  ASSERT_TRUE(store.ok()) << store.error();
  {
    // Held only within this block, so the writer is released before the lookups below use the
    // store.
    auto writer = (*store)->lock_writer();
    ASSERT_TRUE(writer.ok());
    // Binds id, harness, native id and account to ?1 through ?4; the other columns get fixed
    // values that the lookup results do not depend on.
    auto add = [&](const char* id, const char* harness, std::optional<std::string> native,
                   std::optional<std::string> account) {
      ASSERT_TRUE((*writer)
                      ->execute("INSERT INTO sessions (id, cwd, harness, model, runtime_mode, title, "
                                "provider_session_id, provider_account_id, created_at, updated_at) "
                                "VALUES (?1, '/w', ?2, 'm', 'r', 't', ?3, ?4, 1, 1)",
                                std::string(id), std::string(harness), native, account)
                      .ok());
    };
    add("c1", "claude", "N1", std::nullopt);
    add("c2", "codex", "N2", "work");
    add("c3", "opencode", "N3", std::nullopt);
    add("c4", "claude", std::nullopt, std::nullopt);
    add("c5", "claude", "bad.id", std::nullopt);
  }
  auto first = debug_inspector_store_session_identity(**store, "c1");
  ASSERT_TRUE(first.ok()) << first.error();
  // Row c1 has no account, and the answer fills in default; c2 keeps its own account, work.
  EXPECT_EQ(*json::to_json(*first), R"({"sessionId":"c1","provider":"claude","nativeId":"N1","accountId":"default"})");
  EXPECT_EQ(debug_inspector_store_session_identity(**store, "c2")->account_id, "work");
  struct Case {
    const char* id;
    const char* expected;
  };
  // A chat without a native id and a chat that does not exist give the same message. The invalid
  // ID error likewise covers both sides: c5 has a bad stored native id, while the empty string and
  // a/b are bad chat ids.
  for (const Case& c : std::vector<Case>{{"c3", "This provider has no supported local evidence format"},
                                         {"c4", "No supported native identity for this chat"},
                                         {"nope", "No supported native identity for this chat"},
                                         {"c5", "Invalid native session ID"},
                                         {"", "Invalid native session ID"},
                                         {"a/b", "Invalid native session ID"}})
    EXPECT_EQ(debug_inspector_store_session_identity(**store, c.id).error(), c.expected) << c.id;
}

}  // namespace
}  // namespace orvex::debug_inspector

#include "framework/state.h"
#include "support/command_invoke.h"
#include "support/env_guard.h"

namespace orvex::debug_inspector {
namespace {

// The command as a window calls it, several at once, on a Claude folder
// given by CLAUDE_CONFIG_DIR.
TEST(LocalEvidenceCommand, AnswersThroughTheDispatcher) {
  test::TempDir dir;
  fs::create_directories(dir.path() / "projects/p");
  // claude_line is reachable here because unnamed namespaces in one source file, within the same
  // enclosing namespace, are the same namespace.
  test::write_file(dir.path() / "projects/p/S1.jsonl", claude_line("S1"));
  test::EnvGuard env;
  // The environment belongs to the whole process, so it is set before the threads start and the
  // guard outlives them.
  env.set("CLAUDE_CONFIG_DIR", dir.path().string());
  framework::StateRegistry states;
  // Declared after states and env on purpose: a future from std::async waits for its thread when
  // destroyed. If an assertion leaves the test early, the threads end before the objects they
  // refer to are gone.
  std::vector<std::future<test::CommandAnswer>> calls;
  for (int i = 0; i < 4; ++i)
    calls.push_back(std::async(std::launch::async, [&] {
      // All four calls share one registry, which makes this a check of simultaneous use as well as
      // of the answer.
      return test::invoke_command(states, "debug_inspector_local_evidence", R"({"provider":"claude","nativeId":"S1"})");
    }));
  for (auto& call : calls) {
    auto answer = call.get();
    ASSERT_TRUE(answer.ok) << answer.json;
    // The request names no account, so default must have been filled in by the command.
    EXPECT_NE(answer.json.find(R"("accountId":"default")"), std::string::npos);
  }
  EXPECT_EQ(test::invoke_error(states, "debug_inspector_local_evidence", R"({"provider":"claude","nativeId":"a/b"})"),
            "Invalid native session ID");
}

}  // namespace
}  // namespace orvex::debug_inspector
