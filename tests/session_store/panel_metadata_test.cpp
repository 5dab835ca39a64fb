/*
 * Checks the panel and metadata stores, which keep one row per session id in the session store's
 * database. Both accept a save, return the stored row, treat blank content as a removal and emit a
 * change event when a save is accepted. Limits are tested at the exact boundary and just past it.
 * The last test ties both rows to the deletion of their session.
 */
#include "session_metadata/session_metadata_store.h"
#include "session_panel/session_panel_store.h"
#include "session_store/store_fixture.h"
#include "support/recording_emitter.h"

namespace orvex::session_store::testing {
namespace {

using session_metadata::SessionMetadataUpsert;
using session_panel::SessionPanelSave;

class PanelMetadataTest : public StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    open_store();
  }
  // Both helpers pass the recording emitter, so each accepted or refused save can be checked
  // against the number of events.
  Result<std::optional<session_panel::SessionPanel>> save_panel(const std::string& id, const std::string& data) {
    return session_panel::session_panel_store_save(&events_, *store_, SessionPanelSave{id, data});
  }
  Result<std::optional<session_metadata::SessionMetadata>> upsert(const std::string& id, const std::string& label,
                                                                  const std::string& notes) {
    return session_metadata::session_metadata_store_upsert(&events_, *store_, SessionMetadataUpsert{id, label, notes});
  }
  test::RecordingEmitter events_;
};

TEST_F(PanelMetadataTest, PanelSavesByteForByteWithinTheLimit) {
  EXPECT_FALSE(session_panel::session_panel_store_get(*store_, "never").value().has_value());
  // A dot, a space, a letter outside ASCII and an empty id are refused on reading and on saving
  // alike. The id used below shows that letters, digits, hyphen and underscore pass.
  for (const char* bad : {"a.b", "a b", "\xc3\xa9", ""}) {
    EXPECT_EQ(session_panel::session_panel_store_get(*store_, bad).error(), "Invalid session id");
    EXPECT_EQ(save_panel(bad, "x").error(), "Invalid session id");
  }
  // Two spaces on each side and 399996 letters make exactly 400000 bytes. The spaces must come
  // back too, so the data is not trimmed.
  std::string exact = "  " + std::string(400000 - 4, 'd') + "  ";
  auto saved = save_panel("Ab-9_", exact);
  ASSERT_TRUE(saved.ok()) << saved.error();
  ASSERT_TRUE(saved->has_value());
  EXPECT_EQ((*saved)->data, exact);
  EXPECT_EQ(session_panel::session_panel_store_get(*store_, "Ab-9_").value()->data, exact);
  EXPECT_EQ(save_panel("Ab-9_", std::string(400001, 'd')).error(), "The session panel is too large");
  std::string two_byte;
  // These are 200001 letters of two bytes each, or 400002 bytes. The refusal shows that the limit
  // counts bytes, not characters.
  for (int i = 0; i < 200001; ++i) two_byte += "\xc3\xa9";
  EXPECT_EQ(save_panel("Ab-9_", two_byte).error(), "The session panel is too large");
  EXPECT_EQ(session_panel::session_panel_store_get(*store_, "Ab-9_").value()->data, exact);
  auto events = events_.named("orvex:session-panel-changed");
  // One event for one accepted save: the refused ones emitted nothing.
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].payload, "\"Ab-9_\"");

  // Data made only of spaces removes the row, and the removal is announced as a second change.
  auto removed = save_panel("Ab-9_", "   ");
  ASSERT_TRUE(removed.ok());
  EXPECT_FALSE(removed->has_value());
  EXPECT_FALSE(session_panel::session_panel_store_get(*store_, "Ab-9_").value().has_value());
  EXPECT_EQ(events_.named("orvex:session-panel-changed").size(), 2u);
}

TEST_F(PanelMetadataTest, MetadataCollapsesLabelsAndChecksLimits) {
  // The label is trimmed and its runs of blanks, the tab included, become single spaces. Notes are
  // stored untouched.
  auto saved = upsert("s1", "  a   b\tc ", "  keep  ");
  ASSERT_TRUE(saved.ok()) << saved.error();
  EXPECT_EQ((*saved)->label, "a b c");
  EXPECT_EQ((*saved)->notes, "  keep  ");
  std::string emoji;
  // Each of the 120 emoji takes four bytes, 480 in all, and the label is still accepted, so this
  // limit counts characters.
  for (int i = 0; i < 120; ++i) emoji += "\xf0\x9f\x98\x80";
  EXPECT_TRUE(upsert("s1", emoji, "").ok());
  // The raw text has 203 characters, but the length is checked after trimming, which leaves 120.
  EXPECT_TRUE(upsert("s1", std::string(80, ' ') + std::string(120, 'x') + "   ", "").ok());
  EXPECT_EQ(upsert("s1", std::string(121, 'x'), "").error(), "The label is longer than 120 characters");
  EXPECT_TRUE(upsert("s1", "", std::string(100000, ' ') ).ok());
  EXPECT_EQ(upsert("s1", "", std::string(100001, 'n')).error(), "The notes are too long");
  EXPECT_EQ(upsert("a b", "l", "").error(), "Invalid session id");
  size_t before = events_.named("orvex:session-metadata-changed").size();
  // Four saves were accepted up to here, and the three refused ones added no event.
  EXPECT_EQ(before, 4u);

  auto removed = upsert("s1", "  ", " \n ");
  ASSERT_TRUE(removed.ok());
  EXPECT_FALSE(removed->has_value());
  auto kept = upsert("s2", "", "n");
  ASSERT_TRUE(kept.ok());
  EXPECT_EQ((*kept)->label, "");
  ASSERT_TRUE(upsert("B", "upper", "").ok());
  ASSERT_TRUE(upsert("a", "lower", "").ok());
  auto list = session_metadata::session_metadata_store_list(*store_);
  ASSERT_TRUE(list.ok());
  std::vector<std::string> ids;
  for (const auto& m : *list) ids.push_back(m.session_id);
  // The list is ordered by id with capital letters first, not by the time of saving, which was s2,
  // B, a.
  EXPECT_EQ(ids, (std::vector<std::string>{"B", "a", "s2"}));
  for (const auto& e : events_.named("orvex:session-metadata-changed")) EXPECT_EQ(e.payload, "null");
}

TEST_F(PanelMetadataTest, SessionDeleteRemovesBothRowsOnlyWhenItSucceeds) {
  save(record("s1"));
  ASSERT_TRUE(save_panel("s1", "{}").ok());
  ASSERT_TRUE(upsert("s1", "label", "").ok());
  // The trigger makes the delete of the session row fail. RAISE(FAIL) does not undo earlier
  // changes itself, so rows already removed must be restored by a rollback in the delete.
  cli("CREATE TRIGGER block_delete BEFORE DELETE ON sessions BEGIN SELECT RAISE(FAIL, 'kept'); END;");
  EXPECT_EQ(store_->delete_session(nullptr, root_, "s1", {}).error(), "kept");
  EXPECT_EQ(cli("SELECT (SELECT count(*) FROM session_panel) || (SELECT count(*) FROM session_metadata);"), "11\n");
  cli("DROP TRIGGER block_delete;");
  // With the trigger gone the same call removes both rows. A null emitter is accepted here.
  ASSERT_TRUE(store_->delete_session(nullptr, root_, "s1", {}).ok());
  EXPECT_EQ(cli("SELECT (SELECT count(*) FROM session_panel) || (SELECT count(*) FROM session_metadata);"), "00\n");
}

}  // namespace
}  // namespace orvex::session_store::testing
