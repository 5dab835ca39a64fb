/*
 * Checks the readers that turn a Claude or Codex transcript into a summary with id, title, folder,
 * message count and times. Small helpers build JSON lines, the fixture writes them to a temporary
 * file, and the reader is given its path. Some tests cover which record supplies each field and
 * what takes its place when it is missing, others cover files longer than the 200,000-line limit.
 * One more holds the buffered line reader against the reader that works on a whole string.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <mutex>
#include <vector>

#include "common/utf8.h"
#include "provider_sessions/claude_transcript.h"
#include "provider_sessions/codex_rollout.h"
#include "support/temp_dir.h"

namespace orvex::provider_sessions {
namespace {

namespace fs = std::filesystem;
using test::write_file;

// Ends each item with a newline, the last one included, so the number of items is the number of
// lines.
std::string lines(std::initializer_list<std::string> items) {
  std::string out;
  for (const std::string& item : items) out += item + "\n";
  return out;
}

// Takes the content parts as finished JSON, which the caller joins with commas where there are
// several.
std::string codex_user(const std::string& parts, const std::string& time = "2024-01-01T10:00:00Z") {
  return R"({"timestamp":")" + time + R"(","type":"response_item","payload":{"type":"message","role":"user","content":[)" +
         parts + "]}}";
}
// The text goes in unescaped, so a caller who wants a tab has to pass the JSON escape for it.
std::string input_text(const std::string& text) { return R"({"type":"input_text","text":")" + text + R"("})"; }

class Readers : public ::testing::Test {
 protected:
  // The name matters as much as the text, because the readers fall back on the file's stem for an
  // id.
  fs::path file(const std::string& name, const std::string& text) {
    fs::path path = dir.path() / name;
    write_file(path, text);
    return path;
  }
  test::TempDir dir;
};

// The first metadata record wins over the second. For the title, the injected text and the blank
// part are passed over, and the white space in the next part is collapsed to single spaces. The
// last two lines are unusable and do no harm.
TEST_F(Readers, CodexRolloutMetaTitleAndCounts) {
  auto summary = summarize_codex_rollout(file(
      "rollout-x.jsonl",
      lines({R"({"timestamp":"2024-01-01T10:00:00Z","type":"session_meta","payload":{"id":"abc","cwd":"C:\\work"}})",
             R"({"timestamp":"2024-01-01T10:01:00Z","type":"session_meta","payload":{"id":"other","cwd":"/other"}})",
             codex_user(input_text("<INSTRUCTIONS>be nice")),
             codex_user(input_text("   ") + "," + input_text("  two \\t  words  "), "2024-01-01T12:00:00Z"),
             codex_user(input_text("later text"), "2024-01-01T11:00:00Z"),
             R"({"type":"response_item","payload":{"type":"message","role":"developer","content":[{"type":"input_text","text":"dev"}]}})",
             R"({"type":"response_item","payload":{"type":"message","role":"assistant","content":[]}})",
             "not json \"type\"", "{\"no\":1}"})));
  ASSERT_TRUE(summary);
  EXPECT_EQ(summary->id, "abc");
  EXPECT_EQ(summary->cwd, "C:\\work");
  EXPECT_EQ(summary->title, "two words");
  // Three user messages and the assistant's make 4. The injected one counts although it gives no
  // title; the developer's does not count.
  EXPECT_EQ(summary->message_count, 4u);
  EXPECT_EQ(summary->source, "codex");
  // The greatest time wins, not the last one read, as 11:00 follows 12:00 in the file. In seconds
  // that is 1704067200 + 43200.
  EXPECT_EQ(summary->updated_at, "2024-01-01T12:00:00Z");
  EXPECT_EQ(summary->sort_time, 1704110400u);
}

TEST_F(Readers, CodexRolloutWithoutRolloutRecords) {
  // Times alone are recognised: the file stem and the fallbacks fill in.
  auto bare = summarize_codex_rollout(file("rollout-9.jsonl", lines({R"({"timestamp":"2024-01-01T10:00:00Z","type":"event_msg"})"})));
  ASSERT_TRUE(bare);
  EXPECT_EQ(bare->id, "rollout-9");
  EXPECT_EQ(bare->title, "Untitled session");
  EXPECT_EQ(bare->cwd, "(unknown workspace)");
  EXPECT_EQ(bare->message_count, 0u);
  // An empty id leaves room for a later one.
  auto later = summarize_codex_rollout(file("b.jsonl", lines({R"({"type":"session_meta","payload":{"id":""}})",
                                                              R"({"type":"session_meta","payload":{"id":"late"}})"})));
  ASSERT_TRUE(later);
  EXPECT_EQ(later->id, "late");
  // A time in a record without a type does not make a file a rollout, and neither does a time that
  // cannot be parsed.
  EXPECT_FALSE(summarize_codex_rollout(file("c.jsonl", lines({R"({"timestamp":"2024-01-01T10:00:00Z"})"}))));
  EXPECT_FALSE(summarize_codex_rollout(file("d.jsonl", lines({R"({"type":"event_msg","timestamp":"soon"})"}))));
  // Invalid UTF-8 rejects the file as a whole, even with a known record type in it.
  EXPECT_FALSE(summarize_codex_rollout(file("e.jsonl", "\xff\xfe{\"type\":\"session_meta\"}\n")));
  EXPECT_FALSE(summarize_codex_rollout(dir.path() / "missing.jsonl"));
}

TEST_F(Readers, CodexRolloutStopsAtTheLineLimit) {
  std::string text = lines({R"({"timestamp":"2024-01-01T10:00:00Z","type":"session_meta","payload":{"id":"big","cwd":"/w"}})"});
  // The metadata line plus 199,999 fillers make exactly 200,000 lines, so the message is the first
  // line beyond the limit. Had it been read, the title, the count and the year 2030 would all show
  // it.
  for (int i = 1; i < 200000; ++i) text += "{}\n";
  text += codex_user(input_text("after the limit"), "2030-01-01T00:00:00Z") + "\n";
  for (int i = 0; i < 50000; ++i) text += "{}\n";
  auto summary = summarize_codex_rollout(file("big.jsonl", text));
  ASSERT_TRUE(summary);
  EXPECT_EQ(summary->title, "Untitled session");
  EXPECT_EQ(summary->message_count, 0u);
  EXPECT_EQ(summary->updated_at, "2024-01-01T10:00:00Z");
}

// The content is raw JSON, so a caller passes either a quoted string, quotes included, or an array
// of parts.
std::string claude_user(const std::string& session, const std::string& content, const std::string& time = "2024-01-01T10:00:00Z") {
  return R"({"type":"user","sessionId":")" + session + R"(","cwd":"/home/dev/proj","timestamp":")" + time +
         R"(","message":{"role":"user","content":)" + content + "}}";
}

// The order is custom title, AI title, summary, first usable user text and then the fixed
// fallback. Among custom titles the later record wins.
TEST_F(Readers, ClaudeTitlePreferences) {
  struct Case {
    const char* name;
    std::vector<std::string> records;
    std::string want;
  };
  const std::string user = claude_user("s1", R"("first words")");
  // Longer than a title may be: the 200 letters are cut to 120 and an ellipsis is added.
  const std::string long_summary(200, 's');
  // A custom title counts if it names the user's session or has no session id at all; another id,
  // a blank one or a number rules it out. AI titles keep their outer spaces, while summaries are
  // normalised. An injected text part ends the search in its record, so "real" is passed over and
  // the next record supplies the title.
  const std::vector<Case> cases = {
      {"custom beats ai beats summary",
       {user, R"({"type":"summary","summary":"sum","sessionId":"s1"})", R"({"type":"custom-title","customTitle":"mine","sessionId":"s1"})",
        R"({"type":"ai-title","aiTitle":"gen","sessionId":"s1"})"},
       "mine"},
      {"ai beats summary", {user, R"({"type":"ai-title","aiTitle":"  gen  ","sessionId":"s1"})", R"({"type":"summary","summary":"sum"})"}, "  gen  "},
      {"summary is normalised", {user, R"({"type":"summary","summary":")" + long_summary + R"("})"}, std::string(120, 's') + "\xe2\x80\xa6"},
      {"later custom wins", {user, R"({"type":"custom-title","customTitle":"one","sessionId":"s1"})", R"({"type":"custom-title","customTitle":"two","sessionId":"s1"})"}, "two"},
      {"later general wins", {user, R"({"type":"custom-title","customTitle":"named","sessionId":"s1"})", R"({"type":"custom-title","customTitle":"general"})"}, "general"},
      {"other session ignored", {user, R"({"type":"custom-title","customTitle":"theirs","sessionId":"s2"})"}, "first words"},
      {"blank session id ignored", {user, R"({"type":"custom-title","customTitle":"x","sessionId":"  "})", R"({"type":"custom-title","customTitle":"y","sessionId":5})"}, "first words"},
      {"injected first text", {claude_user("s1", R"("<system-reminder>ctx")")}, "Untitled session"},
      {"text part after a tool result", {claude_user("s1", R"([{"type":"tool_result","content":"r"},{"type":"text","text":" typed "}])")}, "typed"},
      {"injected part ends the record", {claude_user("s1", R"([{"type":"text","text":"<system-reminder>x"},{"type":"text","text":"real"}])"), claude_user("s1", R"("next")")}, "next"},
  };
  // Gives each case a file of its own.
  int n = 0;
  for (const Case& c : cases) {
    std::string text;
    for (const std::string& r : c.records) text += r + "\n";
    auto summary = summarize_claude_transcript(file("t" + std::to_string(n++) + ".jsonl", text), "-home-dev-proj");
    ASSERT_TRUE(summary) << c.name;
    EXPECT_EQ(summary->title, c.want) << c.name;
  }
}

TEST_F(Readers, ClaudeIdsFoldersAndTimes) {
  // The 09:00 time comes from a record without a type, padded with spaces, and still beats the
  // 08:00 that follows it. The assistant record has neither time nor folder but is counted.
  auto summary = summarize_claude_transcript(
      file("s1.jsonl", lines({R"({"type":"summary","summary":"x","sessionId":""})",
                              R"(  {"timestamp":"2024-01-01T09:00:00Z","weird":1}  )",
                              claude_user("s1", R"("hi")", "2024-01-01T08:00:00Z"),
                              R"({"type":"assistant","sessionId":"s1","message":{"content":[]}})"})),
      "-home-dev-proj");
  ASSERT_TRUE(summary);
  EXPECT_EQ(summary->id, "s1");
  EXPECT_EQ(summary->cwd, "/home/dev/proj");
  EXPECT_EQ(summary->message_count, 2u);
  EXPECT_EQ(summary->updated_at, "2024-01-01T09:00:00Z");

  // With no cwd in the records, the project folder's name is turned back into a path.
  struct Folder {
    const char* name;
    const char* cwd;
  };
  // A drive letter followed by two hyphens gives a Windows path; in the other names each hyphen
  // becomes a slash. A real hyphen cannot be told from a separator, so "my-app" gives my/app.
  for (const Folder& f : {Folder{"C--Users-bob-proj", "C:\\Users\\bob\\proj"}, Folder{"-home-bob-proj", "/home/bob/proj"},
                          Folder{"my-app", "my/app"}, Folder{"", ""}}) {
    // A lone timestamp is enough for a Claude summary, unlike a Codex one, and the id then comes
    // from the stem.
    auto bare = summarize_claude_transcript(file("stem.jsonl", lines({R"({"timestamp":"2024-01-01T09:00:00Z"})"})), f.name);
    ASSERT_TRUE(bare) << f.name;
    EXPECT_EQ(bare->id, "stem");
    EXPECT_EQ(bare->cwd, f.cwd) << f.name;
    EXPECT_EQ(bare->title, "Untitled session");
    EXPECT_EQ(bare->message_count, 0u);
  }
  // An AI title record without its title is of no more use than a progress record, and a folder
  // name alone does not make a summary.
  EXPECT_FALSE(summarize_claude_transcript(file("none.jsonl", lines({R"({"type":"progress"})", R"({"type":"ai-title"})"})), "x"));
}

TEST_F(Readers, ClaudeLongFileTakesTitlesFromItsTail) {
  std::string text = claude_user("s1", R"("first")", "2024-01-01T10:00:00Z") + "\n";
  for (int i = 1; i < 250000; ++i) text += "{\"type\":\"progress\"}\n";
  text += R"({"type":"custom-title","customTitle":"tail title","sessionId":"s1"})" "\n";
  text += claude_user("s1", R"("late")", "2030-01-01T00:00:00Z") + "\n";
  // Blank lines pad the file to 300,000, which leaves the title about 50,000 lines from the end.
  for (int i = 250002; i < 300000; ++i) text += "\n";
  auto summary = summarize_claude_transcript(file("s1.jsonl", text), "p");
  ASSERT_TRUE(summary);
  EXPECT_EQ(summary->title, "tail title");
  // The tail supplies the title but not the figures: the late message changes neither the count
  // nor the time.
  EXPECT_EQ(summary->message_count, 1u);
  EXPECT_EQ(summary->updated_at, "2024-01-01T10:00:00Z");

  // Exactly 200,000 lines are one pass: a title on the last line counts fully.
  std::string exact = claude_user("s1", R"("first")") + "\n";
  // One user line, 199,998 fillers and the title line make 200,000.
  for (int i = 1; i < 199999; ++i) exact += "{\"type\":\"progress\"}\n";
  exact += R"({"type":"ai-title","aiTitle":"last line","sessionId":"s1"})" "\n";
  auto one_pass = summarize_claude_transcript(file("exact.jsonl", exact), "p");
  ASSERT_TRUE(one_pass);
  EXPECT_EQ(one_pass->title, "last line");
}

// Reading through a buffer hands on the same lines as reading the whole text,
// whatever the buffer's size: lines longer than it, characters cut by a read,
// no final newline, a bad byte after the last line visited.
TEST_F(Readers, StreamedLinesMatchTheWholeText) {
  // At over 20,000 bytes this exceeds even the largest buffer below, 4096.
  const std::string long_record = R"({"type":"user","text":")" + std::string(20000, 'x') + "\"}";
  // The last two texts are not valid UTF-8: one has a wrong second byte, the other ends inside a
  // character.
  const std::vector<std::string> texts = {
      "",
      "no final newline",
      "\n\n\r\n",
      "{\"type\":\"a\"}\r\n  d\xc3\xa9j\xc3\xa0 vu  \n\n{\"type\":1}",
      long_record + "\n" + long_record + "\n{\"type\":\"b\"}\n" + long_record,
      "one\ntwo\nthree\nfour\n",
      "one\ntwo\nthree\nbad \xc3(\n",
      "one\ntwo\nbad \xe2\x82",
  };
  // Holds a copy of each line's text, so the comparison does not depend on the reader's buffer
  // after the callback returns. The record is reduced to whether there was one.
  struct Seen {
    std::string text;
    std::size_t position;
    bool has_type;
    bool record;
    bool operator==(const Seen&) const = default;
  };
  // Shared by all the buffers of this test, so a lock left held by one read shows at the check
  // that follows it.
  std::mutex long_lines;
  int n = 0;
  for (const std::string& text : texts) {
    const fs::path path = file("s" + std::to_string(n++) + ".jsonl", text);
    // SIZE_MAX visits the whole text; 2 stops early in the longer ones, which brings the tail and
    // the "more" flag into play.
    for (std::size_t limit : {SIZE_MAX, std::size_t{2}}) {
      std::vector<Seen> expected;
      const LinesRead whole = read_transcript_lines(text, 0, limit, [&](const TranscriptLine& line) {
        expected.push_back({std::string(line.text), line.position, line.has_type, line.record != nullptr});
      });
      // A buffer of one byte splits multi-byte characters and CRLF pairs across reads.
      for (std::size_t bytes : {1, 3, 16, 4096}) {
        // n was already raised when the file was named, hence n - 1.
        SCOPED_TRACE(testing::Message() << "text " << n - 1 << ", limit " << limit << ", buffer " << bytes);
        LineBuffer buffer(bytes, &long_lines);
        std::vector<Seen> seen;
        const auto read = stream_transcript_lines(path, limit, 5, buffer, [&](const TranscriptLine& line) {
          seen.push_back({std::string(line.text), line.position, line.has_type, line.record != nullptr});
        });
        // Checked ahead of the UTF-8 branch, so that failed reads must free the lock too. A
        // successful try_lock takes the mutex, and it has to be released again for the next
        // buffer.
        ASSERT_TRUE(long_lines.try_lock());
        long_lines.unlock();
        // The verdict covers the whole file: with a limit of 2, the bad byte on the fourth line
        // still fails the read.
        if (!is_valid_utf8(text)) {
          EXPECT_FALSE(read);
          continue;
        }
        ASSERT_TRUE(read);
        EXPECT_EQ(seen, expected);
        EXPECT_EQ(read->first.end, whole.end);
        EXPECT_EQ(read->first.more, whole.more);
        // The size is that of the whole file even if the limit stopped the visit early.
        EXPECT_EQ(read->size, text.size());
        // The tail is filled just when lines remain beyond the limit. The 5 passed above goes with
        // up to 6 bytes here: for the text ending in "four" they are a newline, the word and its
        // newline.
        EXPECT_EQ(read->tail, whole.more ? text.substr(text.size() - std::min<std::size_t>(text.size(), 6)) : "");
      }
    }
  }
}

// The record's time is 0 in seconds, so the file's modification time takes over for sorting, while
// the text shown stays the record's own.
TEST_F(Readers, SortTimeFallsBackToTheFileTime) {
  fs::path path = file("epoch.jsonl", lines({R"({"timestamp":"1970-01-01T00:00:00Z","type":"session_meta","payload":{"id":"e"}})"}));
  // The first entry is the access time, the second the modification time. Fixing them keeps the
  // result independent of when the test runs.
  struct timespec times[2] = {{1600000000, 0}, {1600000000, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
  auto summary = summarize_codex_rollout(path);
  ASSERT_TRUE(summary);
  EXPECT_EQ(summary->sort_time, 1600000000u);
  EXPECT_EQ(summary->updated_at, "1970-01-01T00:00:00Z");
}

}  // namespace
}  // namespace orvex::provider_sessions
