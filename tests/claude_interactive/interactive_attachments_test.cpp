// Attachments stored for a native Claude conversation in a real folder.
#include "claude_interactive/interactive_attachments.h"

#include <gtest/gtest.h>

#include "common/base64.h"
#include "support/temp_dir.h"

namespace orvex::claude_interactive {
namespace {

namespace fs = std::filesystem;
using records::InteractiveAttachment;

// Stores lists of attachments for one native conversation in a temporary folder, then checks the
// returned paths, the stored bytes and the refusal texts. The fixture's store() and folder() build
// on the same root, so a test can compare what the store returns with where the files must lie.
// Sources are inline base64 data or files on disk, and both count towards a 32 MiB total.
constexpr const char* kNative = "3c2b1a09-8f7e-4d6c-9b5a-493827160504";

// The two empty optionals are the path sources, so the base64 text is the only source the store
// can use here.
InteractiveAttachment with_data(std::string name, std::string mime, std::string kind, std::string_view content) {
  return {std::move(name), std::move(mime), std::move(kind), base64_encode(content), std::nullopt, std::nullopt};
}

// A missing folder counts as zero files, because opening a directory_iterator on it would throw.
std::size_t files_in(const fs::path& folder) {
  if (!fs::exists(folder)) return 0;
  return static_cast<std::size_t>(std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
}

class InteractiveAttachmentsTest : public ::testing::Test {
 protected:
  Result<std::vector<std::string>> store(const std::vector<InteractiveAttachment>& list,
                                         const std::string& native = kNative) {
    return store_interactive_attachments(dir.path(), native, list);
  }
  fs::path folder(const std::string& native = kNative) { return dir.path() / "interactive-attachments" / native; }
  test::TempDir dir;
};

TEST_F(InteractiveAttachmentsTest, StoresEachClassUnderAFreshNameInOrder) {
  // The declared type alone doesn't decide the class: notes.MD arrives as application/octet-stream
  // and becomes .txt, and report.pdf arrives as text/plain and becomes .pdf. The last entry has a
  // byte that isn't UTF-8, which is accepted for an image, and its .jpg comes from the type, not
  // from the name's .bin.
  const std::vector<InteractiveAttachment> list = {
      with_data("shot.png", "image/png", "image", "\x89PNG"),
      with_data("notes.MD", "application/octet-stream", "file", "# notes"),
      with_data("report.pdf", "text/plain", "file", "%PDF-1.7"),
      with_data("latin.bin", "image/jpeg", "image", "caf\xe9"),
  };
  auto paths = store(list);
  ASSERT_TRUE(paths.ok()) << paths.error();
  ASSERT_EQ(paths->size(), 4u);
  const char* extensions[] = {".png", ".txt", ".pdf", ".jpg"};
  for (std::size_t i = 0; i < 4; ++i) {
    const fs::path path((*paths)[i]);
    EXPECT_EQ(path.parent_path(), folder());
    EXPECT_EQ(path.extension(), extensions[i]);
    // 36 characters is the length of a UUID with its dashes, so the given name is not part of the
    // stored one.
    EXPECT_EQ(path.stem().string().size(), 36u);
  }
  EXPECT_EQ(test::read_file((*paths)[1]), "# notes");
}

TEST_F(InteractiveAttachmentsTest, RefusalsSayWhyAndKeepEarlierFiles) {
  // One such file fits in 32 MiB and two don't. In the last case "ok" and the first big file are
  // written before the second brings the total to 40 MiB and 2 bytes, hence two files kept.
  const std::string twenty_mib(20 * 1024 * 1024, 'a');
  struct Case {
    std::vector<InteractiveAttachment> list;
    std::string error;
    std::size_t kept;
  };
  // Types are matched by exact case, so IMAGE/PNG is refused. The kind counts too: image/png sent
  // as "file" fails. "%PDF" without the dash is not enough for a PDF, and "YQ" is base64 lacking
  // its two padding characters.
  const Case cases[] = {
      {{with_data("a.svg", "image/svg+xml", "image", "<svg/>")},
       "Interactive attachments support images, PDFs and text files", 0},
      {{with_data("a.png", "IMAGE/PNG", "image", "x")}, "Interactive attachments support images, PDFs and text files", 0},
      {{with_data("a.bin", "image/png", "file", "x")}, "Interactive attachments support images, PDFs and text files", 0},
      {{with_data("report.pdf", "application/octet-stream", "file", "%PDF")}, "report.pdf is not a PDF", 0},
      {{with_data("latin.txt", "text/plain", "file", "caf\xe9")}, "Text attachments must be UTF-8", 0},
      {{{"a.txt", "text/plain", "file", "YQ", std::nullopt, std::nullopt}}, "Invalid padding", 0},
      {{{"a.txt", "text/plain", "file", std::nullopt, std::nullopt, std::nullopt}}, "Attachment has no file data", 0},
      {{with_data("one.txt", "text/plain", "file", "ok"), with_data("a.txt", "text/plain", "file", twenty_mib),
        with_data("b.txt", "text/plain", "file", twenty_mib)},
       "Attachments exceed 32 MiB", 2},
  };
  for (const auto& c : cases) {
    // Each case starts without the folder, so the count afterwards is that case's own.
    fs::remove_all(dir.path() / "interactive-attachments");
    auto result = store(c.list);
    ASSERT_FALSE(result.ok()) << c.error;
    EXPECT_EQ(result.error(), c.error);
    EXPECT_EQ(files_in(folder()), c.kept) << c.error;
  }
}

TEST_F(InteractiveAttachmentsTest, ChecksTheCountAndIdBeforeAnyFolderAndReadsOnlyTheChosenSource) {
  std::vector<InteractiveAttachment> many(21, with_data("a.txt", "text/plain", "file", "x"));
  EXPECT_EQ(store(many).error(), "Too many attachments (maximum 20)");
  EXPECT_FALSE(fs::exists(dir.path() / "interactive-attachments"));
  // The list is empty, so this refusal can come only from the id, which would otherwise lead out
  // of the attachments folder.
  EXPECT_EQ(store({}, "../escape").error(), "Invalid native attachment session");
  many.pop_back();
  EXPECT_EQ(store(many)->size(), 20u);

  // An id without dashes is accepted too, and the folder keeps that spelling. An empty list still
  // creates the folder.
  const std::string plain = "3c2b1a098f7e4d6c9b5a493827160504";
  EXPECT_TRUE(store({}, plain)->empty());
  EXPECT_TRUE(fs::is_directory(folder(plain)));

  test::write_file(dir.path() / "chosen.txt", "chosen");
  // The first path names a file that doesn't exist. The copy still succeeds, so the second path
  // wins and the first is not needed. Inline data, set further down, wins over both.
  InteractiveAttachment both{"x.txt", "text/plain", "file", std::nullopt, (dir.path() / "missing").string(),
                             (dir.path() / "chosen.txt").string()};
  auto copied = store({both});
  ASSERT_TRUE(copied.ok()) << copied.error();
  EXPECT_EQ(test::read_file(copied->front()), "chosen");
  both.data = base64_encode("inline");
  EXPECT_EQ(test::read_file(store({both})->front()), "inline");

  // A single file of 40 MiB read from a path breaks the total by itself.
  const auto big = dir.path() / "big.txt";
  test::write_file(big, std::string(40 * 1024 * 1024, 'b'));
  EXPECT_EQ(store({{"big.txt", "text/plain", "file", std::nullopt, big.string(), std::nullopt}}).error(),
            "Attachments exceed 32 MiB");
}

}  // namespace
}  // namespace orvex::claude_interactive
