// Preview lines of real files: bounds, cuts and what counts as a failure.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "fs/file_preview.h"
#include "support/command_invoke.h"
#include "support/temp_dir.h"

namespace orvex::fs {
namespace {

namespace stdfs = std::filesystem;

// Every line ends in "\n", the last one too, so 30 lines must not read as 31 with an empty one at
// the end.
std::string numbered_lines(int count) {
  std::string text;
  for (int i = 1; i <= count; ++i) text += "line " + std::to_string(i) + "\n";
  return text;
}

TEST(FilePreview, BoundsOfTheRange) {
  test::TempDir dir;
  const std::string file = (dir / "lines.txt").string();
  test::write_file(file, numbered_lines(30));
  struct Case {
    std::uint64_t max_lines;
    std::optional<std::uint64_t> start;
    std::size_t count;
    const char* first;
  } cases[] = {
      {0, std::nullopt, 1, "line 1"}, {50, std::nullopt, 12, "line 1"}, {3, 0, 3, "line 1"},
      {3, 29, 2, "line 29"},          {3, 31, 0, nullptr},             {6, 1, 6, "line 1"},
  };
  for (const Case& c : cases) {
    auto lines = read_file_preview(file, c.max_lines, c.start);
    ASSERT_TRUE(lines.ok()) << lines.error();
    ASSERT_EQ(lines->size(), c.count) << c.max_lines;
    if (c.first) EXPECT_EQ(lines->front(), c.first);
  }
  // The "\r" goes with the line ending and must not stay on "a".
  test::write_file(dir / "crlf.txt", "a\r\nb\n");
  EXPECT_EQ(read_file_preview((dir / "crlf.txt").string(), 12, 1).value(), (std::vector<std::string>{"a", "b"}));
  test::write_file(dir / "empty.txt", "");
  EXPECT_TRUE(read_file_preview((dir / "empty.txt").string(), 12, 1).value().empty());
}

// The limit counts bytes, not characters: 200 bytes stay whole, while 300 become at most 199 bytes
// plus the ellipsis.
TEST(FilePreview, LongLinesAreCutOnACharacterBoundary) {
  test::TempDir dir;
  const std::string ascii(300, 'a');
  // Cutting after byte 199 would keep half of the "é", so the cut moves back to 198.
  const std::string split = std::string(198, 'b') + "\xC3\xA9" + std::string(100, 'c');  // bytes 199-200 are one "é"
  test::write_file(dir / "long.txt", ascii + "\n" + std::string(200, 'd') + "\n" + split + "\n");
  auto lines = read_file_preview((dir / "long.txt").string(), 12, 1).value();
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], std::string(199, 'a') + "\u2026");
  EXPECT_EQ(lines[1], std::string(200, 'd'));
  EXPECT_EQ(lines[2], std::string(198, 'b') + "\u2026");
}

TEST(FilePreview, FaultsCountOnlyInsideTheRange) {
  test::TempDir dir;
  const std::string bad = (dir / "bad.txt").string();
  test::write_file(bad, "one\ntwo\nthree \xFF\nfour\nfive\n");
  EXPECT_EQ(read_file_preview(bad, 5, 4).value(), (std::vector<std::string>{"four", "five"}));
  EXPECT_EQ(read_file_preview(bad, 2, 1).value(), (std::vector<std::string>{"one", "two"}));
  EXPECT_EQ(read_file_preview(bad, 5, 1).error(), "stream did not contain valid UTF-8");

  std::string with_zero = numbered_lines(19) + std::string("nul\0here\n", 9);
  test::write_file(dir / "zero.txt", with_zero);
  EXPECT_EQ(read_file_preview((dir / "zero.txt").string(), 5, 1).value().size(), 5u);
  EXPECT_EQ(read_file_preview((dir / "zero.txt").string(), 5, 18).error(), "Binary file");

  stdfs::create_directory(dir / "folder");
  EXPECT_EQ(read_file_preview((dir / "folder").string(), 5, 1).error(), "Not a file");
  const std::string missing = (dir / "missing").string();
  EXPECT_EQ(read_file_preview(missing, 5, 1).error(), missing + ": No such file or directory (os error 2)");

  // Through the dispatcher, a negative, fractional or quoted number is refused as an argument
  // error, not as a missing file "x".
  framework::StateRegistry states;
  for (const char* body : {R"({"path":"x","maxLines":-1})", R"({"path":"x","maxLines":1.5})",
                           R"({"path":"x","maxLines":2,"startLine":"1"})"}) {
    test::CommandAnswer answer = test::invoke_command(states, "read_file_preview", body);
    EXPECT_FALSE(answer.ok) << body;
    EXPECT_NE(answer.json.find("invalid args `"), std::string::npos) << answer.json;
  }
  // The path goes into the JSON unescaped, so it must hold no quotes or backslashes. A null start
  // counts as no start, and two lines end just before the bad third one.
  test::CommandAnswer answer = test::invoke_command(
      states, "read_file_preview", R"({"path":")" + bad + R"(","maxLines":2,"startLine":null})");
  EXPECT_EQ(answer.json, R"(["one","two"])");
}

}  // namespace
}  // namespace orvex::fs
