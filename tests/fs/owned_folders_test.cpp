// The folders the program owns under the home and data folders: scratch
// chats, the whiteboard and the managed wallpaper copies, on real folders.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "common/base64.h"
#include "fs/scratch_folders.h"
#include "fs/wallpapers.h"
#include "support/env_guard.h"
#include "support/temp_dir.h"

namespace orvex::fs {
namespace {

namespace stdfs = std::filesystem;

// Gives each test its own temporary home. The other variables are unset so that HOME alone decides
// where the home folder is. env_ is declared after dir_ and so is destroyed before it.
class OwnedFolders : public ::testing::Test {
 protected:
  void SetUp() override {
    env_.set("HOME", dir_.path().string());
    env_.unset("USERPROFILE");
    env_.unset("HOMEDRIVE");
    env_.unset("HOMEPATH");
  }
  test::TempDir dir_;
  test::EnvGuard env_;
};

TEST_F(OwnedFolders, ScratchNamesKeepOnlySafeCharacters) {
  const stdfs::path root = dir_ / ".orvex" / "scratch";
  // Dots and slashes are dropped rather than followed, which leaves "x" directly under the scratch
  // folder.
  auto x = ensure_scratch_chat("../../x");
  ASSERT_TRUE(x.ok()) << x.error();
  EXPECT_EQ(*x, (root / "x").string());
  EXPECT_TRUE(stdfs::is_directory(root / "x"));

  const std::string long_name(100, 'a');
  // Names are cut to 64 characters, so two long names with the same first 64 share one folder.
  EXPECT_EQ(*ensure_scratch_chat(long_name), (root / std::string(64, 'a')).string());
  EXPECT_EQ(safe_chat_name("0b5d3a2e-4c1f-4d7a_9E2B"), "0b5d3a2e-4c1f-4d7a_9E2B");

  // None of these has a character left after filtering: accented letters and spaces are dropped as
  // well. An empty remainder must fail, or the scratch folder itself would be handed out as a
  // chat.
  for (const char* bad : {"", "../..", "é ü"}) {
    auto refused = ensure_scratch_chat(bad);
    ASSERT_FALSE(refused.ok()) << bad;
    EXPECT_EQ(refused.error(), "Invalid chat name");
  }
  // A second call keeps what the folder holds.
  test::write_file(root / "x" / "notes.md", "kept");
  EXPECT_EQ(*ensure_scratch_chat("x"), (root / "x").string());
  EXPECT_EQ(test::read_file(root / "x" / "notes.md"), "kept");
}

TEST_F(OwnedFolders, WhiteboardFolderComesWithItsTrash) {
  auto folder = ensure_whiteboard_dir();
  ASSERT_TRUE(folder.ok()) << folder.error();
  EXPECT_EQ(*folder, (dir_ / ".orvex" / "whiteboards").string());
  EXPECT_TRUE(stdfs::is_directory(dir_ / ".orvex" / "whiteboards" / ".trash"));
  test::write_file(dir_ / ".orvex" / "whiteboards" / "sheet.json", "{}");
  // The second call finds the folder and its trash in place; it must succeed and leave the sheet
  // alone.
  EXPECT_TRUE(ensure_whiteboard_dir().ok());
  EXPECT_TRUE(stdfs::exists(dir_ / ".orvex" / "whiteboards" / "sheet.json"));
}

TEST_F(OwnedFolders, NoHomeOrAFileInTheWayFailsBoth) {
  // A plain file sits where the parent of both folders belongs, so neither can be created, and the
  // file is not replaced.
  test::write_file(dir_ / ".orvex", "a file");
  auto scratch = ensure_scratch_chat("x");
  auto board = ensure_whiteboard_dir();
  ASSERT_FALSE(scratch.ok());
  ASSERT_FALSE(board.ok());
  EXPECT_EQ(scratch.error(), "Not a directory (os error 20)");
  EXPECT_EQ(board.error(), "Not a directory (os error 20)");

  env_.unset("HOME");
  // Without a home folder even the valid name "x" gets the message for a bad name, while the
  // whiteboard has a message of its own.
  EXPECT_EQ(ensure_scratch_chat("x").error(), "Invalid chat name");
  EXPECT_EQ(ensure_whiteboard_dir().error(), "No home folder");
}

TEST_F(OwnedFolders, WallpaperSourcesAreCheckedByTypeSizeAndKind) {
  // A sparse file has the full size without taking up the disk space. The limit is inclusive:
  // exactly kWallpaperLimit bytes pass and one more is refused.
  test::sparse_file(dir_ / "exact.png", kWallpaperLimit);
  test::sparse_file(dir_ / "over.png", kWallpaperLimit + 1);
  test::sparse_file(dir_ / "Photo.JPG", 3);
  // ".png" counts as a name without an extension, as std::filesystem treats a single leading dot,
  // so it is refused like "picture".
  for (const char* name : {"photo.tiff", "picture", ".png"}) test::sparse_file(dir_ / name, 3);
  stdfs::create_directories(dir_ / "x.png");
  test::sparse_file(dir_ / "a.png", 0);

  EXPECT_TRUE(validate_wallpaper_source((dir_ / "exact.png").string()).ok());
  EXPECT_EQ(validate_wallpaper_source((dir_ / "over.png").string()).error(),
            "Wallpaper image is too large (maximum 64 MB).");
  // "~" is expanded and the extension comes back in lower case. Three bytes of filler pass, so the
  // kind is judged by the name and not by the content.
  EXPECT_EQ(validate_wallpaper_source("~/Photo.JPG")->extension, "jpg");
  for (const char* name : {"photo.tiff", "picture", ".png"})
    EXPECT_EQ(validate_wallpaper_source((dir_ / name).string()).error(), "Unsupported wallpaper image format") << name;
  EXPECT_EQ(validate_wallpaper_source((dir_ / "x.png").string()).error(), "Not a file");
  // The message shows the expanded path, not the "~" that was passed in.
  EXPECT_EQ(validate_wallpaper_source("~/missing.png").error(),
            (dir_ / "missing.png").string() + ": No such file or directory (os error 2)");
  // An empty file is not a failure; it encodes to an empty string.
  EXPECT_EQ(*read_wallpaper_base64((dir_ / "a.png").string()), "");
}

TEST_F(OwnedFolders, WallpaperCopiesAreNamedOnceAndPrunedToTheCurrentOne) {
  const stdfs::path folder = dir_ / "data" / "wallpaper";
  test::write_file(dir_ / "Photo.JPG", "jpeg bytes");
  // The data folder does not exist yet, so the first copy also has to create it.
  auto first = persist_wallpaper_in(folder, (dir_ / "Photo.JPG").string());
  auto second = persist_wallpaper_in(folder, (dir_ / "Photo.JPG").string());
  ASSERT_TRUE(first.ok() && second.ok());
  // Reads the number after the last dash of the stem, so a name ending in "-7.jpg" gives 7.
  auto counter = [](const std::string& path) {
    std::string stem = stdfs::path(path).stem().string();
    return std::stoull(stem.substr(stem.rfind('-') + 1));
  };
  const std::string name = stdfs::path(*first).filename().string();
  EXPECT_TRUE(name.starts_with("wallpaper-")) << name;
  EXPECT_TRUE(name.find("-" + std::to_string(::getpid()) + "-") != std::string::npos) << name;
  EXPECT_TRUE(name.ends_with(".jpg"));
  // The same source copied twice gets the next number, so the second copy does not overwrite the
  // first.
  EXPECT_EQ(counter(*second), counter(*first) + 1);
  EXPECT_EQ(test::read_file(*second), "jpeg bytes");
  EXPECT_EQ(*read_wallpaper_base64(*first), base64_encode("jpeg bytes"));
  // A copy of a copy already in the folder is a new file.
  auto third = persist_wallpaper_in(folder, *second);
  ASSERT_TRUE(third.ok());
  EXPECT_NE(*third, *second);

  test::write_file(folder / ".wallpaper-1-2-3.tmp", "stale");
  test::write_file(folder / "other.png", "x");
  stdfs::create_directories(folder / "keep-me");
  // Removes the files other than the one kept: the two earlier copies, the leftover temporary file
  // and "other.png". The subfolder stays.
  ASSERT_TRUE(retain_managed_wallpaper_in(folder, *third).ok());
  std::vector<std::string> left;
  for (const auto& e : stdfs::directory_iterator(folder)) left.push_back(e.path().filename().string());
  // A directory iterator gives no fixed order, so the names are sorted before comparing.
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"keep-me", stdfs::path(*third).filename().string()}));
  // A file outside, or one not named as a copy, keeps nothing.
  test::write_file(folder / "other.png", "x");
  // "other.png" lies in the folder but lacks the name of a copy, so it does not count as current.
  // It is deleted along with the third copy.
  ASSERT_TRUE(retain_managed_wallpaper_in(folder, (folder / "other.png").string()).ok());
  ASSERT_TRUE(retain_managed_wallpaper_in(folder, std::nullopt).ok());
  left.clear();
  for (const auto& e : stdfs::directory_iterator(folder)) left.push_back(e.path().filename().string());
  EXPECT_EQ(left, (std::vector<std::string>{"keep-me"}));

  ASSERT_TRUE(clear_managed_wallpaper_in(folder).ok());
  // Clearing takes the whole folder, including the subfolder that pruning leaves in place.
  EXPECT_FALSE(stdfs::exists(folder));
  // Both calls succeed when the folder is already gone, and neither creates it again.
  EXPECT_TRUE(retain_managed_wallpaper_in(folder, std::nullopt).ok());
  EXPECT_TRUE(clear_managed_wallpaper_in(folder).ok());
  EXPECT_FALSE(stdfs::exists(folder));
}

}  // namespace
}  // namespace orvex::fs
