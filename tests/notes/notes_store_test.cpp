/*
 * Tests the rules for storing notes on a real database: slugs, clean-up of content, update times,
 * kinds, deletion and image folders. Store calls go through save and fail, commands go through
 * call with JSON arguments, and cli reads or alters the rows with plain SQL. Notes and artifacts
 * share one table and one set of slugs, and a row's kind decides which calls may touch it. A test
 * calls open() before it uses the store; the schema test first builds an older table so that
 * open() has something to upgrade.
 */
#include "notes/notes_store.h"

#include <fstream>
#include <string>

#include "session_store/session_store.h"
#include "support/planning_fixture.h"
#include "tasks/tasks_store.h"

namespace orvex::notes {
namespace {

using records::TaskUpsert;
using session_store::testing::NJ;

// Fills in just these three fields; the rest keep their defaults, so a test sets tags, source or
// finalize_slug itself when it needs them.
NoteUpsert note(const std::string& id, const std::string& title, const std::string& body = "") {
  NoteUpsert u;
  u.id = id;
  u.title = title;
  u.body = body;
  return u;
}

class NotesStoreTest : public test::PlanningStoreTest {
 protected:
  // A failed save is recorded but does not stop the test; the caller gets an empty record, and its
  // own checks then fail as well.
  NoteRecord save(const NoteUpsert& u) {
    auto saved = notes_store_upsert(*store_, u, kNoteKind, std::nullopt);
    EXPECT_TRUE(saved.ok()) << saved.error();
    return saved.ok() ? saved.value() : NoteRecord{};
  }
  // Returns the error text. If the save unexpectedly succeeds, the empty string makes the caller's
  // comparison fail too.
  std::string fail(const NoteUpsert& u, std::string_view kind = kNoteKind) {
    auto saved = notes_store_upsert(*store_, u, kind, std::nullopt);
    EXPECT_FALSE(saved.ok());
    return saved.ok() ? std::string() : saved.error();
  }
};

TEST_F(NotesStoreTest, SchemaAndRowsOfAnOlderTable) {
  // The store is not open yet, so the folder has to be made before SQL can create the database
  // file in it.
  std::filesystem::create_directories(db_path_.parent_path());
  cli("CREATE TABLE notes (id TEXT PRIMARY KEY, slug TEXT NOT NULL UNIQUE, title TEXT NOT NULL, body TEXT NOT NULL "
      "DEFAULT '', source_session_id TEXT, source_cwd TEXT, created_at INTEGER NOT NULL, updated_at INTEGER NOT NULL);"
      "INSERT INTO notes (id, slug, title, created_at, updated_at) VALUES ('old', 'old', 'Old', 1, 2);");
  open();
  // The four newer columns stand after the old ones, in the order they were added, and the
  // existing row survives.
  EXPECT_EQ(cli("SELECT group_concat(name, ',') FROM pragma_table_info('notes');"),
            "id,slug,title,body,source_session_id,source_cwd,created_at,updated_at,tags_json,slug_pending,"
            "content_kind,artifact_kind\n");
  EXPECT_EQ(cli("SELECT count(*) FROM sqlite_master WHERE name = 'notes_updated_idx';"), "1\n");
  auto listed = store_->read_notes_list();
  ASSERT_TRUE(listed.ok()) << listed.error();
  ASSERT_EQ(listed->size(), 1u);
  EXPECT_EQ(listed->front().id, "old");
  EXPECT_TRUE(listed->front().tags.empty());
  // The old row reads as not pending, so a slug from before the upgrade counts as final.
  EXPECT_FALSE(listed->front().slug_pending);
}

TEST_F(NotesStoreTest, SlugsArePendingUntilARealTitleFinalisesThem) {
  open();
  // A blank title is stored as "Untitled" and leaves the slug pending. Slugs are unique, so the
  // second such note gets "untitled-2".
  NoteRecord first = save(note("n1", "   "));
  EXPECT_EQ(first.title, "Untitled");
  EXPECT_TRUE(first.slug_pending);
  EXPECT_EQ(first.slug, "untitled");
  EXPECT_EQ(save(note("n2", "")).slug, "untitled-2");

  // "Untitled 3" still counts as a placeholder, so even a request to finalise leaves the slug
  // pending and unchanged.
  NoteUpsert later = note("n1", "Untitled 3");
  later.finalize_slug = true;
  NoteRecord still = save(later);
  EXPECT_TRUE(still.slug_pending);
  EXPECT_EQ(still.slug, "untitled");
  later.title = "Release plan";
  later.finalize_slug = false;
  EXPECT_TRUE(save(later).slug_pending) << "without finalizeSlug";
  // It takes both a real title and the flag to settle a pending slug; the save before had the
  // title alone.
  later.finalize_slug = true;
  NoteRecord final_slug = save(later);
  EXPECT_FALSE(final_slug.slug_pending);
  EXPECT_EQ(final_slug.slug, "release-plan");
  later.title = "Something else entirely";
  EXPECT_EQ(save(later).slug, "release-plan") << "a final slug never changes";

  // Titles without Latin letters or digits fall back to "note", and the next one is numbered like
  // any other duplicate.
  EXPECT_EQ(save(note("r1", "Черновик")).slug, "note");
  EXPECT_EQ(save(note("r2", "日本語")).slug, "note-2");
  EXPECT_EQ(save(note("h", "Hello, World!")).slug, "hello-world");
  // The slug is cut to 48 characters first and numbered afterwards, so the second one is 50
  // characters long.
  const std::string long_title(60, 'a');
  EXPECT_EQ(save(note("l1", long_title)).slug, std::string(48, 'a'));
  EXPECT_EQ(save(note("l2", long_title)).slug, std::string(48, 'a') + "-2");
  // The spaces are trimmed before the cut to 200, otherwise the stored title would begin with a
  // space and hold one x fewer.
  EXPECT_EQ(save(note("t", " " + std::string(300, 'x') + " ")).title, std::string(200, 'x'));
}

TEST_F(NotesStoreTest, ContentRulesAndUpdateTimes) {
  open();
  NoteUpsert u = note("n", "Plan", "a\r\nb\rc");
  // The hash is dropped, letters are lowered and the run of spaces becomes one dash, so "#Foo
  // Bar" turns into "foo-bar" and merges with the second tag. The blank tag and the bare hashes
  // leave nothing and are dropped.
  u.tags = {"#Foo  Bar", "foo-bar", "  ", "##"};
  u.source_session_id = "s1";
  u.source_cwd = "/p";
  NoteRecord saved = save(u);
  EXPECT_EQ(saved.tags, (std::vector<std::string>{"foo-bar"}));
  EXPECT_EQ(saved.body, "a\nb\nc");
  EXPECT_EQ(saved.slug, "plan");
  // A new note with a real title gets its final slug at once; finalize_slug was not set here.
  EXPECT_FALSE(saved.slug_pending);

  // A time of 5 lies far in the past, so any save that counts as an edit would move it visibly to
  // the current time.
  cli("UPDATE notes SET updated_at = 5;");
  u.source_cwd = "/q";
  u.source_session_id = "s2";
  NoteRecord moved = save(u);
  EXPECT_EQ(moved.updated_at, 5) << "only the project changed";
  EXPECT_EQ(moved.source_cwd, "/q");
  EXPECT_EQ(moved.source_session_id, "s1") << "never changed by an update";
  u.source_cwd = "  ";
  EXPECT_EQ(save(u).source_cwd, "/q") << "a blank folder keeps the stored one";
  // Tags left out keep the stored ones.
  auto without_tags = call("notes_upsert", R"({"note":{"id":"n","title":"Plan","body":"a\nb\nc"}})");
  ASSERT_TRUE(without_tags.ok) << without_tags.json;
  EXPECT_EQ(NJ::parse(without_tags.json)["tags"], NJ{"foo-bar"});
  EXPECT_EQ(cli("SELECT updated_at FROM notes;"), "5\n");
  // The plus sign turns each lambda into a plain function pointer. Without it the three would have
  // different types and could not share one list.
  for (auto change : {+[](NoteUpsert& n) { n.title = "Plan B"; }, +[](NoteUpsert& n) { n.body = "other"; },
                      +[](NoteUpsert& n) { n.tags = {"new"}; }}) {
    cli("UPDATE notes SET updated_at = 5;");
    NoteUpsert edit = u;
    change(edit);
    EXPECT_GT(save(edit).updated_at, 5);
  }

  std::vector<std::string> many;
  for (int i = 0; i < 25; ++i) many.push_back("t" + std::to_string(i));
  NoteUpsert tagged = note("m", "M");
  tagged.tags = many;
  // Of 25 different tags the first limit reached is the count: 20 are kept and the save still
  // succeeds.
  EXPECT_EQ(save(tagged).tags.size(), 20u);

  EXPECT_EQ(fail(note("a.b", "x")), "Invalid note id");
  EXPECT_EQ(fail(note("", "x")), "Invalid note id");
  // The same bad id is reported in the words of the kind being saved.
  EXPECT_EQ(fail(note("a.b", "x"), kArtifactKind), "Invalid artifact id");
  NoteUpsert bad_session = note("x", "x");
  bad_session.source_session_id = "a b";
  EXPECT_EQ(fail(bad_session), "Invalid session id");
  // One character over a million is refused. The next save takes exactly a million, under an id
  // that shows capitals, an underscore and a dash are allowed.
  EXPECT_EQ(fail(note("big", "x", std::string(1000001, 'b'))), "Content is too large");
  save(note("Note_1-x", "x", std::string(1000000, 'b')));
  // None of the refused saves left a row behind.
  EXPECT_EQ(cli("SELECT count(*) FROM notes WHERE id IN ('a.b', 'x', 'big');"), "0\n");
}

TEST_F(NotesStoreTest, ArtifactsShareTheTableButNeverShowAsNotes) {
  open();
  NoteUpsert artifact = note("art", "Report");
  ASSERT_TRUE(notes_store_upsert(*store_, artifact, kArtifactKind, std::string("html")).ok());
  // The artifact already holds the slug "report", so a note with the same title has to take the
  // next number.
  EXPECT_EQ(save(note("n", "Report")).slug, "report-2");

  // An id taken by another kind is refused instead of overwritten. The same holds between two
  // artifact kinds, as the switch from html to document shows.
  EXPECT_EQ(fail(note("art", "Mine")), "Invalid parameter name: Content belongs to a different kind");
  auto other_kind = notes_store_upsert(*store_, artifact, kArtifactKind, std::string("document"));
  ASSERT_FALSE(other_kind.ok());
  EXPECT_EQ(other_kind.error(), "Invalid parameter name: Content belongs to a different kind");
  // To the note commands an artifact's id looks like an unknown one: reading answers null, and so
  // does deleting, which leaves the row in place as the SQL below confirms.
  EXPECT_EQ(call("notes_get", R"({"id":"art"})").json, "null");
  auto listed = call("notes_list");
  ASSERT_TRUE(listed.ok) << listed.json;
  auto notes = NJ::parse(listed.json);
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_EQ(notes[0]["id"], "n");
  EXPECT_EQ(call("notes_delete", R"({"id":"art"})").json, "null");
  EXPECT_EQ(cli("SELECT title, content_kind, artifact_kind FROM notes WHERE id = 'art';"), "Report|artifact|html\n");
}

TEST_F(NotesStoreTest, CommandsSignalOncePerSuccess) {
  open();
  auto saved = call("notes_upsert", R"({"note":{"id":"n","title":"T","body":"b","tags":["x"]}})");
  ASSERT_TRUE(saved.ok) << saved.json;
  // The ordered variant keeps the keys as they were sent; the usual nlohmann object sorts them,
  // and the order could not be checked.
  auto record = nlohmann::ordered_json::parse(saved.json);
  std::vector<std::string> keys;
  for (auto& [key, value] : record.items()) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"id", "slug", "title", "body", "tags", "slugPending", "createdAt",
                                            "updatedAt"}));
  // Taking the signals also empties the list, so each later check sees just what happened since
  // the one before.
  EXPECT_EQ(take_signals(), (std::vector<std::string>{"notes.changed"}));
  EXPECT_FALSE(call("notes_upsert", R"({"note":{"id":"a.b","title":"T","body":""}})").ok);
  // Leaving the body out is an error, whereas an empty body is a valid note.
  EXPECT_FALSE(call("notes_upsert", R"({"note":{"id":"n","title":"T"}})").ok);
  EXPECT_FALSE(call("notes_delete", R"({"id":""})").ok);
  EXPECT_TRUE(take_signals().empty());
  EXPECT_EQ(NJ::parse(call("notes_get", R"({"id":"n"})").json)["body"], "b");
  EXPECT_EQ(call("notes_delete", R"({"id":"n"})").json, "null");
  // Deleting an id that has no note still succeeds and still signals, hence two signals for the
  // two deletes.
  EXPECT_EQ(call("notes_delete", R"({"id":"never"})").json, "null");
  EXPECT_EQ(take_signals(), (std::vector<std::string>{"notes.changed", "notes.changed"}));
  EXPECT_EQ(call("notes_get", R"({"id":"n"})").json, "null");

  // A write the database refuses answers its text and signals nothing.
  cli("CREATE TRIGGER refuse BEFORE INSERT ON notes BEGIN SELECT RAISE(ABORT, 'no room'); END;");
  // The arguments are valid, so the refusal comes from the trigger, and the command passes on the
  // database's own message.
  auto refused = call("notes_upsert", R"({"note":{"id":"m","title":"T","body":""}})");
  EXPECT_EQ(refused.json, "\"no room\"");
  EXPECT_TRUE(take_signals().empty());
  EXPECT_EQ(cli("SELECT count(*) FROM notes;"), "0\n");
}

// An edit that reaches the store after its note was deleted (a save that was
// on its way, another window's or the phone's) does not create it again; new
// notes and the notes that were never deleted save as before.
TEST_F(NotesStoreTest, AnEditOfADeletedNoteDoesNotBringItBack) {
  open();
  ASSERT_TRUE(call("notes_upsert", R"({"note":{"id":"gone","title":"T","body":"b"}})").ok);
  ASSERT_TRUE(call("notes_upsert", R"({"note":{"id":"kept","title":"K","body":"b"}})").ok);
  ASSERT_TRUE(call("notes_delete", R"({"id":"gone"})").ok);
  // Drops the signals of the two saves and the delete, so that the empty check below concerns the
  // late edit alone.
  take_signals();
  auto late = call("notes_upsert", R"({"note":{"id":"gone","title":"T","body":"edited"}})");
  EXPECT_FALSE(late.ok);
  EXPECT_EQ(late.json, "\"This note was deleted\"");
  EXPECT_TRUE(take_signals().empty());
  EXPECT_EQ(call("notes_get", R"({"id":"gone"})").json, "null");
  EXPECT_EQ(cli("SELECT id FROM notes ORDER BY id;"), "kept\n");
  // The deletion of one note does not affect another: the surviving note can be edited and a new
  // id can be used.
  EXPECT_TRUE(call("notes_upsert", R"({"note":{"id":"kept","title":"K","body":"edited"}})").ok);
  EXPECT_TRUE(call("notes_upsert", R"({"note":{"id":"fresh","title":"F","body":""}})").ok);
  // Deleting an id that was never a note leaves it free for one.
  ASSERT_TRUE(call("notes_delete", R"({"id":"later"})").ok);
  EXPECT_TRUE(call("notes_upsert", R"({"note":{"id":"later","title":"L","body":""}})").ok);
  EXPECT_EQ(cli("SELECT id FROM notes ORDER BY id;"), "fresh\nkept\nlater\n");
}

TEST_F(NotesStoreTest, ImageFoldersGoOnlyWithTheLastRowHoldingTheirId) {
  open();
  // The folder is named by the id alone, without the kind, so a task and a note with the same id
  // share it. That is why a delete has to look for other rows holding the id.
  auto folder = [&](const std::string& id) { return data_dir() / "note-assets" / id; };
  // Plants a file directly, because these cases depend on the folder's name and not on how the
  // image got there.
  auto plant = [&](const std::string& id) {
    std::filesystem::create_directories(folder(id));
    std::ofstream(folder(id) / "1-a.png") << "png";
  };
  // A task delete leaves the images of a note with the same id.
  save(note("shared", "Note"));
  TaskUpsert t;
  t.id = "shared";
  t.title = "Task";
  ASSERT_TRUE(tasks::tasks_store_upsert(*store_, t).ok());
  plant("shared");
  ASSERT_TRUE(call("tasks_delete", R"({"id":"shared"})").ok);
  EXPECT_TRUE(std::filesystem::exists(folder("shared")));
  // The task row is already gone, so this delete removes the last holder of the id and the folder
  // goes with it.
  ASSERT_TRUE(call("notes_delete", R"({"id":"shared"})").ok);
  EXPECT_FALSE(std::filesystem::exists(folder("shared")));

  // Deleting an id no row had, or an artifact's id, removes nothing.
  plant("ghost");
  ASSERT_TRUE(call("tasks_delete", R"({"id":"ghost"})").ok);
  ASSERT_TRUE(call("notes_delete", R"({"id":"ghost"})").ok);
  EXPECT_TRUE(std::filesystem::exists(folder("ghost")));
  // The artifact's row outlives notes_delete, and with the row its folder stays as well.
  ASSERT_TRUE(notes_store_upsert(*store_, note("art", "A"), kArtifactKind, std::string("html")).ok());
  plant("art");
  ASSERT_TRUE(call("notes_delete", R"({"id":"art"})").ok);
  EXPECT_TRUE(std::filesystem::exists(folder("art")));

  // A task's own images go with it; a note without images deletes cleanly.
  t.id = "solo";
  ASSERT_TRUE(tasks::tasks_store_upsert(*store_, t).ok());
  plant("solo");
  ASSERT_TRUE(call("tasks_delete", R"({"id":"solo"})").ok);
  EXPECT_FALSE(std::filesystem::exists(folder("solo")));
  save(note("plain", "Plain"));
  EXPECT_EQ(call("notes_delete", R"({"id":"plain"})").json, "null");
}

}  // namespace
}  // namespace orvex::notes
