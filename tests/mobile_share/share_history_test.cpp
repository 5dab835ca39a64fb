// Restoring the phone-share history at start-up: the limit, the trim that
// keeps flagged entries, and a damaged file that is kept rather than lost.
#include "mobile_share/share_history.h"

#include <gtest/gtest.h>

#include <string>

#include "json/codec.h"
#include "support/temp_dir.h"

namespace orvex::mobile_share {
namespace {

using records::Entry;

// `count` entries "e0".."e{count-1}"; `flag` decides pinned/saved per index.
std::vector<Entry> entries(int count, bool (*pinned)(int) = nullptr, bool (*saved)(int) = nullptr) {
  // The flag functions are plain function pointers, so a lambda passed here must capture nothing.
  std::vector<Entry> out;
  for (int i = 0; i < count; ++i) {
    Entry e;
    e.id = "e" + std::to_string(i);
    e.at = static_cast<std::uint64_t>(1000 + i);
    // A null function pointer ends the test early and leaves the flag false.
    e.pinned = pinned && pinned(i);
    e.saved = saved && saved(i);
    out.push_back(e);
  }
  return out;
}

// Writes entries through the same encoder the records use, so a restore reads a well-formed file.
// The name must match the one restore looks for in the folder.
void write_history(const test::TempDir& dir, const std::vector<Entry>& history) {
  test::write_file(dir / "share-history.json", json::to_json(history).value());
}

// Returns a copy taken while the temporary guard is alive, so a test can inspect it without
// holding the lock.
std::vector<Entry> restored() {
  return share_state_lock().lock_anyway()->history;
}

TEST(ShareHistoryRestore, DamagedFileGivesEmptyHistoryAndIsKeptWithACopy) {
  test::TempDir dir;
  // Three entries are put in first, so an empty result shows that the restore replaced them and
  // did not just find nothing.
  share_state_lock().lock_anyway()->history = entries(3);
  // The JSON breaks off after a member name, as a half-written file would.
  const std::string damaged = "[{\"id\":\"x\",\"direction\":";
  test::write_file(dir / "share-history.json", damaged);
  ASSERT_TRUE(restore_share_history(dir.path()));
  EXPECT_TRUE(restored().empty());
  // The damaged file stays where it was, byte for byte, and the copy beside it has the same
  // content.
  EXPECT_EQ(test::read_file(dir / "share-history.json"), damaged);
  EXPECT_EQ(test::read_file(dir / "share-history.json.bad"), damaged);
  // The path is set even though the file could not be read.
  EXPECT_EQ(share_state_lock().lock_anyway()->history_path, dir / "share-history.json");
}

TEST(ShareHistoryRestore, MissingFileGivesEmptyHistoryWithoutACopy) {
  test::TempDir dir;
  ASSERT_TRUE(restore_share_history(dir.path()));
  EXPECT_TRUE(restored().empty());
  EXPECT_FALSE(std::filesystem::exists(dir / "share-history.json.bad"));
}

TEST(ShareHistoryRestore, StoredLimitOnlyFromTheFourChoices) {
  struct Case {
    const char* settings;
    std::optional<unsigned> limit;
  };
  // Only a JSON integer equal to one of the choices counts. 100.0 and "250" name a valid amount in
  // the wrong form, and -100 and 300 are integers outside the choices; each gives no limit.
  const Case cases[] = {
      {"{\"limit\":250}", 250u},  {"{\"limit\":1000}", 1000u}, {"{\"limit\":300}", std::nullopt},
      {"{\"limit\":-100}", std::nullopt}, {"{\"limit\":100.0}", std::nullopt}, {"{\"limit\":\"250\"}", std::nullopt},
      {"[250]", std::nullopt},     {"{}", std::nullopt},        {"not json", std::nullopt},
  };
  for (const Case& c : cases) {
    test::TempDir dir;
    test::write_file(dir / "share-settings.json", c.settings);
    EXPECT_EQ(records::read_share_limit(dir / "share-settings.json"), c.limit) << c.settings;
  }
}

TEST(ShareHistoryRestore, LimitOutsideTheChoicesCutsToOneHundred) {
  test::TempDir dir;
  write_history(dir, entries(130));
  test::write_file(dir / "share-settings.json", "{\"limit\":300}");
  ASSERT_TRUE(restore_share_history(dir.path()));
  auto history = restored();
  // 300 is not a choice, so 100 applies. The 130 entries lose the 30 at the end, e100 to e129, and
  // e0 stays first.
  ASSERT_EQ(history.size(), 100u);
  EXPECT_EQ(history.front().id, "e0");
  EXPECT_EQ(history.back().id, "e99");
  // The 100 that was applied is not recorded as if the user had chosen it.
  EXPECT_EQ(share_state_lock().lock_anyway()->stored_limit, std::nullopt);
}

TEST(ShareHistoryRestore, TrimDropsUnflaggedEntriesNearestTheEnd) {
  // 120 entries, every fourth pinned (30 pinned).
  auto history = entries(120, [](int i) { return i % 4 == 0; });
  // Twenty must go. From e94 to e119 there are 26 entries, of which six are pinned (96, 100, 104,
  // 108, 112 and 116), so the other twenty are the ones removed.
  records::cut_share_history(history, 100);
  ASSERT_EQ(history.size(), 100u);
  // Unflagged entries from e94 onwards are the twenty removed.
  std::vector<std::string> expected;
  for (int i = 0; i < 120; ++i)
    if (i % 4 == 0 || i < 94) expected.push_back("e" + std::to_string(i));
  std::vector<std::string> kept;
  for (const Entry& e : history) kept.push_back(e.id);
  // Comparing whole lists also checks that the entries kept stay in their order.
  EXPECT_EQ(kept, expected);
}

TEST(ShareHistoryRestore, SavedEntriesAreNeverDropped) {
  // With 150 saved entries and a limit of 100 there is nothing to drop, so the history stays over
  // its limit.
  auto history = entries(150, nullptr, [](int) { return true; });
  records::cut_share_history(history, 100);
  EXPECT_EQ(history.size(), 150u);
}

}  // namespace
}  // namespace orvex::mobile_share
