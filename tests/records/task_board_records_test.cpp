// Tasks, board cards, notes, artifacts, prompts and reminders: one table per
// record family.
#include <gtest/gtest.h>

#include "records/board_records.h"
#include "records/note_records.h"
#include "records/prompt_records.h"
#include "records/reminder_records.h"
#include "records/task_records.h"
#include "record_rows.h"

namespace orvex::records {
namespace {

using testing::expect_rows;
using testing::Row;
using testing::written;

// Rows marked "tree" read from an already parsed value, which has no positions. That is why their
// errors lack the "at line … column …" ending that the "text" rows carry.
TEST(TaskRecords, StatusSubtaskAndUpsert) {
  expect_rows<TaskStatus>({
      {"text", R"({"todo":null})", R"(ok "todo")"},
      {"tree", R"({"todo":null})", R"(ok "todo")"},
      {"text", R"({"todo":1})", "err invalid type: integer `1`, expected unit at line 1 column 9"},
      {"tree", R"({"todo":1})", "err invalid type: integer `1`, expected unit"},
      {"tree", R"("done")",
       "err unknown variant `done`, expected one of `draft`, `todo`, `in_progress`, `blocked`, `review`, "
       "`completed`, `deferred`"},
      {"tree", R"("Todo")",
       "err unknown variant `Todo`, expected one of `draft`, `todo`, `in_progress`, `blocked`, `review`, "
       "`completed`, `deferred`"},
      {"tree", "3", "err invalid type: integer `3`, expected string or map"},
  });
  // All three fields are required in either form. An array of two reports length 2, the position
  // where status should be.
  expect_rows<Subtask>({
      {"text", R"(["s1","Write","blocked"])", R"(ok {"id":"s1","title":"Write","status":"blocked"})"},
      {"text", R"({"id":"s1","title":"Write"})", "err missing field `status` at line 1 column 27"},
      {"tree", R"(["s1","Write"])", "err invalid length 2, expected struct Subtask with 3 elements"},
      {"text", R"("x")", "err invalid type: string \"x\", expected struct Subtask at line 1 column 3"},
  });
  // A fault in one element fails the whole list, and the error is that of the element, with its
  // position in the full text.
  expect_rows<std::vector<Subtask>>({
      {"text", R"([{"id":"a","title":"A","status":"todo"},["b","B","done"]])",
       "err unknown variant `done`, expected one of `draft`, `todo`, `in_progress`, `blocked`, `review`, "
       "`completed`, `deferred` at line 1 column 55"},
  });
  // Unknown keys such as createdAt are ignored here, unlike on board cards. Missing optionals are
  // written as null, and subtasks keeps the difference between absent, written as null, and an
  // empty list. A whole sortOrder is written as 2.0. An array may end after status, the last field
  // without a default; with three elements the status is missing and length 3 is reported.
  expect_rows<TaskUpsert>({
      {"tree", R"({"id":"t","title":"T","body":"","status":"todo","createdAt":5,"archivedAt":6})",
       R"(ok {"id":"t","title":"T","body":"","status":"todo","tags":[],"projectCwd":null,"sourceSessionId":null,)"
       R"("sourceBlockId":null,"focusDate":null,"focusDays":[],"today":null,"archived":false,"sortOrder":null,)"
       R"("subtasks":null})"},
      {"tree", R"({"id":"t","title":"T","body":"","status":"todo","subtasks":[],"sortOrder":2})",
       R"(ok {"id":"t","title":"T","body":"","status":"todo","tags":[],"projectCwd":null,"sourceSessionId":null,)"
       R"("sourceBlockId":null,"focusDate":null,"focusDays":[],"today":null,"archived":false,"sortOrder":2.0,)"
       R"("subtasks":[]})"},
      {"tree", R"({"id":"t","body":""})", "err missing field `title`"},
      {"tree", R"({"id":"t","title":"T","body":"","status":"todo","archived":null})",
       "err invalid type: null, expected a boolean"},
      {"tree", R"({"id":"t","title":"T","body":"","status":"todo","tags":null})",
       "err invalid type: null, expected a sequence"},
      {"tree", R"(["t","T","","review"])",
       R"(ok {"id":"t","title":"T","body":"","status":"review","tags":[],"projectCwd":null,"sourceSessionId":null,)"
       R"("sourceBlockId":null,"focusDate":null,"focusDays":[],"today":null,"archived":false,"sortOrder":null,)"
       R"("subtasks":null})"},
      {"tree", R"(["t","T",""])", "err invalid length 3, expected struct TaskUpsert with 14 elements"},
  });

  // Filled by position, so a change in the field order of TaskRecord has to be followed here.
  // Stored records leave absent optionals out entirely, where TaskUpsert writes null, but empty
  // lists are still written.
  TaskRecord minimal{"t", "T", "b", TaskStatus::todo, {}, {}, {}, {}, 1, 2, {}, {}, {}, {}, {}, {}};
  EXPECT_EQ(written(minimal),
            R"({"id":"t","title":"T","body":"b","status":"todo","tags":[],"createdAt":1,"updatedAt":2,)"
            R"("focusDays":[],"subtasks":[]})");
  // Starts from the minimal record so that just the newly set fields change the text. Each appears
  // at its place in the declared order, not at the end, and the whole sort order again comes out
  // as 2.0.
  TaskRecord full = minimal;
  full.project_cwd = "/p";
  full.completed_at = 3;
  full.sort_order = 2;
  full.subtasks = {{"s", "S", TaskStatus::completed}};
  EXPECT_EQ(written(full),
            R"({"id":"t","title":"T","body":"b","status":"todo","tags":[],"projectCwd":"/p","createdAt":1,)"
            R"("updatedAt":2,"completedAt":3,"focusDays":[],"sortOrder":2.0,)"
            R"("subtasks":[{"id":"s","title":"S","status":"completed"}]})");
}

// The tail shared by the unknown-field errors. It lists the keys in field order, which is also the
// order of the array form, so adding or moving a field of the card changes this text too.
constexpr const char* kCardKeys =
    "expected one of `sessionId`, `runId`, `title`, `cwd`, `harness`, `model`, `status`, `reason`, `branch`, "
    "`queuedCount`, `updatedAt`, `hiddenRunId`";

TEST(BoardRecords, CardsRejectStrangersAndReadBackEqual) {
  // Left without its closing brace so that each row can add further keys before closing it.
  const std::string card =
      R"({"sessionId":"s","runId":"r","title":"T","cwd":"/c","harness":"claude","model":"m",)"
      R"("status":"needs_attention","queuedCount":2,"updatedAt":9)";
  const std::string written_card =
      R"(ok {"sessionId":"s","runId":"r","title":"T","cwd":"/c","harness":"claude","model":"m",)"
      R"("status":"needs_attention","queuedCount":2,"updatedAt":9})";
  // A null reason is accepted and then left out when written, so it gives the same text as no
  // reason. The row with 4294967296 cuts the card at "2,", the value of queuedCount, and puts in a
  // number one above the largest u32. Of the optional keys, hiddenRunId comes last, so an array of
  // eleven elements is complete, while ten lack updatedAt.
  expect_rows<SessionBoardCard>({
      {"tree", card + "}", written_card},
      {"tree", card + R"(,"reason":null})", written_card},
      {"tree", card + R"(,"automation":{}})", std::string("err unknown field `automation`, ") + kCardKeys},
      {"text", card + R"(,"automation":1})",
       std::string("err unknown field `automation`, ") + kCardKeys + " at line 1 column 152"},
      {"tree", R"({"sessionId":"s","runId":"r","title":"T","cwd":"/c","harness":"h","model":"m","status":"done"})",
       "err missing field `queuedCount`"},
      {"tree", card.substr(0, card.find(",\"updatedAt\"")) + "}", "err missing field `updatedAt`"},
      {"tree", R"({"sessionId":"s","runId":"r","title":"T","cwd":"/c","harness":"h","model":"m",)"
               R"("status":"needs-attention","queuedCount":0,"updatedAt":0})",
       "err unknown variant `needs-attention`, expected one of `todo`, `in_progress`, `needs_attention`, "
       "`blocked`, `done`, `stopped`"},
      {"tree", card.substr(0, card.find("2,")) + "4294967296," + card.substr(card.find("2,") + 2) + "}",
       "err invalid value: integer `4294967296`, expected u32"},
      {"tree", R"(["s","r","T","/c","h","m","todo",null,"main",1,2])",
       R"(ok {"sessionId":"s","runId":"r","title":"T","cwd":"/c","harness":"h","model":"m","status":"todo",)"
       R"("branch":"main","queuedCount":1,"updatedAt":2})"},
      {"tree", R"(["s","r","T","/c","h","m","todo",null,"main",1])",
       "err invalid length 10, expected struct SessionBoardCard with 12 elements"},
      // Left off after `status`, `reason` and `branch` take their defaults:
      // the length error names the first field without one.
      {"tree", R"(["c1","r1","T","/b","claude","m","todo"])",
       "err invalid length 9, expected struct SessionBoardCard with 12 elements"},
      {"text", R"(["c1","r1","T","/b","claude","m","todo","why"])",
       "err invalid length 9, expected struct SessionBoardCard with 12 elements at line 1 column 46"},
  });
  // This request is strict about unknown keys as well, so a misspelled or extra key gives an error
  // instead of being dropped silently.
  expect_rows<SessionBoardHideRequest>({
      {"tree", R"({"sessionId":"a","runId":"b","hidden":true})",
       "err unknown field `hidden`, expected `sessionId` or `runId`"},
      {"tree", R"({"sessionId":"a","runId":"b"})", R"(ok {"sessionId":"a","runId":"b"})"},
  });

  // Holds a mix of set and absent optionals: reason and hiddenRunId are given, branch is not.
  // Since an absent branch is left out of the text, reading must bring it back as absent for the
  // two cards to be equal.
  SessionBoardCard c{"s", "r", "T", "/c", "h", "m", SessionBoardStatus::blocked, "why", {}, 3, 4, "r0"};
  auto back = json::from_json<SessionBoardCard>(written(c));
  ASSERT_TRUE(back.ok()) << back.error();
  EXPECT_EQ(*back, c);
}

TEST(NoteRecords, NotesArtifactsPromptsAndReminders) {
  // A flag with a default may be missing but not null: finalizeSlug falls back to false when left
  // out and is refused when null. The array form needs the body too, so two elements are too few.
  expect_rows<NoteUpsert>({
      {"tree", R"({"id":"n","title":"T","body":"B"})",
       R"(ok {"id":"n","title":"T","body":"B","tags":[],"sourceSessionId":null,"sourceCwd":null,"finalizeSlug":false})"},
      {"tree", R"({"id":"n","title":"T","body":"B","finalizeSlug":null})", "err invalid type: null, expected a boolean"},
      {"tree", R"(["n","T"])", "err invalid length 2, expected struct NoteUpsert with 7 elements"},
  });
  // The kind is required and its case matters. Like a task status, it may also come as an object
  // with the name as key and null as value.
  expect_rows<ArtifactUpsert>({
      {"tree", R"({"id":"a","kind":"Document","title":"T","body":"B"})",
       "err unknown variant `Document`, expected `document` or `html`"},
      {"tree", R"({"id":"a","kind":{"html":null},"title":"T","body":"B","sourceCwd":null})",
       R"(ok {"id":"a","kind":"html","title":"T","body":"B","sourceSessionId":null,"sourceCwd":null})"},
      {"tree", R"({"id":"a","title":"T","body":"B"})", "err missing field `kind`"},
  });
  // Optionals without a value vanish from stored notes and artifacts, while plain values such as
  // slugPending stay.
  EXPECT_EQ(written(NoteRecord{"n", "slug", "T", "B", {}, {}, {}, true, 1, 2}),
            R"({"id":"n","slug":"slug","title":"T","body":"B","tags":[],"slugPending":true,"createdAt":1,"updatedAt":2})");
  EXPECT_EQ(written(ArtifactRecord{"a", ArtifactKind::html, "T", "B", "s", {}, 1, 2}),
            R"({"id":"a","kind":"html","title":"T","body":"B","sourceSessionId":"s","createdAt":1,"updatedAt":2})");
  // Going through a tree changes the key order: the text made from it has its keys sorted by name,
  // where direct writing keeps the declared order. A false slugPending is written here as well.
  auto tree = json::to_value(NoteRecord{"n", "s", "T", "B", {"x"}, {}, "/p", false, 1, 2});
  ASSERT_TRUE(tree.ok());
  EXPECT_EQ(json::to_text(*tree),
            R"({"body":"B","createdAt":1,"id":"n","slug":"s","slugPending":false,"sourceCwd":"/p","tags":["x"],"title":"T","updatedAt":2})");

  // Numbers are not taken as booleans, so a pinned of 1 is an error and not true.
  expect_rows<SavedPromptUpsert>({
      {"tree", R"({"id":"p","title":"T","body":"B"})", R"(ok {"id":"p","title":"T","body":"B","pinned":false})"},
      {"tree", R"({"id":"p","title":"T","body":"B","pinned":1})", "err invalid type: integer `1`, expected a boolean"},
  });
  // A prompt that was never used has no lastUsedAt key, but its useCount of 0 is written. After
  // the first use below, lastUsedAt appears between useCount and createdAt.
  SavedPrompt prompt{"p", "T", "B", false, 0, {}, 1, 2};
  EXPECT_EQ(written(prompt), R"({"id":"p","title":"T","body":"B","pinned":false,"useCount":0,"createdAt":1,"updatedAt":2})");
  prompt.use_count = 1, prompt.last_used_at = 7;
  EXPECT_EQ(written(prompt),
            R"({"id":"p","title":"T","body":"B","pinned":false,"useCount":1,"lastUsedAt":7,"createdAt":1,"updatedAt":2})");

  // The map of rules may be left out, which gives an empty one, but not set to null. Within a rule
  // both enabled and after are required. Arrays work at both levels, so [true,0] is a rule with
  // enabled true and after 0. A fraction such as 1.5 is refused instead of being rounded.
  expect_rows<DeliveryPreferences>({
      {"tree", R"({"notificationsEnabled":true,"sound":false})",
       R"(ok {"notificationsEnabled":true,"sound":false,"projectRules":{}})"},
      {"tree", R"({"notificationsEnabled":true,"sound":false,"projectRules":null})",
       "err invalid type: null, expected a map"},
      {"tree", R"({"notificationsEnabled":true,"sound":false,"projectRules":{"s":{"enabled":true}}})",
       "err missing field `after`"},
      {"tree", R"({"notificationsEnabled":true,"sound":false,"projectRules":{"s":{"after":0}}})",
       "err missing field `enabled`"},
      {"tree", R"([true,false,{"s":[true,0]}])",
       R"(ok {"notificationsEnabled":true,"sound":false,"projectRules":{"s":{"enabled":true,"after":0}}})"},
      {"tree", R"({"notificationsEnabled":true,"sound":false,"projectRules":{"s":{"enabled":true,"after":1.5}}})",
       "err invalid type: floating point `1.5`, expected i64"},
  });
  // A reminder that has not fired writes firedAt as null, unlike the stored notes and prompts
  // above, which drop absent values.
  EXPECT_EQ(written(SessionReminder{"s", 5, {}, "T", "claude", "/c"}),
            R"({"sessionId":"s","dueAt":5,"firedAt":null,"title":"T","harness":"claude","cwd":"/c"})");
}

// The sent member remembers which keys the input held, since the values alone cannot tell a key
// that was left out from one that was sent with its default or with null.
TEST(TaskRecords, UpsertsKeepTheKeysTheirReadMet) {
  // projectCwd is null here yet counts as sent, while tags and sortOrder, which the text does not
  // mention, do not. Without sent, projectCwd and sortOrder would both just look empty.
  auto text = json::from_json<TaskUpsert>(R"({"id":"t","title":"T","body":"","status":"todo","projectCwd":null})");
  ASSERT_TRUE(text.ok()) << text.error();
  EXPECT_TRUE(text->sent.has("projectCwd"));
  EXPECT_TRUE(text->sent.has("status"));
  EXPECT_FALSE(text->sent.has("tags"));
  EXPECT_FALSE(text->sent.has("sortOrder"));
  // In the array form a key counts as sent when the array reaches its position. Five elements go
  // as far as tags, and projectCwd, the sixth, is past the end.
  auto tree = json::parse(R"(["t","T","","todo",["a"]])");
  ASSERT_TRUE(tree.ok());
  TaskUpsert from_array;
  // Reads from the parsed tree through the codec directly, so the keys must be recorded on this
  // path as well as when reading from text.
  ASSERT_TRUE(json::Codec<TaskUpsert>::read(tree.value(), from_array).ok());
  EXPECT_TRUE(from_array.sent.has("tags"));
  EXPECT_FALSE(from_array.sent.has("projectCwd"));
  // A record built in code has every key; the kept keys are never written.
  EXPECT_TRUE(TaskUpsert{}.sent.has("tags"));
  auto note = json::from_json<NoteUpsert>(R"({"id":"n","title":"T","body":""})");
  ASSERT_TRUE(note.ok());
  EXPECT_FALSE(note->sent.has("tags"));
  // Writing ignores sent: tags was not in the input, yet it is written with its default, an empty
  // list.
  EXPECT_EQ(written(note.value()), R"({"id":"n","title":"T","body":"","tags":[],"sourceSessionId":null,)"
                                   R"("sourceCwd":null,"finalizeSlug":false})");
}

}  // namespace
}  // namespace orvex::records
