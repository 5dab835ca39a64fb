/*
 * Checks the rules for storing saved prompts against an opened store, first by direct calls and at
 * the end through the command layer. The functions under test share one SQLite table,
 * saved_prompts, and report changes to an emitter, for which a recording one stands in, so a test
 * can count announcements as well as read rows. Raw SQL run through cli() plants values that a
 * normal save would not write and reads rows back without the store functions. Event counts add up
 * over a test, so an expected number depends on the calls made before it.
 */
#include "prompts/prompts_store.h"

#include <string>
#include <thread>

#include "session_store/session_store.h"
#include "support/planning_fixture.h"
#include "support/recording_emitter.h"

namespace orvex::prompts {
namespace {

SavedPromptUpsert prompt(const std::string& id, const std::string& title, const std::string& body,
                         bool pinned = false) {
  return SavedPromptUpsert{id, title, body, pinned};
}

class PromptsStoreTest : public test::PlanningStoreTest {
 protected:
  void SetUp() override {
    PlanningStoreTest::SetUp();
    open();
  }
  SavedPrompt save(const SavedPromptUpsert& p) {
    auto saved = prompts_store_upsert(&events_, *store_, p);
    EXPECT_TRUE(saved.ok()) << saved.error();
    return saved.ok() ? saved.value() : SavedPrompt{};
  }
  std::vector<std::string> listed_ids() {
    auto list = prompts_store_list(*store_);
    EXPECT_TRUE(list.ok()) << list.error();
    std::vector<std::string> ids;
    if (list.ok())
      for (const SavedPrompt& p : list.value()) ids.push_back(p.id);
    return ids;
  }
  std::size_t changes() { return events_.named(kPromptsChanged).size(); }

  test::RecordingEmitter events_;
};

TEST_F(PromptsStoreTest, RefusedPromptsChangeNoRowAndEmitNothing) {
  const std::string three_byte = "\xE2\x82\xAC";  // €
  std::string big_chars;
  // 40000 characters of three bytes make 120000 bytes. The refusal below shows that the body limit
  // of 100000 is counted in bytes, not characters.
  for (int i = 0; i < 40000; ++i) big_chars += three_byte;
  // The padded cases show that length is measured before trimming: a space, 99999 letters and a
  // space are 100001 bytes, and 199 letters with two spaces are 201 characters. Both are refused
  // although the trimmed text would fit.
  struct Case {
    SavedPromptUpsert input;
    std::string error;
  } cases[] = {
      {prompt("", "t", "body"), "Invalid prompt id"},
      {prompt("a.b", "t", "body"), "Invalid prompt id"},
      {prompt("a b", "t", "body"), "Invalid prompt id"},
      {prompt("p", "A title", " \n\t \r\n "), "A prompt needs some text"},
      {prompt("p", "", std::string(100001, 'x')), "Prompt is too long"},
      {prompt("p", "", " " + std::string(99999, 'x') + " "), "Prompt is too long"},
      {prompt("p", "", big_chars), "Prompt is too long"},
      {prompt("p", std::string(201, 't'), "body"), "Prompt title is too long"},
      {prompt("p", " " + std::string(199, 't') + " ", "body"), "Prompt title is too long"},
      {prompt("", std::string(300, 't'), " "), "Invalid prompt id"},  // the first rule broken is reported
  };
  for (const Case& c : cases) {
    auto saved = prompts_store_upsert(&events_, *store_, c.input);
    ASSERT_FALSE(saved.ok()) << c.error;
    EXPECT_EQ(saved.error(), c.error);
  }
  EXPECT_EQ(cli("SELECT count(*) FROM saved_prompts;"), "0\n");
  EXPECT_EQ(changes(), 0u);
  for (const char* id : {"", "a.b", "a b"}) {
    EXPECT_EQ(prompts_store_delete(&events_, *store_, id).error(), "Invalid prompt id");
    EXPECT_EQ(prompts_store_mark_used(*store_, id).error(), "Invalid prompt id");
  }
  EXPECT_EQ(changes(), 0u);
}

TEST_F(PromptsStoreTest, LimitsAtTheEdgeAndTrimming) {
  save(prompt("at-limit", "", std::string(100000, 'x')));
  std::string title200;
  // The title limit counts characters, unlike the body limit: a count in bytes would refuse this
  // title.
  for (int i = 0; i < 200; ++i) title200 += "\xC3\xA9";  // 200 characters, 400 bytes
  EXPECT_EQ(save(prompt("long_title", title200, "b")).title, title200);
  SavedPrompt trimmed = save(prompt("123e4567-e89b-12d3-a456-426614174000", "  Review  ", "  a word  "));
  EXPECT_EQ(trimmed.title, "Review");
  // Trimming applies to the title; the body keeps its outer spaces, though a body of nothing but
  // whitespace is refused.
  EXPECT_EQ(trimmed.body, "  a word  ");
  EXPECT_EQ(save(prompt("my_prompt-2", "", "x")).title, "");
  EXPECT_EQ(cli("SELECT title || '|' || body FROM saved_prompts WHERE id = '123e4567-e89b-12d3-a456-426614174000';"),
            "Review|  a word  \n");
  EXPECT_EQ(changes(), 4u);
}

TEST_F(PromptsStoreTest, ResaveKeepsCreationAndUse) {
  SavedPrompt first = save(prompt("p", "T", "one"));
  EXPECT_EQ(first.use_count, 0);
  EXPECT_FALSE(first.last_used_at.has_value());
  EXPECT_EQ(first.created_at, first.updated_at);
  ASSERT_TRUE(prompts_store_mark_used(*store_, "p").ok());
  ASSERT_TRUE(prompts_store_mark_used(*store_, "p").ok());
  // Values no current clock would give, so a resave that reset either column would show.
  cli("UPDATE saved_prompts SET created_at = 5, last_used_at = 7 WHERE id = 'p';");
  EXPECT_EQ(changes(), 1u) << "counting a use is not announced";

  SavedPrompt again = save(prompt("p", "T2", "two", true));
  EXPECT_EQ(again.created_at, 5);
  EXPECT_EQ(again.use_count, 2);
  EXPECT_EQ(again.last_used_at, 7);
  EXPECT_TRUE(again.pinned);
  EXPECT_EQ(again.body, "two");
  // Equal is allowed because both saves can fall in the same clock tick.
  EXPECT_GE(again.updated_at, first.updated_at);

  ASSERT_TRUE(prompts_store_mark_used(*store_, "missing").ok());
  ASSERT_TRUE(prompts_store_delete(&events_, *store_, "missing").ok());
  // Two saves and one delete make three; marking the missing id succeeds too but announces
  // nothing.
  EXPECT_EQ(changes(), 3u) << "a delete of an unknown id is announced too";
  ASSERT_TRUE(prompts_store_delete(&events_, *store_, "p").ok());
  EXPECT_EQ(cli("SELECT count(*) FROM saved_prompts;"), "0\n");
}

TEST_F(PromptsStoreTest, ListOrderAndUnreadableRows) {
  save(prompt("A", "a", "a", true));
  save(prompt("B", "b", "b"));
  save(prompt("C", "c", "c"));
  save(prompt("D", "d", "d"));
  cli("UPDATE saved_prompts SET use_count = 3, last_used_at = 100 WHERE id = 'B';"
      "UPDATE saved_prompts SET use_count = 3, last_used_at = 200 WHERE id = 'C';"
      "UPDATE saved_prompts SET updated_at = updated_at + 100000 WHERE id = 'D';");
  // A leads by its pin despite having no uses. C and B tie at 3 uses, so the later use, 200
  // against 100, puts C first. D was updated last but has 0 uses, so it follows them.
  EXPECT_EQ(listed_ids(), (std::vector<std::string>{"A", "C", "B", "D"}));

  // Another program stored a title as a blob: that row is left out, the rest answer.
  cli("INSERT INTO saved_prompts (id, title, body, created_at, updated_at) VALUES ('blob', x'00ff', 'b', 1, 1);");
  EXPECT_EQ(listed_ids(), (std::vector<std::string>{"A", "C", "B", "D"}));
}

TEST_F(PromptsStoreTest, CommandsAnswerTheRecordShape) {
  auto saved = call("prompts_upsert", R"({"prompt":{"id":"p1","title":" T ","body":"b"}})");
  ASSERT_TRUE(saved.ok) << saved.json;
  EXPECT_NE(saved.json.find(R"("id":"p1","title":"T","body":"b","pinned":false,"useCount":0,"createdAt":)"),
            std::string::npos)
      << saved.json;
  // The key is left out until the first use, rather than written as null.
  EXPECT_EQ(saved.json.find("lastUsedAt"), std::string::npos);
  EXPECT_TRUE(call("prompts_mark_used", R"({"id":"p1"})").ok);
  auto list = call("prompts_list");
  ASSERT_TRUE(list.ok);
  EXPECT_NE(list.json.find(R"("useCount":1,"lastUsedAt":)"), std::string::npos) << list.json;
  EXPECT_EQ(call("prompts_delete", R"({"id":"p1"})").json, "null");
  // An absent title fails, while an empty one is accepted, as the save of my_prompt-2 shows.
  EXPECT_FALSE(call("prompts_upsert", R"({"prompt":{"id":"p1","body":"b"}})").ok) << "the title is required";
  EXPECT_EQ(test::invoke_error(states_, "prompts_upsert", R"({"prompt":{"id":"p.1","title":"","body":"b"}})"),
            "Invalid prompt id");
}

}  // namespace
}  // namespace orvex::prompts
