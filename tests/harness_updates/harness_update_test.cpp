#include "harness_updates/harness_update.h"

#include <gtest/gtest.h>

#include "common/utf8.h"
#include "harness/harness_fixture.h"

namespace orvex::harness_updates {
namespace {

TEST(UpdateFailure, FirstNonEmptyLineOfStderrThenStdout) {
  EXPECT_EQ(update_failure_message("out line\n", "\n  \r\n  first error \r\nsecond\n"), "first error");
  EXPECT_EQ(update_failure_message("\n  only stdout  \n", " \n"), "only stdout");
  EXPECT_EQ(update_failure_message("", "\n"), "Update failed");
  EXPECT_EQ(split_lines("a\r\nb\n\nc"), (std::vector<std::string_view>{"a", "b", "", "c"}));
  EXPECT_EQ(updater_arguments("pi"), (std::vector<std::string>{"update", "--self"}));
  EXPECT_FALSE(updater_arguments("Claude").has_value());
}

class HarnessUpdate : public test::HarnessFixture {};

TEST_F(HarnessUpdate, RunsTheToolsOwnUpdater) {
  std::string claude = tool("claude", R"(echo "$@" > "$HOME/args"; [ "$FAIL" = 1 ] && exit 2; exit 0
)");
  EXPECT_TRUE(harness_update(claude, "claude", std::nullopt).ok());
  EXPECT_EQ(test::read_file(home / "args"), "update\n");
  env.set("FAIL", "1");
  EXPECT_EQ(harness_update(claude, "claude", std::nullopt).error(), "Update failed");
  EXPECT_EQ(harness_update("/bin/true", "claude", std::nullopt).error(), "harness_update: not a resolved harness CLI");
}

}  // namespace
}  // namespace orvex::harness_updates
