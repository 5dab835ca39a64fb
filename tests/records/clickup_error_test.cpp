/*
 * Pins the JSON text of ClickUp errors and the choice of error for a failed reply. A status code,
 * the reply's optional message and its optional reset time go into clickup_error_for_status, and
 * the result is compared as written JSON, so the choice and the writing are checked together. The
 * current time is passed in, which keeps the waiting times fixed. A last test covers the JSON form
 * of a tool path that is not valid UTF-8.
 */
#include "records/clickup_error.h"

#include <gtest/gtest.h>

#include "json/writer.h"
#include "records/harness_tool_path.h"

namespace orvex::records {
namespace {

TEST(ClickUpError, WrittenWithKindFirst) {
  EXPECT_EQ(json::to_text(ClickUpError::not_connected().to_value()), R"({"kind":"notConnected"})");
  EXPECT_EQ(json::to_text(ClickUpError::rate_limited(5).to_value()), R"({"kind":"rateLimited","retryAfterSeconds":5})");
  EXPECT_EQ(json::to_text(ClickUpError::invalid("That isn't a ClickUp ID.").to_value()),
            R"({"kind":"invalid","message":"That isn't a ClickUp ID."})");
}

TEST(ClickUpError, FromReplyStatus) {
  const std::int64_t now = 1'700'000'000;
  struct Case {
    int status;
    std::optional<std::string_view> text;
    std::optional<std::string_view> reset;
    std::string expected;
  };
  // A blank or absent message falls back to a fixed sentence. For 429 the wait is the reset time
  // minus now, so 1700000005 gives 5, and it is at least 1 even when the reset has passed. Spaces
  // and a leading plus are accepted; a reset that is absent, not a number or too large gives 60.
  const Case cases[] = {
      {400, "Team not found", {}, R"({"kind":"invalid","message":"Team not found"})"},
      {400, "   ", {}, R"({"kind":"invalid","message":"ClickUp rejected the request."})"},
      {422, {}, {}, R"({"kind":"invalid","message":"ClickUp rejected the request."})"},
      {401, {}, {}, R"({"kind":"auth"})"},
      {403, {}, {}, R"({"kind":"forbidden"})"},
      {404, {}, {}, R"({"kind":"notFound"})"},
      {418, {}, {}, R"({"kind":"invalid","message":"ClickUp rejected the request."})"},
      {503, {}, {}, R"({"kind":"server"})"},
      {429, {}, {}, R"({"kind":"rateLimited","retryAfterSeconds":60})"},
      {429, {}, "1700000005", R"({"kind":"rateLimited","retryAfterSeconds":5})"},
      {429, {}, " +1700000005 ", R"({"kind":"rateLimited","retryAfterSeconds":5})"},
      {429, {}, "1600000000", R"({"kind":"rateLimited","retryAfterSeconds":1})"},
      {429, {}, "1700000000", R"({"kind":"rateLimited","retryAfterSeconds":1})"},
      {429, {}, "12s", R"({"kind":"rateLimited","retryAfterSeconds":60})"},
      {429, {}, "+", R"({"kind":"rateLimited","retryAfterSeconds":60})"},
      {429, {}, "", R"({"kind":"rateLimited","retryAfterSeconds":60})"},
      {429, {}, "99999999999999999999999", R"({"kind":"rateLimited","retryAfterSeconds":60})"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(json::to_text(clickup_error_for_status(c.status, c.text, c.reset, now).to_value()), c.expected)
        << c.status << " " << c.reset.value_or("-");
}

TEST(HarnessToolPath, WrittenAsOneKeyWithInvalidBytesReplaced) {
  EXPECT_EQ(json::to_json(HarnessToolPath::from("/usr/bin/claude")).value(), R"({"path":"/usr/bin/claude"})");
  // The byte 0xFF cannot occur in UTF-8, so it is written as U+FFFD, the three bytes EF BF BD,
  // which keeps the JSON valid.
  EXPECT_EQ(json::to_json(HarnessToolPath::from("/opt/a\xff/b")).value(), "{\"path\":\"/opt/a\xEF\xBF\xBD/b\"}");
}

}  // namespace
}  // namespace orvex::records
