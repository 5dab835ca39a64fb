// Project images read only from inside their project: real folders, links
// leading out, and files at the size limits.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "fs/project_images.h"
#include "support/temp_dir.h"

namespace orvex::fs {
namespace {

namespace stdfs = std::filesystem;

class ProjectImages : public ::testing::Test {
 protected:
  void SetUp() override {
    project_ = stdfs::canonical(dir_.path()) / "app";
    test::write_file(project_ / "docs" / "a.png", "png");
    test::write_file(dir_ / "secret.png", "secret");
    test::write_file(dir_ / "app-other" / "b.png", "other");
    stdfs::create_symlink(dir_ / "secret.png", project_ / "docs" / "out.png");
  }
  std::string in(const std::string& rel) { return (project_ / rel).string(); }
  test::TempDir dir_;
  stdfs::path project_;
};

TEST_F(ProjectImages, DocumentImagesKeepToPlainRelativePaths) {
  const std::string root = project_.string();
  EXPECT_EQ(*read_image_within_root(root, "docs/a.png"), "png");
  EXPECT_EQ(*read_image_within_root(root, "./docs/./a.png"), "png");
  for (const char* escape : {"/etc/passwd", "\\x.png", "C:x.png", "../app/docs/a.png", "docs/../docs/a.png", ".."})
    EXPECT_EQ(read_image_within_root(root, escape).error(), "Image path must stay inside the project") << escape;
  EXPECT_EQ(read_image_within_root(root, "docs/out.png").error(), "Image is outside the project");
  EXPECT_EQ(read_image_within_root(root, "").error(), "Not a file");
  EXPECT_EQ(read_image_within_root(root, "docs").error(), "Not a file");
  EXPECT_EQ(read_image_within_root(root, "docs/none.png").error(),
            in("docs/none.png") + ": No such file or directory (os error 2)");

  test::sparse_file(project_ / "exact.png", kDocumentImageLimit);
  test::sparse_file(project_ / "over.png", kDocumentImageLimit + 1);
  EXPECT_EQ(read_image_within_root(root, "exact.png")->size(), kDocumentImageLimit);
  EXPECT_EQ(read_image_within_root(root, "over.png").error(), "Image is too large to show (maximum 20 MB).");
}

TEST_F(ProjectImages, ChatImagesMustLieStrictlyInsideTheProject) {
  const std::string cwd = project_.string();
  auto pair = canonical_project_image(in("docs/a.png"), cwd + "/");
  ASSERT_TRUE(pair.ok()) << pair.error();
  EXPECT_EQ(pair->root, cwd);
  EXPECT_EQ(pair->path, in("docs/a.png"));
  EXPECT_EQ(*read_resolved_project_image(in("docs/./a.png"), cwd), "png");

  struct Case {
    std::string path, cwd;
    std::string message;
  } cases[] = {
      {in("docs/a.png"), "   ", "Project folder is required for a local image."},
      {in("docs/a.png"), "remote://host/app", "Remote project images are not supported."},
      {"remote://host/a.png", cwd, "Remote project images are not supported."},
      {"docs/a.png", cwd, "Project image path must already be resolved."},
      {in("docs/a.png"), (dir_ / "nowhere").string(),
       "Could not resolve project folder: No such file or directory (os error 2)"},
      {in("docs/a.png"), in("docs/a.png"), "Project folder is not a directory."},
      {in("docs/none.png"), cwd, "Could not resolve project image: No such file or directory (os error 2)"},
      {in("docs/out.png"), cwd, "Project image must be inside the current project."},
      {(dir_ / "app-other" / "b.png").string(), cwd, "Project image must be inside the current project."},
      {cwd, cwd, "Project image must be inside the current project."},
      {in("docs"), cwd, "Project image is not a file."},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(canonical_project_image(c.path, c.cwd).error(), c.message) << c.path << " in " << c.cwd;
    EXPECT_EQ(read_resolved_project_image(c.path, c.cwd).error(), c.message) << c.path << " in " << c.cwd;
  }

  test::sparse_file(project_ / "exact.png", kChatImageLimit);
  test::sparse_file(project_ / "over.png", kChatImageLimit + 1);
  EXPECT_EQ(read_resolved_project_image(in("exact.png"), cwd)->size(), kChatImageLimit);
  EXPECT_EQ(canonical_project_image(in("over.png"), cwd).error(), "Image is too large to preview (maximum 25 MB).");
  EXPECT_EQ(read_resolved_project_image(in("over.png"), cwd).error(), "Image is too large to preview (maximum 25 MB).");
}

}  // namespace
}  // namespace orvex::fs
