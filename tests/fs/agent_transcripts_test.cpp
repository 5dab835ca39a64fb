// The agent tools' own session files, read as they lie on disk: omp session
// trees under a temporary home folder, and Claude Code transcripts (a real
// recording) in a configuration folder or an account's profile folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "fs/agent_transcripts.h"
#include "harness/provider_accounts.h"
#include "support/env_guard.h"
#include "support/temp_dir.h"

namespace orvex::fs {
namespace {

namespace stdfs = std::filesystem;

// One entry line of an omp session file.
std::string message(const std::string& id, const std::string& parent, const std::string& role, const std::string& content) {
  // An empty parent leaves the parentId key out altogether, which makes the entry the root of its
  // branch. The content argument is pasted in as raw JSON, so the caller passes either a quoted
  // string or an array of blocks.
  std::string parent_field = parent.empty() ? "" : R"(,"parentId":")" + parent + "\"";
  return R"({"type":"message","id":")" + id + "\"" + parent_field + R"(,"message":{"role":")" + role +
         R"(","content":)" + content + "}}";
}
// The rest argument holds raw JSON members without the outer braces, so a test can leave out
// display, change its value or add details.
std::string custom(const std::string& id, const std::string& parent, const std::string& rest) {
  return R"({"type":"custom_message","id":")" + id + R"(","parentId":")" + parent + "\"," + rest + "}";
}
// A comma goes in once the text is longer than the opening bracket, so no block starts or ends
// with a stray one; an empty list gives "[]".
std::string text_blocks(std::initializer_list<const char*> texts) {
  std::string out = "[";
  for (const char* t : texts) out += std::string(out.size() > 1 ? "," : "") + R"({"type":"text","text":")" + t + "\"}";
  return out + "]";
}

// Each test gets its own fixture object, and with it a new home folder. Members are destroyed in
// reverse order, so the folder goes before the environment guard does.
class AgentTranscripts : public ::testing::Test {
 protected:
  // The readers find their folders through the environment, so values of the machine running the
  // tests must not reach them. USERPROFILE is cleared as well, so a test that later unsets HOME
  // has neither variable set.
  void SetUp() override {
    env_.set("HOME", dir_.path().string());
    env_.unset("USERPROFILE");
    env_.unset("CLAUDE_CONFIG_DIR");
    env_.set("XDG_DATA_HOME", (dir_.path() / "data").string());
  }

  // Makes missing parent folders, replaces an existing file and ends every line with a newline; no
  // lines give an empty file. The full path is returned so that a test can compare it with what a
  // lookup finds.
  stdfs::path write(const stdfs::path& relative, const std::vector<std::string>& lines) {
    stdfs::path file = dir_.path() / relative;
    stdfs::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary);
    for (const std::string& line : lines) out << line << "\n";
    return file;
  }
  // With the default empty folder the path does not gain a level, so the file lies directly in
  // sessions. The id stands between the underscore and the extension, which is the part the lookup
  // matches.
  stdfs::path omp(const std::string& id, const std::vector<std::string>& lines, const std::string& folder = "") {
    return write(stdfs::path(".omp/agent/sessions") / folder / ("2026-12-27_" + id + ".jsonl"), lines);
  }

  test::EnvGuard env_;
  test::TempDir dir_;
};

TEST_F(AgentTranscripts, RefusesUnsafeIdsFirstAndNeedsAHomeFolder) {
  // An id becomes part of a file name, so an empty one, a dot, a space, a slash or a step upwards
  // is refused by all three readers.
  for (const char* id : {"", "a.b", "../x", "a b", "a/b"}) {
    auto interjections = read_omp_session_interjections(id);
    ASSERT_FALSE(interjections) << id;
    EXPECT_EQ(interjections.error(), "Invalid OMP provider session id");
    auto texts = read_omp_active_assistant_texts(id);
    ASSERT_FALSE(texts) << id;
    EXPECT_EQ(texts.error(), "Invalid OMP provider session id");
    // Also with no tool ids: the id is checked first.
    auto commands = read_claude_shell_commands(id, std::nullopt, {});
    ASSERT_FALSE(commands) << id;
    EXPECT_EQ(commands.error(), "Invalid Claude provider session id");
  }
  // A well-formed id now passes the id check, so the next obstacle shows. A missing home folder is
  // an error, unlike a session that is not found, which is an empty value.
  env_.unset("HOME");
  auto found = find_omp_session_file("abc");
  ASSERT_FALSE(found);
  EXPECT_EQ(found.error(), "Home directory is unavailable");
  // A tool id is passed here because an empty list has an empty answer of its own.
  // CLAUDE_CONFIG_DIR is unset, so the default account depends on the home folder.
  auto commands = read_claude_shell_commands("abc", "default", {"t1"});
  ASSERT_FALSE(commands);
  EXPECT_EQ(commands.error(), "Home directory is unavailable");
}

TEST_F(AgentTranscripts, FindsOmpFilesAtMostOneFolderDownAndAnswersEmptyWithoutThem) {
  // These two calls must come before the first omp() call, which creates the sessions folder.
  EXPECT_EQ(read_omp_session_interjections("s1").value().size(), 0u) << "no sessions folder";
  EXPECT_EQ(read_omp_active_assistant_texts("s1").value().size(), 0u);
  // The files can be empty because the lookup goes by name and place, not by content.
  stdfs::path direct = omp("s1", {});
  stdfs::path below = omp("s2", {}, "project");
  omp("s3", {}, "a/b");
  EXPECT_EQ(find_omp_session_file("s1").value(), direct);
  EXPECT_EQ(find_omp_session_file("s2").value(), below);
  EXPECT_EQ(find_omp_session_file("s3").value(), std::nullopt) << "two folders below is too deep";
  EXPECT_EQ(find_omp_session_file("s").value(), std::nullopt) << "the whole id follows the underscore";
}

TEST_F(AgentTranscripts, FollowsTheActiveBranchOnly) {
  // a1 ← u1 ← a2 (abandoned) and u1 ← a3 ← c1 (active, last line); bad lines are skipped.
  omp("s1", {
      message("u0", "", "user", R"("hi")"),
      message("a1", "u0", "assistant", text_blocks({"Same", "text"})),
      "not json",
      "\xff\xfe",
      message("u1", "a1", "user", R"("again")"),
      message("a2", "u1", "assistant", R"("abandoned")"),
      custom("c0", "a2", R"("display":true,"content":"off the branch")"),
      message("a3", "u1", "assistant", text_blocks({"Same", "text"})),
      message("a4", "a3", "assistant", R"([{"type":"text","text":"  "},{"type":"tool_use","id":"t"}])"),
      custom("c1", "a4", R"("display":true,"content":"after the second")"),
  });
  // From c1 the parent links lead back over a4, a3, u1, a1 and u0. That leaves out a2 and c0, and
  // a4 has no text to give, so a1 and a3 remain.
  auto texts = read_omp_active_assistant_texts("s1").value();
  ASSERT_EQ(texts.size(), 2u);
  // A reply is kept in two forms: blocks joined by a newline, and blocks joined with nothing
  // between them.
  EXPECT_EQ(texts[0].text, "Same\ntext");
  EXPECT_EQ(texts[0].concat, "Sametext");
  // a4's only text is blank: no anchor, and it stands between c1 and a3.
  EXPECT_TRUE(read_omp_session_interjections("s1").value().empty());

  // Both replies read "Same", so the text alone cannot tell where an interjection belongs. The
  // occurrence number does: it counts from 1 along the branch, giving 1 for x and 2 for y. The
  // content of y is a block list and that of x a string; both are accepted.
  omp("s2", {
      message("a1", "", "assistant", R"("Same")"),
      custom("x", "a1", R"("display":true,"content":"first")"),
      message("a2", "x", "assistant", R"("Same")"),
      custom("y", "a2", R"("display":true,"content":[{"type":"text","text":"second"}])"),
  });
  auto found = read_omp_session_interjections("s2").value();
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(found[0].after_occurrence, 1u);
  EXPECT_EQ(found[1].after_occurrence, 2u);
  EXPECT_EQ(found[1].after_concat_occurrence, 2u);
  EXPECT_EQ(found[1].text, "second");

  // A circle of parent links ends the branch; a last line without an id empties it.
  omp("s3", {message("a", "b", "assistant", R"("one")"), message("b", "a", "assistant", R"("two")")});
  // The walk starts at b, goes to a and finds that a's parent b was already visited. It stops
  // there and keeps both texts.
  EXPECT_EQ(read_omp_active_assistant_texts("s3").value().size(), 2u);
  omp("s4", {message("a", "", "assistant", R"("one")"), R"({"type":"message"})"});
  // The last line sets the start of the walk even when it has no id, so the reply before it is not
  // used in its place.
  EXPECT_TRUE(read_omp_active_assistant_texts("s4").value().empty());
  EXPECT_TRUE(read_omp_session_interjections("s4").value().empty());
}

TEST_F(AgentTranscripts, BuildsInterjectionRecords) {
  omp("s1", {
      message("a1", "", "assistant", R"("Looked at it.")"),
      R"({"type":"model_change","id":"m1","parentId":"a1"})",
      custom("hidden", "m1", R"("display":false,"content":"not shown")"),
      custom("absent", "m1", R"("content":"no display key")"),
      custom("adv", "m1",
             R"("display":true,"customType":"advisor","content":"fallback","details":{"notes":[{"note":"Style","severity":"nit"},{"note":"Breaks prod","severity":"blocker"},{"note":"Slow","severity":"concern"}]})"),
      message("a2", "adv", "assistant", text_blocks({"Fixed ", "it."})),
      message("u1", "a2", "user", R"("next")"),
      custom("after-user", "u1", R"("display":true,"content":"behind a user message")"),
      custom("plain", "a2", R"("display":true,"customType":"advisor","content":"from content","details":{"notes":[{"severity":"concern"}]})"),
      message("a3", "plain", "assistant", R"("string content is no following reply")"),
  });
  // The walk from a3 goes back over plain, a2, adv, m1 and a1, so adv and plain are the
  // interjections on the branch. The model_change entry m1 does not break the link from adv to its
  // anchor a1.
  auto found = read_omp_session_interjections("s1").value();
  ASSERT_EQ(found.size(), 2u);
  // The whole record is compared as text, which pins key names and key order too. The notes are
  // joined by blank lines and win over the content "fallback"; the severity is the gravest of the
  // three, not the first or last. The space at the end of "Fixed " is kept.
  EXPECT_EQ(json::to_json(found[0]).value(),
            R"({"id":"adv","afterAssistantText":"Looked at it.","afterOccurrence":1,)"
            R"("afterAssistantTextConcat":"Looked at it.","afterConcatOccurrence":1,)"
            R"("followingAssistantText":"Fixed \nit.","followingAssistantTextConcat":"Fixed it.",)"
            R"("text":"Style\n\nBreaks prod\n\nSlow","customType":"advisor","severity":"blocker"})");
  // The only note has no text, so the content is used, while the severity still comes from that
  // note.
  EXPECT_EQ(found[1].text, "from content");
  EXPECT_EQ(found[1].severity, "concern");
  EXPECT_EQ(found[1].after_assistant_text, "Fixed \nit.");
  // A reply with string content does serve as an anchor, as a1 does above, but not as the
  // following reply.
  EXPECT_EQ(found[1].following_assistant_text, std::nullopt);
}

// A transcript Claude Code wrote in a real run (with a loopback model
// server): one Bash call, "toolu_bg_1".
stdfs::path recorded_claude_transcript() {
  // The recording belongs to the UI's own fixtures, so a change there also changes what is
  // expected here. The test works on a copy.
  return stdfs::path(ORVEX_SOURCE_DIR) / "ui/src/adapters/claude/fixtures/claude-background-transcript.jsonl";
}

TEST_F(AgentTranscripts, ReadsClaudeShellCommandsFromTheAccountsFolder) {
  // The recording is stored under this id, and the reader finds it by file name. The project
  // folder's name is not passed in, so the reader has to search for the file below projects.
  const std::string id = "11111111-2222-4333-8444-555555555555";
  stdfs::path config = dir_.path() / ".claude" / "projects" / "-work-app";
  stdfs::create_directories(config);
  stdfs::copy_file(recorded_claude_transcript(), config / (id + ".jsonl"));
  // No account and "default" lead to the same folder. A tool id without a command is left out of
  // the map and is not an error.
  for (std::optional<std::string> account : {std::optional<std::string>(), std::optional<std::string>("default")})
    EXPECT_EQ(read_claude_shell_commands(id, account, {"toolu_bg_1", "toolu_missing"}).value(),
              (std::map<std::string, std::string>{{"toolu_bg_1", "sleep 2; echo job-done"}}));
  EXPECT_TRUE(read_claude_shell_commands(id, std::nullopt, {}).value().empty());

  // CLAUDE_CONFIG_DIR, and another account's profile folder, with the rules on names and blanks.
  const std::string lines =
      R"({"type":"assistant","message":{"content":[{"id":"t1","name":"Bash","input":{"command":"  ls -la  "}},)"
      R"({"id":"t2","name":"bash","input":{"command":"pwd"}},{"id":"t3","name":"Bash","input":{"command":"  "}}]}})";
  env_.set("CLAUDE_CONFIG_DIR", (dir_.path() / "elsewhere").string());
  write("elsewhere/projects/p/s1.jsonl", {lines});
  // Only t1 passes: its command keeps its outer spaces, t2 fails because the tool name must match
  // "Bash" in case, and t3 has a blank command.
  EXPECT_EQ(read_claude_shell_commands("s1", "default", {"t1", "t2", "t3"}).value(),
            (std::map<std::string, std::string>{{"t1", "  ls -la  "}}));
  // CLAUDE_CONFIG_DIR is still set at this point, so finding s2 shows that a named account's
  // profile folder takes precedence over it.
  stdfs::path profile = harness::provider_account_profile_path("claude", "work").value();
  stdfs::create_directories(profile / "projects" / "p");
  // The stream is a temporary that closes at the end of this statement, so the bytes are on disk
  // before the read. The byte 0xC3 opens a two-byte character, and 0x28 cannot continue it.
  std::ofstream(profile / "projects" / "p" / "s2.jsonl") << lines << "\n\xc3\x28\n";
  // The good line with t1 comes first, yet nothing of it is returned. No line holds t9, so even a
  // reader that stopped after finding every id would get to the bad line.
  auto broken = read_claude_shell_commands("s2", "work", {"t1", "t9"});
  ASSERT_FALSE(broken) << "a line that is not UTF-8 fails the Claude reader";
  EXPECT_EQ(broken.error(), "stream did not contain valid UTF-8");
  auto refused = read_claude_shell_commands("s2", "no good!", {"t1"});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "Invalid provider account id");
}

}  // namespace
}  // namespace orvex::fs
