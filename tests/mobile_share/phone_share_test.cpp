// The phone's side of sharing: items of "events.send", the dispatch of the
// six methods, uploads into Downloads/Orvex and downloads of offered files.
#include "mobile_share/phone_share.h"

#include <gtest/gtest.h>

#include <thread>

#include "common/base64.h"
#include "json/reader.h"
#include "json/writer.h"
#include "mobile_share/share_fixture.h"
#include "mobile_share/share_send.h"
#include "support/child_process.h"
#include "support/temp_dir.h"

namespace orvex::mobile_share {
namespace {

using records::ShareDirection;
using records::ShareKind;
using records::ShareStatus;
using share_test::kPhoneA;
using share_test::kPhoneB;
using share_test::ShareFixture;

// The Result is unwrapped unchecked, so the text must be valid JSON. The bad requests in these
// tests are well-formed JSON with wrong or absent members.
json::Value parse(const std::string& text) { return json::parse(text).value(); }
std::string text(const json::Value& v) { return json::to_text(v); }

// Builds one upload request. `size` is the size of the whole file, not of this piece: piece("up1",
// 3, 6, "de") carries bytes 3 and 4 of a six-byte file. Nothing here checks offset, size and bytes
// against each other, which lets the tests send pieces that disagree.
json::Value piece(const std::string& file_id, std::uint64_t offset, std::uint64_t size, std::string_view bytes,
                  const std::string& name = "file.bin", const std::string& mime = "application/octet-stream") {
  return json::Value(json::Object{{"fileId", file_id},
                                  {"offset", json::Value(offset)},
                                  {"size", json::Value(size)},
                                  {"data", base64_encode(bytes)},
                                  {"name", name},
                                  {"mimeType", mime}});
}

// Folds success and failure into one string, so a single comparison covers both. The expected JSON
// strings list their members in alphabetical order, whatever order the code built them in.
std::string reply(const Result<json::Value>& r) { return r.ok() ? text(*r) : "err " + r.error(); }

// History is read newest first, so h[0] is the entry just applied. Phone A is in the fixture's
// list as "Pixel" and is named in titles; phone B is not in that list, so its items say "your
// phone".
TEST(PhoneShareItems, LinksTextsAndTheClipboardFromThePhone) {
  ShareFixture f;
  // The text decides the kind, not the "type" member: this item says "text" but is recorded as a
  // link and opened. The entryId becomes the history id and, behind "orvex-share:", the click id
  // of the notification.
  ASSERT_TRUE(share_apply_phone_item(kPhoneA, parse(R"({"type":"text","text":"https://a.b","open":true,"entryId":"e1"})")));
  EXPECT_EQ(f.opened, std::vector<std::string>{"https://a.b"});
  auto h = f.history();
  EXPECT_EQ(h[0].id, "e1");
  EXPECT_EQ(h[0].direction, ShareDirection::in);
  EXPECT_EQ(h[0].kind, ShareKind::link);
  EXPECT_EQ(h[0].device, "Pixel");
  EXPECT_EQ(f.shown().at(0), std::make_tuple(std::string("orvex-share:e1"), std::string("Opened a link from Pixel"),
                                             std::string("https://a.b")));
  // The same entry again: accepted, nothing else happens.
  ASSERT_TRUE(share_apply_phone_item(kPhoneA, parse(R"({"type":"text","text":"https://a.b","open":true,"entryId":"e1"})")));
  EXPECT_EQ(f.opened.size(), 1u);
  EXPECT_EQ(f.shown().size(), 1u);
  EXPECT_EQ(f.history().size(), 1u);

  struct Case {
    std::string payload, title;
    ShareKind kind;
  };
  for (const Case& c : std::vector<Case>{
           {R"({"type":"link","text":"plain words"})", "Text from your phone", ShareKind::text},
           {R"({"type":"link","text":"HTTPS://a.b","open":true})", "Text from your phone", ShareKind::text},
           {R"({"type":"text","text":"https://a b","open":true})", "Text from your phone", ShareKind::text},
           {R"({"type":"link","text":"https://c.d"})", "Link from your phone", ShareKind::link},
           {R"({"type":"clipboard","text":"copied"})", "Clipboard from your phone", ShareKind::clipboard}}) {
    ASSERT_TRUE(share_apply_phone_item(kPhoneB, parse(c.payload))) << c.payload;
    EXPECT_EQ(std::get<1>(f.shown().back()), c.title) << c.payload;
    EXPECT_EQ(f.history()[0].kind, c.kind) << c.payload;
    // These payloads have no entryId, so an id is made for them; 36 characters is the length of a
    // UUID written as text.
    EXPECT_EQ(f.history()[0].id.size(), 36u);
  }
  EXPECT_EQ(f.opened.size(), 1u);
  EXPECT_EQ(f.clipboard_set, std::vector<std::string>{"copied"});

  // A grouped item is recorded without a notification of its own.
  const std::size_t shown = f.shown().size();
  ASSERT_TRUE(share_apply_phone_item(kPhoneA, parse(R"({"type":"text","text":"caption","groupId":"g1"})")));
  EXPECT_EQ(f.shown().size(), shown);
  EXPECT_EQ(f.history()[0].group_id, "g1");
}

// Each refused item must leave the history and the count of change events as they were, including
// those refused only because an action on the computer failed.
TEST(PhoneShareItems, BadItemsChangeNothing) {
  ShareFixture f;
  struct Case {
    std::string payload, error;
  };
  // A text of blanks counts as nothing to send, which is a different answer from an absent text.
  // An absent type is treated like an unknown one.
  for (const Case& c : std::vector<Case>{{R"({"type":"text"})", "Missing text"},
                                         {R"({"type":"text","text":"  "})", "Nothing to send"},
                                         {R"({"type":"photo","text":"x"})", "Unsupported share"},
                                         {R"({"text":"x"})", "Unsupported share"},
                                         {R"({"type":"meta"})", "Missing action"},
                                         {R"({"type":"meta","action":"burn"})", "Unsupported share"}}) {
    Status applied = share_apply_phone_item(kPhoneA, parse(c.payload));
    ASSERT_FALSE(applied.ok()) << c.payload;
    EXPECT_EQ(applied.error(), c.error) << c.payload;
  }
  // Replaces the fixture's recorder with a failing one; the fixture's destructor puts the saved
  // services back. The phone gets a fixed sentence, not the inner "no handler".
  share_services().open_url = [](const std::string&) -> Status { return make_error("no handler"); };
  EXPECT_EQ(share_apply_phone_item(kPhoneA, parse(R"({"type":"link","text":"https://a.b","open":true})")).error(),
            "Couldn't open the link in the computer's browser");
  share_services().set_clipboard = [](const std::string&) -> Status { return make_error("no display"); };
  EXPECT_EQ(share_apply_phone_item(kPhoneA, parse(R"({"type":"clipboard","text":"x"})")).error(),
            "Couldn't set the computer's clipboard");
  // An item whose link or clipboard action failed must not stay in the history, so a change that
  // records the entry before the action has to take it back on failure.
  EXPECT_TRUE(f.history().empty());
  EXPECT_EQ(f.changed_events(), 0u);
}

TEST(PhoneShareItems, HistoryChangesFromThePhone) {
  ShareFixture f;
  // Applied in the order a, b, c and read newest first, so h[0] is "c" and h[2] is "a".
  for (std::string id : {"a", "b", "c"})
    ASSERT_TRUE(share_apply_phone_item(kPhoneA, parse(R"({"type":"text","text":"t","groupId":"g","entryId":")" + id + R"("})")));
  // The number 7 and the id "b c" match no entry. They are passed over without failing the
  // request, and "a" is still pinned.
  ASSERT_TRUE(share_apply_phone_item(kPhoneA, parse(R"({"type":"meta","action":"pin","ids":["a",7,"b c"]})")));
  auto h = f.history();
  EXPECT_TRUE(h[2].pinned);
  EXPECT_FALSE(h[0].pinned || h[1].pinned);
  const std::size_t changed = f.changed_events();
  // A remove without ids is accepted and removes nothing, so it must not be taken as "remove all".
  // It still raises one change event.
  ASSERT_TRUE(share_apply_phone_item(kPhoneA, parse(R"({"type":"meta","action":"remove"})")));
  EXPECT_EQ(f.history().size(), 3u);
  EXPECT_EQ(f.changed_events(), changed + 1);
  // Clearing spares pinned entries: "b" and "c" go, "a" stays.
  ASSERT_TRUE(share_apply_phone_item(kPhoneA, parse(R"({"type":"meta","action":"clear"})")));
  ASSERT_EQ(f.history().size(), 1u);
  EXPECT_EQ(f.history()[0].id, "a");
  EXPECT_TRUE(f.sent_to(kPhoneA).empty());  // nothing is announced back
}

TEST(PhoneShareItems, NotificationBodiesAreOneLine) {
  std::string long_text;
  // Fifty rounds give 250 characters. With each newline turned into a space and the last one
  // trimmed, 249 remain, which is still too long for a notification body.
  for (int i = 0; i < 50; ++i) long_text += "abcd\n";
  std::string body = share_toast_body(long_text);
  // The cut keeps 199 one-byte characters and adds an ellipsis, which takes three bytes in UTF-8:
  // 200 characters, 202 bytes.
  EXPECT_EQ(body.size(), 199u + 3u);
  EXPECT_TRUE(body.ends_with("\u2026"));
  // A run of blanks, tabs or newlines becomes one space, and blanks at both ends are dropped.
  EXPECT_EQ(share_toast_body("  a \t b\n\nc  "), "a b c");
}

TEST(PhoneShareMethods, DispatchAndTheLimitRequest) {
  ShareFixture f;
  EXPECT_EQ(reply(share_run_phone_method(kPhoneA, "share.nope", parse("{}"))), "err Unsupported mobile operation");
  // Method names are compared with regard to case.
  EXPECT_FALSE(share_is_phone_method("share.Limit"));
  // A limit that is negative, fractional, a string or absent does not fail. The request then only
  // reads, answering with the current limit of 100, and the checks below the loop show that no
  // settings file is written and no event raised.
  for (std::string params : {R"({"limit":-1})", R"({"limit":2.5})", R"({"limit":"250"})", "{}"})
    EXPECT_EQ(reply(share_run_phone_method(kPhoneA, "share.limit", parse(params))),
              R"({"limit":100,"limits":[100,250,500,1000]})")
        << params;
  EXPECT_FALSE(std::filesystem::exists(f.dir / "share-settings.json"));
  EXPECT_EQ(f.changed_events(), 0u);
  EXPECT_EQ(reply(share_run_phone_method(kPhoneA, "share.limit", parse(R"({"limit":500})"))),
            R"({"limit":500,"limits":[100,250,500,1000]})");
  EXPECT_EQ(reply(share_run_phone_method(kPhoneA, "share.history", parse("{}"))), R"({"entries":[]})");
}

// Follows one upload through its whole life. Bytes gather in a part file beside the final one, and
// the final name appears only when the received count reaches the size.
TEST(PhoneShareUploads, PiecesCompleteIntoASafeUniqueNameOnly) {
  ShareFixture f;
  // The part file's name is built from the fileId, not from the name the phone gives.
  const std::string part = (f.orvex_downloads() / ".orvex-up1.part").string();
  // Only the last component of "../../report.pdf" is used, so the file stays inside
  // Downloads/Orvex.
  EXPECT_EQ(reply(share_receive_chunk(kPhoneA, piece("up1", 0, 6, "abc", "../../report.pdf"))),
            R"({"done":false,"received":3})");
  EXPECT_TRUE(std::filesystem::exists(part));
  EXPECT_FALSE(std::filesystem::exists(f.orvex_downloads() / "report.pdf"));
  // A repeated piece, another phone's piece and a wrong size are out of step.
  for (auto [phone, p] : std::vector<std::pair<std::string, json::Value>>{
           {kPhoneA, piece("up1", 1, 6, "bc")}, {kPhoneB, piece("up1", 3, 6, "def")}, {kPhoneA, piece("up1", 3, 7, "def")}})
    EXPECT_EQ(reply(share_receive_chunk(phone, p)), "err Upload out of step; send it again");
  // A piece is taken only at the offset already reached. "de" at 3 moves the count from 3 to 5, so
  // the same piece sent again no longer fits.
  EXPECT_EQ(reply(share_receive_chunk(kPhoneA, piece("up1", 3, 6, "de"))), R"({"done":false,"received":5})");
  EXPECT_EQ(reply(share_receive_chunk(kPhoneA, piece("up1", 3, 6, "de"))), "err Upload out of step; send it again");
  // The received count tells a phone where to resume. Uploads belong to the phone that began them,
  // so phone B asking about the same fileId is told 0.
  EXPECT_EQ(reply(share_upload_status(kPhoneA, parse(R"({"fileId":"up1","size":6})"))), R"({"done":false,"received":5})");
  EXPECT_EQ(reply(share_upload_status(kPhoneB, parse(R"({"fileId":"up1","size":6})"))), R"({"done":false,"received":0})");
  // 5 + 1 reaches the size of 6, which completes the upload: the part file goes, the final file
  // appears and the entry is recorded as done.
  EXPECT_EQ(reply(share_receive_chunk(kPhoneA, piece("up1", 5, 6, "f"))), R"({"done":true,"received":6})");
  EXPECT_FALSE(std::filesystem::exists(part));
  EXPECT_EQ(test::read_file(f.orvex_downloads() / "report.pdf"), "abcdef");
  auto h = f.history();
  EXPECT_EQ(h[0].name, "report.pdf");
  EXPECT_EQ(h[0].path, (f.orvex_downloads() / "report.pdf").string());
  EXPECT_EQ(h[0].status, ShareStatus::done);
  EXPECT_EQ(f.shown().back(), std::make_tuple(std::string("orvex-share:up1"), std::string("File from Pixel"),
                                              std::string("report.pdf \u00b7 saved to Downloads/Orvex")));
  // Once received, a restart is answered as complete; the status says so too.
  EXPECT_EQ(reply(share_receive_chunk(kPhoneA, piece("up1", 0, 6, "zzz"))), R"({"done":true,"received":6})");
  EXPECT_EQ(reply(share_upload_status(kPhoneA, parse(R"({"fileId":"up1","size":6})"))), R"({"done":true,"received":6})");
  // The "zzz" of the repeated start was not written over the finished file.
  EXPECT_EQ(test::read_file(f.orvex_downloads() / "report.pdf"), "abcdef");

  // Names taken: report (2).pdf exists too, so the third is report (3).pdf.
  test::write_file(f.orvex_downloads() / "report (2).pdf", "2");
  EXPECT_EQ(reply(share_receive_chunk(kPhoneA, piece("up2", 0, 1, "x", "report.pdf"))), R"({"done":true,"received":1})");
  EXPECT_EQ(f.history()[0].name, "report (3).pdf");
  // Size 0 completes at once; names get extensions from the type or the bytes.
  struct Named {
    std::string id, name, mime, bytes, saved, type;
  };
  // The given type supplies the extension where it is a known one. "application/octet-stream" says
  // nothing, so the first bytes decide: "%PDF" gives .pdf, "ftypqt" gives .mov. An unknown type is
  // kept without an extension, and one without a slash falls back to octet-stream. The clip's
  // literal is split because "\x18" would otherwise take the "f" as a further hex digit, and its
  // length of 12 is spelled out because it begins with zero bytes.
  for (const Named& n : std::vector<Named>{{"z0", "empty", "text/plain", "", "empty.txt", "text/plain"},
                                           {"p1", "photo", "image/jpeg", "\xFF\xD8\xFF\xE0", "photo.jpg", "image/jpeg"},
                                           {"s1", "scan", "application/octet-stream", "%PDF-1.7", "scan.pdf", "application/pdf"},
                                           {"m1", "clip", "application/octet-stream", std::string("\0\0\0\x18" "ftypqt  ", 12), "clip.mov", "video/quicktime"},
                                           {"u1", "mystery", "application/x-what", "??", "mystery", "application/x-what"},
                                           {"b1", "bad", "no-slash", "??", "bad", "application/octet-stream"}}) {
    // The piece holds the entire file, so one request completes it. For "z0" this is an empty
    // piece at offset 0 with size 0.
    EXPECT_EQ(reply(share_receive_chunk(kPhoneA, piece(n.id, 0, n.bytes.size(), n.bytes, n.name, n.mime))),
              R"({"done":true,"received":)" + std::to_string(n.bytes.size()) + "}")
        << n.id;
    EXPECT_EQ(f.history()[0].name, n.saved) << n.id;
    EXPECT_EQ(f.history()[0].mime_type, n.type) << n.id;
  }
}

TEST(PhoneShareUploads, BadPiecesAndOverflowLeaveNoCompleteFile) {
  ShareFixture f;
  struct Case {
    std::string params, error;
  };
  // A number that is negative or fractional is reported as missing. The size 1073741825 is one
  // byte over 1 GiB and comes with undecodable data, yet the size error is expected, so the size
  // is checked before the data is decoded. "QQ==" is one byte in base64; without its padding it is
  // refused.
  for (const Case& c : std::vector<Case>{
           {R"({"offset":0,"size":1,"data":"QQ=="})", "Missing file"},
           {R"({"fileId":"a b","offset":0,"size":1,"data":"QQ=="})", "Missing file"},
           {R"({"fileId":"f","offset":-1,"size":1,"data":"QQ=="})", "Missing offset"},
           {R"({"fileId":"f","offset":0,"size":1.5,"data":"QQ=="})", "Missing size"},
           {R"({"fileId":"f","offset":0,"size":1073741825,"data":"%%"})", "Files over 1 GB can't be sent"},
           {R"({"fileId":"f","offset":0,"size":1})", "Missing data"},
           {R"({"fileId":"f","offset":0,"size":1,"data":"QQ"})", "Invalid data"}}) {
    EXPECT_EQ(reply(share_receive_chunk(kPhoneA, parse(c.params))), "err " + c.error) << c.params;
  }
  // One byte more than 1 MiB, the largest piece taken.
  std::string big(1'048'577, 'x');
  EXPECT_EQ(reply(share_receive_chunk(kPhoneA, piece("f", 0, 2'000'000, big))), "err Piece too large");
  EXPECT_TRUE(f.history().empty());

  EXPECT_EQ(reply(share_receive_chunk(kPhoneA, piece("o1", 0, 4, "abc"))), R"({"done":false,"received":3})");
  // 3 bytes received plus 2 make 5, over the declared 4. The whole upload is given up, not just
  // this piece, which is why the correct piece "d" is out of step afterwards.
  EXPECT_EQ(reply(share_receive_chunk(kPhoneA, piece("o1", 3, 4, "de"))), "err More data than the file's size");
  // A default-constructed iterator marks the end, so this counts the folder's entries. Zero means
  // the part file was removed as well.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(f.orvex_downloads()), {}), 0);
  EXPECT_EQ(reply(share_receive_chunk(kPhoneA, piece("o1", 3, 4, "d"))), "err Upload out of step; send it again");

  // A shortened part file: the phone must start again.
  EXPECT_EQ(reply(share_receive_chunk(kPhoneA, piece("s1", 0, 4, "abc"))), R"({"done":false,"received":3})");
  // Three bytes were counted but one is left on disk. The status answers 0, not 1, so the phone
  // does not resume on top of a damaged part.
  std::filesystem::resize_file(f.orvex_downloads() / ".orvex-s1.part", 1);
  EXPECT_EQ(reply(share_upload_status(kPhoneA, parse(R"({"fileId":"s1","size":4})"))), R"({"done":false,"received":0})");

  // Idle for 25 hours: swept by the next piece request, part file gone.
  f.now += 25ull * 3600 * 1000;
  EXPECT_EQ(reply(share_receive_chunk(kPhoneA, piece("s1", 3, 4, "d"))), "err Upload out of step; send it again");
  EXPECT_FALSE(std::filesystem::exists(f.orvex_downloads() / ".orvex-s1.part"));

  // 560 MB would fit into 600 MB, but only 40 MB would be left. A start needs room beyond the
  // file's own size. MB here means 1048576 bytes.
  f.free_space = 600ull * 1048576;
  EXPECT_EQ(reply(share_receive_chunk(kPhoneA, piece("big", 0, 560ull * 1048576, "a"))),
            "err Not enough space on the computer: 600 MB free, the file needs 560 MB");
  EXPECT_TRUE(f.history().empty());
}

// Runs one test of this program again as a child in a mount namespace of its
// own, with a tmpfs of `size` mounted on a temporary folder whose path the
// child finds in ORVEX_SHARE_TMPFS_CHILD. The child prints "TAG value"
// lines; `line` reads them back. Skipped without mount namespaces.
struct SmallFileSystemRun {
  test::ChildResult result;
  // Stays false when the probe for namespaces fails, which lets the caller tell "cannot run here"
  // from a failed run.
  bool ran = false;
  // Finds the first place where the tag is followed by a blank and returns the rest of that line.
  // The child's output also holds the test framework's own lines, so a tag has to be a word that
  // does not turn up there. An absent tag gives "(missing)", which then shows in the failed
  // comparison.
  std::string line(const std::string& tag) const {
    auto at = result.out.find(tag + " ");
    if (at == std::string::npos) return "(missing)";
    at += tag.size() + 1;
    return result.out.substr(at, result.out.find('\n', at) - at);
  }
};

SmallFileSystemRun run_on_small_file_system(const std::string& size, const std::string& test_name,
                                            const std::filesystem::path& folder) {
  SmallFileSystemRun run;
  // Tries the same unshare flags on a command that does nothing. A system that forbids such
  // namespaces fails here, before the real run.
  if (test::run_child({"/usr/bin/unshare", "-rm", "true"}).exit_code != 0) return run;
  // Resolved in this process, because inside the child /proc/self/exe would name whichever program
  // reads it.
  const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  // The shell gets the program as $0 and the folder as $1, so their paths need no escaping; size
  // and test name are pasted in and must be plain words. A failed mount stops at "&&" with a
  // non-zero exit code. "exec" makes the test's exit code that of the child, and the variable is
  // set for that program alone.
  const std::string script = "mount -t tmpfs -o size=" + size +
                             " tmpfs \"$1\" && ORVEX_SHARE_TMPFS_CHILD=\"$1\" exec \"$0\" --gtest_filter=" + test_name;
  run.result = test::run_child({"/usr/bin/unshare", "-rm", "/bin/sh", "-c", script, self, folder.string()});
  run.ran = true;
  return run;
}

// Points the share flow's Downloads at the child's small file system and
// takes free space from the file system itself.
void use_small_file_system(const char* downloads) {
  // Call this after the fixture is constructed, since its constructor sets both of these services
  // and would undo the change. The fixture's destructor restores them.
  share_services().downloads = [downloads]() -> Result<std::filesystem::path> { return std::filesystem::path(downloads); };
  share_services().free_bytes = free_disk_bytes;
}

// Free space as the file system reports it: Downloads is a tmpfs of 600 MiB.
TEST(PhoneShareUploads, FreeSpaceOfARealSmallFileSystem) {
  // This branch is the child. It only prints its answers and returns; the parent, which runs
  // without the variable, compares them.
  if (const char* downloads = std::getenv("ORVEX_SHARE_TMPFS_CHILD")) {
    ShareFixture f;
    use_small_file_system(downloads);
    std::printf("BIG %s\n", reply(share_receive_chunk(kPhoneA, piece("big", 0, 560ull * 1048576, "a"))).c_str());
    // 600 - 500 leaves 100 MB, which is enough to start, whereas the 40 MB left by "big" was not.
    // Only one byte is really written.
    std::printf("FITS %s\n", reply(share_receive_chunk(kPhoneA, piece("fits", 0, 500ull * 1048576, "a"))).c_str());
    std::printf("SMALL %s\n", reply(share_receive_chunk(kPhoneA, piece("small", 0, 5, "hello", "note.txt"))).c_str());
    std::printf("SAVED %s\n", test::read_file(std::filesystem::path(downloads) / "Orvex" / "note.txt").c_str());
    std::printf("HISTORY %zu\n", f.history().size());
    std::fflush(stdout);
    return;
  }
  test::TempDir dir;
  // The filter must equal this test's own name. If the test is renamed and this string is not, the
  // child runs nothing and the tags read "(missing)".
  auto run = run_on_small_file_system("600m", "PhoneShareUploads.FreeSpaceOfARealSmallFileSystem", dir.path());
  if (!run.ran) GTEST_SKIP() << "no mount namespaces here";
  ASSERT_EQ(run.result.exit_code, 0) << run.result.out << run.result.err;
  EXPECT_EQ(run.line("BIG"), "err Not enough space on the computer: 600 MB free, the file needs 560 MB");
  EXPECT_EQ(run.line("FITS"), R"({"done":false,"received":1})");
  EXPECT_EQ(run.line("SMALL"), R"({"done":true,"received":5})");
  EXPECT_EQ(run.line("SAVED"), "hello");
  // Only the finished note.txt is recorded, not the refused "big" or the unfinished "fits".
  EXPECT_EQ(run.line("HISTORY"), "1");
  // The file system went with the namespace.
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "Orvex"));
}

// Uploads in progress still owe the rest of their bytes: on a 1200 MiB file
// system the second 1000 MB start is refused with what is left once the
// first is written, smaller files are taken while that room lasts, and the
// first one's own restart does not count against itself.
TEST(PhoneShareUploads, UploadsInProgressKeepTheRoomTheyStillNeed) {
  if (const char* downloads = std::getenv("ORVEX_SHARE_TMPFS_CHILD")) {
    ShareFixture f;
    use_small_file_system(downloads);
    const std::uint64_t mb = 1048576;
    // Each start sends a single byte, so the accepted uploads stay in progress and keep their
    // claim on the space. The order of the rows matters, because each answer depends on the starts
    // accepted before it.
    struct Start {
      const char* tag;
      const char* id;
      std::uint64_t size;
    } starts[] = {
        {"FIRST", "u1", 1000 * mb}, {"SECOND", "u2", 1000 * mb}, {"THIRD", "u3", 1000 * mb},
        {"SMALL", "u4", 100 * mb},  {"NEXT", "u5", 100 * mb},    {"AGAIN", "u1", 1000 * mb},
    };
    for (const Start& s : starts)
      std::printf("%s %s\n", s.tag, reply(share_receive_chunk(kPhoneA, piece(s.id, 0, s.size, "a"))).c_str());
    // Room is shared between phones: what phone A's uploads still need is missing for phone B too.
    std::printf("PHONE_B %s\n", reply(share_receive_chunk(kPhoneB, piece("b1", 0, 1000 * mb, "a"))).c_str());
    std::fflush(stdout);
    return;
  }
  test::TempDir dir;
  auto run = run_on_small_file_system("1200m", "PhoneShareUploads.UploadsInProgressKeepTheRoomTheyStillNeed", dir.path());
  if (!run.ran) GTEST_SKIP() << "no mount namespaces here";
  ASSERT_EQ(run.result.exit_code, 0) << run.result.out << run.result.err;
  const std::string started = R"({"done":false,"received":1})";
  EXPECT_EQ(run.line("FIRST"), started);
  EXPECT_EQ(run.line("SECOND"), "err Not enough space on the computer: 200 MB free, the file needs 1000 MB");
  // The same 200 MB as for SECOND: a refused start reserves nothing.
  EXPECT_EQ(run.line("THIRD"), "err Not enough space on the computer: 200 MB free, the file needs 1000 MB");
  EXPECT_EQ(run.line("SMALL"), started);
  // 1200 - 1000 - 100 leaves 100 MB. A file of exactly that size is refused, as nothing would
  // remain beside it.
  EXPECT_EQ(run.line("NEXT"), "err Not enough space on the computer: 100 MB free, the file needs 100 MB");
  // Leaving out u1's own claim, 1200 - 100 gives 1100 MB and the 1000 MB fit. Were the claim
  // counted, only 100 MB would be free and the restart would be refused.
  EXPECT_EQ(run.line("AGAIN"), started);
  EXPECT_EQ(run.line("PHONE_B"), "err Not enough space on the computer: 100 MB free, the file needs 1000 MB");
}

// The phone fetches an offered file by offset alone, and the computer chooses the length of each
// piece. The entry changes from queued to done when the piece holding the last byte is handed out.
TEST(PhoneShareDownloads, PiecesOfOfferedFilesAndTheDeliveryMark) {
  ShareFixture f;
  // 2.5 MiB, so the file takes two pieces of 1 MiB and a last one of half that.
  std::string bytes(2'621'440, '\0');
  // Neighbouring bytes differ, so a piece that starts one byte off or is cut short breaks the
  // comparison with `fetched`.
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7);
  test::write_file(f.dir / "big.bin", bytes);
  ASSERT_TRUE(share_send_files({(f.dir / "big.bin").string()}, std::nullopt).ok());
  const std::string id = f.history()[0].id;
  const std::size_t changed = f.changed_events();
  std::string fetched;
  for (std::uint64_t offset : {0ull, 1'048'576ull, 2'097'152ull}) {
    // Checked before each piece, the last included: the first two pieces must not mark the file as
    // delivered.
    EXPECT_EQ(f.history()[0].status, ShareStatus::queued);
    json::Value r = share_send_piece(json::Object{{"fileId", id}, {"offset", json::Value(offset)}}).value();
    EXPECT_EQ(r["size"].as_uint(), bytes.size());
    fetched += base64_decode(r["data"].as_string()).value();
  }
  EXPECT_EQ(fetched, bytes);
  EXPECT_EQ(f.history()[0].status, ShareStatus::done);
  EXPECT_EQ(f.changed_events(), changed + 1);
  // An offset equal to the size is allowed and gives empty data. It must not raise a second change
  // event for a file already marked.
  EXPECT_EQ(reply(share_send_piece(json::Object{{"fileId", id}, {"offset", json::Value(bytes.size())}})),
            R"({"data":"","size":2621440})");
  EXPECT_EQ(f.changed_events(), changed + 1);
  json::Value listed = share_phone_history().value();
  // Directions are told from the phone's side here, so a file offered by the computer is "in".
  EXPECT_EQ(listed["entries"][0]["direction"].as_string(), "in");
  EXPECT_TRUE(listed["entries"][0]["offered"].as_bool());

  struct Case {
    std::string params, error;
  };
  // A text entry that is no offered file, for the third case below. Being newer, it also moves the
  // file to entries[1], where the last check looks for it.
  ASSERT_TRUE(share_apply_phone_item(kPhoneA, parse(R"({"type":"text","text":"t","entryId":"in-1"})")));
  for (const Case& c : std::vector<Case>{{R"({"offset":0})", "Missing file"},
                                         {R"({"fileId":")" + id + R"(","offset":-4})", "Missing offset"},
                                         {R"({"fileId":"in-1","offset":0})", "That file is no longer offered"},
                                         {R"({"fileId":")" + id + R"(","offset":9999999})", "Past the end of the file"}})
    EXPECT_EQ(reply(share_send_piece(parse(c.params))), "err " + c.error) << c.params;
  // The file is looked at again on each request, so one that grew past the limit or vanished after
  // it was offered is refused, each with its own error.
  std::filesystem::resize_file(f.dir / "big.bin", kMaxFileBytes + 1);
  EXPECT_EQ(reply(share_send_piece(parse(R"({"fileId":")" + id + R"(","offset":0})"))), "err That file is now over 1 GB");
  std::filesystem::remove(f.dir / "big.bin");
  EXPECT_EQ(reply(share_send_piece(parse(R"({"fileId":")" + id + R"(","offset":0})"))),
            "err That file is no longer on the computer");
  // The file is put back first, so that only the age of the offer, eight days on the fixture's
  // clock, can be the cause of the refusal.
  test::write_file(f.dir / "big.bin", "x");
  f.now += 8ull * 24 * 3600 * 1000;
  EXPECT_EQ(reply(share_send_piece(parse(R"({"fileId":")" + id + R"(","offset":0})"))), "err That file is no longer offered");
  EXPECT_FALSE(share_phone_history().value()["entries"][1]["offered"].as_bool());
}

// A listing is a blocking call: it sends a "files.list" request to the first paired phone and
// waits until share_files_result brings an answer with the same requestId.
TEST(PhoneShareFiles, ListingsWaitForTheFirstPhonesAnswer) {
  ShareFixture f;
  f.phones = {{kPhoneA, "A"}, {kPhoneB, "B"}};
  // Plays the phone from a second thread, because the listing below blocks this one. It looks for
  // the request every 10 ms, up to 500 times, so for about five seconds.
  std::thread phone([&] {
    for (int i = 0; i < 500 && f.sent_to(kPhoneA).empty(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    json::Value asked = f.sent_to(kPhoneA).at(0);
    // Holds both an error and a result; the error is the one that counts.
    json::Object answer{{"requestId", asked["requestId"]},
                        {"error", "No access"},
                        {"result", json::Object{{"path", "/"}}}};
    EXPECT_EQ(reply(share_files_result(json::Value(std::move(answer)))), "{}");
  });
  EXPECT_EQ(reply(share_phone_files_list(std::string("/DCIM"), 100u)), "err No access");
  // Joined before the fixture is used again, so the two threads do not work on it at once.
  phone.join();
  json::Value asked = f.sent_to(kPhoneA).at(0);
  EXPECT_EQ(text(asked), R"({"offset":100,"path":"/DCIM","requestId":")" + asked["requestId"].as_string() +
                             R"(","type":"files.list"})");
  EXPECT_TRUE(f.sent_to(kPhoneB).empty());

  // Nobody answers this time, and the third argument keeps the wait short.
  EXPECT_EQ(reply(share_phone_files_list(std::nullopt, std::nullopt, 50)),
            "err The phone didn't answer. Open Orvex on the phone and try again.");
  // An answer that comes after the listing gave up is still accepted with "{}"; only one without a
  // requestId is an error.
  json::Value late = f.sent_to(kPhoneA).back();
  EXPECT_EQ(reply(share_files_result(json::Object{{"requestId", late["requestId"]}, {"result", 1}})), "{}");
  EXPECT_EQ(reply(share_files_result(parse("{}"))), "err Missing request");

  // One path over the limit of 50, refused as a whole.
  EXPECT_EQ(share_phone_files_send(std::vector<std::string>(51, "/a")).error(), "Choose up to 50 files");
  ASSERT_TRUE(share_phone_files_send({"/a", "/b"}).ok());
  EXPECT_EQ(text(f.sent_to(kPhoneA).back()), R"({"paths":["/a","/b"],"type":"files.send"})");
  // With no phone paired, sending and listing both fail with the same advice.
  f.phones.clear();
  EXPECT_EQ(share_phone_files_send({"/a"}).error(), "Pair Orvex on your phone first");
  EXPECT_EQ(reply(share_phone_files_list(std::nullopt, std::nullopt)), "err Pair Orvex on your phone first");
}

}  // namespace
}  // namespace orvex::mobile_share
