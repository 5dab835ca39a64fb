// Chat background images in a real background folder: the checks of a
// picked file, the global and project copies, and removals that leave the
// other owners' images alone.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include "chat_background/chat_background.h"
#include "support/temp_dir.h"

namespace orvex::chat_background {
namespace {

namespace stdfs = std::filesystem;

// Saves picked images into a temporary backgrounds folder and checks the answers, the computed
// file names and the names left in the folder. The first test covers refusals and how a project's
// key is made. The second runs a sequence in which each step builds on the folder left by the one
// before, so its saves and prunes can't be reordered.
TEST(ChatBackground, ChecksTheSource) {
  test::TempDir dir;
  const stdfs::path folder = dir / "backgrounds";
  stdfs::create_directories(folder);
  // The limit is inclusive: exactly kMaxBackgroundBytes is accepted, one byte more is refused.
  test::sparse_file(dir / "exact.jpg", kMaxBackgroundBytes);
  test::sparse_file(dir / "over.jpg", kMaxBackgroundBytes + 1);
  test::write_file(dir / "art.svg", "<svg/>");
  EXPECT_TRUE(chat_background_save_global(folder, (dir / "exact.jpg").string()).ok());
  EXPECT_EQ(chat_background_save_global(folder, (dir / "over.jpg").string()).error(), "Background is too large (maximum 25 MB).");
  EXPECT_EQ(chat_background_save_global(folder, (dir / "art.svg").string()).error(), "Background must be a PNG, JPG, GIF, or WebP image.");
  // missing.png is never created, so this error also shows that the blank project is caught before
  // the source file is looked at.
  EXPECT_EQ(chat_background_save_project(folder, "   ", (dir / "missing.png").string()).error(), "Project is required");
  EXPECT_EQ(chat_background_project_key("abc"), "project-e71fa2190541574b");
  // Blanks around the id are dropped before the key is made, but letter case counts.
  EXPECT_EQ(chat_background_project_key(" abc "), "project-e71fa2190541574b");
  EXPECT_NE(chat_background_project_key("ABC"), chat_background_project_key("abc"));
}

TEST(ChatBackground, StoresAndRemovesPerOwner) {
  test::TempDir dir;
  const stdfs::path folder = dir / "backgrounds";
  stdfs::create_directories(folder);
  test::write_file(dir / "Photo.JPEG", "jpeg");
  test::write_file(dir / "next.webp", "webp");
  test::write_file(dir / "p.png", "png");
  auto stored = chat_background_save_global(folder, (dir / "Photo.JPEG").string());
  ASSERT_TRUE(stored.ok()) << stored.error();
  // The stored name takes the source's extension in lower case: Photo.JPEG becomes
  // chat-background.jpeg.
  EXPECT_EQ(stored.value(), (folder / "chat-background.jpeg").string());
  // A new global image with another extension must also remove the old one, or
  // chat-background.jpeg would still be in the listing below.
  ASSERT_TRUE(chat_background_save_global(folder, (dir / "next.webp").string()).ok());
  ASSERT_TRUE(chat_background_save_project(folder, "abc", (dir / "p.png").string()).ok());
  ASSERT_TRUE(chat_background_save_project(folder, "orvo:o1", (dir / "p.png").string()).ok());
  const std::string orvo = chat_background_project_key("orvo:o1") + ".png";
  EXPECT_EQ(test::entry_names(folder), (std::set<std::string>{"chat-background.webp", "project-e71fa2190541574b.png", orvo}));

  ASSERT_TRUE(chat_background_prune_project(folder, "abc").ok());
  EXPECT_EQ(test::entry_names(folder), (std::set<std::string>{"chat-background.webp", orvo}));
  ASSERT_TRUE(chat_background_prune_global(folder).ok());
  // Pruning again with no global image left still succeeds.
  ASSERT_TRUE(chat_background_prune_global(folder).ok());
  EXPECT_EQ(test::entry_names(folder), std::set<std::string>{orvo});
}

}  // namespace
}  // namespace orvex::chat_background
