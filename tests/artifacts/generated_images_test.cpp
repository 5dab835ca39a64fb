// Generated pictures saved and deleted in a real data folder; the pictures
// are real PNG and JPEG files made by ImageMagick.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "artifacts/generated_images.h"
#include "common/base64.h"
#include "support/child_process.h"
#include "support/temp_dir.h"

namespace orvex::artifacts {
namespace {

namespace stdfs = std::filesystem;

// ImageMagick picks the format from the extension in name, so p.png and p.jpg yield different
// encodings of the same flat 40x30 picture. The returned string is the file's raw bytes, ready for
// base64.
std::string picture(const stdfs::path& dir, const std::string& name) {
  auto made = test::run_child({"/usr/bin/env", "convert", "-size", "40x30", "xc:#3366cc", (dir / name).string()});
  EXPECT_EQ(made.exit_code, 0) << made.err;
  return test::read_file(dir / name);
}

// The text with a line break after every 76 characters.
std::string wrapped(const std::string& text) {
  std::string out;
  // substr cuts the last piece short by itself, so 100 characters become lines of 76 and 24, both
  // ended by CRLF. Empty text stays empty.
  for (std::size_t i = 0; i < text.size(); i += 76) out += text.substr(i, 76) + "\r\n";
  return out;
}

TEST(GeneratedImages, SavesPngDataAndRefusesEverythingElse) {
  test::TempDir dir;
  const std::string png = picture(dir.path(), "p.png");
  const std::string jpeg = picture(dir.path(), "p.jpg");

  // The line breaks must be skipped while decoding: the file read back below has to equal the
  // unwrapped PNG byte for byte.
  auto saved = save_generated_image(dir / "data", wrapped(base64_encode(png)), "generated-image");
  ASSERT_TRUE(saved.ok()) << saved.error();
  const std::string name = stdfs::path(saved->path).filename().string();
  EXPECT_EQ(stdfs::path(saved->path).parent_path(), dir / "data" / "generated-images");
  // The name is a 36-character prefix plus the 20 characters of "-generated-image.png", 56 in all.
  EXPECT_EQ(name.size(), 36 + std::string("-generated-image.png").size());
  EXPECT_TRUE(name.ends_with("-generated-image.png"));
  EXPECT_EQ(saved->mime_type, "image/png");
  EXPECT_EQ(saved->size, png.size());
  EXPECT_EQ(test::read_file(saved->path), png);
  // A name of ".." cannot serve as a file name, so "attachment" takes its place. The next check
  // shows that .png is appended even to a name that already has it.
  EXPECT_TRUE(save_generated_image(dir / "data", base64_encode(png), "..")->path.ends_with("-attachment.png"));
  EXPECT_TRUE(save_generated_image(dir / "data", base64_encode(png), "cat.png")->path.ends_with("-cat.png.png"));

  // Ten bytes encode to 16 characters ending in "==". Without the padding 14 remain, which is no
  // multiple of four and must be refused.
  std::string unpadded = base64_encode(png.substr(0, 10));
  while (unpadded.back() == '=') unpadded.pop_back();
  // The empty text shares the size message. The last row is a few characters longer than the
  // base64 of an image exactly at the limit.
  struct Case {
    std::string data;
    const char* message;
  } cases[] = {
      {"data:image/png;base64," + base64_encode(png), "Generated image data is not valid base64."},
      {unpadded, "Generated image data is not valid base64."},
      {base64_encode(jpeg), "Generated image data is not a PNG image."},
      {"", "Generated image is too large (maximum 25 MB)."},
      {std::string(kGeneratedImageLimit * 4 / 3 + 5, 'A'), "Generated image is too large (maximum 25 MB)."},
  };
  for (const Case& c : cases) {
    auto refused = save_generated_image(dir / "data", c.data, "x");
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error(), c.message);
  }
}

TEST(GeneratedImages, DeletesOnlyInsideTheFolderAndStopsAtTheFirstRefusal) {
  test::TempDir dir;
  const stdfs::path folder = dir / "data" / "generated-images";
  // Without the folder the call fails even for an empty list; the same call succeeds below once
  // the folder exists.
  auto missing = delete_generated_image_files(dir / "data", {});
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error(), "Generated image directory is unavailable: No such file or directory (os error 2)");

  test::write_file(folder / "a.png", "a");
  test::write_file(folder / "sub" / "b.png", "b");
  test::write_file(folder / "c.png", "c");
  test::write_file(dir / "outside.png", "o");
  EXPECT_TRUE(delete_generated_image_files(dir / "data", {}).ok());
  // The paths are handled in order: gone.png is passed over, a.png and sub/b.png are deleted,
  // outside.png is refused, and c.png is never reached. Deletions made before the refusal are not
  // undone.
  auto refused = delete_generated_image_files(
      dir / "data", {(folder / "gone.png").string(), (folder / "a.png").string(), (folder / "sub" / "b.png").string(),
                     (dir / "outside.png").string(), (folder / "c.png").string()});
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(), "Invalid generated image path");
  EXPECT_FALSE(stdfs::exists(folder / "a.png"));
  EXPECT_FALSE(stdfs::exists(folder / "sub" / "b.png"));
  EXPECT_TRUE(stdfs::exists(dir / "outside.png"));
  EXPECT_TRUE(stdfs::exists(folder / "c.png"));
  EXPECT_EQ(delete_generated_image_files(dir / "data", {folder.string()}).error(), "Invalid generated image path");
}

}  // namespace
}  // namespace orvex::artifacts
