// Pasted bytes saved as files in a real private temporary folder.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "attachment_storage/saved_attachments.h"
#include "common/base64.h"
#include "support/env_guard.h"
#include "support/temp_dir.h"

namespace orvex::attachment_storage {
namespace {

namespace stdfs = std::filesystem;

// The safe part of a saved name: what follows "{pid}-{nanos}-".
std::string safe_part(const std::string& path) {
  // With pid 77, "77-123-r-sum--final.pdf" has the prefix "77-". The next hyphen, at index 6, ends
  // the time, and the rest is returned. Hyphens within the safe name therefore survive.
  std::string name = stdfs::path(path).filename().string();
  std::string prefix = std::to_string(::getpid()) + "-";
  EXPECT_TRUE(name.starts_with(prefix)) << name;
  auto dash = name.find('-', prefix.size());
  return name.substr(dash + 1);
}

// Permission bits alone; the mask removes the file type. If stat fails, the zeroed struct gives 0,
// which matches no expected mode.
mode_t mode_of(const stdfs::path& p) {
  struct stat st {};
  EXPECT_EQ(::stat(p.c_str(), &st), 0);
  return st.st_mode & 0777;
}

TEST(SavedAttachments, SavesUnderPidTimeAndSafeNameInAPrivateFolder) {
  test::TempDir dir;
  test::EnvGuard env;
  env.set("TMPDIR", dir.path().string());
  const stdfs::path root = dir / ("orvex-" + std::to_string(::getuid())) / "orvex-attachments";
  // The folder must not exist yet, so the 0700 checked below is the mode that saving gave it.
  ASSERT_FALSE(stdfs::exists(root));

  // Directory parts are dropped, and a name with nothing usable becomes "attachment". Replacement
  // goes by character, not byte: each two-byte "é" turns into one hyphen, and the space after the
  // second gives the double hyphen.
  struct Case {
    const char* name;
    const char* safe;
  } cases[] = {{"../../x.png", "x.png"}, {"", "attachment"}, {"..", "attachment"},
               {"résumé final.pdf", "r-sum--final.pdf"}, {"Screen Shot 1.png", "Screen-Shot-1.png"}};
  for (const Case& c : cases) {
    auto saved = save_pasted_attachment(c.name, base64_encode("bytes"));
    ASSERT_TRUE(saved.ok()) << saved.error();
    EXPECT_EQ(stdfs::path(*saved).parent_path(), root);
    EXPECT_EQ(safe_part(*saved), c.safe) << c.name;
    EXPECT_EQ(test::read_file(*saved), "bytes");
    EXPECT_EQ(mode_of(*saved), 0600u);
  }
  EXPECT_EQ(mode_of(root), 0700u);
  // A 200-character name is cut to 80. Empty data is valid and makes an empty file.
  EXPECT_EQ(safe_part(*save_pasted_attachment(std::string(200, 'a'), "")), std::string(80, 'a'));
  // Nothing but the saved files: no temporary copy stays behind.
  int files = 0;
  for (const auto& entry : stdfs::directory_iterator(root)) files += entry.path().filename().string()[0] != '.';
  // Five cases plus the long name. The first count skips names that begin with a dot and the
  // second does not, so equal counts mean no hidden file is left.
  EXPECT_EQ(files, 6);
  EXPECT_EQ(std::distance(stdfs::directory_iterator(root), stdfs::directory_iterator()), 6);
}

TEST(SavedAttachments, RefusesBadBase64AndOversizeWithoutWriting) {
  test::TempDir dir;
  const stdfs::path root = dir / "pasted";
  // Refused are a data URL prefix, missing "==" padding, and a space inside the text. Decoding is
  // strict and repairs nothing.
  for (const std::string& data : {std::string("data:image/png;base64,") + base64_encode("abc"), std::string("YWJjZA"),
                                  std::string("YWJj ZA==")}) {
    auto saved = save_pasted_attachment_in(root, "a.png", data);
    ASSERT_FALSE(saved.ok());
    EXPECT_EQ(saved.error(), "Attachment data is not valid base64.");
  }
  // The limit applies to the decoded bytes, not to the longer base64 text. Exactly the limit is
  // accepted; one byte more is refused.
  const std::string limit(kAttachmentLimit, 'x');
  EXPECT_TRUE(save_pasted_attachment_in(root, "big", base64_encode(limit)).ok());
  auto over = save_pasted_attachment_in(root, "big", base64_encode(limit + "x"));
  ASSERT_FALSE(over.ok());
  EXPECT_EQ(over.error(), "File is too large to attach (maximum 20 MB).");
  // The one file is the accepted "big"; the four refused calls left nothing behind.
  EXPECT_EQ(std::distance(stdfs::directory_iterator(root), stdfs::directory_iterator()), 1);
}

TEST(SavedAttachments, NeverOverwritesAnExistingName) {
  test::TempDir dir;
  const stdfs::path root = dir / "pasted";
  // The last argument fixes the time part of the name. With the same pid and safe name, both calls
  // aim at the same path.
  auto first = save_pasted_attachment_in(root, "a.txt", base64_encode("one"), 42);
  ASSERT_TRUE(first.ok());
  auto second = save_pasted_attachment_in(root, "a.txt", base64_encode("two"), 42);
  ASSERT_FALSE(second.ok());
  // The error starts with the full path, followed by the system's text for an existing file.
  EXPECT_TRUE(second.error().starts_with(*first + ": File exists")) << second.error();
  EXPECT_EQ(test::read_file(*first), "one");
  EXPECT_EQ(std::distance(stdfs::directory_iterator(root), stdfs::directory_iterator()), 1);
  auto empty = save_pasted_attachment_in(root, "empty", "");
  ASSERT_TRUE(empty.ok());
  EXPECT_EQ(stdfs::file_size(*empty), 0u);
}

TEST(SavedAttachments, RootsNameBothFoldersAndCreateNeither) {
  test::TempDir dir;
  test::EnvGuard env;
  // Both variables point at folders that do not exist, so the last two checks can show that asking
  // for the roots creates nothing. The user id is part of the pasted path only.
  env.set("TMPDIR", (dir / "tmp").string());
  env.set("XDG_DATA_HOME", (dir / "data").string());
  auto roots = attachment_roots();
  ASSERT_TRUE(roots.ok());
  EXPECT_EQ(roots->pasted, dir / "tmp" / ("orvex-" + std::to_string(::getuid())) / "orvex-attachments");
  EXPECT_EQ(roots->interactive, dir / "data" / "com.orvex.desktop" / "interactive-attachments");
  EXPECT_FALSE(stdfs::exists(dir / "tmp"));
  EXPECT_FALSE(stdfs::exists(dir / "data"));
}

}  // namespace
}  // namespace orvex::attachment_storage
