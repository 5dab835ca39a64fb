// The artifact store on a real orvex.db: its four commands, the delete that
// takes cards out of every stored transcript in one transaction, and the
// prune that the transcript writes run.
#include "artifacts/artifacts_store.h"

#include <string>

#include "orvo_transcript/orvo_transcript_store.h"
#include "support/planning_fixture.h"
#include "support/recording_emitter.h"

namespace orvex::artifacts {
namespace {

using session_store::testing::NJ;
using session_store::testing::V;

// Runs the commands by name with JSON text, and reads or changes rows with plain SQL through
// cli(). The checks thus see what is stored and not only what a command answers, and tests can set
// up rows that the commands would refuse.
class ArtifactsStoreTest : public test::PlanningStoreTest {
 protected:
  void SetUp() override {
    PlanningStoreTest::SetUp();
    open();
  }
  // A refusal is recorded as a failure and gives null, and the test runs on. Null is also the
  // proper answer of artifacts_get for an absent artifact, so only the recorded failure tells the
  // two apart.
  NJ ok(const std::string& name, const std::string& body = "{}") {
    auto answer = call(name, body);
    EXPECT_TRUE(answer.ok) << name << " " << body << ": " << answer.json;
    return answer.ok ? NJ::parse(answer.json) : NJ();
  }
  // The error arrives as a JSON string, and parsing it takes off the quotes and escapes. An
  // unexpected success gives an empty string.
  std::string fails(const std::string& name, const std::string& body) {
    auto answer = call(name, body);
    EXPECT_FALSE(answer.ok) << name << " " << body;
    return answer.ok ? std::string() : NJ::parse(answer.json).get<std::string>();
  }
  NJ upsert(const NJ& artifact) { return ok("artifacts_upsert", NJ{{"artifact", artifact}}.dump()); }
  // Leaves out the source fields, which tests add where they matter.
  static NJ html(const std::string& id, const std::string& title = "Chart") {
    return NJ{{"id", id}, {"kind", "html"}, {"title", title}, {"body", "<p>x</p>"}};
  }
  // A saved conversation whose blocks are `blocks`, written straight to the row.
  void session_with_blocks(const std::string& id, const NJ& blocks) {
    // The row must exist before the UPDATE can fill it. Writing the blocks by SQL keeps the prune
    // of transcript writes from dropping cards whose artifact has no row. The JSON goes into a
    // quoted SQL literal unescaped, so `blocks` must hold no single quote.
    save(record(id));
    cli("UPDATE sessions SET blocks_json = '" + blocks.dump() + "' WHERE id = '" + id + "';");
  }
  // The session must have a row: empty output is not JSON and would make the parse throw.
  NJ stored_blocks(const std::string& id) {
    std::string text = cli("SELECT blocks_json FROM sessions WHERE id = '" + id + "';");
    return NJ::parse(text);
  }
  test::RecordingEmitter events_;
};

TEST_F(ArtifactsStoreTest, ListAndGetReadOnlyArtifacts) {
  EXPECT_EQ(ok("artifacts_list"), NJ::array());
  upsert(html("b"));
  upsert(NJ{{"id", "a"}, {"kind", "document"}, {"title", "Plan"}, {"body", "# Plan"}});
  upsert(html("c"));
  ok("notes_upsert", R"({"note":{"id":"n1","title":"A note","body":""}})");
  // Fixed times make the order certain: c is newest and comes first, while a and b tie at 5. Since
  // b was inserted before a, insertion order cannot pass for order by id.
  cli("UPDATE notes SET updated_at = 5 WHERE id IN ('a', 'b'); UPDATE notes SET updated_at = 9 WHERE id = 'c';");
  NJ list = ok("artifacts_list");
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0]["id"], "c");
  EXPECT_EQ(list[1]["id"], "a");  // equal times: by id
  EXPECT_EQ(list[2]["id"], "b");
  EXPECT_EQ(list[1]["kind"], "document");

  EXPECT_EQ(ok("artifacts_get", R"({"id":"b"})")["kind"], "html");
  // A well-formed id that names no artifact is a success with null, not an error.
  EXPECT_EQ(ok("artifacts_get", R"({"id":"n1"})"), nullptr);  // an ordinary note
  EXPECT_EQ(ok("artifacts_get", R"({"id":"unknown"})"), nullptr);
  // These ids are refused for their form, before it matters whether a row exists. "%41" would be
  // "A" if it were decoded.
  for (const char* id : {"", "a/b", "a b", "..", "%41"}) {
    const std::string body = NJ{{"id", id}}.dump();
    EXPECT_EQ(fails("artifacts_get", body), "Invalid artifact id") << id;
    EXPECT_EQ(fails("artifacts_delete", body), "Invalid artifact id") << id;
  }
}

TEST_F(ArtifactsStoreTest, UpsertNormalisesAndRefuses) {
  // The CRLF pair must become one newline, not two, and the lone CR becomes one as well.
  NJ blank = upsert(NJ{{"id", "t1"}, {"kind", "document"}, {"title", "  \t "}, {"body", "a\r\nb\rc"}});
  EXPECT_EQ(blank["title"], "Untitled");
  EXPECT_EQ(blank["body"], "a\nb\nc");
  EXPECT_FALSE(blank.contains("sourceSessionId"));
  EXPECT_FALSE(blank.contains("sourceCwd"));
  // A title that is too long is cut to 200 characters, whereas a body that is too long is refused,
  // as the cases below show.
  EXPECT_EQ(upsert(html("t2", std::string(300, 'x')))["title"], std::string(200, 'x'));
  NJ empty_source = html("t3");
  // An empty source session counts as absent: the answer leaves the key out and the column holds
  // NULL.
  empty_source["sourceSessionId"] = "";
  EXPECT_FALSE(upsert(empty_source).contains("sourceSessionId"));
  EXPECT_EQ(cli("SELECT ifnull(source_session_id, 'NULL'), tags_json FROM notes WHERE id = 't3';"), "NULL|[]\n");

  NJ first = html("r1");
  first["sourceSessionId"] = "s1";
  first["sourceCwd"] = "/work/app";
  NJ created = upsert(first);
  EXPECT_EQ(created["createdAt"], created["updatedAt"]);
  // Moves both times back to 10. Otherwise creation and revision could carry the same time, and
  // the checks could not tell a kept createdAt from a new one.
  cli("UPDATE notes SET created_at = 10, updated_at = 10 WHERE id = 'r1';");
  NJ revision = first;
  revision["sourceSessionId"] = "s2";
  revision["title"] = "Chart v2";
  NJ revised = upsert(revision);
  EXPECT_EQ(revised["createdAt"], 10);
  EXPECT_GT(revised["updatedAt"].get<std::int64_t>(), 10);
  // The source stays that of the first upsert although the revision names "s2"; the title does
  // change.
  EXPECT_EQ(revised["sourceSessionId"], "s1");
  EXPECT_EQ(revised["title"], "Chart v2");
  EXPECT_EQ(revised["kind"], "html");

  ok("notes_upsert", R"({"note":{"id":"n1","title":"A note","body":""}})");
  // Taken after all accepted upserts, so the comparison below covers r1 and n1, whose ids the
  // refused cases try to reuse.
  const std::string before = cli("SELECT * FROM notes ORDER BY id;");
  NJ bad_session = html("r2");
  bad_session["sourceSessionId"] = " s1";
  NJ as_document = first;
  // r1 is already stored as html, and n1 is an ordinary note. An upsert under either id must not
  // turn the row into another kind.
  as_document["kind"] = "document";
  struct Case {
    NJ artifact;
    std::string message;
  } cases[] = {
      {bad_session, "Invalid session id"},
      {as_document, "Invalid parameter name: Content belongs to a different kind"},
      {html("n1"), "Invalid parameter name: Content belongs to a different kind"},
      {html("a b"), "Invalid artifact id"},
      {NJ{{"id", "big"}, {"kind", "html"}, {"title", "Big"}, {"body", std::string(1000001, 'x')}},
       "Content is too large"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(fails("artifacts_upsert", NJ{{"artifact", c.artifact}}.dump()), c.message) << c.artifact.dump();
  // The whole table is compared, so a refused upsert may neither add a row nor change a field of
  // an existing one.
  EXPECT_EQ(cli("SELECT * FROM notes ORDER BY id;"), before);
  // Exactly the limit is accepted.
  upsert(NJ{{"id", "big"}, {"kind", "html"}, {"title", "Big"}, {"body", std::string(1000000, 'x')}});

  const std::string wrong_kind = fails("artifacts_upsert", R"({"artifact":{"id":"k","kind":"chart","title":"","body":""}})");
  EXPECT_NE(wrong_kind.find("artifact"), std::string::npos) << wrong_kind;
  EXPECT_NE(wrong_kind.find("chart"), std::string::npos) << wrong_kind;
  // The message lists the accepted kinds, document first. If "document" were absent, find() would
  // give npos, the largest value, and the check would fail.
  EXPECT_LT(wrong_kind.find("document"), wrong_kind.find("html")) << wrong_kind;
}

TEST_F(ArtifactsStoreTest, AStoredRowOfAnUnknownKindFailsListAndGet) {
  upsert(html("a1"));
  upsert(html("a2"));
  // Set by SQL because the upsert command refuses a kind it does not know.
  cli("UPDATE notes SET artifact_kind = 'chart' WHERE id = 'a2';");
  EXPECT_EQ(fails("artifacts_list", "{}"), "Invalid parameter name: Unsupported artifact kind");
  EXPECT_EQ(fails("artifacts_get", R"({"id":"a2"})"), "Invalid parameter name: Unsupported artifact kind");
  // One bad row fails the whole list, but a get depends only on its own row, so a1 can still be
  // read.
  EXPECT_EQ(ok("artifacts_get", R"({"id":"a1"})")["id"], "a1");
}

TEST_F(ArtifactsStoreTest, CommandsWithoutAStoreGiveTheRunnersText) {
  // Nothing is managed here, so each command fails when it asks for the store. The one body
  // carries both `id` and `artifact` to suit all four commands.
  framework::StateRegistry empty;
  for (const char* name : {"artifacts_list", "artifacts_get", "artifacts_upsert", "artifacts_delete"}) {
    auto answer = test::invoke_command(empty, name, R"({"id":"a","artifact":{"id":"a","kind":"html","title":"","body":""}})");
    EXPECT_FALSE(answer.ok) << name;
    EXPECT_NE(answer.json.find("state() called before manage() for orvex::session_store::SessionStore"),
              std::string::npos)
        << name << ": " << answer.json;
  }
}

TEST_F(ArtifactsStoreTest, DeleteStripsCardsEverywhereInOneTransaction) {
  upsert(html("A"));
  upsert(html("B"));
  const NJ card_a{{"id", "A"}, {"kind", "html"}, {"title", "Chart"}};
  const NJ card_b{{"id", "B"}, {"kind", "html"}, {"title", "Other"}};
  // Covers a block with both cards, one with only the deleted card, one with none, and array
  // entries that are not objects. The delete has to walk past the last kind without failing or
  // dropping them.
  session_with_blocks("s1", NJ::array({NJ{{"id", "b1"}, {"role", "user"}, {"artifactCards", {card_a, card_b}}},
                                       NJ{{"id", "b2"}, {"role", "assistant"}, {"artifactCards", {card_a}}},
                                       NJ{{"id", "b3"}, {"text", "plain"}}, "a text block", true, nullptr, 4}));
  session_with_blocks("s2", NJ::array({NJ{{"id", "b1"}, {"artifactCards", {card_b}}}}));
  // Kept as raw text, not parsed JSON, so that even a change of formatting in a session without
  // the deleted card would show.
  const std::string untouched = cli("SELECT blocks_json FROM sessions WHERE id = 's2';");
  // The same session also has block rows of its own, which the delete must strip too. The third
  // contains the text "artifactCards" but is not JSON: it must neither stop the delete nor be
  // changed.
  cli("INSERT INTO orvo_transcripts VALUES ('s1');"
      "INSERT INTO orvo_blocks VALUES ('s1', 1, 'b1', '" + NJ{{"id", "b1"}, {"artifactCards", {card_a}}}.dump() +
      "', '', 1, 0);"
      "INSERT INTO orvo_blocks VALUES ('s1', 2, 'b2', '" + NJ{{"id", "b2"}, {"artifactCards", {card_b, card_a}}}.dump() +
      "', '', 0, 0);"
      "INSERT INTO orvo_blocks VALUES ('s1', 3, 'b3', 'not json \"artifactCards\"', '', 0, 0);");

  ASSERT_TRUE(artifacts_store_delete(&events_, *store_, "A"));
  // A block that loses its last card keeps the key with an empty array, and the order of the
  // blocks stays.
  EXPECT_EQ(stored_blocks("s1"),
            NJ::array({NJ{{"id", "b1"}, {"role", "user"}, {"artifactCards", {card_b}}},
                       NJ{{"id", "b2"}, {"role", "assistant"}, {"artifactCards", NJ::array()}},
                       NJ{{"id", "b3"}, {"text", "plain"}}, "a text block", true, nullptr, 4}));
  EXPECT_EQ(cli("SELECT blocks_json FROM sessions WHERE id = 's2';"), untouched);
  const std::string first_block = NJ{{"id", "b1"}, {"artifactCards", NJ::array()}}.dump();
  const std::string second_block = NJ{{"id", "b2"}, {"artifactCards", {card_b}}}.dump();
  EXPECT_EQ(cli("SELECT block_json FROM orvo_blocks ORDER BY seq;"),
            first_block + "\n" + second_block + "\nnot json \"artifactCards\"\n");
  EXPECT_EQ(cli("SELECT count(*) FROM notes WHERE id = 'A';"), "0\n");
  EXPECT_EQ(cli("SELECT count(*) FROM sessions WHERE NOT json_valid(blocks_json);"), "0\n");
  EXPECT_EQ(cli("PRAGMA integrity_check;"), "ok\n");
  // One event for the whole delete, however many blocks lost a card. The payload is the id as
  // JSON, hence the inner quotes.
  ASSERT_EQ(events_.named(kArtifactDeletedEvent).size(), 1u);
  EXPECT_EQ(events_.named(kArtifactDeletedEvent)[0].payload, "\"A\"");

  // An id without a row still strips its cards and is announced.
  session_with_blocks("s3", NJ::array({NJ{{"id", "b1"}, {"artifactCards", {NJ{{"id", "gone"}}, card_b}}}}));
  ASSERT_TRUE(artifacts_store_delete(&events_, *store_, "gone"));
  EXPECT_EQ(stored_blocks("s3")[0]["artifactCards"], NJ::array({card_b}));
  EXPECT_EQ(events_.named(kArtifactDeletedEvent).back().payload, "\"gone\"");
}

TEST_F(ArtifactsStoreTest, AFailedDeleteChangesNothingAndSendsNothing) {
  upsert(html("A"));
  session_with_blocks("s1", NJ::array({NJ{{"id", "b1"}, {"artifactCards", {NJ{{"id", "A"}}}}}}));
  // The trigger comes after session_with_blocks, which itself updates blocks_json and would be
  // refused. The card of A in s1 gives the delete a row to update, and that update now aborts.
  cli("CREATE TRIGGER refuse BEFORE UPDATE OF blocks_json ON sessions BEGIN SELECT RAISE(ABORT, 'refused'); END;");
  const std::string before = cli("SELECT * FROM notes; SELECT blocks_json FROM sessions;");
  Status deleted = artifacts_store_delete(&events_, *store_, "A");
  ASSERT_FALSE(deleted.ok());
  EXPECT_NE(deleted.error().find("refused"), std::string::npos) << deleted.error();
  // Note and blocks are both as before: the row of A must not be gone while its card stays behind.
  EXPECT_EQ(cli("SELECT * FROM notes; SELECT blocks_json FROM sessions;"), before);
  // An event here would announce a deletion that did not happen.
  EXPECT_TRUE(events_.named(kArtifactDeletedEvent).empty());
}

TEST_F(ArtifactsStoreTest, TranscriptWritesDropCardsOfMissingArtifacts) {
  upsert(html("B"));
  const NJ card_b{{"id", "B"}, {"kind", "html"}, {"title", "Other"}, {"summary", "kept as it was"}};
  auto r = record("s1");
  // Only B has a row. The card of A and the card without an id are both dropped, while B's card
  // keeps its own title and summary and is not rebuilt from the stored artifact.
  r.blocks = V(NJ::array(
      {NJ{{"id", "b1"}, {"role", "user"}, {"text", "hi"}, {"artifactCards", {NJ{{"id", "A"}}, card_b, NJ::object()}}}}));
  save(r);
  EXPECT_EQ(stored_blocks("s1")[0]["artifactCards"], NJ::array({card_b}));

  auto valid = record("s2");
  valid.blocks = V(NJ::array({NJ{{"id", "b1"}, {"role", "user"}, {"text", "hi"}, {"artifactCards", {card_b}}}}));
  save(valid);
  // With nothing to drop, the blocks are stored just as the record held them.
  EXPECT_EQ(stored_blocks("s2"), NJ::parse(session_store::compact_json(valid.blocks)));

  // Appending blocks is a separate write path from saving a session, so it is checked on its own.
  // The transcript of s2 is ensured first, and a failure there returns before the append.
  ASSERT_TRUE(store_->with_writer([&](sqlite::Connection& conn) -> Status {
    TRY_STATUS(orvo_transcript::orvo_transcript_ensure(conn, "s2"));
    return orvo_transcript::orvo_transcript_append_blocks(
        conn, "s2", 1, V(NJ::array({NJ{{"id", "b2"}, {"role", "assistant"}, {"artifactCards", {NJ{{"id", "A"}}, card_b}}}})));
  }));
  EXPECT_EQ(NJ::parse(cli("SELECT block_json FROM orvo_blocks WHERE block_id = 'b2';"))["artifactCards"],
            NJ::array({card_b}));
}

}  // namespace
}  // namespace orvex::artifacts
