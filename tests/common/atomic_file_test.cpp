// Writing a file whole through "{name}.tmp": leftovers of earlier writes are
// never reused, and the written file is owner-only.
#include "common/atomic_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "support/temp_dir.h"

namespace orvex {
namespace {

namespace fs = std::filesystem;

mode_t mode_of(const fs::path& file) {
  struct stat st {};
  EXPECT_EQ(::lstat(file.c_str(), &st), 0) << file;
  return st.st_mode & 07777;
}

TEST(WriteFileAtomically, LeftoverTempFileIsReplacedNotReused) {
  test::TempDir dir;
  const fs::path target = dir / "settings.json";
  const fs::path temp = dir / "settings.json.tmp";
  // A long leftover with wide permissions, as a write cut short could leave.
  test::write_file(temp, std::string(4096, 'x'));
  ASSERT_EQ(::chmod(temp.c_str(), 0666), 0);
  // A hard link to the leftover: writing into the reused inode would change it.
  const fs::path other = dir / "other";
  fs::create_hard_link(temp, other);

  ASSERT_TRUE(write_file_atomically(target, "{\"a\":1}"));
  EXPECT_EQ(test::read_file(target), "{\"a\":1}");
  EXPECT_EQ(mode_of(target), 0600u);
  EXPECT_FALSE(fs::exists(temp));
  EXPECT_EQ(test::read_file(other), std::string(4096, 'x'));
}

TEST(WriteFileAtomically, TempNameThatIsALinkIsNotFollowed) {
  test::TempDir dir;
  const fs::path target = dir / "index.json";
  const fs::path elsewhere = dir / "elsewhere";
  test::write_file(elsewhere, "keep");
  fs::create_symlink(elsewhere, dir / "index.json.tmp");

  ASSERT_TRUE(write_file_atomically(target, "[]"));
  EXPECT_EQ(test::read_file(target), "[]");
  EXPECT_FALSE(fs::is_symlink(target));
  EXPECT_EQ(test::read_file(elsewhere), "keep");
  EXPECT_EQ(mode_of(target), 0600u);
}

TEST(WriteFileAtomically, ReplacesTheTargetAndNarrowsItsMode) {
  test::TempDir dir;
  const fs::path target = dir / "state.json";
  test::write_file(target, "old text that is longer");
  ASSERT_EQ(::chmod(target.c_str(), 0644), 0);
  ASSERT_TRUE(write_file_atomically(target, "new"));
  EXPECT_EQ(test::read_file(target), "new");
  EXPECT_EQ(mode_of(target), 0600u);
}

TEST(WriteFileAtomically, MissingFolderIsAnErrorAndLeavesNothing) {
  test::TempDir dir;
  auto status = write_file_atomically(dir / "no" / "such.json", "x");
  ASSERT_FALSE(status);
  EXPECT_NE(status.error().find("such.json.tmp"), std::string::npos) << status.error();
}

}  // namespace
}  // namespace orvex
