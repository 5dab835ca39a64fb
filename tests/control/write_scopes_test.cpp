// Write scopes and reported write paths resolved on a real folder tree with
// links leading in and out.
#include "control/write_scopes.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "support/temp_dir.h"

namespace orvex::control {
namespace {

namespace fs = std::filesystem;

// The tree's links cover three cases: out leads to a sibling of the project, inner leads back into
// src, and dangling names a target that is never created.
class WriteScopes : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(project / "src");
    fs::create_directories(dir / "outside");
    fs::create_directory_symlink(dir / "outside", project / "out");
    fs::create_directory_symlink(project / "src", project / "inner");
    fs::create_symlink(dir / "nowhere", project / "dangling");
    // Taken once the folders exist, since canonical fails on a missing path. It also removes links
    // above the project, so expected paths match resolved ones.
    root = fs::canonical(project).string();
  }
  test::TempDir dir;
  // Its initializer reads dir, and members are initialized in declaration order, so dir must stay
  // above it.
  fs::path project = dir / "Work" / "App";
  std::string root;
};

TEST_F(WriteScopes, ScopesResolveInsideTheProject) {
  // A missing tail is allowed: src resolves and new/f.ts is appended as given. inner/x follows the
  // link and becomes src/x. Duplicates stay, so src and ./src/ each give an entry.
  auto resolved = resolve_write_scopes(project.string(), {".", "src", "src/new/f.ts", "./src/", "inner/x"});
  ASSERT_TRUE(resolved) << resolved.error();
  EXPECT_EQ(*resolved, (std::vector<std::string>{root, root + "/src", root + "/src/new/f.ts", root + "/src",
                                                  root + "/src/x"}));
  // Case is kept: this system's folders differ by it.
  EXPECT_NE(root.find("/Work/App"), std::string::npos);
  EXPECT_EQ(resolve_write_scopes(project.string(), {}).value(), std::vector<std::string>{});
}

TEST_F(WriteScopes, BadScopesFailTheWholeList) {
  const std::string relative = "Write scopes must be project-relative paths without '..'";
  struct Case {
    std::string scope;
    std::string reason;
  } cases[] = {
      {"..", relative},
      {"a/../b", relative},
      {"", relative},
      {"/etc", relative},
      {"out", "Write scope points outside the project"},
      {"out/new/file", "Write scope points outside the project"},
  };
  for (const Case& c : cases) {
    // The valid src comes first, so an error here shows that one bad entry rejects the list.
    auto r = resolve_write_scopes(project.string(), {"src", c.scope});
    ASSERT_FALSE(r) << c.scope;
    EXPECT_EQ(r.error(), "Invalid write scope \"" + c.scope + "\": " + c.reason);
  }
  std::vector<std::string> many(64, "src");
  EXPECT_TRUE(resolve_write_scopes(project.string(), many));
  many.push_back("src");
  // With 65 entries and a missing project the count error wins, so the limit is checked before the
  // folder is resolved.
  EXPECT_EQ(resolve_write_scopes((dir / "missing").string(), many).error(), "At most 64 write scopes per task");
  EXPECT_EQ(resolve_write_scopes((dir / "missing").string(), {"src"}).error(),
            "Invalid write scope \"src\": No such file or directory (os error 2)");
}

TEST_F(WriteScopes, ReportedWritePaths) {
  // Unlike a scope, a reported path may leave the project: out/c resolves to its real place
  // outside instead of failing.
  struct Case {
    std::string path;
    std::string outcome;  // the resolved path, or "error: …"
  } cases[] = {
      {(project / "src" / "a.ts").string(), root + "/src/a.ts"},
      {(project / "inner" / "new" / "b.ts").string(), root + "/src/new/b.ts"},
      {(project / "out" / "c").string(), fs::canonical(dir / "outside").string() + "/c"},
      {(project / "src" / "missing" / ".." / "d").string(), "error: Invalid write path"},
      {"x", "error: Reported write paths must be absolute"},
      {(project / "dangling").string(), "error: Reported write path contains a dangling symlink"},
      {(project / "dangling" / "below").string(), "error: Reported write path contains a dangling symlink"},
  };
  for (const Case& c : cases) {
    auto r = resolve_write_path(c.path);
    EXPECT_EQ(r ? *r : "error: " + r.error(), c.outcome) << c.path;
  }
}

}  // namespace
}  // namespace orvex::control
