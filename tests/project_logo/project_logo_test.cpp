// Project logos in a real logo folder: keys, the checks of a picked file,
// replacing a stored logo, detection among a project's files, and forgetting
// stored files.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include "project_logo/project_logo.h"
#include "support/temp_dir.h"

namespace orvex::project_logo {
namespace {

namespace stdfs = std::filesystem;

// A key is the trimmed name with unsuitable characters turned into dashes, then a dash and 16 hex
// digits. The hash keeps names apart that look the same after the replacement. A name with nothing
// left after trimming becomes plain project, without a hash.
TEST(ProjectLogoKey, NamesAndHashes) {
  EXPECT_EQ(project_logo_key("abc"), "abc-e71fa2190541574b");
  // U+3000 is a wide space outside ASCII and is trimmed like the others, so this is the same
  // project as abc.
  EXPECT_EQ(project_logo_key("  abc \u3000"), "abc-e71fa2190541574b");
  EXPECT_EQ(project_logo_key("c:/work/app"), "c--work-app-abddfe7d86cf19c4");
  EXPECT_EQ(project_logo_key(" \t "), "project");
  // The accented letter and the slash give one dash each, and the third comes from the emoji.
  EXPECT_EQ(project_logo_key("caf\u00e9/\U0001F600").substr(0, 6), "caf---");
  // The name has 100 characters and the key keeps the last 79, so 21 of the 60 leading a's are
  // dropped. The 17 cut off below are the dash and the hash.
  const std::string long_name = std::string(60, 'a') + std::string(40, 'b');
  const std::string key = project_logo_key(long_name);
  EXPECT_EQ(key.substr(0, key.size() - 17), std::string(39, 'a') + std::string(40, 'b'));
}

TEST(ProjectLogoSave, ChecksAndReplaces) {
  test::TempDir dir;
  const stdfs::path logos = dir / "logos";
  stdfs::create_directories(logos);
  // These two sit on either side of the limit: a file of exactly the maximum size is accepted, and
  // one byte more is refused.
  test::sparse_file(dir / "exact.png", kMaxLogoBytes);
  test::sparse_file(dir / "over.png", kMaxLogoBytes + 1);
  test::write_file(dir / "pic.bmp", "x");
  test::write_file(dir / "noext", "x");
  stdfs::create_directories(dir / "folder.png");
  EXPECT_EQ(project_logo_save_file(logos, "abc", (dir / "over.png").string()).error(), "Logo is too large (maximum 2 MB).");
  for (const char* bad : {"pic.bmp", "noext"})
    EXPECT_EQ(project_logo_save_file(logos, "abc", (dir / bad).string()).error(), "Logo must be a PNG, JPG, GIF, WebP, SVG, or ICO image.");
  EXPECT_EQ(project_logo_save_file(logos, "abc", (dir / "folder.png").string()).error(), "Not a file");
  const std::string missing = (dir / "missing.png").string();
  // Searching backwards from position 0 can only match at the start, so this checks that the
  // message begins with the path.
  EXPECT_EQ(project_logo_save_file(logos, "abc", missing).error().rfind(missing + ": ", 0), 0u);

  auto first = project_logo_save_file(logos, "abc", (dir / "exact.png").string());
  ASSERT_TRUE(first.ok()) << first.error();
  EXPECT_EQ(first.value(), (logos / "abc-e71fa2190541574b.png").string());
  test::write_file(dir / "Logo.SVG", "<svg/>");
  // This name also starts with abc, but belongs to another key. Saving the SVG must remove the old
  // PNG of abc, although the extension differs, and leave this file alone.
  test::write_file(logos / "abcd-0000000000000000.png", "other project");
  auto second = project_logo_save_file(logos, "abc", (dir / "Logo.SVG").string());
  ASSERT_TRUE(second.ok());
  EXPECT_EQ(test::entry_names(logos), (std::set<std::string>{"abc-e71fa2190541574b.svg", "abcd-0000000000000000.png"}));

  ASSERT_TRUE(project_logo_remove_files(logos, "abc").ok());
  EXPECT_EQ(test::entry_names(logos), std::set<std::string>{"abcd-0000000000000000.png"});
}

TEST(ProjectLogoDetect, CandidateOrderAndSafety) {
  test::TempDir dir;
  const stdfs::path logos = dir / "logos";
  stdfs::create_directories(logos);
  const stdfs::path app = dir / "app";
  test::write_file(app / "favicon.ico", "ico");
  test::write_file(app / "public" / "logo.png", "png");
  test::write_file(app / "logo.svg", "");  // empty: passed over
  // The empty logo.svg is skipped, and public/logo.png is preferred to the favicon.ico in the
  // project root, so a file's place in the candidate order decides, not just its folder.
  auto found = project_logo_detect(logos, "app", app.string());
  ASSERT_TRUE(found.ok() && found.value());
  EXPECT_EQ(found.value()->path, (logos / (project_logo_key("app") + ".png")).string());
  EXPECT_TRUE(found.value()->changed);
  EXPECT_EQ(test::read_file(found.value()->path), "png");

  // Every root candidate comes before the first prefix.
  const stdfs::path mono = dir / "mono";
  test::write_file(mono / "apps" / "web" / "logo.svg", "<svg/>");
  auto web = project_logo_detect(logos, "mono", mono.string());
  ASSERT_TRUE(web.ok() && web.value());
  EXPECT_EQ(test::read_file(web.value()->path), "<svg/>");
  // Adding a root file changes the answer for the same project, since apps/web is searched later.
  test::write_file(mono / "favicon.ico", "root");
  EXPECT_EQ(test::read_file(project_logo_detect(logos, "mono", mono.string()).value()->path), "root");

  // A link, to a private file or one inside the project, is never copied.
  const stdfs::path cloned = dir / "cloned";
  test::write_file(dir / "secret.txt", "private");
  stdfs::create_directories(cloned);
  stdfs::create_symlink(dir / "secret.txt", cloned / "logo.png");
  test::write_file(dir / "external" / "logo.png", "outside");
  stdfs::create_directory_symlink(dir.path() / "external", cloned / "assets");
  // Finding no logo is a success with an empty value, not an error. The same holds for a project
  // path that is a file.
  EXPECT_FALSE(project_logo_detect(logos, "cloned", cloned.string()).value());

  test::write_file(dir / "file.txt", "x");
  EXPECT_FALSE(project_logo_detect(logos, "f", (dir / "file.txt").string()).value());
}

TEST(ProjectLogoForget, OnlyInsideTheLogoFolder) {
  test::TempDir dir;
  const stdfs::path logos = dir / "logos";
  test::write_file(logos / "a-1.png", "x");
  test::write_file(dir / "outside.png", "x");
  test::write_file(logos / "sub" / "b.png", "x");
  EXPECT_TRUE(project_logo_forget_file(logos, (dir / "outside.png").string()).ok());
  EXPECT_TRUE(project_logo_forget_file(logos, (logos / "sub" / "b.png").string()).ok());
  // As text this path begins with the logo folder, but sub/../.. leads back out of it to
  // outside.png. Forgetting such a path reports success and deletes nothing, as does a file in a
  // subfolder.
  EXPECT_TRUE(project_logo_forget_file(logos, (logos / "sub" / ".." / ".." / "outside.png").string()).ok());
  EXPECT_TRUE(stdfs::exists(dir / "outside.png"));
  EXPECT_TRUE(stdfs::exists(logos / "sub" / "b.png"));
  EXPECT_TRUE(project_logo_forget_file(logos, (logos / "a-1.png").string()).ok());
  EXPECT_FALSE(stdfs::exists(logos / "a-1.png"));
  // The file is already gone, so forgetting it twice does no harm.
  EXPECT_TRUE(project_logo_forget_file(logos, (logos / "a-1.png").string()).ok());
}

}  // namespace
}  // namespace orvex::project_logo
