// The phone's file access on a real project folder with links out of it.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "fs/phone_files.h"
#include "support/child_process.h"
#include "support/temp_dir.h"

namespace orvex::fs {
namespace {

namespace stdfs = std::filesystem;

TEST(PhoneFiles, StayInsideTheProject) {
  test::TempDir dir;
  const stdfs::path root = stdfs::canonical(dir.path()) / "project";
  test::write_file(root / "src" / "main.c", "int main;");
  test::write_file(root / ".gitignore", "node_modules/\n");
  stdfs::create_directories(root / "node_modules");
  test::write_file(dir / "secret.txt", "outside");
  stdfs::create_symlink(dir / "secret.txt", root / "leak.txt");
  ASSERT_EQ(test::run_child({"/usr/bin/git", "-C", root.string(), "init", "-q"}).exit_code, 0);

  struct Case {
    const char* relative;
    const char* result;  // the text, or the message
  } reads[] = {
      {"src/main.c", "int main;"},
      {"src/../src/main.c", "int main;"},
      {"src\\main.c", "int main;"},
      {"../secret.txt", "That is outside the project"},
      {"../missing.txt", "No such file or folder"},
      {"leak.txt", "That is outside the project"},
      {"src", "Not a file"},
  };
  for (const Case& c : reads) {
    Result<std::string> r = mobile_read_text_file(root.string(), c.relative);
    EXPECT_EQ(r.ok() ? r.value() : r.error(), c.result) << c.relative;
  }
  EXPECT_EQ(mobile_read_text_file(root.string(), (root / "src" / "main.c").string()).value(), "int main;");
  EXPECT_EQ(mobile_read_text_file(root.string(), (dir / "secret.txt").string()).error(), "That is outside the project");

  auto listing = mobile_list_dir(root.string(), "");
  ASSERT_TRUE(listing.ok()) << listing.error();
  std::vector<std::string> names;
  for (const auto& e : *listing) names.push_back(e.name + (e.ignored ? " (ignored)" : ""));
  EXPECT_EQ(names, (std::vector<std::string>{"node_modules (ignored)", "src", ".gitignore", "leak.txt"}));
  EXPECT_EQ((*listing)[1].path, (root / "src").string());

  const std::string file = (root / "src" / "main.c").string();
  EXPECT_EQ(mobile_list_dir(root.string(), "src/main.c").error(), file + ": Not a directory (os error 20)");
  const std::string gone = (dir / "gone").string();
  EXPECT_EQ(mobile_list_dir(gone, "").error(), "Project folder is unavailable");
  EXPECT_EQ(mobile_read_text_file(gone, "x").error(), "Project folder is unavailable");
}

}  // namespace
}  // namespace orvex::fs
