/*
 * Holds cron_schedule_validate to a JSON table of schedule texts, read from the source tree when
 * the tests run. Each row pairs a text with the error expected from this side and from the front
 * end, where none means accepted. One test compares error texts, one compares only the two
 * columns, and one checks how length is counted.
 */
#include "automations/cron_schedule.h"

#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "json/codec.h"
#include "json/record.h"

namespace orvex::automations {

struct CronCase {
  std::string text;
  std::optional<std::string> core;
  std::optional<std::string> front;
};
ORVEX_JSON_RECORD(CronCase, json::field("text", &CronCase::text), json::field("core", &CronCase::core),
                  json::field("front", &CronCase::front));

struct CronCases {
  std::vector<CronCase> validation;
};
ORVEX_JSON_RECORD(CronCases, json::field("validation", &CronCases::validation));

namespace {

// The table the front end's parser is held to as well.
std::vector<CronCase> shared_cases() {
  std::ifstream file(std::string(ORVEX_SOURCE_DIR) + "/tests/automations/cron_cases.json");
  std::stringstream text;
  text << file.rdbuf();
  auto cases = json::from_json<CronCases>(text.str());
  EXPECT_TRUE(cases.ok()) << cases.error();
  return cases.ok() ? cases->validation : std::vector<CronCase>{};
}

TEST(CronSchedule, AnswersTheSharedTableOfTexts) {
  const std::vector<CronCase> cases = shared_cases();
  // Without a minimum count, an empty or unread table would let the loop below pass with nothing
  // checked.
  ASSERT_GT(cases.size(), 50u);
  for (const CronCase& c : cases) {
    auto status = cron_schedule_validate(c.text);
    const std::optional<std::string> got = status.ok() ? std::nullopt : std::optional<std::string>(status.error());
    EXPECT_EQ(got, c.core) << "text: " << c.text;
  }
}

TEST(CronSchedule, AsciiTextsPassOrFailAlikeOnBothSides) {
  for (const CronCase& c : shared_cases()) {
    bool ascii = true;
    for (char ch : c.text) ascii = ascii && static_cast<unsigned char>(ch) < 0x80;
    if (!ascii) continue;
    // Only acceptance has to match; the two sides may word an error differently.
    EXPECT_EQ(c.core.has_value(), c.front.has_value()) << "text: " << c.text;
  }
}

TEST(CronSchedule, CountsBytesNotCharacters) {
  // 86 three-byte ideographic spaces before a valid text: 258 bytes.
  std::string padded;
  for (int i = 0; i < 86; ++i) padded += "\u3000";
  EXPECT_EQ(cron_schedule_validate(padded + "* * * * *").error(),
            "Custom schedule is too long (maximum 256 characters).");
  // 80 spaces take 240 bytes, so with the 9 bytes of the schedule the text is 249 bytes and fits.
  EXPECT_TRUE(cron_schedule_validate(padded.substr(0, 3 * 80) + "* * * * *").ok());
}

}  // namespace
}  // namespace orvex::automations
