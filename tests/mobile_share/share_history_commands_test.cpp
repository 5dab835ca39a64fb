// The share history's commands over a real history file and event log: the
// caller rule, marking, removing, clearing with received files, storage,
// the limit, and the phones' acknowledgements.
#include <gtest/gtest.h>

#include "json/codec.h"
#include "json/reader.h"
#include "json/writer.h"
#include "mobile_share/share_fixture.h"
#include "mobile_share/share_history.h"
#include "support/temp_dir.h"

namespace orvex::mobile_share {
namespace {

using records::Entry;
using records::ShareDirection;
using records::ShareKind;
using records::ShareStatus;
using share_test::kPhoneA;
using share_test::kPhoneB;
using share_test::ShareFixture;

// Runs the share history's commands against a temporary folder and checks three outcomes together:
// the entries in memory, the bytes of the saved file, and what the windows and phones were told. A
// test seeds memory with put(), calls a command, then reads back through the fixture. The counts
// of window events and phone messages run on through a test, so a later expectation includes what
// earlier calls added. Phone messages print with their members in alphabetical order, while the
// saved history keeps the entry's own member order. The state behind the lock is shared by the
// commands, which is why a fault while it is held reaches each command tried afterwards.
std::string text(const json::Value& v) { return json::to_text(v); }

Entry entry(std::string id, bool pinned = false, bool saved = false) {
  Entry e;
  e.id = std::move(id);
  e.at = 5;
  e.pinned = pinned;
  e.saved = saved;
  return e;
}

// Replaces the history in memory without writing the file or raising an event. A test can
// therefore take a missing file or a zero event count as proof about the command it calls next.
void put(std::vector<Entry> entries) { share_state_lock().lock_anyway()->history = std::move(entries); }

TEST(ShareHistoryCommands, TheCallerRuleAndTheFirstSaveIsCompactInEntryOrder) {
  ShareFixture f;
  struct Case {
    std::string window;
    bool allowed;
  };
  for (const Case& c : std::vector<Case>{{"main", true}, {"workspace-2", true}, {"share-bar", true},
                                         {"quick-composer", false}, {"orvo-chat-2", false}}) {
    Status marked = mobile_share_mark(c.window, {"x"}, true, std::nullopt);
    EXPECT_EQ(marked.ok(), c.allowed) << c.window;
    if (!c.allowed) EXPECT_EQ(marked.error(), "Only workspace windows can use Share");
    EXPECT_EQ(mobile_share_clear(c.window).ok(), c.allowed) << c.window;
  }
  // Listing and storage take no window name, so the caller rule does not reach them.
  EXPECT_TRUE(mobile_share_list().ok());
  EXPECT_TRUE(mobile_share_storage().ok());

  Entry e = entry("e1", true);
  e.kind = ShareKind::link;
  e.text = "https://a.b";
  e.direction = ShareDirection::in;
  e.status = ShareStatus::done;
  put({e});
  // Here the id matches and saved is set to false, the value it already has. The command still
  // writes the file, which is how this test gets its first save.
  ASSERT_TRUE(mobile_share_mark("main", {"e1"}, std::nullopt, false).ok());
  // The false saved flag and the unset optional members are left out, while "pinned":true is
  // written. Members follow the entry's own order, id first, and not the alphabet.
  EXPECT_EQ(test::read_file(f.dir / "share-history.json"),
            R"([{"id":"e1","direction":"in","kind":"link","text":"https://a.b","at":5,"status":"done","pinned":true}])");
  EXPECT_FALSE(std::filesystem::exists(f.dir / "share-history.json.tmp"));
}

TEST(ShareHistoryCommands, MarkingFiltersIdsAndTellsEveryPhonePinFirst) {
  ShareFixture f;
  f.phones = {{kPhoneA, "A"}, {kPhoneB, "B"}};
  put({entry("keep-1"), entry("keep_2"), entry("other")});
  // At 129 characters this id is too long for the filter, though its letters are fine. "has space"
  // below fails on its characters instead.
  const std::string long_id(129, 'x');

  // With both ids filtered out nothing is left to mark. The command still answers ok, but writes
  // no file, raises no event and sends nothing.
  ASSERT_TRUE(mobile_share_mark("main", {long_id, "has space"}, true, true).ok());
  EXPECT_EQ(f.changed_events(), 0u);
  EXPECT_FALSE(std::filesystem::exists(f.dir / "share-history.json"));
  EXPECT_TRUE(f.sent_to(kPhoneA).empty());

  // The bad id in the middle is dropped and the two good ones keep their order. Pinned true
  // becomes "pin" and saved false becomes "unsave", as two separate messages to each phone.
  ASSERT_TRUE(mobile_share_mark("main", {"keep-1", long_id, "keep_2"}, true, false).ok());
  EXPECT_EQ(f.changed_events(), 1u);
  for (const std::string& phone : {kPhoneA, kPhoneB}) {
    auto sent = f.sent_to(phone);
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(text(sent[0]), R"({"action":"pin","ids":["keep-1","keep_2"],"type":"meta"})");
    EXPECT_EQ(text(sent[1]), R"({"action":"unsave","ids":["keep-1","keep_2"],"type":"meta"})");
  }
  auto h = f.history();
  EXPECT_TRUE(h[0].pinned && h[1].pinned && !h[2].pinned);

  // Neither flag: saved and announced to the windows, nothing to the phones.
  ASSERT_TRUE(mobile_share_mark("main", {"other"}, std::nullopt, std::nullopt).ok());
  EXPECT_EQ(f.changed_events(), 2u);
  EXPECT_EQ(f.sent_to(kPhoneA).size(), 2u);
}

TEST(ShareHistoryCommands, RemovingByIdsOrAll) {
  ShareFixture f;
  // "a b" could not pass the id filter for phones, yet it can stand in the history and must stay
  // removable. "gone" is saved, which protects it from trimming but not from removal by id.
  put({entry("a b"), entry("ok", true), entry("gone", false, true)});
  ASSERT_TRUE(mobile_share_remove("main", std::vector<std::string>{"a b", "gone"}).ok());
  ASSERT_EQ(f.history().size(), 1u);
  EXPECT_EQ(f.history()[0].id, "ok");
  auto sent = f.sent_to(kPhoneA);
  ASSERT_EQ(sent.size(), 1u);
  // Both entries left the history, but the phone is told just the id that passes the filter.
  EXPECT_EQ(text(sent[0]), R"({"action":"remove","ids":["gone"],"type":"meta"})");

  // No id list means the whole history, the pinned "ok" included. The phone hears nothing of it,
  // so its message count stays at 1 while the event count goes to 2.
  ASSERT_TRUE(mobile_share_remove("main", std::nullopt).ok());
  EXPECT_TRUE(f.history().empty());
  EXPECT_EQ(f.sent_to(kPhoneA).size(), 1u);
  EXPECT_EQ(f.changed_events(), 2u);
  // An emptied history is saved as an empty list; the file is not deleted.
  EXPECT_EQ(test::read_file(f.dir / "share-history.json"), "[]");
}

TEST(ShareHistoryCommands, ClearKeepsFlaggedEntriesAndDeletesOnlyReceivedFilesInTheFolder) {
  ShareFixture f;
  std::filesystem::create_directories(f.orvex_downloads() / "sub");
  // Writes a real file of the given size and returns a received entry that points at it. The entry
  // still has to be passed to put().
  auto received = [&](std::string id, std::filesystem::path path, std::size_t bytes, bool pinned = false) {
    test::write_file(path, std::string(bytes, 'x'));
    Entry e = entry(std::move(id), pinned);
    e.direction = ShareDirection::in;
    e.kind = ShareKind::file;
    e.path = path.string();
    return e;
  };
  // The direction is left at its default, so this is a file offered by the computer. Clearing must
  // not delete it, even though it lies in the same folder as the received ones.
  Entry offered = entry("offered");
  offered.kind = ShareKind::file;
  offered.path = (f.orvex_downloads() / "mine.txt").string();
  std::vector<Entry> all{received("in-folder", f.orvex_downloads() / "a.txt", 10),
                         received("pinned", f.orvex_downloads() / "b.txt", 20, true),
                         received("nested", f.orvex_downloads() / "sub" / "c.txt", 30),
                         received("elsewhere", f.dir / "d.txt", 40), offered, entry("text")};
  test::write_file(f.orvex_downloads() / "mine.txt", "12345");
  put(all);

  json::Value storage = mobile_share_storage().value();
  // a.txt (10 bytes) and b.txt (20 bytes) count, pinned or not. The nested file, the one outside
  // the folder and the offered one do not, which gives 2 files and 30 bytes.
  EXPECT_EQ(storage["files"].as_uint(), 2u);
  EXPECT_EQ(storage["filesBytes"].as_uint(), 30u);

  // Of the two counted files b.txt is pinned, so a.txt alone goes and 10 bytes are freed.
  EXPECT_EQ(text(mobile_share_clear("main").value()), R"({"freed":10})");
  EXPECT_FALSE(std::filesystem::exists(f.orvex_downloads() / "a.txt"));
  for (auto kept : {f.orvex_downloads() / "b.txt", f.orvex_downloads() / "sub" / "c.txt", f.dir / "d.txt",
                    f.orvex_downloads() / "mine.txt"})
    EXPECT_TRUE(std::filesystem::exists(kept)) << kept;
  // Unflagged entries leave the history even where their files were kept; the pinned one stays.
  ASSERT_EQ(f.history().size(), 1u);
  EXPECT_EQ(f.history()[0].id, "pinned");
  EXPECT_EQ(text(f.sent_to(kPhoneA).back()), R"({"action":"clear","type":"meta"})");
  EXPECT_GT(mobile_share_storage().value()["historyBytes"].as_uint(), 0u);

  // Without a Downloads folder nothing is deleted and nothing is freed.
  share_services().downloads = []() -> Result<std::filesystem::path> { return make_error("none"); };
  // The entry is inbound and its file is in the usual folder, so the missing folder answer is the
  // sole thing that spares it.
  put({received("x", f.orvex_downloads() / "x.txt", 5)});
  EXPECT_EQ(text(mobile_share_clear("main").value()), R"({"freed":0})");
  EXPECT_TRUE(std::filesystem::exists(f.orvex_downloads() / "x.txt"));
}

TEST(ShareHistoryCommands, TheLimitIsOneOfFourAndTrimsAroundFlaggedEntries) {
  ShareFixture f;
  // A limit outside the choices is refused before the settings file is written.
  EXPECT_EQ(mobile_share_apply_limit(42).error(), "Pick 100, 250, 500 or 1000");
  EXPECT_FALSE(std::filesystem::exists(f.dir / "share-settings.json"));
  std::vector<Entry> many;
  // 255 pinned or saved entries and 5 others spread among them.
  for (int i = 0; i < 260; ++i) {
    // True for 7, 59, 111, 163 and 215, the five entries that may be dropped. The other even
    // indexes are pinned and the odd ones saved.
    bool plain = i % 52 == 7;
    many.push_back(entry("e" + std::to_string(i), !plain && i % 2 == 0, !plain && i % 2 == 1));
  }
  put(many);
  EXPECT_EQ(text(mobile_share_apply_limit(250).value()), R"({"limit":250,"limits":[100,250,500,1000]})");
  EXPECT_EQ(test::read_file(f.dir / "share-settings.json"), R"({"limit":250})");
  // Trimming 260 entries to 250 would take ten, but five are unflagged. It stops at 255, above the
  // limit, and does not touch a flagged one.
  EXPECT_EQ(f.history().size(), 255u);
  EXPECT_EQ(f.changed_events(), 1u);
  // Reading only: nothing written, nothing emitted.
  std::filesystem::remove(f.dir / "share-settings.json");
  // The file was just deleted, so the 250 comes from the state in memory.
  EXPECT_EQ(mobile_share_apply_limit(std::nullopt).value()["limit"].as_uint(), 250u);
  EXPECT_FALSE(std::filesystem::exists(f.dir / "share-settings.json"));
  EXPECT_EQ(f.changed_events(), 1u);

  json::Value listed = mobile_share_list().value();
  EXPECT_EQ(listed["phones"].as_uint(), 1u);
  EXPECT_EQ(listed["limit"].as_uint(), 250u);
  EXPECT_EQ(listed["items"].as_array().size(), 255u);
}

TEST(ShareHistoryCommands, AcknowledgedTextsBecomeDoneFilesWaitForTheirDownload) {
  ShareFixture f;
  Entry file = entry("f1");
  file.kind = ShareKind::file;
  put({entry("t1"), entry("t2"), file});
  // Three acknowledged messages: a text, a file offer and a meta message without an entry id. The
  // text's entry alone changes, because a file counts as done once it has been downloaded, and the
  // meta message has no entry to mark.
  share_mark_acknowledged(json::Array{json::parse(R"({"type":"text","entryId":"t1"})").value(),
                                      json::parse(R"({"type":"file","entryId":"f1","fileId":"f1"})").value(),
                                      json::parse(R"({"type":"meta","action":"clear"})").value()});
  auto h = f.history();
  EXPECT_EQ(h[0].status, ShareStatus::done);
  EXPECT_EQ(h[1].status, ShareStatus::queued);
  EXPECT_EQ(h[2].status, ShareStatus::queued);
  EXPECT_EQ(f.changed_events(), 1u);
  // The entry is already done, so a repeated acknowledgement changes nothing and raises no event.
  share_mark_acknowledged(json::Array{json::parse(R"({"type":"text","entryId":"t1"})").value()});
  EXPECT_EQ(f.changed_events(), 1u);
}

TEST(ShareHistoryCommands, ABrokenStateAnswersShareUnavailable) {
  ShareFixture f;
  // The guard is destroyed while the exception unwinds, and that leaves the shared state marked as
  // broken. Merely locking and releasing would not do it.
  try {
    auto guard = share_state_lock().lock();
    throw std::runtime_error("fault while holding the share lock");
  } catch (const std::runtime_error&) {
  }
  EXPECT_EQ(mobile_share_list().error(), "Share unavailable");
  EXPECT_EQ(mobile_share_mark("main", {"a"}, true, std::nullopt).error(), "Share unavailable");
  // Restoring answers with the same error, so loading again does not mend a broken state.
  EXPECT_EQ(restore_share_history(f.dir.path()).error(), "Share unavailable");
}

}  // namespace
}  // namespace orvex::mobile_share
