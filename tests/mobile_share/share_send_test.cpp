// Sending to the phones over a real event log: the text and link rules, the
// file checks and groups, safe names and media types, the single-phone
// offer and the "--share" batches.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "json/writer.h"
#include "mobile_share/share_fixture.h"
#include "mobile_share/share_send.h"
#include "support/temp_dir.h"

namespace orvex::mobile_share {
namespace {

using records::ShareKind;
using share_test::kPhoneA;
using share_test::kPhoneB;
using share_test::ShareFixture;

// Sends texts, clipboard content and files from the desktop to the phones and compares the
// messages in the event log with the history entries made for them. A send passes its checks
// first, then gives each item a message and an entry that share an id, so a refused send leaves
// neither behind. History is read newest first, while messages are read in the order they were
// sent. The queued paths are handled after the call returns, so that test waits for the messages,
// whereas the direct calls can be checked at once.
std::string text(const json::Value& v) { return json::to_text(v); }

// Repeats a whole piece and not a single byte, because the character the tests pass takes two
// bytes in UTF-8.
std::string repeat(std::string_view piece, std::size_t n) {
  std::string out;
  for (std::size_t i = 0; i < n; ++i) out += piece;
  return out;
}

TEST(ShareSendText, TheLinkRuleAndTheTextChecks) {
  struct Case {
    std::string text;
    bool link;
  };
  for (const Case& c : std::vector<Case>{{"  https://a.b  ", true},
                                         {"http://", true},
                                         {"see https://a.b", false},
                                         {"https://a b", false},
                                         {"HTTPS://a", false},
                                         {"https://a\u00a0b", false},
                                         {"ftp://a.b", false}})
    EXPECT_EQ(share_text_is_link(c.text), c.link) << c.text;
  // The limit counts characters and not bytes: 30,000 of these take 60,000 bytes in UTF-8 and
  // still pass, and one more is refused.
  EXPECT_TRUE(mobile_share_check_text(repeat("\u00e9", 30'000)).ok());
  EXPECT_EQ(mobile_share_check_text(repeat("\u00e9", 30'001)).error(),
            "That text is too long to send (30,000 characters at most)");
  EXPECT_EQ(mobile_share_check_text(" \t\n").error(), "Nothing to send");
}

TEST(ShareSendText, SendsKeepTheTextUntrimmedAndNameTheOnlyPhone) {
  ShareFixture f;
  // The outer spaces were ignored when the text was judged to be a link, yet the message and the
  // entry carry them as typed.
  ASSERT_TRUE(share_send_text("  https://a.b  ", false, true).ok());
  auto sent = f.sent_to(kPhoneA);
  ASSERT_EQ(sent.size(), 1u);
  // The entry's id also travels as the message's entryId, which is how a later acknowledgement
  // finds the entry.
  const std::string id = f.history()[0].id;
  EXPECT_EQ(id.size(), 36u);
  EXPECT_EQ(text(sent[0]), R"({"entryId":")" + id + R"(","open":true,"text":"  https://a.b  ","type":"link"})");
  EXPECT_EQ(f.history()[0].kind, ShareKind::link);
  EXPECT_EQ(*f.history()[0].text, "  https://a.b  ");
  // With a single paired phone the entry can name it.
  EXPECT_EQ(f.history()[0].device, "Pixel");
  EXPECT_EQ(f.changed_events(), 1u);

  struct Refusal {
    std::string text;
    bool clipboard;
    std::optional<bool> open;
    std::string error;
  };
  // The first text is a valid link and is refused all the same, because it is sent as clipboard
  // content and that cannot be opened. The second is not a link, and the third is blank.
  for (const Refusal& r : std::vector<Refusal>{{"https://a.b", true, true, "Only web links open on the phone"},
                                               {"just words", false, true, "Only web links open on the phone"},
                                               {"   ", false, std::nullopt, "Nothing to send"}})
    EXPECT_EQ(share_send_text(r.text, r.clipboard, r.open).error(), r.error) << r.text;

  f.phones = {{kPhoneA, "A"}, {kPhoneB, "B"}};
  ASSERT_TRUE(share_send_text("hello", true, std::nullopt).ok());
  EXPECT_EQ(f.history()[0].kind, ShareKind::clipboard);
  // Two phones received the text, so the entry names neither.
  EXPECT_EQ(f.history()[0].device, std::nullopt);
  EXPECT_EQ(f.sent_to(kPhoneB).size(), 1u);

  f.phones.clear();
  EXPECT_EQ(share_send_text("hello", false, std::nullopt).error(), "Pair a phone first");
  // The link and the clipboard text are the two entries. The refused sends in between and after
  // them added none.
  EXPECT_EQ(f.history().size(), 2u);
}

TEST(ShareSendText, TheClipboardNeedsText) {
  ShareFixture f;
  // The fixture starts without clipboard text, which gives an error and not an empty send.
  EXPECT_EQ(share_send_clipboard().error(), "The clipboard has no text");
  f.clipboard_text = "from the desktop";
  ASSERT_TRUE(share_send_clipboard().ok());
  EXPECT_EQ(text(f.sent_to(kPhoneA)[0]["type"]), R"("clipboard")");
}

TEST(ShareSendFiles, ChecksComeBeforeAnythingIsSent) {
  ShareFixture f;
  test::write_file(f.dir / "a.txt", "a");
  std::filesystem::create_directories(f.dir / "folder");
  const std::string exact = (f.dir / "exact.bin").string(), over = (f.dir / "over.bin").string();
  // The comma expression first creates an empty file and then yields its path, because
  // resize_file() needs a file that exists. One file ends exactly at the limit and the other one
  // byte above it.
  std::filesystem::resize_file((test::write_file(exact, ""), exact), kMaxFileBytes);
  std::filesystem::resize_file((test::write_file(over, ""), over), kMaxFileBytes + 1);
  const std::string a = (f.dir / "a.txt").string();
  struct Case {
    std::vector<std::string> paths;
    std::string error;
  };
  // Two of the lists begin with a file that could be sent. If the files were sent while being
  // checked, it would already be in the log when the bad path is reached.
  for (const Case& c : std::vector<Case>{
           {{}, "Choose a file first"},
           {std::vector<std::string>(21, a), "Send at most 20 files at once"},
           {{a, (f.dir / "folder").string()}, (f.dir / "folder").string() + " is not a file (folders can't be sent)"},
           {{a, (f.dir / "missing").string()}, "Couldn't read " + (f.dir / "missing").string()},
           {{over}, "over.bin is over 1 GB"}})
    EXPECT_EQ(share_send_files(c.paths, std::nullopt).error(), c.error);
  // None of the refused calls left a message or an entry, not even for the good file at the head
  // of a list.
  EXPECT_TRUE(f.sent_to(kPhoneA).empty());
  EXPECT_TRUE(f.history().empty());

  // A caption of blanks counts as none, so this is a single file on its own and its message has no
  // groupId. It also shows that a file exactly at the limit is accepted.
  ASSERT_TRUE(share_send_files({exact}, std::string("   ")).ok());
  ASSERT_EQ(f.sent_to(kPhoneA).size(), 1u);
  EXPECT_EQ(f.sent_to(kPhoneA)[0].find("groupId"), nullptr);
  EXPECT_EQ(f.sent_to(kPhoneA)[0]["size"].as_uint(), kMaxFileBytes);
}

TEST(ShareSendFiles, FilesAndTheirCaptionShareAGroupTheCaptionLast) {
  ShareFixture f;
  std::vector<std::string> paths;
  for (std::string name : {"one.png", "two.JPG", "A.PDF"}) {
    test::write_file(f.dir / name, name);
    paths.push_back((f.dir / name).string());
  }
  // Three files and a caption give four messages, with the caption sent last under the same group
  // id.
  ASSERT_TRUE(share_send_files(paths, std::string("  three files  ")).ok());
  auto sent = f.sent_to(kPhoneA);
  ASSERT_EQ(sent.size(), 4u);
  const std::string group = sent[0]["groupId"].as_string();
  for (auto& s : sent) EXPECT_EQ(s["groupId"].as_string(), group);
  // The media type is found from the extension whatever its case.
  EXPECT_EQ(sent[2]["mimeType"].as_string(), "application/pdf");
  EXPECT_EQ(sent[1]["mimeType"].as_string(), "image/jpeg");
  EXPECT_EQ(sent[3]["type"].as_string(), "text");
  EXPECT_EQ(sent[3]["text"].as_string(), "  three files  ");
  auto h = f.history();  // newest first: the caption, then the files in reverse
  EXPECT_EQ(h[0].kind, ShareKind::text);
  // Entry 0 is the caption, followed by A.PDF, two.JPG and one.png, so the first path is found at
  // index 3.
  EXPECT_EQ(*h[3].path, paths[0]);
  // A file's message uses its entry's id as the fileId.
  EXPECT_EQ(h[3].id, sent[0]["fileId"].as_string());
  EXPECT_EQ(f.changed_events(), 2u);  // the caption's and the send's
}

TEST(ShareSendFiles, SafeNamesAndMediaTypes) {
  struct Case {
    std::string in, out;
  };
  const std::string long_stem(300, 'n');
  // Device names such as con and COM1 get an underscore in front, but COM10 and LPT without a
  // digit are ordinary names. Both kinds of slash end a folder part, characters like : and ?
  // become underscores, dots and spaces at the end are cut, and a name with nothing left becomes
  // "file".
  for (const Case& c : std::vector<Case>{{"con.txt", "_con.txt"},
                                         {"COM1", "_COM1"},
                                         {"COM10.txt", "COM10.txt"},
                                         {"LPT.txt", "LPT.txt"},
                                         {"...", "file"},
                                         {"  name. . ", "name"},
                                         {"../../etc/passwd", "passwd"},
                                         {"C:\\dir\\a:b?.txt", "a_b_.txt"},
                                         {"", "file"}})
    EXPECT_EQ(share_safe_file_name(c.in), c.out) << c.in;
  std::string trimmed = share_safe_file_name(long_stem + ".docx");
  // The 305 bytes are cut to 150 by shortening the stem, so 145 letters and ".docx" remain.
  EXPECT_EQ(trimmed.size(), 150u);
  EXPECT_TRUE(trimmed.ends_with(".docx"));
  // The part after the last dot decides, in any case. ".pdf" has nothing before the dot and so no
  // extension, and unknown endings, gz and a 16-letter one among them, fall back to the general
  // type.
  for (const Case& c : std::vector<Case>{{"A.PDF", "application/pdf"},
                                         {".pdf", "application/octet-stream"},
                                         {"x.tar.gz", "application/octet-stream"},
                                         {"notes.MD", "text/markdown"},
                                         {"x." + std::string(16, 'p'), "application/octet-stream"}})
    EXPECT_EQ(share_mime_type(c.in), c.out) << c.in;
}

TEST(ShareSendFiles, OneFileOfferedToOnePhone) {
  ShareFixture f;
  f.phones = {{kPhoneA, "A"}, {kPhoneB, "B"}};
  test::write_file(f.dir / "shot.png", "png");
  // Two phones are paired, but the offer goes to the one named. The last argument turns up as the
  // message's auto member.
  json::Value offered = mobile_share_offer_file(kPhoneB, (f.dir / "shot.png").string(), true).value();
  EXPECT_EQ(offered["name"].as_string(), "shot.png");
  EXPECT_EQ(offered["size"].as_uint(), 3u);
  EXPECT_TRUE(f.sent_to(kPhoneA).empty());
  ASSERT_EQ(f.sent_to(kPhoneB).size(), 1u);
  EXPECT_TRUE(f.sent_to(kPhoneB)[0]["auto"].as_bool());
  // The entry names the phone although two are paired, since the offer had a single receiver.
  EXPECT_EQ(f.history()[0].device, "B");
  EXPECT_EQ(mobile_share_offer_file(kPhoneB, (f.dir / "nope").string(), false).error(), "Couldn't read the file");
}

TEST(ShareSendFiles, CommandLineBatchesGroupByTwentyAndNoteWhatIsLeftOut) {
  ShareFixture f;
  std::vector<std::string> paths;
  for (int i = 0; i < 45; ++i) {
    test::write_file(f.dir / ("f" + std::to_string(i) + ".txt"), "x");
    paths.push_back((f.dir / ("f" + std::to_string(i) + ".txt")).string());
  }
  std::filesystem::create_directories(f.dir / "Folder");
  // The first call gets 30 files, a folder and a repeated path, and the second gets the other 15
  // files.
  std::vector<std::string> first(paths.begin(), paths.begin() + 30);
  first.push_back((f.dir / "Folder").string());
  first.push_back(paths[0]);  // the same path again
  share_queue_paths(first);
  share_queue_paths(std::vector<std::string>(paths.begin() + 30, paths.end()));
  // Queuing returns before the files are sent, so the test has to wait. The wait accepts more than
  // 45, and the exact count that follows would catch the repeated path being sent twice.
  ASSERT_TRUE(f.windows.wait_until([&](const auto&) { return f.sent_to(kPhoneA).size() >= 45; }));
  auto sent = f.sent_to(kPhoneA);
  ASSERT_EQ(sent.size(), 45u);
  std::vector<std::string> groups;
  for (auto& s : sent)
    if (groups.empty() || groups.back() != s["groupId"].as_string()) groups.push_back(s["groupId"].as_string());
  // Messages of a group lie next to each other, so a new id marks a new group. With at most twenty
  // files in one, 45 files need three.
  EXPECT_EQ(groups.size(), 3u);
  auto shown = f.shown();
  // The folder is reported in one notice, and the repeated path is not mentioned.
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(std::get<1>(shown[0]), "Not sent to your phone");
  EXPECT_EQ(std::get<2>(shown[0]), "Folder (a folder)");

  // This call does its work before it returns, so the notice can be read straight away. Nothing in
  // the batch can be sent, and the notice lists the paths in their given order, each with its
  // reason.
  share_send_batch({(f.dir / "missing").string(), (f.dir / "Folder").string()});
  EXPECT_EQ(std::get<1>(f.shown().back()), "Some files weren't sent");
  EXPECT_EQ(std::get<2>(f.shown().back()), "missing (couldn't be read), Folder (a folder)");
  f.phones.clear();
  // The file itself is fine here, so the notice carries the send's own error.
  share_send_batch({paths[0]});
  EXPECT_EQ(std::get<1>(f.shown().back()), "Couldn't send to your phone");
  EXPECT_EQ(std::get<2>(f.shown().back()), "Pair a phone first");
}

}  // namespace
}  // namespace orvex::mobile_share
