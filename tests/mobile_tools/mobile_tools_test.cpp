// The phone's tools on tasks and notes, its queued offline edits and its
// transcript bookmarks, over a real orvex.db (read back with sqlite3).
#include <gtest/gtest.h>

#include "json/reader.h"
#include "json/writer.h"
#include "mobile_bookmarks/mobile_bookmarks.h"
#include "mobile_tools/mobile_tools.h"
#include "mobile_tools/phone_edits.h"
#include "notes/notes_store.h"
#include "session_panel/session_panel_store.h"
#include "support/planning_fixture.h"
#include "support/recording_emitter.h"
#include "tasks/tasks_store.h"

namespace orvex::mobile_tools {
namespace {

// Drives the phone's requests against a real database and checks the answer, the stored row and
// the change signals. Live requests go through run() and result(), and queued offline edits
// through edit(). The two differ when a note has changed: a live save answers with a conflict and
// the stored note, while a queued edit is refused with an error text. The queued path also keeps a
// ledger of each phone's own writes, so a second offline edit is not blocked by the first. The
// bookmark tests reuse the same store and windows but read their result from the session's panel
// row.
json::Value parse(const std::string& text) { return json::parse(text).value(); }
std::string text(const json::Value& v) { return json::to_text(v); }

// Gives each test a fresh database, a recorder for window events and an empty ledger. The helpers
// turn outcomes into short strings, so that a table of cases can hold successes and refusals side
// by side.
class PhoneToolsTest : public test::PlanningStoreTest {
 protected:
  void SetUp() override {
    // The base class must set up first; the store is opened after that, and the helpers use it
    // through store_.
    PlanningStoreTest::SetUp();
    open();
  }
  // "ok {json}" or "err {text}".
  std::string run(const std::string& method, const std::string& params) {
    auto out = mobile_tools_run(*store_, method, parse(params));
    return out ? "ok " + text(*out) : "err " + out.error();
  }
  // For calls that should succeed. A refusal is recorded as a failure with its text, and a null
  // value is returned so that the test can go on.
  json::Value result(const std::string& method, const std::string& params) {
    auto out = mobile_tools_run(*store_, method, parse(params));
    EXPECT_TRUE(out.ok()) << method << " " << params << ": " << (out ? "" : out.error());
    return out ? *out : json::Value();
  }
  // sqlite3's answer without its line end.
  std::string sql(const std::string& query) {
    std::string out = cli(query);
    while (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
  }
  // Applies an edit the way the phone's offline queue does. The ledger is shared by the calls of
  // one test, so their order matters: an accepted edit affects how the same phone's next one is
  // judged.
  std::string edit(const std::string& phone, const std::string& kind, const std::string& payload) {
    Status s = mobile_tools_apply_edit(*store_, &windows_, phone, kind, parse(payload), ledger_);
    return s ? "ok" : "err " + s.error();
  }
  std::string task_id(const std::string& params) { return result("tasks.create", params)["task"]["id"].as_string(); }
  // Writes straight to the store, as an edit on the computer would. The ledger learns nothing of
  // it and windows_ records no event, which the queued edit test relies on.
  void save_note(const std::string& id, const std::string& body, std::vector<std::string> tags = {},
                 std::optional<std::string> cwd = std::nullopt) {
    records::NoteUpsert n;
    n.id = id;
    n.title = "T";
    n.body = body;
    n.tags = std::move(tags);
    n.source_cwd = std::move(cwd);
    ASSERT_TRUE(notes::notes_store_upsert(*store_, n, notes::kNoteKind, std::nullopt).ok());
  }
  std::size_t window_events(const std::string& name) {
    std::size_t n = 0;
    // The comparison adds 1 for each event with this name and 0 for the others.
    for (const auto& e : windows_.events()) n += e.name == name;
    return n;
  }
  test::RecordingEmitter windows_;
  // Lives as long as one test, because the test framework builds a new fixture object for each.
  PhoneEditLedger ledger_;
};

TEST(PhoneToolsText, TitleFromBody) {
  // The title is the first line that still has text once its marks are removed. Fenced code and
  // rules are skipped. In the last case "####" and "**  **" come out empty, so the third line is
  // used, and the two spaces inside it are kept.
  const std::pair<const char*, const char*> cases[] = {
      {"```\n# not this\n```\n\n## A **bold** `code` word", "A bold code word"},
      {"\r\n   \n---\n\n", "Untitled"},
      {"", "Untitled"},
      {"### \n__x__", "x"},
      {"####\n**  **\n`a`  b\r\nrest", "a  b"},
  };
  for (auto [body, title] : cases) EXPECT_EQ(note_title_from_body(body), title) << body;
  // A title is cut at 200 characters, here from 250.
  EXPECT_EQ(note_title_from_body(std::string(250, 'w')), std::string(200, 'w'));
}

TEST(PhoneToolsText, TagsFromThePhone) {
  // " #Work Items " is trimmed, loses its # and becomes "work-items", so the second tag is a
  // duplicate. The empty tag and the number are skipped, and "A--" loses its hyphens at the end
  // and its capital.
  EXPECT_EQ(text(json::to_value(*mobile_tools_read_tags(parse(R"({"tags":[" #Work Items ","work-items","",7,"A--"]})"))).value()),
            R"(["work-items","a"])");
  json::Array many;
  for (int i = 0; i < 25; ++i) many.push_back("t" + std::to_string(i));
  // The long tag goes in front, so it falls within the twenty that are kept from 26, and its cut
  // from 60 to 48 characters can be seen.
  many.insert(many.begin(), std::string(60, 'x'));
  auto tags = *mobile_tools_read_tags(json::Value(json::Object{{"tags", json::Value(many)}}));
  ASSERT_EQ(tags.size(), 20u);
  EXPECT_EQ(tags[0], std::string(48, 'x'));
  // Tags that are not a list give no value, which a caller can tell apart from an empty list.
  EXPECT_FALSE(mobile_tools_read_tags(parse(R"({"tags":"a"})")).has_value());
}

TEST_F(PhoneToolsTest, TaskCreateReadAndUpdateRules) {
  // A live create gives the task an id of its own and ignores the phone's. A queued create, tested
  // further down, keeps the id it was sent.
  json::Value created = result("tasks.create", R"({"body":"","tags":["Home"],"id":"ignored"})")["task"];
  EXPECT_EQ(created["title"].as_string(), "Untitled");
  EXPECT_EQ(created["status"].as_string(), "todo");
  EXPECT_EQ(created["id"].as_string().size(), 36u);
  const std::string id = created["id"].as_string();
  EXPECT_EQ(take_signals(), std::vector<std::string>{"tasks.changed"});

  const std::string with_subtasks = task_id(
      R"({"body":"b","projectCwd":" /work/p ","subtasks":[{"id":"s1","title":"one","status":"todo"}]})");
  struct Case {
    const char* params;  // the id is added
    const char* outcome;  // "err ..." or the key and its stored value
  };
  // The cases run in order on one task, so each starts from what the earlier ones stored. A status
  // that is not a string is ignored, but an unknown word is refused, and the status is judged
  // before the subtasks. A focus change needs the phone's day, even to clear the date.
  const Case cases[] = {
      {R"({"status":3})", "status todo"},
      {R"({"status":"weird"})", "err Unknown task status"},
      {R"({"focusDate":null})", "err A Focus change needs the phone's day"},
      {R"({"focusDate":5,"today":"2026-01-02"})", "err Invalid task focus date"},
      {R"({"subtasks":"x"})", "err Invalid subtasks"},
      {R"({"status":"weird","subtasks":"x"})", "err Unknown task status"},
      {R"({"focusDate":"2026-01-02","today":"2026-01-02"})", "focusDate \"2026-01-02\""},
      {R"({"focusDate":null,"today":"2026-01-02"})", "focusDate null"},
      {R"({"subtasks":[]})", "subtasks []"},
      {R"({"projectCwd":""})", "projectCwd null"},
      {R"({"body":"a\r\nb","status":"blocked"})", "status \"blocked\""},
  };
  for (const Case& c : cases) {
    json::Value params = parse(c.params);
    params.as_object().set("id", with_subtasks);
    auto out = mobile_tools_run(*store_, "tasks.update", params);
    std::string expected = c.outcome;
    if (expected.rfind("err ", 0) == 0) {
      EXPECT_EQ(out ? "ok" : "err " + out.error(), expected) << c.params;
      continue;
    }
    ASSERT_TRUE(out.ok()) << c.params << ": " << out.error();
    // The expected text splits at its first space: "focusDate null" means that the key focusDate
    // holds null.
    const std::string key = expected.substr(0, expected.find(' '));
    std::string want = expected.substr(expected.find(' ') + 1);
    // The first case writes its value without JSON quotes, so they are added before comparing.
    if (want == "todo") want = "\"todo\"";
    EXPECT_EQ(text((*out)["task"][key]), want) << c.params;
  }
  json::Value read = result("tasks.read", R"({"id":")" + with_subtasks + R"("})")["task"];
  // The last update stored its line ends as plain newlines, and the earlier refusals left no trace
  // in the task.
  EXPECT_EQ(read["body"].as_string(), "a\nb");
  EXPECT_EQ(read["status"].as_string(), "blocked");

  // Sets a status the phone does not offer, directly in the database. To the phone such a task
  // reads as archived.
  cli("UPDATE tasks SET status = 'deferred' WHERE id = '" + id + "';");
  EXPECT_EQ(text(result("tasks.read", R"({"id":")" + id + R"("})")["task"]["archived"]), "true");
  json::Value updated = result("tasks.update", R"({"id":")" + id + R"(","title":"  New  "})")["task"];
  EXPECT_EQ(updated["status"].as_string(), "todo");
  EXPECT_TRUE(updated["archived"].as_bool());
  EXPECT_EQ(updated["title"].as_string(), "New");
  EXPECT_EQ(sql("SELECT status, archived_at IS NOT NULL FROM tasks WHERE id = '" + id + "';"), "todo|1");

  // An update and a read of a missing task use different texts, and the phone shows what it is
  // given.
  EXPECT_EQ(run("tasks.update", R"({"id":"gone"})"), "err This task was deleted");
  EXPECT_EQ(run("tasks.read", R"({"id":"gone"})"), "err This task was deleted on your computer");
  EXPECT_EQ(run("notes.read", R"({"id":"gone"})"), "err This note was deleted on your computer");
  // The dot makes the id invalid, which is reported as such and not as a deleted task.
  EXPECT_EQ(run("tasks.read", R"({"id":"a.b"})"), "err Invalid task id");
  EXPECT_EQ(run("tasks.frob", "{}"), "err Unsupported mobile operation");
}

TEST_F(PhoneToolsTest, NoteSaveChecksItsBase) {
  save_note("n1", "body", {"keep"}, "/work/src");
  // The stored time serves as the note's version: a live save must quote it as its base to be
  // accepted.
  const std::string stored_at = sql("SELECT updated_at FROM notes WHERE id = 'n1';");
  take_signals();

  // Without a base the save cannot show which copy it was made from. The answer is a successful
  // result with a conflict flag and the stored note, and neither the row nor its time changes.
  json::Value conflict = result("notes.save", R"({"id":"n1","body":"other"})");
  EXPECT_TRUE(conflict["conflict"].as_bool());
  EXPECT_EQ(conflict["note"]["body"].as_string(), "body");
  EXPECT_EQ(sql("SELECT body, updated_at FROM notes WHERE id = 'n1';"), "body|" + stored_at);
  // A fractional base matches no stored time, so it is handled as a conflict and not as a bad
  // request.
  EXPECT_EQ(result("notes.save", R"({"id":"n1","body":"x","baseUpdatedAt":1.5})")["conflict"].as_bool(), true);
  EXPECT_TRUE(take_signals().empty());

  // The base matches, so the body is stored with plain newlines and the title is taken from its
  // heading. The request names no tags or folder, and those keep their stored values.
  json::Value saved = result("notes.save", R"({"id":"n1","body":"## Fresh\r\ntext","baseUpdatedAt":)" + stored_at + "}");
  EXPECT_FALSE(saved["conflict"].as_bool());
  EXPECT_EQ(saved["note"]["title"].as_string(), "Fresh");
  EXPECT_EQ(text(saved["note"]["tags"]), R"(["keep"])");
  EXPECT_EQ(saved["note"]["sourceCwd"].as_string(), "/work/src");
  EXPECT_EQ(saved["note"]["body"].as_string(), "## Fresh\ntext");
  EXPECT_EQ(take_signals(), std::vector<std::string>{"notes.changed"});

  // A base means the phone once had this note, so a missing row is a conflict with a null note.
  // The same id without a base, on the next line, creates the note.
  EXPECT_EQ(text(result("notes.save", R"({"id":"n2","baseUpdatedAt":5})")), R"({"conflict":true,"note":null})");
  json::Value created = result("notes.save", R"({"id":"n2","sourceCwd":" /w "})");
  EXPECT_EQ(created["note"]["title"].as_string(), "Untitled");
  EXPECT_EQ(created["note"]["sourceCwd"].as_string(), "/w");
  // With force set the missing base does not matter and the stored body is replaced.
  EXPECT_TRUE(result("notes.save", R"({"id":"n2","force":true,"body":"forced"})")["note"]["body"] == json::Value("forced"));
  // n1 and n2 are there, and the conflict on the then missing n2 left no extra row.
  EXPECT_EQ(result("notes.list", "{}")["notes"].as_array().size(), 2u);
}

TEST_F(PhoneToolsTest, QueuedEditsAndTheLedger) {
  save_note("n1", "v0");
  // A small fixed time lets the cases below name edit times just before, at and after the stored
  // copy.
  cli("UPDATE notes SET updated_at = 1000 WHERE id = 'n1';");
  const std::string phone_a(64, 'a');
  const std::string phone_b(64, 'b');
  struct Case {
    const char* payload;
    const char* outcome;
  };
  // The edit time is required and must be a whole number. An edit at 999 is older than the stored
  // 1000, and one at exactly 1000 is refused too. A base of 998 does not help, since it is not the
  // stored time.
  const Case stale[] = {
      {R"({"id":"n1","body":"x"})", "err Missing edit time"},
      {R"({"id":"n1","body":"x","editedAt":999.5})", "err Missing edit time"},
      {R"({"id":"n1","body":"x","editedAt":999})", "err This note changed on your computer after this edit"},
      {R"({"id":"n1","body":"x","editedAt":1000})", "err This note changed on your computer after this edit"},
      {R"({"id":"n1","body":"x","editedAt":999,"baseUpdatedAt":998})",
       "err This note changed on your computer after this edit"},
  };
  for (const Case& c : stale) EXPECT_EQ(edit(phone_a, "notes.save", c.payload), c.outcome) << c.payload;
  EXPECT_EQ(sql("SELECT body, updated_at FROM notes WHERE id = 'n1';"), "v0|1000");
  EXPECT_EQ(window_events("orvex://notes-changed"), 0u);

  // The edit time is older than the row, but the base equals the stored 1000, so the phone has
  // seen this copy and the edit is accepted.
  EXPECT_EQ(edit(phone_a, "notes.save", R"({"id":"n1","body":"first","editedAt":999,"baseUpdatedAt":1000})"), "ok");
  // The second offline edit carries the same old base; the ledger knows the
  // stored copy is this phone's own, but not the other phone's.
  EXPECT_EQ(edit(phone_b, "notes.save", R"({"id":"n1","body":"b","editedAt":1000,"baseUpdatedAt":1000})"),
            "err This note changed on your computer after this edit");
  EXPECT_EQ(edit(phone_a, "notes.save", R"({"id":"n1","body":"second","editedAt":1000,"baseUpdatedAt":1000})"), "ok");
  EXPECT_EQ(sql("SELECT body FROM notes WHERE id = 'n1';"), "second");
  // This write changes the note without going through the ledger. The ledger's record for the
  // phone no longer matches the stored copy, so the same old base now fails.
  save_note("n1", "desktop");
  EXPECT_EQ(edit(phone_a, "notes.save", R"({"id":"n1","body":"third","editedAt":1000,"baseUpdatedAt":1000})"),
            "err This note changed on your computer after this edit");
  // Force is accepted in spite of the very old edit time.
  EXPECT_EQ(edit(phone_a, "notes.save", R"({"id":"n1","body":"forced","editedAt":1,"force":true})"), "ok");
  // There is no base and no force here; an edit time later than the stored one is enough.
  EXPECT_EQ(edit(phone_b, "notes.save", R"({"id":"n1","body":"late","editedAt":4102444800000})"), "ok");
  EXPECT_EQ(edit(phone_a, "notes.save", R"({"id":"gone","editedAt":5,"baseUpdatedAt":4})"),
            "err This note was deleted on your computer");
  // The accepted edits are "first", "second", "forced" and "late". Refused edits raise no event.
  EXPECT_EQ(window_events("orvex://notes-changed"), 4u);

  // The task keeps the phone's id, so a create that arrives again finds the task already there. It
  // answers ok and adds no second row, though it does raise an event, which makes two.
  const std::string task = R"({"id":"t-1","body":"Buy milk","editedAt":1})";
  EXPECT_EQ(edit(phone_a, "tasks.create", task), "ok");
  EXPECT_EQ(edit(phone_b, "tasks.create", task), "ok");
  EXPECT_EQ(sql("SELECT COUNT(*), title FROM tasks;"), "1|Buy milk");
  EXPECT_EQ(window_events("orvex://tasks-changed"), 2u);
  // Fixes the stored time again, so that 999 is too old and 1001 is new enough.
  cli("UPDATE tasks SET updated_at = 1000;");
  EXPECT_EQ(edit(phone_b, "tasks.update", R"({"id":"t-1","status":"completed","editedAt":999})"),
            "err This task changed on your computer after this edit");
  EXPECT_EQ(edit(phone_b, "tasks.update", R"({"id":"t-1","status":"completed","editedAt":1001})"), "ok");
  EXPECT_EQ(edit(phone_b, "tasks.update", R"({"id":"nope","editedAt":1001})"), "err This task was deleted on your computer");
  // The late edit time gets past the age check, so it is the unknown status that refuses this
  // edit.
  EXPECT_EQ(edit(phone_b, "tasks.update", R"({"id":"t-1","status":"weird","editedAt":4102444800000})"),
            "err Unknown task status");
  EXPECT_EQ(sql("SELECT status FROM tasks;"), "completed");
}

TEST(PhoneEditLedgerRules, EachPhoneKeepsFiveHundredItems) {
  PhoneEditLedger ledger;
  // Fills phone "a" to its limit of 500, with id0 as its oldest item.
  for (int i = 0; i < 500; ++i) ledger.record("a", "id" + std::to_string(i), i);
  ledger.record("b", "id0", 7);
  ledger.record("a", "id499", 9);  // a replacement, not a new item
  // Neither the other phone's item nor the replacement of id499 counted against the limit, so id0
  // is still there.
  EXPECT_EQ(ledger.lookup("a", "id0"), 0);
  // The 501st item for this phone pushes out its oldest, id0.
  ledger.record("a", "new", 1);
  EXPECT_FALSE(ledger.lookup("a", "id0").has_value());
  EXPECT_EQ(ledger.lookup("a", "new"), 1);
  // Phone "b" has an item with the same id, and it is untouched because the phones are counted
  // apart.
  EXPECT_EQ(ledger.lookup("b", "id0"), 7);
}

// Adds the bookmark calls to the same fixture. The time is passed in, so the stored times can be
// predicted.
class BookmarksTest : public PhoneToolsTest {
 protected:
  std::string call(const std::string& method, const std::string& params, std::int64_t now = 1700000000000) {
    auto out = mobile_bookmarks::mobile_bookmarks_handle(*store_, &windows_, method, parse(params), now);
    return out ? "ok " + text(*out) : "err " + out.error();
  }
  // Reads the stored row and not the answer, so it fails to parse if session s1 has no panel yet.
  json::Value panel() { return parse(sql("SELECT data FROM session_panel WHERE session_id = 's1';")); }
};

TEST_F(BookmarksTest, ToggleQuoteListAndLimits) {
  // The line break and the runs of spaces in the text become single spaces before it is stored.
  EXPECT_EQ(call("bookmarks.toggle", R"({"sessionId":"s1","blockId":"b1","text":" line\n two   words "})"),
            R"(ok {"blockIds":["b1"],"bookmarked":true})");
  EXPECT_EQ(panel()["bookmarks"][0]["text"].as_string(), "line two words");
  EXPECT_EQ(text(panel()["version"]), "1");
  EXPECT_EQ(call("bookmarks.quote", R"({"sessionId":"s1","blockId":"b1","quote":"a passage"})"),
            R"(ok {"bookmarked":true})");
  // After its spaces are collapsed this is the same passage again, so no third bookmark is added
  // and the stored one takes the later time.
  EXPECT_EQ(call("bookmarks.quote", R"({"sessionId":"s1","blockId":"b1","quote":" a  passage "})", 1700000000001),
            R"(ok {"bookmarked":true})");
  EXPECT_EQ(panel()["bookmarks"].as_array().size(), 2u);
  EXPECT_EQ(text(panel()["bookmarks"][1]["at"]), "1700000000001");
  // The block has two bookmarks, its own and the passage, but is listed once.
  EXPECT_EQ(call("bookmarks.list", R"({"sessionId":"s1"})"), R"(ok {"blockIds":["b1"]})");
  // The second toggle removes the block's own bookmark. The block then drops out of the list even
  // though its passage is still stored.
  EXPECT_EQ(call("bookmarks.toggle", R"({"sessionId":"s1","blockId":"b1"})"), R"(ok {"blockIds":[],"bookmarked":false})");
  EXPECT_EQ(panel()["bookmarks"].as_array().size(), 1u);  // the passage stays
  // The two toggles and the two quotes changed the panel, which makes at least four events.
  EXPECT_GE(window_events("orvex:session-panel-changed"), 4u);

  const std::pair<const char*, const char*> refused[] = {
      {R"({"sessionId":"s1","blockId":"  ","quote":"x"})", "err Missing blockId"},
      {R"({"sessionId":"s1","blockId":"b2","quote":" \n "})", "err Select some text to bookmark"},
      {R"({"sessionId":"","blockId":"b2","quote":"x"})", "err Invalid session id"},
  };
  // The row is compared before and after the refused calls to show that they leave the panel as it
  // was.
  const std::string before = sql("SELECT data FROM session_panel WHERE session_id = 's1';");
  for (auto [params, outcome] : refused) EXPECT_EQ(call("bookmarks.quote", params), outcome) << params;
  EXPECT_EQ(call("bookmarks.toggle", R"({"sessionId":"s1","blockId":7})"), "err Missing blockId");
  EXPECT_EQ(sql("SELECT data FROM session_panel WHERE session_id = 's1';"), before);

  // The passage from before is at index 0, so the new one is at index 1, cut from 2,500 to 2,000
  // characters.
  call("bookmarks.quote", R"({"sessionId":"s1","blockId":"long","quote":")" + std::string(2500, 'q') + R"("})");
  EXPECT_EQ(panel()["bookmarks"][1]["quote"].as_string().size(), 2000u);
  // Both numbers are written in base 36 and the second has a p before it: 10 becomes "pa" and 0
  // becomes "p0".
  EXPECT_EQ(mobile_bookmarks::bookmark_id(1700000000000, 10), "b-loyw3v28-pa");
  EXPECT_EQ(mobile_bookmarks::bookmark_id(0, 0), "b-0-p0");
}

TEST_F(BookmarksTest, ThreeHundredAtMostAndOtherMembersKept) {
  // The stored bookmarks member is a string and not a list. It is replaced by a proper list, while
  // the unrelated points member must survive.
  cli(R"(INSERT INTO session_panel (session_id, data, updated_at) VALUES ('s1', '{"points":[1],"bookmarks":"x"}', 1);)");
  // Toggles b0 to b300, one more than fits. The oldest, b0, is dropped, so b1 comes first.
  for (int i = 0; i < 301; ++i)
    ASSERT_EQ(call("bookmarks.toggle", R"({"sessionId":"s1","blockId":"b)" + std::to_string(i) + R"("})").substr(0, 2), "ok");
  json::Value p = panel();
  EXPECT_EQ(text(p["points"]), "[1]");
  ASSERT_EQ(p["bookmarks"].as_array().size(), 300u);
  EXPECT_EQ(p["bookmarks"][0]["blockId"].as_string(), "b1");

  // A panel that would pass the store's size limit is refused whole.
  ASSERT_TRUE(session_panel::session_panel_store_save(
                  nullptr, *store_, {"s1", "{\"big\":\"" + std::string(399950, 'z') + "\"}"})
                  .ok());
  // The saved panel is 399,960 characters long, and a bookmark with 400 characters of text takes
  // it over the limit.
  EXPECT_EQ(call("bookmarks.toggle", R"({"sessionId":"s1","blockId":"b1","text":")" + std::string(400, 't') + R"("})"),
            "err The session panel is too large");
  // The large panel had replaced the one with 300 bookmarks, and the refused toggle added none to
  // it.
  EXPECT_FALSE(panel().as_object().contains("bookmarks"));
}

}  // namespace
}  // namespace orvex::mobile_tools
