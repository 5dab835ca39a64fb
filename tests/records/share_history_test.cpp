// The share history: entries in both forms, the file's load outcomes, the
// one-id-once rule and the cut to the limit.
#include <gtest/gtest.h>

#include "records/share_history.h"
#include "record_rows.h"
#include "support/temp_dir.h"

namespace orvex::records {
namespace {

using testing::expect_rows;
using testing::written;

// In the array form an element may be left off only when it and all after it have defaults. Ten
// elements stop short of status, which has none, while eleven are enough. A null is fine for an
// optional such as text but not for the boolean pinned.
TEST(ShareHistory, EntryForms) {
  // The shortest written entry: absent optionals and flags that are false are left out. A size of
  // 0 is a value and is still written, as the full row shows.
  const std::string five = R"(ok {"id":"e","direction":"in","kind":"text","at":5,"status":"done"})";
  expect_rows<Entry>({
      {"text", R"({"id":"e","direction":"in","kind":"text","at":5,"status":"done","text":null})", five},
      {"text", R"(["e","in","text",null,null,null,null,null,null,5])",
       "err invalid length 10, expected struct Entry with 14 elements at line 1 column 49"},
      {"text", R"(["e","in","text",null,null,null,null,null,null,5,"done"])", five},
      {"text", R"(["e","in","text","hi",null,0,null,null,"Pixel",5,"queued","g",true,false])",
       R"(ok {"id":"e","direction":"in","kind":"text","text":"hi","size":0,"device":"Pixel","at":5,"status":"queued","groupId":"g","pinned":true})"},
      {"text", R"({"id":"e","direction":"in","kind":"text","at":5,"status":"done","pinned":null})",
       "err invalid type: null, expected a boolean at line 1 column 77"},
      {"text", R"({"id":"e","direction":"up","kind":"text","at":5,"status":"done"})",
       "err unknown variant `up`, expected `in` or `out` at line 1 column 26"},
      {"text", R"({"id":"e","direction":"in","kind":"file","size":-1,"at":5,"status":"done"})",
       "err invalid value: integer `-1`, expected u64 at line 1 column 50"},
  });
}

Entry entry(std::string id, bool pinned = false) {
  Entry e;
  e.id = std::move(id);
  e.pinned = pinned;
  return e;
}

// Joins the ids in list order, so one comparison checks both content and order.
std::string ids(const std::vector<Entry>& history) {
  std::string out;
  for (const Entry& e : history) out += (out.empty() ? "" : ",") + e.id;
  return out;
}

TEST(ShareHistory, LoadKeepsAFileThatDoesNotRead) {
  test::TempDir dir;
  auto file = dir / "share-history.json";
  EXPECT_TRUE(load_share_history(file).empty());
  test::write_file(file, R"([{"id":"a","direction":"in","kind":"text","at":5,"status":"done"}])");
  EXPECT_EQ(ids(load_share_history(file)), "a");
  // The first entry is good and only the second fails, on its null pinned. One bad entry makes the
  // whole file unreadable, so not even "a" is returned.
  const std::string bad =
      R"([{"id":"a","direction":"in","kind":"text","at":5,"status":"done"},)"
      R"({"id":"b","direction":"in","kind":"text","at":5,"status":"done","pinned":null}])";
  test::write_file(file, bad);
  EXPECT_TRUE(load_share_history(file).empty());
  // The original stays byte for byte and a copy is placed beside it under .bad, so a later save
  // cannot destroy the only copy.
  EXPECT_EQ(test::read_file(file), bad);
  EXPECT_EQ(test::read_file(dir / "share-history.json.bad"), bad);
}

TEST(ShareHistory, IdsOnceNewestFirstAndTheCut) {
  std::vector<Entry> history;
  for (const char* id : {"a", "b", "c"}) add_share_entry(history, entry(id));
  EXPECT_EQ(ids(history), "c,b,a");
  // Adding a known id moves it to the front instead of listing it twice.
  add_share_entry(history, entry("a"));
  EXPECT_EQ(ids(history), "a,c,b");

  // 120 entries, newest first: the 30 oldest (at the end) are pinned.
  history.clear();
  for (int i = 0; i < 120; ++i) add_share_entry(history, entry("e" + std::to_string(i), i < 30));
  // Pinned entries survive the cut even though they are the oldest. To get from 120 to 100 the
  // oldest unpinned ones go, e30 to e49, which puts e50 at index 69 directly before the pinned
  // e29.
  cut_share_history(history, 100);
  ASSERT_EQ(history.size(), 100u);
  EXPECT_EQ(history.front().id, "e119");
  EXPECT_EQ(history[69].id, "e50");
  EXPECT_EQ(history[70].id, "e29");
  EXPECT_EQ(history.back().id, "e0");

  std::vector<Entry> all_pinned;
  for (int i = 0; i < 5; ++i) all_pinned.push_back(entry("p" + std::to_string(i), true));
  // One entry is saved instead of pinned, and it is protected just the same. With nothing left
  // that may be dropped, the list stays at five despite the limit of 2.
  all_pinned[2].pinned = false;
  all_pinned[2].saved = true;
  cut_share_history(all_pinned, 2);
  EXPECT_EQ(all_pinned.size(), 5u);
}

}  // namespace
}  // namespace orvex::records
