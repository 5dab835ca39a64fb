// Modification times and path facts of real files and folders.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "fs/path_inspection.h"
#include "support/command_invoke.h"
#include "support/env_guard.h"
#include "support/temp_dir.h"

namespace orvex::fs {
namespace {

namespace stdfs = std::filesystem;

TEST(PathInspection, StatFilesAnswersEveryPathInOrder) {
  test::TempDir dir;
  test::EnvGuard env;
  env.set("HOME", dir.path().string());
  test::write_file(dir / "notes.md", "n");
  stdfs::create_directory(dir / "folder");
  timespec times[2] = {{0, UTIME_OMIT}, {1700000000, 123456789}};
  ASSERT_EQ(::utimensat(AT_FDCWD, (dir / "notes.md").c_str(), times, 0), 0);

  auto stats = stat_files({(dir / "folder").string(), (dir / "missing").string(), "~/notes.md", "~/notes.md"});
  ASSERT_TRUE(stats.ok());
  ASSERT_EQ(stats->size(), 4u);
  EXPECT_FALSE((*stats)[0].mtime_ms);
  EXPECT_FALSE((*stats)[1].mtime_ms);
  EXPECT_EQ((*stats)[2].path, "~/notes.md");
  EXPECT_EQ((*stats)[2].mtime_ms, 1700000000123u);
  EXPECT_EQ((*stats)[3].mtime_ms, 1700000000123u);

  EXPECT_EQ(stat_files(std::vector<std::string>(64, "~/notes.md")).value().size(), 64u);
  EXPECT_EQ(stat_files(std::vector<std::string>(65, "~/notes.md")).error(), "Too many paths");
  framework::StateRegistry states;
  EXPECT_EQ(test::invoke_command(states, "stat_files", R"({"paths":["~/notes.md"]})").json,
            R"([{"path":"~/notes.md","mtimeMs":1700000000123}])");
}

TEST(PathInspection, InspectLeavesMissingPathsOut) {
  test::TempDir dir;
  test::write_file(dir / "a.bin", "12345");
  stdfs::create_directory(dir / "pics");
  auto infos = inspect_paths({(dir / "a.bin").string(), (dir / "missing").string(), (dir / "pics").string() + "/", "/"});
  ASSERT_EQ(infos.size(), 3u);
  EXPECT_EQ(infos[0].path, (dir / "a.bin").string());
  EXPECT_EQ(infos[0].name, "a.bin");
  EXPECT_EQ(infos[0].size, 5u);
  EXPECT_FALSE(infos[0].is_dir);
  EXPECT_EQ(infos[1].name, "pics");
  EXPECT_TRUE(infos[1].is_dir);
  EXPECT_EQ(infos[2].name, "/");
}

}  // namespace
}  // namespace orvex::fs
