/*
 * Exercises the step that builds a supervised Devin configuration: a strict-JSON copy of the
 * user's config.json with `Write(**)` added to the ask list, saved in a separate folder and handed
 * back as a `--config` argument pair. The fixture points the home, data and config folders at a
 * temporary tree, so a test drives the function only by what it puts in the user file. Two helpers
 * of that step, the comment stripper and the hash, get direct tests with no folders involved.
 */
#include "harness/devin_config.h"

#include <gtest/gtest.h>

#include "harness/harness_fixture.h"

namespace orvex::harness {
namespace {

class DevinConfig : public test::HarnessFixture {
 protected:
  std::filesystem::path user_file() const { return home / "config" / "devin" / "config.json"; }
  // The error_code overload makes a missing folder read as an empty list instead of throwing.
  std::vector<std::filesystem::path> derived_files() const {
    std::vector<std::filesystem::path> out;
    std::error_code ec;
    for (auto& entry : std::filesystem::directory_iterator(home / "data" / "com.orvex.desktop" / "devin", ec))
      out.push_back(entry.path());
    return out;
  }
};

TEST_F(DevinConfig, WithoutASourceAsksBeforeWrites) {
  auto args = devin_ask_edits_config();
  ASSERT_TRUE(args.ok()) << args.error();
  ASSERT_EQ(args->size(), 2u);
  EXPECT_EQ((*args)[0], "--config");
  std::filesystem::path file = (*args)[1];
  EXPECT_EQ(file.parent_path(), home / "data" / "com.orvex.desktop" / "devin");
  std::string name = file.filename().string();
  // The sample name only supplies a length: 11 characters of prefix, 16 of digest and 5 of
  // extension make 32. The digest itself is not pinned here.
  ASSERT_EQ(name.size(), std::string("supervised-0123456789abcdef.json").size());
  EXPECT_EQ(name.rfind("supervised-", 0), 0u);
  EXPECT_EQ(test::read_file(file), "{\n  \"permissions\": {\n    \"ask\": [\n      \"Write(**)\"\n    ]\n  }\n}");
  // The same content again: the same single file.
  EXPECT_EQ(devin_ask_edits_config().value(), *args);
  EXPECT_EQ(derived_files().size(), 1u);
}

TEST_F(DevinConfig, CopiesTheUsersFileWithoutWritingIt) {
  // The `//` inside the path string must survive while both real comments go.
  std::string original =
      "// my settings\n{\"zeta\": 1, \"path\": \"C://x\", /* block\n comment */ \"permissions\": {\"ask\": [\"Read(*)\"]}}\n";
  test::write_file(user_file(), original);
  auto args = devin_ask_edits_config();
  ASSERT_TRUE(args.ok()) << args.error();
  // Keys come out sorted (path, permissions, zeta), and the user's own ask entry stays ahead of
  // the added one.
  EXPECT_EQ(test::read_file((*args)[1]),
            "{\n  \"path\": \"C://x\",\n  \"permissions\": {\n    \"ask\": [\n      \"Read(*)\",\n      \"Write(**)\"\n"
            "    ]\n  },\n  \"zeta\": 1\n}");
  EXPECT_EQ(test::read_file(user_file()), original);
  // Changed content gets a file of its own beside the earlier one, hence two. The rule is already
  // in the list here, and the call still succeeds.
  test::write_file(user_file(), "{\"permissions\": {\"ask\": [\"Write(**)\"]}}");
  ASSERT_TRUE(devin_ask_edits_config().ok());
  EXPECT_EQ(derived_files().size(), 2u);
}

TEST_F(DevinConfig, BadSourcesFailWithTheirMessages) {
  const std::string tail = " Supervised mode needs it to make Devin ask before edits.";
  struct Case {
    std::string text, error;
  } cases[] = {
      {"{\"permissions\": []}", "Devin's config.json `permissions` is not an object." + tail},
      {"{\"permissions\": {\"ask\": {}}}", "Devin's config.json `permissions.ask` is not a list." + tail},
      {"[1]", "Devin's config.json is not a JSON object." + tail},
      {"{ /* open", "Devin's config.json has an unterminated comment." + tail},
  };
  for (const auto& c : cases) {
    test::write_file(user_file(), c.text);
    EXPECT_EQ(devin_ask_edits_config().error(), c.error) << c.text;
  }
  test::write_file(user_file(), "{,}");
  std::string invalid = devin_ask_edits_config().error();
  // Only the start is compared, as the parenthesis holds the parser's own wording.
  EXPECT_EQ(invalid.rfind("Devin's config.json is not valid JSON (", 0), 0u) << invalid;
  test::write_file(user_file(), "  \n ");
  EXPECT_TRUE(devin_ask_edits_config().ok());  // blank counts as empty
}

TEST(StripJsonComments, KeepsStringsAndLineBreaks) {
  EXPECT_EQ(strip_json_comments("{\"a\": \"//x\"} // tail"), "{\"a\": \"//x\"}  ");
  // A comment shrinks to one space plus the line breaks it held, so later text keeps its line
  // number: the space after 1, the replacement space, then the break.
  EXPECT_EQ(strip_json_comments("1 /* a\nb */ 2"), "1  \n 2");
  EXPECT_EQ(strip_json_comments("\"esc \\\" // still\""), "\"esc \\\" // still\"");
  EXPECT_EQ(strip_json_comments("a / b"), "a / b");
  EXPECT_FALSE(strip_json_comments("/* never closed").has_value());
}

TEST(SipHash13, MatchesTheReferenceValues) {
  // SipHash-1-3 with zero keys over the empty input.
  EXPECT_EQ(siphash13(""), 0xd1fba762150c532cULL);
}

}  // namespace
}  // namespace orvex::harness
