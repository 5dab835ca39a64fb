// The scan of real attachment folders against sessions written through the
// real store, and the delete that keeps to saved attachment files.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "../session_store/store_fixture.h"
#include "attachment_storage/attachment_scan.h"
#include "framework/state.h"
#include "support/command_invoke.h"
#include "support/temp_dir.h"

namespace orvex::attachment_storage {
namespace {

namespace stdfs = std::filesystem;
using session_store::testing::NJ;
using session_store::testing::V;

// Lower case with hyphens. The interactive tests use it as a folder name and give the session the
// same id in capitals, so a match there must not depend on letter case.
constexpr const char* kUuid = "0b5d3a2e-4c1f-4d7a-9e2b-7a1c9d3e5f60";

// Sessions are written through the store and files through the file system. scan() then joins the
// two by reading the rows back and passing them to the scan along with the roots.
class AttachmentScanTest : public session_store::testing::StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    // Filled by position: the pasted root first, then the interactive root. Neither folder is
    // created here, which the missing-roots test depends on. The folder name "orvex-attachments"
    // matters, because transcript paths are matched on it.
    roots_ = {root_ / "tmp" / "orvex-attachments", root_ / "data" / "com.orvex.desktop" / "interactive-attachments"};
    open_store();
  }

  // age_ms moves the modification time into the past. Files written within the same instant thus
  // still have a definite order when the scan sorts them.
  stdfs::path pasted(const std::string& name, const std::string& bytes = "x", int age_ms = 0) {
    stdfs::path file = roots_.pasted / name;
    test::write_file(file, bytes);
    stdfs::last_write_time(file, stdfs::file_time_type::clock::now() - std::chrono::milliseconds(age_ms));
    return file;
  }

  // A session whose blocks name the given attachment paths.
  void session(const std::string& id, const std::vector<std::string>& paths, std::int64_t updated_at,
               std::optional<std::string> native = {}) {
    auto r = record(id);
    NJ blocks = NJ::array();
    // One user block per path, with ids b0, b1 and so on taken from the array size before the
    // push.
    for (const auto& p : paths)
      blocks.push_back(NJ{{"id", "b" + std::to_string(blocks.size())}, {"role", "user"}, {"text", "see"},
                          {"attachments", NJ::array({NJ{{"kind", "image"}, {"path", p}}})}});
    // With no paths, the blocks that record() supplied stay as they are.
    if (!paths.empty()) r.blocks = V(blocks);
    r.provider_session_id = native;
    save(r);
    // Set in the row after the save, so the test alone decides the order of sessions. The id is
    // pasted into the SQL text and must not contain a quote.
    cli("UPDATE sessions SET updated_at = " + std::to_string(updated_at) + " WHERE id = '" + id + "'");
  }

  // A failed read is reported by EXPECT and replaced with an empty row list, because a function
  // that returns a value cannot use ASSERT. Later expectations then fail normally instead of
  // reading an error as rows.
  records::AttachmentScan scan() {
    auto rows = store_->read_attachment_sessions();
    EXPECT_TRUE(rows.ok()) << (rows.ok() ? "" : rows.error());
    return scan_saved_attachments(roots_, rows.ok() ? *rows : std::vector<AttachmentSessionRow>{});
  }

  // Points into s.files, so the scan must outlive the result. Callers dereference it unchecked and
  // must name a file that the scan holds.
  const records::AttachmentFile* file_named(const records::AttachmentScan& s, const std::string& name) {
    for (const auto& f : s.files)
      if (f.name == name) return &f;
    return nullptr;
  }

  AttachmentRoots roots_;
};

TEST_F(AttachmentScanTest, MissingRootsAndNoSessionsGiveAnEmptyScan) {
  // Neither an attachment path nor a provider session id, so nothing links this session to a file
  // and it must not be listed.
  session("s1", {}, 10);
  auto s = scan();
  EXPECT_EQ(s.pasted_root, roots_.pasted.string());
  EXPECT_EQ(s.interactive_root, roots_.interactive.string());
  EXPECT_TRUE(s.files.empty());
  EXPECT_TRUE(s.sessions.empty());
  // Scanning reads only; a missing root counts as empty and is not created.
  EXPECT_FALSE(stdfs::exists(roots_.pasted));
}

TEST_F(AttachmentScanTest, MatchesTranscriptPathsByFolderAndNameIgnoringCase) {
  pasted("1-2-A.PNG", "aa", 0);
  pasted("1-3-b.png", "b", 1000);
  pasted("1-4-c.png", "c", 2000);
  pasted("1-5-d.png", "d", 3000);
  stdfs::create_directories(roots_.pasted / "sub");
  test::write_file(roots_.pasted / "sub" / "e.png", "e");
  stdfs::create_symlink(roots_.pasted / "1-3-b.png", roots_.pasted / "link.png");

  // Twice in one transcript, with "/", "\", a trailing slash and other capitals.
  session("twice", {"/tmp/orvex-attachments/1-2-a.png", "C:\\Users\\u\\Temp\\ORVEX-Attachments\\1-2-A.png"}, 300);
  // The trailing separator has to be dropped before the last part is taken, or the file name would
  // come out empty.
  session("back", {"D:\\x\\orvex-attachments\\1-3-b.png\\"}, 200);
  // The file name exists in the pasted root, but the parent folder is wrong in the first path and
  // absent in the second. Neither may link the session.
  session("other", {"/tmp/elsewhere/1-4-c.png", "/1-4-c.png"}, 100);
  session("plain", {}, 50);
  // A "path" holding an object is not entered; the same text under another key counts.
  auto r = record("nested");
  // The first path text sits inside an object that is itself the value of "path", so 1-4-c.png
  // gets no session. The second is reached through "extra" and "inner", so 1-5-d.png does.
  r.blocks = V(NJ::array({NJ{{"id", "n"}, {"role", "user"}, {"path", NJ{{"path", "/t/orvex-attachments/1-4-c.png"}}},
                              {"extra", NJ{{"inner", NJ{{"path", "/t/orvex-attachments/1-5-d.png"}}}}}}}));
  save(r);
  cli("UPDATE sessions SET updated_at = 400 WHERE id = 'nested'");
  // Time 250 falls between "twice" at 300 and "back" at 200, which tests the order both within one
  // file and in the session list.
  session("also-a", {"/t/orvex-attachments/1-2-a.png"}, 250);

  auto s = scan();
  ASSERT_EQ(s.files.size(), 4u);  // no folder, subfolder file or link
  std::vector<std::string> order;
  for (const auto& f : s.files) order.push_back(f.name);
  // Newest file first: the ages given above are 0, 1000, 2000 and 3000 ms. Names keep the capitals
  // they have on disk.
  EXPECT_EQ(order, (std::vector<std::string>{"1-2-A.PNG", "1-3-b.png", "1-4-c.png", "1-5-d.png"}));
  // "twice" names the file in two spellings but appears once. The more recently updated session
  // leads, 300 before 250.
  EXPECT_EQ(file_named(s, "1-2-A.PNG")->session_ids, (std::vector<std::string>{"twice", "also-a"}));
  EXPECT_EQ(file_named(s, "1-2-A.PNG")->size, 2u);
  EXPECT_EQ(file_named(s, "1-3-b.png")->session_ids, (std::vector<std::string>{"back"}));
  EXPECT_TRUE(file_named(s, "1-4-c.png")->session_ids.empty());
  EXPECT_EQ(file_named(s, "1-5-d.png")->session_ids, (std::vector<std::string>{"nested"}));
  EXPECT_EQ(file_named(s, "1-5-d.png")->store, records::AttachmentStore::pasted);

  std::vector<std::string> sessions;
  for (const auto& x : s.sessions) sessions.push_back(x.id);
  // Ordered by updated_at: 400, 300, 250, 200. "other" and "plain" are left out because no file
  // found belongs to them.
  EXPECT_EQ(sessions, (std::vector<std::string>{"nested", "twice", "also-a", "back"}));
}

TEST_F(AttachmentScanTest, CountsInteractiveCopiesOnlyInUuidFolders) {
  const std::string upper = "{" + std::string("0B5D3A2E-4C1F-4D7A-9E2B-7A1C9D3E5F60") + "}";
  test::write_file(roots_.interactive / kUuid / "report.pdf", "pdf");
  // A folder name of 32 hex digits without hyphens also counts. No session has this id, so the
  // file is listed without an owner.
  test::write_file(roots_.interactive / "a1b2c3d4e5f60718293a4b5c6d7e8f90" / "gone.txt", "t");
  test::write_file(roots_.interactive / "not-a-uuid" / "x.txt", "x");
  test::write_file(roots_.interactive / "loose.txt", "x");
  // One level too deep; files count only directly inside the uuid folder.
  test::write_file(roots_.interactive / kUuid / "deeper" / "y.txt", "y");
  // No transcript path is needed here: the link is the provider session id, which equals the
  // folder name apart from case.
  session("claude", {}, 10, "0B5D3A2E-4C1F-4D7A-9E2B-7A1C9D3E5F60");

  auto s = scan();
  ASSERT_EQ(s.files.size(), 2u);
  EXPECT_EQ(file_named(s, "report.pdf")->store, records::AttachmentStore::interactive);
  EXPECT_EQ(file_named(s, "report.pdf")->session_ids, (std::vector<std::string>{"claude"}));
  EXPECT_TRUE(file_named(s, "gone.txt")->session_ids.empty());
  ASSERT_EQ(s.sessions.size(), 1u);
  EXPECT_EQ(s.sessions[0].title, "Title claude");

  for (const char* yes : {kUuid, "0b5d3a2e4c1f4d7a9e2b7a1c9d3e5f60", "urn:uuid:0b5d3a2e-4c1f-4d7a-9e2b-7a1c9d3e5f60"})
    EXPECT_TRUE(is_uuid_text(yes)) << yes;
  EXPECT_TRUE(is_uuid_text(upper));
  // In turn: empty, one digit short, an underscore where a hyphen belongs, and braces around the
  // form without hyphens. Braces are accepted only around the hyphenated form, as in upper.
  for (const char* no : {"", "0b5d3a2e-4c1f-4d7a-9e2b-7a1c9d3e5f6", "0b5d3a2e_4c1f-4d7a-9e2b-7a1c9d3e5f60", "{0b5d3a2e4c1f4d7a9e2b7a1c9d3e5f60}"})
    EXPECT_FALSE(is_uuid_text(no)) << no;
}

TEST_F(AttachmentScanTest, UnreadableRowsFailTheScanCommandWithTheStoresText) {
  pasted("1-2-a.png");
  session("s", {"/t/orvex-attachments/1-2-a.png"}, 10);
  // A title that is not text fails the read as a whole.
  cli("UPDATE sessions SET title = X'00ff' WHERE id = 's'");
  framework::StateRegistry states;
  // The command finds its store through the registry, so it reads the same rows that the fixture
  // wrote.
  states.manage<session_store::SessionStore>(store_);
  auto answer = test::invoke_command(states, "attachment_storage_scan", "{}");
  EXPECT_FALSE(answer.ok) << answer.json;
  EXPECT_NE(answer.json.find("title"), std::string::npos) << answer.json;
}

TEST_F(AttachmentScanTest, DeleteKeepsToSavedFilesAndReportsEachPath) {
  auto a = pasted("1-2-a.png", "12345");
  auto b = pasted("1-3-b.png", "123");
  test::write_file(roots_.pasted / "sub" / "c.png", "c");
  test::write_file(root_ / "outside.png", "o");
  stdfs::create_symlink(a, roots_.pasted / "link.png");
  const stdfs::path copy = roots_.interactive / kUuid / "only.txt";
  test::write_file(copy, "1234567");
  test::write_file(roots_.interactive / "plain" / "p.txt", "p");

  // The result is checked by index into this list. Valid and refused paths are mixed to show that
  // one refusal does not stop the paths after it.
  std::vector<std::string> paths = {a.string(), (roots_.pasted / "link.png").string(), a.string(),
                                    (roots_.pasted / "sub" / "c.png").string(), (root_ / "outside.png").string(),
                                    copy.string(), (roots_.interactive / "plain" / "p.txt").string(),
                                    (roots_.pasted / "missing.png").string(), roots_.pasted.string()};
  auto result = delete_saved_attachments(roots_, paths);
  EXPECT_EQ(result.deleted, (std::vector<std::string>{a.string(), copy.string()}));
  // 5 bytes of a plus 7 of copy. The repeated path adds nothing.
  EXPECT_EQ(result.freed_bytes, 12u);
  std::vector<std::pair<std::string, std::string>> failed;
  for (const auto& f : result.failed) failed.emplace_back(f.path, f.message);
  // paths[2] repeats a, which is already gone by then, so it is "File not found". The same text
  // goes to a missing name in a valid place, while a wrong place, a link or a folder gets the
  // other message.
  EXPECT_EQ(failed, (std::vector<std::pair<std::string, std::string>>{
                        {paths[1], "Not a saved attachment file"},
                        {paths[2], "File not found"},
                        {paths[3], "Not a saved attachment file"},
                        {paths[4], "Not a saved attachment file"},
                        {paths[6], "Not a saved attachment file"},
                        {paths[7], "File not found"},
                        {paths[8], "Not a saved attachment file"}}));
  // Removing the last file of a uuid folder removes the folder too.
  EXPECT_FALSE(stdfs::exists(roots_.interactive / kUuid));
  EXPECT_TRUE(stdfs::exists(b));
  EXPECT_TRUE(stdfs::exists(root_ / "outside.png"));

  // The last pasted file goes; the pasted root stays.
  EXPECT_EQ(delete_saved_attachments(roots_, {b.string()}).deleted.size(), 1u);
  EXPECT_TRUE(stdfs::is_directory(roots_.pasted));
  auto none = delete_saved_attachments(roots_, {});
  EXPECT_TRUE(none.deleted.empty());
  EXPECT_TRUE(none.failed.empty());
  EXPECT_EQ(none.freed_bytes, 0u);
}

TEST_F(AttachmentScanTest, DeleteCommandRefusesMoreThanTwentyThousandPaths) {
  // Left empty: the delete command needs no managed session store.
  framework::StateRegistry states;
  auto body = [](std::size_t n) {
    std::string text = "{\"paths\":[";
    for (std::size_t i = 0; i < n; ++i) text += (i ? ",\"/nope\"" : "\"/nope\"");
    return text + "]}";
  };
  // One path over the limit refuses the whole request, with no result per path.
  auto refused = test::invoke_command(states, "attachment_storage_delete", body(kDeleteLimit + 1));
  EXPECT_FALSE(refused.ok);
  EXPECT_EQ(refused.json, "\"Too many files at once (maximum 20000).\"");
  auto taken = test::invoke_command(states, "attachment_storage_delete", body(kDeleteLimit));
  ASSERT_TRUE(taken.ok) << taken.json;
  // Just the start is compared, since the answer holds an entry for each of the 20000 paths.
  EXPECT_TRUE(taken.json.starts_with("{\"deleted\":[],\"freedBytes\":0,\"failed\":[{\"path\":\"/nope\",\"message\":\"File not found\"}"));
}

}  // namespace
}  // namespace orvex::attachment_storage
