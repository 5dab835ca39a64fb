/*
 * Checks how a picture is copied into a note's asset folder and how the reference handed back is
 * turned into a file path again. Most tests go through the commands, with source planting a file
 * in the test's home folder and save asking for the copy; the path rules are also tested on the
 * resolver directly. A reference has the form /note-assets/, note id, then a numeric stamp and a
 * cleaned file name, and it is relative to the data folder. Each test opens its own store in
 * SetUp.
 */
#include "notes/note_images.h"

#include <unistd.h>

#include <fstream>
#include <regex>
#include <string>

#include "support/planning_fixture.h"

namespace orvex::notes {
namespace {

namespace fs = std::filesystem;
using session_store::testing::NJ;

class NoteImagesTest : public test::PlanningStoreTest {
 protected:
  void SetUp() override {
    PlanningStoreTest::SetUp();
    open();
  }
  // Writes at most three bytes and lets resize_file stretch the file to the wanted size, so a file
  // at the size limit needs no buffer of that length.
  fs::path source(const std::string& name, std::uintmax_t size = 3) {
    fs::path path = root_ / "home" / "Pictures" / name;
    fs::create_directories(path.parent_path());
    std::ofstream(path) << std::string(static_cast<size_t>(std::min<std::uintmax_t>(size, 3)), 'p');
    if (size > 3) fs::resize_file(path, size);
    return path;
  }
  // Building the arguments as JSON escapes the path, which matters for names with quotes or other
  // special characters.
  test::CommandAnswer save(const std::string& note_id, const std::string& path) {
    return call("notes_save_image", NJ{{"noteId", note_id}, {"sourcePath", path}}.dump());
  }
  fs::path assets() const { return data_dir() / "note-assets"; }
};

TEST_F(NoteImagesTest, CopiesAnImageAndGivesItsReference) {
  source("Shot 1.PNG");
  // The tilde stands for the test's home folder, root_/home, which is where source put the file.
  auto saved = save("abc", "~/Pictures/Shot 1.PNG");
  ASSERT_TRUE(saved.ok) << saved.json;
  EXPECT_EQ(saved.json.rfind(R"({"name":"Shot 1.PNG","markdownPath":"/note-assets/abc/)", 0), 0u) << saved.json;
  const std::string path = NJ::parse(saved.json)["markdownPath"];
  std::smatch m;
  // The space becomes a dash and the extension is lowered, while the capital S of the stem stays.
  ASSERT_TRUE(std::regex_match(path, m, std::regex("/note-assets/abc/([0-9]+)-Shot-1\\.png")));
  // The leading slash has to go: joining an absolute path with operator/ would replace the data
  // folder instead of extending it.
  EXPECT_TRUE(fs::is_regular_file(data_dir() / path.substr(1)));

  // The reference resolves to the stored file.
  auto resolved = call("notes_image_path", NJ{{"asset", path}}.dump());
  ASSERT_TRUE(resolved.ok) << resolved.json;
  EXPECT_EQ(NJ::parse(resolved.json), (data_dir() / path.substr(1)).string());

  struct Case {
    std::string file;
    std::string stored;  // the stored name after the stamp
  };
  // Only the last dot starts the extension, so "photo.tar" becomes "photo-tar". A stem with
  // nothing usable left, such as Cyrillic letters or bare dashes, becomes "image", and a stem of
  // 100 letters is cut to 80.
  const Case cases[] = {{"photo.tar.GIF", "photo-tar.gif"},
                        {"Снимок.webp", "image.webp"},
                        {"---.svg", "image.svg"},
                        {std::string(100, 's') + ".jpeg", std::string(80, 's') + ".jpeg"},
                        {"a b!c.JPG", "a-b-c.jpg"}};
  for (const Case& c : cases) {
    auto copied = save("abc", source(c.file).string());
    ASSERT_TRUE(copied.ok) << c.file << " " << copied.json;
    const std::string ref = NJ::parse(copied.json)["markdownPath"];
    // The dots of the stored name are escaped so that they match a real dot and not just any
    // character.
    EXPECT_TRUE(std::regex_match(ref, std::regex("/note-assets/abc/[0-9]+-" + std::regex_replace(c.stored, std::regex("\\."), "\\.")))) << ref;
  }
}

TEST_F(NoteImagesTest, RefusesWhatIsNoImageAndCreatesNothing) {
  // The limit itself is still accepted; one byte more is refused below.
  auto exact = save("big", source("exact.png", kImageMaxBytes).string());
  ASSERT_TRUE(exact.ok) << exact.json;
  const std::string ref = NJ::parse(exact.json)["markdownPath"];
  EXPECT_EQ(fs::file_size(data_dir() / ref.substr(1)), kImageMaxBytes);
  // Clears what the accepted copy created, so the last check of this test speaks for the refusals
  // alone.
  fs::remove_all(assets());

  auto too_big = save("big", source("over.png", kImageMaxBytes + 1).string());
  EXPECT_EQ(too_big.json, "\"Image is too large (maximum 20 MB).\"");
  // A name that merely starts with a dot, like ".png", counts as having no extension, and so does
  // one that ends in a dot.
  for (const char* name : {"notes.txt", "README", ".png", "trailing."}) {
    EXPECT_EQ(save("abc", source(name).string()).json, "\"Image must be a PNG, JPG, GIF, WebP, or SVG file.\"")
        << name;
  }
  // The folder's name passes the extension check, so the refusal comes from its not being a
  // regular file.
  fs::create_directories(root_ / "home" / "folder.png");
  EXPECT_EQ(save("abc", (root_ / "home" / "folder.png").string()).json, "\"Not a file\"");
  const std::string missing = (root_ / "home" / "missing.png").string();
  auto gone = save("abc", missing);
  // Only the path and the colon are compared, because the rest is the system's own error text.
  EXPECT_EQ(NJ::parse(gone.json).get<std::string>().rfind(missing + ": ", 0), 0u) << gone.json;
  EXPECT_EQ(save("a.b", source("ok.png").string()).json, "\"Invalid note id\"");
  EXPECT_FALSE(fs::exists(assets()));
}

TEST_F(NoteImagesTest, ReferencesStayInsideTheAssetFolders) {
  fs::create_directories(assets() / "abc");
  std::ofstream(assets() / "abc" / "1-a.png") << "png";
  auto resolve = [&](const std::string& asset) { return notes_resolve_image_path(data_dir(), asset); };
  ASSERT_TRUE(resolve("/note-assets/abc/1-a.png").ok());
  EXPECT_EQ(resolve("/note-assets/abc/1-a.png").value(), (assets() / "abc" / "1-a.png").string());
  // Empty and "." parts are let through, and the answer keeps them as written instead of tidying
  // the path. Backslashes, two lines down, are turned into slashes.
  EXPECT_EQ(resolve("/note-assets//abc/1-a.png").value(), (data_dir() / "note-assets//abc/1-a.png").string());
  EXPECT_EQ(resolve("/note-assets/abc/./1-a.png").value(), (data_dir() / "note-assets/abc/./1-a.png").string());
  EXPECT_EQ(resolve("/note-assets\\abc\\1-a.png").value(), (assets() / "abc" / "1-a.png").string());
  EXPECT_EQ(resolve("/note-assets/abc/2-b.png").error(), "Note image was not found");
  fs::create_directories(assets() / "abc" / "dir.png");
  EXPECT_EQ(resolve("/note-assets/abc/dir.png").error(), "Note image was not found");
  // Covers a missing or doubled leading slash, a wrong first folder, "..", too few or too many
  // parts, and characters a stored name cannot have, such as a space or a percent sign.
  for (const char* bad : {"", "note-assets/abc/a.png", "/note-assets/../a.png", "/other/abc/a.png",
                          "/note-assets/abc/x/a.png", "/note-assets/abc/a b.png", "/note-assets/abc/..",
                          "//note-assets/abc/a.png", "/./note-assets/abc/a.png", "/note-assets/abc",
                          "/note-assets/abc/a%2e.png"}) {
    auto r = resolve(bad);
    ASSERT_FALSE(r.ok()) << bad;
    EXPECT_EQ(r.error(), "Invalid note image path") << bad;
  }
  // The shape is right and only the folder part is bad, so the error names the note id. The
  // command answers with the same text.
  EXPECT_EQ(resolve("/note-assets/a c/a.png").error(), "Invalid note id");
  EXPECT_EQ(call("notes_image_path", R"({"asset":"/note-assets/a c/a.png"})").json, "\"Invalid note id\"");
}

}  // namespace
}  // namespace orvex::notes
